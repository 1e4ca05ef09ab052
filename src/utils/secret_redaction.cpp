#include "utils/secret_redaction.h"

#include <QByteArray>

#include <algorithm>
#include <vector>

namespace secret_redaction_detail {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The length of the text at `from` that spells `bytes`, or 0. Each byte may be
// written as itself (a character below 256, which is also how Latin-1 reads a
// UTF-8 byte), as %XX in either case, or, for a blank, as "+"; a character outside
// ASCII may also stand for its own UTF-8 bytes. Where two readings fit ("%25" against "%"),
// both are followed: the reachable text positions are kept per byte.
qsizetype spelledAt(QStringView text, qsizetype from, const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    // reach[k]: the text positions at which the first k bytes have been spelled.
    std::vector<std::vector<qsizetype>> reach(std::size_t(n + 1));
    reach[0].push_back(from);
    for (qsizetype k = 0; k < n; ++k) {
        auto &here = reach[std::size_t(k)];
        std::sort(here.begin(), here.end());
        here.erase(std::unique(here.begin(), here.end()), here.end());
        const uchar b = uchar(bytes[k]);
        for (const qsizetype j : here) {
            if (j >= text.size())
                continue;
            const QChar c = text[j];
            if (c.unicode() == b || (b == ' ' && c == QLatin1Char('+')))
                reach[std::size_t(k + 1)].push_back(j + 1);
            if (c == QLatin1Char('%') && j + 2 < text.size()) {
                const int hi = hexValue(text[j + 1]);
                const int lo = hexValue(text[j + 2]);
                if (hi >= 0 && lo >= 0 && hi * 16 + lo == b)
                    reach[std::size_t(k + 1)].push_back(j + 3);
            }
            if (c.unicode() >= 0x80) {
                // A character outside ASCII may also stand for all of its UTF-8 bytes at once
                // (text decoded properly rather than read as Latin-1).
                qsizetype width = 1;
                char32_t cp = c.unicode();
                if (c.isHighSurrogate() && j + 1 < text.size() && text[j + 1].isLowSurrogate()) {
                    cp = QChar::surrogateToUcs4(c, text[j + 1]);
                    width = 2;
                }
                const QByteArray utf8 = QString::fromUcs4(&cp, 1).toUtf8();
                if (k + utf8.size() <= n && bytes.mid(k, utf8.size()) == utf8)
                    reach[std::size_t(k + utf8.size())].push_back(j + width);
            }
        }
    }
    const auto &done = reach[std::size_t(n)];
    if (done.empty())
        return 0;
    return *std::max_element(done.begin(), done.end()) - from;
}

QString replaceSpelled(const QString &text, const QByteArray &bytes, QStringView mark)
{
    if (bytes.isEmpty() || text.isEmpty())
        return text;
    QString out;
    qsizetype copied = 0;
    const uchar first = uchar(bytes[0]);
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        const bool mayStart = c == first || c == u'%' || c >= 0x80 || (first == ' ' && c == u'+');
        const qsizetype length = mayStart ? spelledAt(text, i, bytes) : 0;
        if (length > 0) {
            out += QStringView(text).sliced(copied, i - copied);
            out += mark;
            i += length;
            copied = i;
        } else {
            ++i;
        }
    }
    if (copied == 0)
        return text;
    out += QStringView(text).sliced(copied);
    return out;
}

} // namespace secret_redaction_detail

namespace secret_redaction {

QString redactSecrets(const QString &text, const QStringList &secrets)
{
    QString out = text;
    for (const QString &secret : secrets) {
        if (secret.isEmpty())
            continue;
        const QByteArray utf8 = secret.toUtf8();
        out = secret_redaction_detail::replaceSpelled(out, utf8, secretMark);
        // A non-ASCII secret misread twice (Latin-1, stored as UTF-8, read as Latin-1
        // again), as a reason phrase reaches us through Qt.
        const QByteArray twice = QString::fromLatin1(utf8).toUtf8();
        if (twice != utf8)
            out = secret_redaction_detail::replaceSpelled(out, twice, secretMark);
    }
    return out;
}

QString redactRequest(const QString &text, const QUrl &address, const QStringList &secrets)
{
    QString out = text;
    if (!address.isEmpty()) {
        // The address's bytes fully decoded match its encoded, partly decoded and raw forms alike;
        // Qt's display form leaves out the password.
        for (const QUrl &form : {address, address.adjusted(QUrl::RemovePassword)})
            out = secret_redaction_detail::replaceSpelled(out, QByteArray::fromPercentEncoding(form.toEncoded()), addressMark);
    }
    return redactSecrets(out, secrets);
}

} // namespace secret_redaction
