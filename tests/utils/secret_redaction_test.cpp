#include "utils/secret_redaction.h"

#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cctype>
#include <functional>

#include <gtest/gtest.h>

namespace {

struct EchoCase {
    const char *name;
    QString secret;
    QString text;
    QString expected;
};

QString latin1OfUtf8(const QString &s)
{
    return QString::fromLatin1(s.toUtf8());
}

class SecretEchoes : public ::testing::TestWithParam<EchoCase> {};

TEST_P(SecretEchoes, EveryFormAServerSendsBackIsRedacted)
{
    const EchoCase &c = GetParam();
    EXPECT_EQ(secret_redaction::redactSecrets(c.text, {c.secret}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecretEchoes,
    ::testing::Values(
        EchoCase{"raw", "KEY-7Q2X-99", "Unknown key KEY-7Q2X-99!", "Unknown key <redacted>!"},
        EchoCase{"rawWithABlank", "ab cd", "key=ab cd;", "key=<redacted>;"},
        EchoCase{"utf8ReadAsLatin1", QString::fromUtf8("kľúč-€"), "Bad " + latin1OfUtf8(QString::fromUtf8("kľúč-€")),
                 "Bad <redacted>"},
        EchoCase{"nonAsciiAsSent", QString::fromUtf8("kľúč-€"), QString::fromUtf8("Bad kľúč-€ here"), "Bad <redacted> here"},
        EchoCase{"percentUpperCase", "a/b c", "key=a%2Fb%20c&x", "key=<redacted>&x"},
        EchoCase{"percentLowerCase", "a/b c", "key=a%2fb%20c&x", "key=<redacted>&x"},
        EchoCase{"percentMixedWithRaw", "a/b c", "key=a%2fb c", "key=<redacted>"},
        EchoCase{"everyBytePercentEncoded", "ab", "k=%61%62.", "k=<redacted>."},
        EchoCase{"nonAsciiPercentLower", QString::fromUtf8("é1"), "k=%c3%a91", "k=<redacted>"},
        EchoCase{"plusForABlank", "ab cd", "q=ab+cd", "q=<redacted>"},
        EchoCase{"percentSignInTheSecret", "50%off", "a 50%off b 50%25off", "a <redacted> b <redacted>"},
        EchoCase{"everyEcho", "s3", "s3 s3", "<redacted> <redacted>"},
        EchoCase{"nearMissesStay", "abc", "ab c, a%62, abd", "ab c, a%62, abd"},
        EchoCase{"emptySecretChangesNothing", "", "text", "text"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SecretRedaction, AWholeAddressIsOneTokenEvenWithBlanks)
{
    const QString key = QStringLiteral("ab cd/é");
    const QUrl url(QStringLiteral("http://127.0.0.1:9/rest/v1/satellite/radiopasses/25544/1/2/0/10/20/&apiKey=")
                   + QString::fromLatin1(QUrl::toPercentEncoding(key)));
    QString lowerEscapes = QString::fromLatin1(url.toEncoded());
    for (qsizetype i = lowerEscapes.indexOf(QLatin1Char('%')); i >= 0; i = lowerEscapes.indexOf(QLatin1Char('%'), i + 1))
        lowerEscapes.replace(i + 1, 2, lowerEscapes.mid(i + 1, 2).toLower());
    for (const QString &form : {url.toDisplayString(), url.toString(), QString::fromLatin1(url.toEncoded()), lowerEscapes}) {
        const QString text = QStringLiteral("Error transferring %1 - server replied: Bad").arg(form);
        EXPECT_EQ(secret_redaction::redactRequest(text, url, {key}), QStringLiteral("Error transferring <url> - server replied: Bad"))
            << form.toStdString();
    }
    // A key quoted apart from the address goes too.
    EXPECT_EQ(secret_redaction::redactRequest(QStringLiteral("key ab cd/é refused"), url, {key}),
              QStringLiteral("key <redacted> refused"));
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Every secret the program holds, in every encoding a server may send back, in
// the shape of each service's answer: the one redaction leaves no run of six
// characters (or a short secret whole) that any reading of the text gives back.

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
    const QByteArray bytes = QByteArray("xyz").left(offset) + s.toUtf8() + QByteArray("!?");
    return QString::fromLatin1(bytes.toBase64(url ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding));
}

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
    if (out.size() > 8)
        out[6] = out[7] = uint('?');
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(out.constData()), out.size());
}

struct Encoding {
    const char *name;
    std::function<QString(const QString &)> encode;
};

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
             const std::string dumped = nlohmann::json(s.toStdString()).dump();
             return QString::fromStdString(dumped.substr(1, dumped.size() - 2));
         }},
        {"utf8AsLatin1", latin1Of},
        {"utf8AsLatin1Twice", [](const QString &s) { return latin1Of(latin1Of(s)); }},
        {"latin1TwicePercentEncoded", [](const QString &s) { return percent(latin1Of(s), false, false, false); }},
        {"controlsAsBlanks", controlsAsBlanks},
        {"garbledRaw", garbled},
        {"garbledLatin1Twice", [](const QString &s) { return latin1Of(latin1Of(garbled(s))); }},
        {"garbledControlsAsBlanks", [](const QString &s) { return controlsAsBlanks(garbled(s)); }},
    };
    return all;
}

struct Shape {
    const char *service;
    // The text the service hands on for an answer quoting the payload.
    std::function<QString(const QString &)> answer;
};

const std::vector<Shape> &shapes()
{
    static const std::vector<Shape> all = {
        {"n2yo", [](const QString &p) { return QStringLiteral("N2YO API Error: Invalid API Key: ") + p + QStringLiteral(" (see docs)"); }},
        {"skedwire", [](const QString &p) { return QStringLiteral("token ") + p + QStringLiteral(" is not valid"); }},
        {"amsat", [](const QString &p) { return QStringLiteral("<tr><td>AO-91</td><td title=\"") + p + QStringLiteral("\">Heard</td></tr>"); }},
        {"elevation", [](const QString &p) { return QStringLiteral("{\"reason\":\"bad key ") + p + QStringLiteral("\",\"elevation\":[]}"); }},
        {"aprsLookup", [](const QString &p) { return QStringLiteral("{\"result\":\"fail\",\"description\":\"apikey ") + p + QStringLiteral(" unknown\"}"); }},
    };
    return all;
}

// Every reading of a text a person or a program might undo: as it is, percent
// and JSON decoding, Latin-1 misreadings undone, and each base64 stretch decoded
// at every digit offset.
QStringList readingsOf(const QString &text)
{
    QStringList out{text};
    QString plus = text;
    plus.replace(QLatin1Char('+'), QLatin1Char(' '));
    out << QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()))
        << QString::fromUtf8(QByteArray::fromPercentEncoding(plus.toUtf8()));
    QString json;
    for (qsizetype i = 0; i < text.size(); ++i) {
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
    static const QRegularExpression stretch(QStringLiteral("[A-Za-z0-9+/_-]{4,}"));
    for (auto it = stretch.globalMatch(text); it.hasNext();) {
        const QString run = it.next().captured();
        for (int skip = 0; skip < 4; ++skip)
            for (const auto option : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding})
                out << QString::fromUtf8(QByteArray::fromBase64(run.mid(skip).toLatin1(), option));
    }
    return out;
}

// The first piece of the secret some reading gives back, or empty.
QString leak(const QString &text, const QString &secret)
{
    const QList<uint> cps = secret.toUcs4();
    QStringList pieces;
    if (cps.size() < 6) {
        pieces << secret;
    } else {
        for (qsizetype i = 0; i + 6 <= cps.size(); ++i)
            pieces << QString::fromUcs4(reinterpret_cast<const char32_t *>(cps.constData() + i), 6);
    }
    for (const QString &reading : readingsOf(text))
        for (const QString &piece : pieces)
            if (reading.contains(piece) || controlsAsBlanks(reading).contains(controlsAsBlanks(piece)))
                return piece;
    return QString();
}

const QStringList &secretsHeld()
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

TEST(HeldSecrets, NoServiceAnswerGivesBackAnyPieceOfAnySecretInAnyEncoding)
{
    secret_redaction::forgetAll();
    for (const QString &s : secretsHeld())
        secret_redaction::remember(s);
    for (const QString &secret : secretsHeld()) {
        for (const Encoding &e : encodings()) {
            const QString payload = e.encode(secret);
            // A short secret goes only whole: a garbled one is no longer it.
            if (secret.size() < 6 && QByteArray(e.name).startsWith("garbled"))
                continue;
            for (const Shape &shape : shapes()) {
                const QString answer = shape.answer(payload);
                const QString shown = secret_redaction::redactHeld(answer);
                const std::string where = std::string(shape.service) + " / " + e.name + " / " + secret.toStdString();
                ASSERT_FALSE(leak(answer, secret).isEmpty()) << "the checker must see the unredacted secret: " << where;
                EXPECT_EQ(leak(shown, secret), QString()) << where << "\n" << shown.toStdString();
                EXPECT_TRUE(shown.contains(secret_redaction::secretMark)) << where << "\n" << shown.toStdString();
                // The words around the secret stay.
                EXPECT_TRUE(shown.startsWith(answer.left(5))) << where;
            }
        }
    }
    secret_redaction::forgetAll();
}

TEST(HeldSecrets, TextWithoutASecretAndTooShortValuesStayAsTheyAre)
{
    secret_redaction::forgetAll();
    secret_redaction::remember(QStringLiteral("-1"));
    secret_redaction::remember(QStringLiteral("Q7XK-P2M9-ZT4R-8WVN"));
    EXPECT_EQ(secret_redaction::held(), QStringList{QStringLiteral("Q7XK-P2M9-ZT4R-8WVN")});
    const QString plain = QStringLiteral("HTTP 500 -1: Q7XK- is five, ZT4R-8 is six \\u0051 %51 UTdY");
    EXPECT_EQ(secret_redaction::redactHeld(plain), QStringLiteral("HTTP 500 -1: Q7XK- is five, <redacted> is six \\u0051 %51 UTdY"));
    secret_redaction::forgetAll();
    EXPECT_EQ(secret_redaction::redactHeld(plain), plain);
}

} // namespace
