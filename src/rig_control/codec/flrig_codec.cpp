/*
 * Speaks flrig's XML-RPC over HTTP. It builds POST requests for the rig.* setters, one
 * system.multicall that reads six getters at once, and the rig.get_modes call sent on open, then
 * turns the HTTP responses back into rig frames. tryParse frames one response by its
 * Content-Length, XrReader turns the body into an immutable XrValue tree, and classify decides
 * whether it is the multicall state, the radio's mode list or something to drop. The mode list
 * stays in m_modes until reset and decides how encodeSetMode names a mode; before it arrives only
 * a few plain names are sent.
 */
#include "rig_control/codec/flrig_codec.h"

#include <QRegularExpression>

#include <cmath>

namespace flrig_codec_detail {

// Deep nesting in a hostile answer must not exhaust the stack.
constexpr int kXmlMaxDepth = 64;
// A buffer this long with no blank line after the header is dropped rather than waited on.
constexpr qsizetype kFlrigHeaderLimit = 8193;

// The order is binding: flrigStateFrame reads the multicall results by position, so 0 is the
// transceiver name, 1 VFO A, 2 its mode, 3 split, 4 VFO B and 5 PTT.
const char *const kFlrigGetters[] = {"rig.get_xcvr", "rig.get_vfoA", "rig.get_modeA",
                                "rig.get_split", "rig.get_vfoB", "rig.get_ptt"};

// One rig mode token and the flrig names that can mean it, in order of preference.
struct FlrigModeRow {
    const char *token;
    QList<const char *> names;
};

// When the radio's list is known, the first name in a row that the list contains is the one sent;
// every name in every row is also read back to its row's token.
const FlrigModeRow kFlrigModeRows[] = {
    {"USB", {"USB"}},
    {"LSB", {"LSB"}},
    {"AM", {"AM"}},
    {"FM", {"FM", "FM-N", "NFM", "FMN"}},
    {"CW", {"CW", "CW-U", "CWU", "CW-USB"}},
    {"CWR", {"CW-R", "CW-L", "CWL", "CWR", "CW-LSB"}},
    {"PKTUSB", {"USB-D", "DATA-U", "D-USB", "PKT-U", "USB-D1", "DIGU", "DATA-USB"}},
    {"PKTLSB", {"LSB-D", "DATA-L", "D-LSB", "PKT-L", "LSB-D1", "DIGL", "DATA-LSB"}},
    {"PKTFM", {"FM-D", "DATA-FM", "D-FM", "PKT-FM"}},
    {"RTTY", {"RTTY", "RTTY-L", "FSK"}},
    {"RTTYR", {"RTTY-R", "RTTY-U", "FSK-R"}},
};

// Sent as themselves while the radio's own list is not known yet.
const QStringList kFlrigPlainModes = {QStringLiteral("USB"), QStringLiteral("LSB"), QStringLiteral("AM"),
                                 QStringLiteral("FM"), QStringLiteral("CW")};

// Reported when the transceiver getter answers with an empty or all-blank string.
const QString kFlrigNoRadio = QStringLiteral(
    "FLRig is running but no radio is connected to it — check FLRig → Config → Setup → Transceiver");
// Without a usable VFO A value the multicall result yields no state at all.
const QString kFlrigNoFrequency = QStringLiteral("FLRig did not report a frequency");

// Builds a frame that only says what kind it is and how many buffer bytes it used up.
RigFrame flrigFrame(RigFrameKind kind, qsizetype consumed)
{
    RigFrame f;
    f.kind = kind;
    f.consumed = consumed;
    return f;
}

// An error frame still consumes its bytes, so the response is not parsed again.
RigFrame flrigError(const QString &message, qsizetype consumed)
{
    RigFrame f = flrigFrame(RigFrameKind::error, consumed);
    f.message = message;
    return f;
}

// Only the four XML whitespace characters are skipped; other Unicode spaces are not.
bool isXmlWhitespace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// "&amp;" is replaced last so that escaped text such as "&amp;lt;" comes out as the literal "&lt;"
// rather than as "<".
QString decodeXmlEntities(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// Empty text fails, so an empty value never counts as a number.
bool allDecimalDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The first element of a multicall result, when the result is a non-empty array.
XrValuePtr firstOfResult(const XrValuePtr &result)
{
    // Each multicall result that succeeded comes wrapped in a one-element array; a fault struct or
    // any other type gives null here.
    const auto *array = dynamic_cast<const XrArray *>(result.get());
    if (!array || array->values.isEmpty())
        return nullptr;
    return array->values.first();
}

// A result missing from a short array reads as null, so the fields after it stay unset instead of
// failing.
RigFrame flrigStateFrame(const XrArray &results, qsizetype consumed)
{
    auto value = [&](int i) { return i < results.values.size() ? firstOfResult(results.values.at(i)) : nullptr; };
    // A transceiver name that is present but blank means flrig has no radio. A missing or
    // non-string name lets parsing go on.
    if (const auto *xcvr = dynamic_cast<const XrString *>(value(0).get()); xcvr && xcvr->text.trimmed().isEmpty())
        return flrigError(kFlrigNoRadio, consumed);
    // VFO A is the only field that must be readable; without it the whole result becomes an error.
    const std::optional<qint64> freq = flrig_codec::hz(value(1));
    if (!freq)
        return flrigError(kFlrigNoFrequency, consumed);
    RigFrame f = flrigFrame(RigFrameKind::state, consumed);
    f.freq = freq;
    // A mode that is not a string leaves mode unset; an unknown name is passed through uppercased
    // by tokenForFlrigMode.
    if (const auto *mode = dynamic_cast<const XrString *>(value(2).get()))
        f.mode = flrig_codec::tokenForFlrigMode(mode->text);
    // split, splitFreq and ptt are optional; a missing or unreadable result leaves each one empty.
    f.split = flrig_codec::flag(value(3));
    f.splitFreq = flrig_codec::hz(value(4));
    f.ptt = flrig_codec::flag(value(5));
    return f;
}

} // namespace flrig_codec_detail

using namespace flrig_codec_detail;

// ---- XML-RPC reader ---------------------------------------------------------

void XrReader::skipWhitespace()
{
    // Stops at the end of the text, so the position never goes past m_text.size().
    while (m_pos < m_text.size() && isXmlWhitespace(m_text.at(m_pos)))
        ++m_pos;
}

bool XrReader::startsWith(const QString &s) const
{
    // Compares against the rest of the text from m_pos without copying it.
    return QStringView(m_text).mid(m_pos).startsWith(s);
}

// On a mismatch the position stays after any skipped whitespace but before the tag, so another tag
// can be tried.
bool XrReader::tryOpen(const QString &name)
{
    skipWhitespace();
    const QString tag = QLatin1Char('<') + name + QLatin1Char('>');
    if (!startsWith(tag))
        return false;
    m_pos += tag.size();
    return true;
}

// Throws with the tag it wanted and the position, and readResponse's callers turn that into a
// format error.
void XrReader::expect(const QString &tag)
{
    skipWhitespace();
    if (!startsWith(tag))
        throw XrFormatError{tag + QStringLiteral(" at ") + QString::number(m_pos)};
    m_pos += tag.size();
}

void XrReader::expectOpen(const QString &name)
{
    expect(QLatin1Char('<') + name + QLatin1Char('>'));
}

void XrReader::expectClose(const QString &name)
{
    expect(QStringLiteral("</") + name + QLatin1Char('>'));
}

// Leaves m_pos at the start of endTag, so the caller's expectClose or skip consumes the tag
// itself.
QString XrReader::textUntil(const QString &endTag)
{
    const qsizetype end = m_text.indexOf(endTag, m_pos);
    if (end < 0)
        throw XrFormatError{endTag + QStringLiteral(" missing")};
    // Only the text between the tags is decoded; the position counts are in undecoded characters.
    QString text = decodeXmlEntities(m_text.mid(m_pos, end - m_pos));
    m_pos = end;
    return text;
}

// Any number of "<?...?>" prolog blocks are skipped before the root element.
XrValuePtr XrReader::readResponse()
{
    skipWhitespace();
    while (startsWith(QStringLiteral("<?"))) {
        const qsizetype end = m_text.indexOf(QLatin1String("?>"), m_pos);
        if (end < 0)
            throw XrFormatError{QStringLiteral("prolog")};
        m_pos = end + 2;
        skipWhitespace();
    }
    expectOpen(QStringLiteral("methodResponse"));
    // A fault is returned as a value rather than thrown, so callers can tell a server refusal from
    // broken XML.
    if (tryOpen(QStringLiteral("fault"))) {
        const XrValuePtr value = readValue(0);
        expectClose(QStringLiteral("fault"));
        // faultString is used only when the fault is a struct whose member is a plain string;
        // otherwise the text is just "fault".
        if (const auto *s = dynamic_cast<const XrStruct *>(value.get())) {
            if (const auto *text = dynamic_cast<const XrString *>(s->members.value(QStringLiteral("faultString")).get()))
                return std::make_shared<XrFault>(text->text);
        }
        return std::make_shared<XrFault>(QStringLiteral("fault"));
    }
    // Exactly one param is read; anything after </params> is ignored.
    expectOpen(QStringLiteral("params"));
    expectOpen(QStringLiteral("param"));
    XrValuePtr value = readValue(0);
    expectClose(QStringLiteral("param"));
    expectClose(QStringLiteral("params"));
    return value;
}

// depth counts the arrays and structs around this value, starting at 0, and more than kXmlMaxDepth
// levels throws before any further recursion.
XrValuePtr XrReader::readValue(int depth)
{
    if (depth > kXmlMaxDepth)
        throw XrFormatError{QStringLiteral("nesting at ") + QString::number(m_pos)};
    expectOpen(QStringLiteral("value"));
    const QString valueEnd = QStringLiteral("</value>");
    // A value with no type tag holds its text directly, which XML-RPC treats as a string;
    // "<value></value>" gives an empty string.
    if (m_pos >= m_text.size() || m_text.at(m_pos) != QLatin1Char('<') || startsWith(valueEnd)) {
        QString text = textUntil(valueEnd);
        m_pos += valueEnd.size();
        return std::make_shared<XrString>(std::move(text));
    }
    XrValuePtr value;
    // i4 and int share this path: the text is trimmed and must parse as a base-10 64-bit integer,
    // or a format error is thrown.
    auto integer = [&](const QString &tag) {
        const QString text = textUntil(QStringLiteral("</") + tag + QLatin1Char('>')).trimmed();
        bool ok = false;
        const qint64 v = text.toLongLong(&ok, 10);
        if (!ok)
            throw XrFormatError{QStringLiteral("bad integer at ") + QString::number(m_pos)};
        expectClose(tag);
        return std::make_shared<XrInt>(v);
    };
    if (tryOpen(QStringLiteral("i4"))) {
        value = integer(QStringLiteral("i4"));
    } else if (tryOpen(QStringLiteral("int"))) {
        value = integer(QStringLiteral("int"));
    } else if (tryOpen(QStringLiteral("double"))) {
        const QString text = textUntil(QStringLiteral("</double>")).trimmed();
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok)
            throw XrFormatError{QStringLiteral("bad double at ") + QString::number(m_pos)};
        expectClose(QStringLiteral("double"));
        value = std::make_shared<XrDouble>(v);
    } else if (tryOpen(QStringLiteral("boolean"))) {
        // The boolean's text is skipped, so every boolean becomes the same valueless XrBool.
        textUntil(QStringLiteral("</boolean>"));
        expectClose(QStringLiteral("boolean"));
        value = std::make_shared<XrBool>();
    } else if (tryOpen(QStringLiteral("string"))) {
        QString text = textUntil(QStringLiteral("</string>"));
        expectClose(QStringLiteral("string"));
        value = std::make_shared<XrString>(std::move(text));
    } else if (tryOpen(QStringLiteral("array"))) {
        expectOpen(QStringLiteral("data"));
        QList<XrValuePtr> values;
        // Values are read until the next non-whitespace text is not "<value>", which should be the
        // closing data tag.
        for (;;) {
            skipWhitespace();
            if (!startsWith(QStringLiteral("<value>")))
                break;
            values << readValue(depth + 1);
        }
        expectClose(QStringLiteral("data"));
        expectClose(QStringLiteral("array"));
        value = std::make_shared<XrArray>(std::move(values));
    } else if (tryOpen(QStringLiteral("struct"))) {
        QMap<QString, XrValuePtr> members;
        // Members are read the same way; a repeated name keeps the last value because QMap::insert
        // replaces it.
        for (;;) {
            skipWhitespace();
            if (!startsWith(QStringLiteral("<member>")))
                break;
            expectOpen(QStringLiteral("member"));
            expectOpen(QStringLiteral("name"));
            const QString name = textUntil(QStringLiteral("</name>"));
            expectClose(QStringLiteral("name"));
            members.insert(name, readValue(depth + 1));
            expectClose(QStringLiteral("member"));
        }
        expectClose(QStringLiteral("struct"));
        value = std::make_shared<XrStruct>(std::move(members));
    } else {
        // Any other tag, such as base64 or dateTime.iso8601, is a format error.
        throw XrFormatError{QStringLiteral("unknown value at ") + QString::number(m_pos)};
    }
    expectClose(QStringLiteral("value"));
    return value;
}

// ---- free functions ---------------------------------------------------------

namespace flrig_codec {

// "&" is escaped first so the entities added for "<" and ">" are not escaped again.
QString xmlEscape(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("&"), QLatin1String("&amp;"));
    out.replace(QLatin1String("<"), QLatin1String("&lt;"));
    out.replace(QLatin1String(">"), QLatin1String("&gt;"));
    return out;
}

// Content-Length counts UTF-8 bytes, not QString characters, so a name with "é" adds 2 to it.
QByteArray http(const QString &body)
{
    const QByteArray payload = body.toUtf8();
    QByteArray frame = QByteArrayLiteral("POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: ");
    frame += QByteArray::number(payload.size());
    frame += "\r\n\r\n";
    frame += payload;
    return frame;
}

// Each param is inserted raw between value tags, so callers pass ready XML such as
// "<double>14074000</double>" and must escape plain text themselves.
QByteArray flrigRequest(const QString &method, const QStringList &params)
{
    QString body = QStringLiteral("<?xml version=\"1.0\"?>\r\n<methodCall><methodName>") + method
                   + QStringLiteral("</methodName>\r\n");
    if (!params.isEmpty()) {
        body += QStringLiteral("<params>");
        for (const QString &param : params)
            body += QStringLiteral("<param><value>") + param + QStringLiteral("</value></param>");
        body += QStringLiteral("</params>");
    }
    body += QStringLiteral("</methodCall>\r\n");
    return http(body);
}

// Every getter gets an empty params array; the result is an array with one entry per getter, in
// kFlrigGetters order.
QByteArray flrigMulticall()
{
    QString body = QStringLiteral("<?xml version=\"1.0\"?>\r\n<methodCall><methodName>system.multicall</methodName>\r\n"
                                  "<params><param><value><array><data>");
    for (const char *getter : kFlrigGetters)
        body += QStringLiteral("<value><struct><member><name>methodName</name><value>") + QLatin1String(getter)
                + QStringLiteral("</value></member><member><name>params</name><value><array><data></data></array>"
                                 "</value></member></struct></value>");
    body += QStringLiteral("</data></array></value></param></params></methodCall>\r\n");
    return http(body);
}

// Format errors are caught here, so callers never see an exception from XrReader.
std::variant<XrValuePtr, XrFormatError> parseXmlRpcResponse(const QString &text)
{
    try {
        XrReader reader(text);
        return reader.readResponse();
    } catch (const XrFormatError &error) {
        return error;
    }
}

// For example, "pktusb" with the radio list ["USB", "DIGU"] checks "USB-D", "DATA-U", ... in order
// and returns "DIGU". With no list known it returns nullopt, because PKTUSB is not among the plain
// modes.
std::optional<QString> flrigModeName(const QString &token, const std::optional<QStringList> &modes)
{
    const QString wanted = token.trimmed().toUpper();
    for (const FlrigModeRow &row : kFlrigModeRows) {
        if (wanted != QLatin1String(row.token))
            continue;
        if (!modes)
            return kFlrigPlainModes.contains(wanted) ? std::optional<QString>(wanted) : std::nullopt;
        for (const char *name : row.names)
            if (modes->contains(QLatin1String(name)))
                return QString::fromLatin1(name);
        return std::nullopt;
    }
    // A token outside kFlrigModeRows is never sent.
    return std::nullopt;
}

// For example, "cw-u" becomes "CW". A name found in no row, such as "DV", comes back trimmed and
// uppercased as its own token.
QString tokenForFlrigMode(const QString &name)
{
    const QString reported = name.trimmed().toUpper();
    for (const FlrigModeRow &row : kFlrigModeRows)
        for (const char *candidate : row.names)
            if (reported == QLatin1String(candidate))
                return QString::fromLatin1(row.token);
    return reported;
}

// Strings, ints and doubles are all brought to decimal text and checked the same way, so
// "14074000", <i4>14074000</i4> and <double>14074000.7</double> all give 14074000.
std::optional<qint64> hz(const XrValuePtr &value)
{
    QString text;
    if (const auto *s = dynamic_cast<const XrString *>(value.get())) {
        text = s->text;
    } else if (const auto *i = dynamic_cast<const XrInt *>(value.get())) {
        text = QString::number(i->value);
    } else if (const auto *d = dynamic_cast<const XrDouble *>(value.get())) {
        // Fractions are truncated, not rounded.
        const double whole = std::trunc(d->value);
        // Beyond this a real has no exact whole-hertz text worth reading.
        if (!std::isfinite(whole) || std::fabs(whole) >= 9.0e18)
            return std::nullopt;
        text = QString::number(static_cast<qint64>(whole));
    } else {
        return std::nullopt;
    }
    text = text.trimmed();
    // A sign, a decimal point or a blank string fails here, so only positive whole numbers get
    // through. Zero is rejected just below.
    if (!allDecimalDigits(text))
        return std::nullopt;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok || v < 1)
        return std::nullopt;
    return v;
}

// A string that does not parse as an integer counts as off rather than unknown. Types other than
// int and string, booleans included, give nullopt.
std::optional<bool> flag(const XrValuePtr &value)
{
    if (const auto *i = dynamic_cast<const XrInt *>(value.get()))
        return i->value != 0;
    if (const auto *s = dynamic_cast<const XrString *>(value.get())) {
        bool ok = false;
        const qint64 v = s->text.trimmed().toLongLong(&ok, 10);
        return ok && v != 0;
    }
    return std::nullopt;
}

} // namespace flrig_codec

// ---- codec -------------------------------------------------------------------

RigCodecCaps FlrigCodec::caps() const
{
    // Split on and a separate split frequency are both supported through VFO B.
    return {.supportsSplit = true, .supportsSplitFreq = true, .slowCommands = false};
}

void FlrigCodec::reset()
{
    // Forgets the radio's mode list, so encodeSetMode falls back to the plain names until a new
    // rig.get_modes reply arrives.
    m_modes.reset();
}

RigFrameList FlrigCodec::encodeOpen()
{
    // Its reply, an array of strings, is recognised by classify and stored as m_modes.
    return {flrig_codec::flrigRequest(QStringLiteral("rig.get_modes"))};
}

RigFrameList FlrigCodec::encodeReadState()
{
    // One request returns the whole state, which flrigStateFrame unpacks.
    return {flrig_codec::flrigMulticall()};
}

std::optional<RigByteFrame> FlrigCodec::encodeSetFreqHz(qint64 hz)
{
    // Zero and negative frequencies are refused without sending anything.
    if (hz <= 0)
        return std::nullopt;
    return flrig_codec::flrigRequest(QStringLiteral("rig.set_vfoA"),
                                     {QStringLiteral("<double>") + QString::number(hz) + QStringLiteral("</double>")});
}

std::optional<RigByteFrame> FlrigCodec::encodeSetSplitFreqHz(qint64 hz)
{
    if (hz <= 0)
        return std::nullopt;
    return flrig_codec::flrigRequest(QStringLiteral("rig.set_vfoB"),
                                     {QStringLiteral("<double>") + QString::number(hz) + QStringLiteral("</double>")});
}

std::optional<RigByteFrame> FlrigCodec::encodeSetMode(const QString &mode)
{
    // nullopt when the mode is unknown or the radio offers no name for it, so nothing is sent.
    const std::optional<QString> name = flrig_codec::flrigModeName(mode, m_modes);
    if (!name)
        return std::nullopt;
    return flrig_codec::flrigRequest(QStringLiteral("rig.set_modeA"), {flrig_codec::xmlEscape(*name)});
}

std::optional<RigByteFrame> FlrigCodec::encodeSetSplit(bool)
{
    // The request always carries 1, whatever the argument.
    return flrig_codec::flrigRequest(QStringLiteral("rig.set_split"), {QStringLiteral("<i4>1</i4>")});
}

std::optional<RigFrame> FlrigCodec::tryParse(const QByteArray &buffer)
{
    // Nothing is parsed until the whole header has arrived.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        // With no header end after 8193 bytes, all but the last 4 bytes are dropped, since those 4
        // could begin a "\r\n\r\n" that is still arriving.
        if (buffer.size() < kFlrigHeaderLimit)
            return std::nullopt;
        return flrigFrame(RigFrameKind::discard, buffer.size() - 4);
    }
    const qsizetype bodyStart = headerEnd + 4;
    // Bytes that do not start a response are skipped up to the next "HTTP/". If there is none,
    // everything through the blank line goes.
    if (!buffer.startsWith("HTTP/")) {
        const qsizetype next = buffer.indexOf("HTTP/");
        return flrigFrame(RigFrameKind::discard, next > 0 ? next : bodyStart);
    }
    static const QRegularExpression lengthLine(QStringLiteral("^content-length:\\s*([0-9]+)\\s*$"),
                                               QRegularExpression::CaseInsensitiveOption
                                                   | QRegularExpression::MultilineOption);
    const QString header = QString::fromLatin1(buffer.left(headerEnd));
    std::optional<qint64> length;
    // Only the first Content-Length line counts. The pattern is anchored per line and
    // case-insensitive, so "content-length: 12" matches.
    for (const QString &line : header.split(QStringLiteral("\r\n"))) {
        const QRegularExpressionMatch m = lengthLine.match(line);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const qint64 v = m.captured(1).toLongLong(&ok, 10);
        // A length past 64 bits counts as no length: the header alone is dropped.
        if (ok)
            length = v;
        break;
    }
    // A response without a usable length cannot be framed, so only its header is dropped and the
    // following bytes are tried on their own.
    if (!length)
        return flrigFrame(RigFrameKind::discard, bodyStart);
    // Waits until the whole body is in the buffer; nothing is consumed meanwhile.
    if (*length > buffer.size() - bodyStart)
        return std::nullopt;
    const qsizetype bodyEnd = bodyStart + static_cast<qsizetype>(*length);
    // Consumes the header, the blank line and exactly the body, so a response that follows in the
    // same buffer is parsed on the next call.
    return classify(QString::fromUtf8(buffer.mid(bodyStart, *length)), bodyEnd);
}

// Every response is consumed; the frame kind only tells the caller whether it carried state, an
// error or nothing of use.
RigFrame FlrigCodec::classify(const QString &body, qsizetype consumed)
{
    const auto parsed = flrig_codec::parseXmlRpcResponse(body);
    if (std::holds_alternative<XrFormatError>(parsed))
        return flrigFrame(RigFrameKind::discard, consumed);
    const XrValuePtr &value = std::get<XrValuePtr>(parsed);
    if (const auto *fault = dynamic_cast<const XrFault *>(value.get())) {
        // Only a fault that mentions multicall is shown to the user; other faults, such as a
        // rejected setter, are dropped without a message.
        if (fault->text.contains(QLatin1String("multicall")))
            return flrigError(QStringLiteral("FLRig: ") + fault->text, consumed);
        return flrigFrame(RigFrameKind::discard, consumed);
    }
    const auto *array = dynamic_cast<const XrArray *>(value.get());
    if (!array || array->values.isEmpty())
        return flrigFrame(RigFrameKind::discard, consumed);
    const XrValue *first = array->values.first().get();
    // A multicall reply holds arrays (results), structs or faults, while the rig.get_modes reply
    // holds plain strings, and this tells the two apart.
    if (dynamic_cast<const XrFault *>(first) || dynamic_cast<const XrStruct *>(first)
        || dynamic_cast<const XrArray *>(first))
        return flrigStateFrame(*array, consumed);
    // The array counts as a mode list only if every element is a string; one other element drops
    // the whole response and keeps the old list.
    QStringList modes;
    for (const XrValuePtr &v : array->values) {
        const auto *s = dynamic_cast<const XrString *>(v.get());
        if (!s)
            return flrigFrame(RigFrameKind::discard, consumed);
        modes << s->text;
    }
    m_modes = modes;
    return flrigFrame(RigFrameKind::discard, consumed);
}
