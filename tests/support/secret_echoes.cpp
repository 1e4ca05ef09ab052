/*
 * Builds the echoes a server might send back for a secret and checks a text against all of them.
 * Each Encoding turns a secret into one echo. leak() runs readingsOf() over a text to undo
 * percent, JSON, Latin-1 and base64 forms, then searches every reading for pieces of the secret.
 * applies() limits the garbling encodings to secrets long enough to leave runs of six.
 */
#include "support/secret_echoes.h"

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <cctype>

namespace secret_echoes {

namespace {

// Percent-encodes the UTF-8 bytes of s. Unreserved ASCII passes through unless everyByte is set,
// which escapes even letters ("a" gives "%61"). With plusForBlank, a space becomes "+".
QString percent(const QString &s, bool lower, bool everyByte, bool plusForBlank)
{
    QString out;
    for (const char c : s.toUtf8()) {
        const uchar b = uchar(c);
        const bool plain = !everyByte && (std::isalnum(b) || b == '-' || b == '_' || b == '.' || b == '~');
        if (plain)
            out += QChar(b);
        else if (plusForBlank && b == ' ')
            out += QLatin1Char('+');
        else
            out += QStringLiteral("%%1").arg(int(b), 2, 16, QLatin1Char('0'));
        // arg() writes lower-case hex, so unless lower is set the last two characters of an escape
        // are upper-cased: "é" (bytes C3 A9) gives "%C3%A9".
        if (!plain && !(plusForBlank && b == ' ') && !lower)
            out.replace(out.size() - 2, 2, out.right(2).toUpper());
    }
    return out;
}

QString jsonEscapes(const QString &s)
{
    QString out;
    for (const QChar c : s)
        out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    return out;
}

QString base64Within(const QString &s, int offset, bool url)
{
    // The zero to two bytes in front shift the secret across base64's three-byte groups, so
    // offsets 0, 1 and 2 give three different digit strings for the same secret.
    const QByteArray bytes = QByteArray("xyz").left(offset) + s.toUtf8() + QByteArray("!?");
    return QString::fromLatin1(bytes.toBase64(url ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding));
}

// Reads the UTF-8 bytes as Latin-1, one character per byte, as a text decoded with the wrong
// charset would appear.
QString latin1Of(const QString &s) { return QString::fromLatin1(s.toUtf8()); }

QString controlsAsBlanks(QString s)
{
    for (QChar &c : s)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return s;
}

// Characters 7 and 8 mangled by the echo: the runs before and after still give it away.
QString garbled(const QString &s)
{
    const QList<uint> cps = s.toUcs4();
    QList<uint> out = cps;
    // Only texts of nine or more code points change, and the first six always stay whole. A
    // 19-code-point secret also keeps indices 8 to 18 whole.
    if (out.size() > 8)
        out[6] = out[7] = uint('?');
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(out.constData()), out.size());
}


// Every reading of a text a person or a program might undo: as it is, percent
// and JSON decoding, Latin-1 misreadings undone, and each base64 stretch decoded
// at every digit offset.
QStringList readingsOf(const QString &text)
{
    QStringList out{text};
    QString plus = text;
    plus.replace(QLatin1Char('+'), QLatin1Char(' '));
    // Percent-decodes twice: once as is, and once with "+" first read as a blank.
    out << QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()))
        << QString::fromUtf8(QByteArray::fromPercentEncoding(plus.toUtf8()));
    QString json;
    static const QHash<QChar, QChar> shortEscapes = {{u't', u'\t'}, {u'n', u'\n'}, {u'r', u'\r'}, {u'"', u'"'},
                                                     {u'\\', u'\\'}, {u'/', u'/'}};
    // JSON escapes are undone one UTF-16 unit at a time, so two escaped surrogates join into one
    // character again.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && shortEscapes.contains(text[i + 1])) {
            json += shortEscapes.value(text[i + 1]);
            ++i;
            continue;
        }
        if (text[i] == u'\\' && i + 5 < text.size() && text[i + 1] == u'u') {
            bool ok = false;
            const ushort u = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                json += QChar(u);
                i += 5;
                continue;
            }
        }
        json += text[i];
    }
    out << json;
    // Walks a copy, so readings appended here are not walked again. Each reading whose characters
    // all fit in Latin-1 is turned back into bytes and read as UTF-8, up to twice, undoing one or
    // two rounds of latin1Of.
    for (QString s : QStringList(out)) {
        for (int round = 0; round < 2; ++round) {
            bool latin = true;
            for (const QChar c : s)
                latin = latin && c.unicode() < 256;
            if (!latin)
                break;
            s = QString::fromUtf8(s.toLatin1());
            out << s;
        }
    }
    // Each run of four or more digits from either alphabet is decoded starting at each of its
    // first four characters, because the echo may begin partway into the run.
    static const QRegularExpression stretch(QStringLiteral("[A-Za-z0-9+/_-]{4,}"));
    for (auto it = stretch.globalMatch(text); it.hasNext();) {
        const QString run = it.next().captured();
        for (int skip = 0; skip < 4; ++skip)
            for (const auto option : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding})
                out << QString::fromUtf8(QByteArray::fromBase64(run.mid(skip).toLatin1(), option));
    }
    return out;
}

} // namespace

const std::vector<Encoding> &encodings()
{
    static const std::vector<Encoding> all = {
        {"raw", [](const QString &s) { return s; }},
        {"percentUpper", [](const QString &s) { return percent(s, false, false, false); }},
        {"percentLower", [](const QString &s) { return percent(s, true, false, false); }},
        {"percentEveryByte", [](const QString &s) { return percent(s, true, true, false); }},
        {"plusForBlank", [](const QString &s) { return percent(s, false, false, true); }},
        {"base64At0", [](const QString &s) { return base64Within(s, 0, false); }},
        {"base64At1", [](const QString &s) { return base64Within(s, 1, false); }},
        {"base64At2", [](const QString &s) { return base64Within(s, 2, false); }},
        {"base64urlAt1", [](const QString &s) { return base64Within(s, 1, true); }},
        {"base64urlAt2", [](const QString &s) { return base64Within(s, 2, true); }},
        {"jsonUEscapes", jsonEscapes},
        {"jsonDump", [](const QString &s) {
             // dump() returns a quoted JSON string with control characters escaped; dropping the
             // first and last characters removes the quotes.
             const std::string dumped = nlohmann::json(s.toStdString()).dump();
             return QString::fromStdString(dumped.substr(1, dumped.size() - 2));
         }},
        {"utf8AsLatin1", latin1Of},
        {"utf8AsLatin1Twice", [](const QString &s) { return latin1Of(latin1Of(s)); }},
        {"latin1TwicePercentEncoded", [](const QString &s) { return percent(latin1Of(s), false, false, false); }},
        {"controlsAsBlanks", controlsAsBlanks},
        {"garbledRaw", garbled, true},
        {"garbledLatin1Twice", [](const QString &s) { return latin1Of(latin1Of(garbled(s))); }, true},
        {"garbledControlsAsBlanks", [](const QString &s) { return controlsAsBlanks(garbled(s)); }, true},
    };
    return all;
}


QString leak(const QString &text, const QString &secret)
{
    const QList<uint> cps = secret.toUcs4();
    QStringList pieces;
    // A secret under six code points is searched for only whole. A longer one is searched for by
    // every window of six: eight code points give windows starting at 0, 1 and 2.
    if (cps.size() < 6) {
        pieces << secret;
    } else {
        for (qsizetype i = 0; i + 6 <= cps.size(); ++i)
            pieces << QString::fromUcs4(reinterpret_cast<const char32_t *>(cps.constData() + i), 6);
    }
    // Also compares both sides with tabs, CR and LF turned into blanks, so an echo that did the
    // same to the secret still counts.
    for (const QString &reading : readingsOf(text))
        for (const QString &piece : pieces)
            if (reading.contains(piece) || controlsAsBlanks(reading).contains(controlsAsBlanks(piece)))
                return piece;
    return QString();
}

const QStringList &secrets()
{
    static const QStringList all = {
        QStringLiteral("Q7XK-P2M9-ZT4R-8WVN"),
        QString::fromUtf8("kľúč-€-7Hq2😀xyz"),
        QStringLiteral("tab\tkey\r\nline-9"),
        QString::fromUtf8("pass word+50%/é=ok"),
        QStringLiteral("31415"),
    };
    return all;
}

bool applies(const Encoding &e, const QString &secret)
{
    // A secret of six to eight code points passes through garbled() unchanged.
    return !e.garbles || secret.toUcs4().size() >= 6;
}

} // namespace secret_echoes
