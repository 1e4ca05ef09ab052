/*
 * Reads and writes the text lines of APRS messaging on APRS-IS. parseAprsMessage splits a received
 * line into a sender, an addressee and one of three contents: text with an optional number, an
 * ack, or a rej. encodeAprsMessage and encodeAprsAck build outgoing lines on the shared head made
 * by lineHead and padded. isMsgNo, isSafeAddressee and aprsForbiddenChar are the checks the
 * encoder and the messages panel apply before anything is written. parseLogresp reads the server's
 * login reply, whose verdict decides whether sending is allowed.
 */
#include "aprs/aprs_message.h"

#include "aprs/aprs_parser.h"

namespace aprs_message {

namespace {

// Only ASCII letters and digits count, so letters of other scripts are refused.
bool isAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// Pads to the nine-character addressee field, e.g. " w1aw" becomes "W1AW" plus five spaces. A
// longer name is left whole, so callers that need the field width check the length first.
QString padded(QStringView addressee)
{
    QString a = addressee.trimmed().toString().toUpper();
    if (a.size() < 9)
        a += QString(9 - a.size(), u' ');
    return a;
}

// Gives "FROM>APZKRV,TCPIP*::ADDRESSEE:" with the addressee padded; messages and acks both start
// with this head.
QString lineHead(QStringView from, QStringView addressee)
{
    return from.trimmed().toString().toUpper() + u'>' + toCall.toString() + QStringLiteral(",TCPIP*::")
        + padded(addressee) + u':';
}

} // namespace

bool isMsgNo(QStringView s)
{
    if (s.isEmpty() || s.size() > 5)
        return false;
    for (QChar c : s)
        if (!isAlnum(c))
            return false;
    return true;
}

bool isSafeAddressee(QStringView call)
{
    if (call.isEmpty() || call.size() > 9)
        return false;
    for (QChar c : call) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'))
            return false;
    }
    return true;
}

std::optional<AprsMessage> parseAprsMessage(QStringView line)
{
    // Lines starting with '#' are server comments, such as the logresp reply, not packets.
    if (line.isEmpty() || line.size() > AprsParser::maxLineLength || line.front() == u'#')
        return std::nullopt;
    const qsizetype colon = line.indexOf(u':');
    // The first colon ends the header, so a line that starts with a colon has no header and is
    // refused.
    if (colon < 1)
        return std::nullopt;
    const QStringView header = line.first(colon);
    const qsizetype gt = header.indexOf(u'>');
    // The source call before '>' must not be empty.
    if (gt < 1)
        return std::nullopt;
    const QStringView body = line.sliced(colon + 1);
    // The body must be ':' plus nine addressee characters plus ':', so both body[0] and body[10]
    // are colons, e.g. ":W1AW     :hello{12".
    if (body.size() <= 10 || body.front() != u':' || body[10] != u':')
        return std::nullopt;
    AprsMessage m;
    m.from = header.first(gt).trimmed().toString().toUpper();
    m.addressee = body.sliced(1, 9).trimmed().toString().toUpper();
    // An all-blank addressee field is dropped, as is any addressee starting with BLN or NWS.
    if (m.addressee.isEmpty() || m.addressee.startsWith(u"BLN") || m.addressee.startsWith(u"NWS"))
        return std::nullopt;
    const QStringView rest = body.sliced(11);
    // Ack and rej are matched case-insensitively. For example, rest "ack12" gives head "ack" and
    // number "12", so ackNo is "12" and text stays empty.
    if (rest.size() >= 3) {
        const QStringView head = rest.first(3);
        const QStringView number = rest.sliced(3).trimmed();
        if (isMsgNo(number)) {
            if (head.compare(u"ack", Qt::CaseInsensitive) == 0) {
                m.ackNo = number.toString();
                return m;
            }
            if (head.compare(u"rej", Qt::CaseInsensitive) == 0) {
                m.rejNo = number.toString();
                return m;
            }
        }
    }
    QStringView text = rest;
    // The last '{' starts the message number. "hello{12" yields text "hello" and msgNo "12", and a
    // '}' and anything after it are ignored. An invalid number, as in "hi{", still cuts the text
    // to "hi" but leaves msgNo empty.
    const qsizetype brace = rest.lastIndexOf(u'{');
    if (brace >= 0) {
        QStringView number = rest.sliced(brace + 1);
        const qsizetype close = number.indexOf(u'}');
        if (close >= 0)
            number = number.first(close);
        number = number.trimmed();
        if (isMsgNo(number))
            m.msgNo = number.toString();
        text = rest.first(brace);
    }
    m.text = text.trimmed().toString();
    // A message whose text is empty after trimming is dropped.
    if (m.text.isEmpty())
        return std::nullopt;
    return m;
}

// Drops the SSID: " w1aw-9" gives "W1AW".
QString aprsBaseCall(QStringView call)
{
    QString c = call.trimmed().toString().toUpper();
    const qsizetype dash = c.indexOf(u'-');
    if (dash >= 0)
        c.truncate(dash);
    return c;
}

std::optional<QString> encodeAprsMessage(QStringView from, QStringView number, QStringView text,
                                         QStringView addressee)
{
    const QString to = addressee.trimmed().toString().toUpper();
    const QStringView body = text.trimmed();
    // The addressee is written into the line: only call-sign characters, so no
    // line end or field mark can ride along.
    if (from.trimmed().isEmpty() || !isSafeAddressee(to) || body.isEmpty() || body.size() > 67
        || aprsForbiddenChar(body) || !isMsgNo(number))
        return std::nullopt;
    // The sender is checked by the same rule, since it too is written into the line head.
    const QString sender = from.trimmed().toString().toUpper();
    if (!isSafeAddressee(sender))
        return std::nullopt;
    // From "n0call", number "12", text "hi" and addressee "w1aw", this gives
    // "N0CALL>APZKRV,TCPIP*::W1AW     :hi{12". The 67 limit above counts UTF-16 units of the
    // trimmed text, and a longer text is refused rather than cut.
    return lineHead(sender, to) + body.toString() + u'{' + number.toString();
}

QString encodeAprsAck(QStringView from, QStringView number, QStringView addressee)
{
    // From "W1AW", number "12" and addressee "N0CALL", this gives "W1AW>APZKRV,TCPIP*::N0CALL
    // :ack12".
    return lineHead(from, addressee) + QStringLiteral("ack") + number.toString();
}

std::optional<QString> aprsForbiddenChar(QStringView text)
{
    // Returns the first forbidden character as a string, for use in the error text. Control
    // characters below 32, line ends included, are refused, as are '{', '|' and '~'. A well-formed
    // surrogate pair is stepped over whole, so emoji pass.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        const char16_t u = c.unicode();
        if (u < 32 || u == '{' || u == '|' || u == '~')
            return QString(c);
    }
    return std::nullopt;
}

std::optional<bool> parseLogresp(QStringView line)
{
    // "#", optional spaces, "logresp", spaces, a word, spaces, then "verified" or "unverified".
    if (line.isEmpty() || line.front() != u'#')
        return std::nullopt;
    qsizetype i = 1;
    // Advances i past whitespace and returns how many characters it skipped, so callers can demand
    // at least one.
    const auto skipSpaces = [&] {
        const qsizetype start = i;
        while (i < line.size() && line[i].isSpace())
            ++i;
        return i - start;
    };
    skipSpaces();
    // If fewer than seven characters remain, left(7) is shorter than "logresp", so a cut-off line
    // fails the compare.
    if (line.sliced(i).left(7).compare(u"logresp", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    i += 7;
    if (skipSpaces() == 0)
        return std::nullopt;
    const qsizetype wordStart = i;
    while (i < line.size() && !line[i].isSpace())
        ++i;
    // The word after logresp must be non-empty and followed by whitespace.
    if (i == wordStart || skipSpaces() == 0)
        return std::nullopt;
    const QStringView rest = line.sliced(i);
    // "# logresp N0CALL verified, server X" gives true and "#logresp N0CALL unverified" gives
    // false. Anything else after the word gives none.
    if (rest.startsWith(u"unverified", Qt::CaseInsensitive))
        return false;
    if (rest.startsWith(u"verified", Qt::CaseInsensitive))
        return true;
    return std::nullopt;
}

} // namespace aprs_message
