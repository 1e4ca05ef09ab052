/*
 * These tests cover FlrigCodec, which sends XML-RPC calls to flrig as HTTP POST requests and reads
 * back HTTP responses framed by Content-Length. A read is one system.multicall of six getters
 * whose results are taken in order: transceiver name, VFO A, mode A, split, VFO B and PTT. The
 * mode list that the open request asks for is kept and used to name modes until reset. The tests
 * compare encoded requests with bytes written by hand and push response streams through drain,
 * which removes frames the way the client does. They then check the frame kinds and the bytes left
 * behind, and they also test the escaping, mode-name and response-reading helpers directly.
 */
#include "rig_control/codec/flrig_codec.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

namespace flrig_codec_test {

// ---- what is sent ------------------------------------------------------------

// Whole requests written out by hand from the framing rules: header, blank
// line, XML body with CR LF after the prolog and after the method name.
const char kGetModes[] = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: 90\r\n\r\n"
                         "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>rig.get_modes</methodName>\r\n</methodCall>\r\n";
// Content-Length counts only the body after the blank line. For kGetModes that is 23 for the
// prolog with its CR LF, 12 + 12 + 13 + 13 for the tags and method name, 2 for the CR LF, and 13 +
// 2 for the closing tag and its CR LF, which makes 90.
const char kSetVfoA[] = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: 162\r\n\r\n"
                        "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>rig.set_vfoA</methodName>\r\n"
                        "<params><param><value><double>436795000</double></value></param></params></methodCall>\r\n";
// VFO B takes the same double form, and its nine digits keep the length at 162.
const char kSetVfoB[] = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: 162\r\n\r\n"
                        "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>rig.set_vfoB</methodName>\r\n"
                        "<params><param><value><double>145850000</double></value></param></params></methodCall>\r\n";
// DIGU is two characters longer than FM, which gives 141 here against 139 below.
const char kSetModeDigu[] = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: 141\r\n\r\n"
                            "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>rig.set_modeA</methodName>\r\n"
                            "<params><param><value>DIGU</value></param></params></methodCall>\r\n";
const char kSetModeFm[] = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: 139\r\n\r\n"
                          "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>rig.set_modeA</methodName>\r\n"
                          "<params><param><value>FM</value></param></params></methodCall>\r\n";
const char kSetSplit[] = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: 147\r\n\r\n"
                         "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>rig.set_split</methodName>\r\n"
                         "<params><param><value><i4>1</i4></value></param></params></methodCall>\r\n";

// Each getter is a struct holding methodName and an empty params array, which is the call form
// system.multicall expects.
#define FLRIG_GETTER(name)                                                                                          \
    "<value><struct><member><name>methodName</name><value>" name "</value></member><member><name>params</name>"      \
    "<value><array><data></data></array></value></member></struct></value>"
const char kMulticall[] =
    "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: 1237\r\n\r\n"
    "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>system.multicall</methodName>\r\n"
    "<params><param><value><array><data>" FLRIG_GETTER("rig.get_xcvr") FLRIG_GETTER("rig.get_vfoA")
        FLRIG_GETTER("rig.get_modeA") FLRIG_GETTER("rig.get_split") FLRIG_GETTER("rig.get_vfoB")
            FLRIG_GETTER("rig.get_ptt") "</data></array></value></param></params></methodCall>\r\n";
#undef FLRIG_GETTER

// This radio list uses DIGU and DIGL for its packet modes and offers no FM.
const QStringList kDigitalList = {QStringLiteral("USB"), QStringLiteral("LSB"), QStringLiteral("DIGU"),
                                  QStringLiteral("DIGL")};

struct RequestCase {
    const char *name;
    std::optional<QStringList> modes;
    std::function<std::optional<QByteArray>(FlrigCodec &)> encode;
    const char *expected; // nullptr: no frame
};

TEST(FlrigCodec, RequestsAreWholeHttpPostsBuiltByTheFramingRules)
{
    // Mode tokens are trimmed and upper-cased, so "pktusb " is matched like PKTUSB. Without a
    // list, only a mode whose name needs no radio-specific choice is sent.
    const RequestCase cases[] = {
        {"open asks for the mode list", std::nullopt, [](FlrigCodec &c) { return c.encodeOpen().value(0); }, kGetModes},
        {"a read is one multicall of the six getters", std::nullopt,
         [](FlrigCodec &c) { return c.encodeReadState().value(0); }, kMulticall},
        {"receive frequency as a double of whole hertz", std::nullopt,
         [](FlrigCodec &c) { return c.encodeSetFreqHz(436'795'000); }, kSetVfoA},
        {"transmit frequency on VFO B", std::nullopt, [](FlrigCodec &c) { return c.encodeSetSplitFreqHz(145'850'000); },
         kSetVfoB},
        {"no frequency of zero", std::nullopt, [](FlrigCodec &c) { return c.encodeSetFreqHz(0); }, nullptr},
        {"no negative split frequency", std::nullopt, [](FlrigCodec &c) { return c.encodeSetSplitFreqHz(-1); }, nullptr},
        {"split is switched on with an i4", std::nullopt, [](FlrigCodec &c) { return c.encodeSetSplit(true); }, kSetSplit},
        {"a packet mode takes the radio's own name", kDigitalList,
         [](FlrigCodec &c) { return c.encodeSetMode(QStringLiteral("pktusb ")); }, kSetModeDigu},
        {"without the radio's list a packet mode is not guessed", std::nullopt,
         [](FlrigCodec &c) { return c.encodeSetMode(QStringLiteral("PKTUSB")); }, nullptr},
        {"without the list a plain mode goes as itself", std::nullopt,
         [](FlrigCodec &c) { return c.encodeSetMode(QStringLiteral("fm")); }, kSetModeFm},
        {"a mode the list lacks is not sent", kDigitalList,
         [](FlrigCodec &c) { return c.encodeSetMode(QStringLiteral("FM")); }, nullptr},
        {"an unknown token is not sent", std::nullopt, [](FlrigCodec &c) { return c.encodeSetMode(QStringLiteral("WFM")); },
         nullptr},
    };
    for (const RequestCase &row : cases) {
        SCOPED_TRACE(row.name);
        FlrigCodec codec;
        if (row.modes) {
            // The list arrives the way flrig sends it.
            QString items;
            for (const QString &m : *row.modes)
                items += QStringLiteral("<value>%1</value>").arg(m);
            const QByteArray body = QStringLiteral("<methodResponse><params><param><value><array><data>%1</data></array>"
                                                   "</value></param></params></methodResponse>")
                                        .arg(items)
                                        .toUtf8();
            // The length is the size of the UTF-8 body, not the count of QString characters.
            const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
            ASSERT_TRUE(codec.tryParse(reply).has_value());
            ASSERT_EQ(codec.modeList(), row.modes);
        }
        const std::optional<QByteArray> frame = row.encode(codec);
        if (!row.expected)
            EXPECT_FALSE(frame.has_value()) << frame.value_or(QByteArray()).toStdString();
        else
            EXPECT_EQ(frame.value_or(QByteArray()), QByteArray(row.expected));
    }
}

TEST(FlrigCodec, ModeNamesEscapeAndReadBack)
{
    // Mode names are escaped before they go inside <value>, so &, < and > cannot break the
    // request.
    EXPECT_EQ(flrig_codec::xmlEscape(QStringLiteral("a<b>&c")), QStringLiteral("a&lt;b&gt;&amp;c"));
    // flrig names read back as tokens after trimming and case folding. " cw-l " becomes CWR, and a
    // name with no mapping, such as C4FM, passes through as itself.
    const std::pair<const char *, const char *> reads[] = {
        {"DIGU", "PKTUSB"}, {" cw-l ", "CWR"}, {"NFM", "FM"}, {"FSK-R", "RTTYR"}, {"D-FM", "PKTFM"}, {"C4FM", "C4FM"},
    };
    for (const auto &[name, token] : reads)
        EXPECT_EQ(flrig_codec::tokenForFlrigMode(QString::fromLatin1(name)), QString::fromLatin1(token)) << name;
    // The row's order of preference decides when the radio offers several names.
    const QStringList both = {QStringLiteral("CWL"), QStringLiteral("CW-R")};
    // CW-R wins although CWL comes first in the radio's list, so the mapping's order decides and
    // the list's order does not.
    EXPECT_EQ(flrig_codec::flrigModeName(QStringLiteral("CWR"), both), QStringLiteral("CW-R"));
}

// ---- what is read --------------------------------------------------------------

QByteArray reply(const QByteArray &body, const QByteArray &lengthHeader = "Content-Length")
{
    // The Server header after the length line makes the parser search all header lines.
    // lengthHeader lets a row change how the length name is spelled.
    return "HTTP/1.1 200 OK\r\n" + lengthHeader + ": " + QByteArray::number(body.size()) + "\r\nServer: x\r\n\r\n" + body;
}

QByteArray arrayOf(const QByteArray &inner)
{
    return "<value><array><data>" + inner + "</data></array></value>";
}

// A multicall answer: each argument is one getter's value, already wrapped.
QByteArray multicall(const QList<QByteArray> &results)
{
    QByteArray inner;
    for (const QByteArray &r : results)
        inner += r.startsWith("<value><struct>") ? r : arrayOf(r);
    return "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n" + arrayOf(inner)
           + "\r\n</param></params></methodResponse>\r\n";
}

QByteArray standardState()
{
    // The results are read back as name IC-9700, VFO A 145800000, DIGU as PKTUSB, split on, VFO B
    // 435000000 from an <int>, and PTT off.
    return multicall({"<value>IC-9700</value>", "<value>145800000</value>", "<value>DIGU</value>",
                      "<value><i4>1</i4></value>", "<value><int>435000000</int></value>", "<value><i4>0</i4></value>"});
}

QByteArray faultBody(const QByteArray &text)
{
    return "<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>1</int></value></member>"
           "<member><name>faultString</name><value><string>" + text + "</string></value></member></struct></value>"
           "</fault></methodResponse>";
}

// Feeds the codec as the client does: frames are taken off the front while it
// finds any; returns them and leaves the rest in buffer.
QList<RigFrame> drain(FlrigCodec &codec, QByteArray &buffer)
{
    QList<RigFrame> frames;
    while (std::optional<RigFrame> f = codec.tryParse(buffer)) {
        frames << *f;
        // Stopping on a frame that consumed nothing keeps the loop from spinning forever on the
        // same bytes.
        if (f->consumed <= 0)
            break;
        buffer.remove(0, f->consumed);
    }
    return frames;
}

QList<RigFrameKind> kinds(const QList<RigFrame> &frames)
{
    QList<RigFrameKind> out;
    for (const RigFrame &f : frames)
        out << f.kind;
    return out;
}

TEST(FlrigCodec, AStateAnswerReadsEveryField)
{
    FlrigCodec codec;
    QByteArray buffer = reply(standardState());
    const QList<RigFrame> frames = drain(codec, buffer);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].kind, RigFrameKind::state);
    EXPECT_EQ(frames[0].freq, 145'800'000);
    EXPECT_EQ(frames[0].mode, QStringLiteral("PKTUSB"));
    EXPECT_EQ(frames[0].split, true);
    EXPECT_EQ(frames[0].splitFreq, 435'000'000);
    EXPECT_EQ(frames[0].ptt, false);
    // An empty buffer shows the frame consumed the headers and the body exactly.
    EXPECT_TRUE(buffer.isEmpty());
}

struct StreamCase {
    const char *name;
    QByteArray stream;
    QList<RigFrameKind> kinds;
    qsizetype left; // bytes still waiting; -1: all of them
};

TEST(FlrigCodec, TheResponseStreamIsFramedWhateverComesAroundIt)
{
    const QByteArray good = reply(standardState());
    const QByteArray noLength = "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n";
    // In the blank-before-colon row, "Content-Length :" is not recognised, so the first response
    // has no length. Its header is dropped, its body is skipped up to the next status line, and
    // then the good response reads. 9223372036854775808 is one past the largest qint64 and is
    // treated as no length. The largest value itself is valid, so the codec waits and nothing is
    // consumed. The header limit sits at 8192 bytes: 8192 bytes still wait, and 8193 are dropped
    // except the last 4. The two fault rows differ only in the fault text, which alone turns one
    // into an error.
    const StreamCase cases[] = {
        {"a whole response", good, {RigFrameKind::state}, 0},
        {"length in lower case", reply(standardState(), "content-length"), {RigFrameKind::state}, 0},
        {"length in upper case with blanks around the number",
         "HTTP/1.1 200 OK\r\nCONTENT-LENGTH:\t " + QByteArray::number(standardState().size()) + " \r\n\r\n" + standardState(),
         {RigFrameKind::state}, 0},
        {"a blank before the colon is not the length line", reply(standardState(), "Content-Length ") + good,
         {RigFrameKind::discard, RigFrameKind::discard, RigFrameKind::state}, 0},
        {"a body one byte short waits", good.chopped(1), {}, good.size() - 1},
        {"a header still open waits", good.left(20), {}, 20},
        {"garbage before the status line is dropped first", QByteArray("\x00\xffjunk", 6) + good,
         {RigFrameKind::discard, RigFrameKind::state}, 0},
        {"a header without a length drops only the header; its body is skipped up to the next response",
         noLength + standardState() + good,
         {RigFrameKind::discard, RigFrameKind::discard, RigFrameKind::state}, 0},
        {"a length past 64 bits counts as none and reading goes on",
         "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n" + good,
         {RigFrameKind::discard, RigFrameKind::state}, 0},
        {"a length just past the largest qint64 counts as none too",
         "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\n" + good,
         {RigFrameKind::discard, RigFrameKind::state}, 0},
        {"a huge but valid length waits for its body", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\nx",
         {}, -1},
        {"a length that is not a number counts as none", "HTTP/1.1 200 OK\r\nContent-Length: 12a\r\n\r\n" + good,
         {RigFrameKind::discard, RigFrameKind::state}, 0},
        {"8193 bytes without a blank line keep only their last 4", QByteArray(8193, 'x'), {RigFrameKind::discard}, 4},
        {"8192 bytes without a blank line still wait", QByteArray(8192, 'x'), {}, 8192},
        {"a body that is not XML-RPC is dropped", reply("<html>busy</html>") + good,
         {RigFrameKind::discard, RigFrameKind::state}, 0},
        {"a setter's answer is dropped",
         reply("<methodResponse><params><param><value><i4>0</i4></value></param></params></methodResponse>"),
         {RigFrameKind::discard}, 0},
        {"a setter's fault is dropped", reply(faultBody("rig.set_vfoA: bad value")), {RigFrameKind::discard}, 0},
        {"a multicall fault is an error", reply(faultBody("system.multicall: busy")), {RigFrameKind::error}, 0},
    };
    for (const StreamCase &row : cases) {
        SCOPED_TRACE(row.name);
        FlrigCodec codec;
        QByteArray buffer = row.stream;
        const QList<RigFrame> frames = drain(codec, buffer);
        EXPECT_EQ(kinds(frames), row.kinds);
        // A negative left means the whole stream must still be in the buffer.
        EXPECT_EQ(buffer.size(), row.left < 0 ? row.stream.size() : row.left);
    }
}

TEST(FlrigCodec, AResponseInPiecesGivesOneFrameOnceItsBodyIsWhole)
{
    FlrigCodec codec;
    const QByteArray whole = reply(standardState());
    QByteArray buffer;
    int frames = 0;
    // 37-byte pieces fall at neither the header's end nor the body's. No frame may appear until
    // the last piece completes the body.
    for (qsizetype at = 0; at < whole.size(); at += 37) {
        buffer += whole.mid(at, 37);
        const QList<RigFrame> got = drain(codec, buffer);
        frames += got.size();
        if (at + 37 < whole.size())
            EXPECT_TRUE(got.isEmpty()) << "early frame after " << at + 37 << " bytes";
    }
    EXPECT_EQ(frames, 1);
}

struct StateCase {
    const char *name;
    QList<QByteArray> results;
    RigFrame expected;
};

// Split and PTT are optional here because flrig may send values that read as neither on nor off.
RigFrame state(qint64 freq, std::optional<QString> mode, std::optional<bool> split, std::optional<qint64> splitFreq,
               std::optional<bool> ptt)
{
    RigFrame f;
    f.kind = RigFrameKind::state;
    f.freq = freq;
    f.mode = std::move(mode);
    f.split = split;
    f.splitFreq = splitFreq;
    f.ptt = ptt;
    return f;
}

RigFrame error(const char *text)
{
    RigFrame f;
    f.kind = RigFrameKind::error;
    f.message = QString::fromUtf8(text);
    return f;
}

TEST(FlrigCodec, StateValuesAreReadInWhicheverTypeFlrigChose)
{
    const QByteArray faultStruct =
        "<value><struct><member><name>faultCode</name><value><i4>1</i4></value></member></struct></value>";
    // A fault in the transceiver slot still gives a state. A blank name or a missing or zero VFO A
    // gives an error. A <double> is cut to whole hertz: 145800000.7 becomes 145800000. The same
    // digits as an untyped string are rejected. A split sent as the string " 1 " reads as on,
    // while a <boolean> PTT stays unknown. An <i4> mode reads as no mode. The last row sends only
    // two results and still fails on the zero frequency.
    const StateCase cases[] = {
        {"a fault in the first result still reads as a state",
         {faultStruct, "<value>14074000</value>", "<value>USB</value>", "<value>0</value>", "<value>0</value>",
          "<value>0</value>"},
         state(14'074'000, QStringLiteral("USB"), false, std::nullopt, false)},
        {"split sent as the string 1 is on, as a boolean it is unknown",
         {"<value>x</value>", "<value><i4>7000000</i4></value>", "<value><string>CW</string></value>",
          "<value><string> 1 </string></value>", "<value>7001000</value>", "<value><boolean>1</boolean></value>"},
         state(7'000'000, QStringLiteral("CW"), true, 7'001'000, std::nullopt)},
        {"a real frequency with a fraction reads as its whole hertz",
         {"<value>x</value>", "<value><double> 145800000.7 </double></value>", "<value><i4>3</i4></value>",
          "<value><boolean>0</boolean></value>", "<value>abc</value>", "<value>junk</value>"},
         state(145'800'000, std::nullopt, std::nullopt, std::nullopt, false)},
        {"the same number as a string with a fraction is no frequency",
         {"<value>x</value>", "<value>145800000.7</value>", "<value>USB</value>", "<value>0</value>",
          "<value>0</value>", "<value>0</value>"},
         error("FLRig did not report a frequency")},
        {"an empty getter result gives no frequency",
         {"<value>x</value>", "", "<value>USB</value>", "<value>0</value>", "<value>0</value>", "<value>0</value>"},
         error("FLRig did not report a frequency")},
        {"an empty transceiver name means no radio behind flrig",
         {"<value>  </value>", "<value>145800000</value>", "<value>USB</value>", "<value>0</value>",
          "<value>0</value>", "<value>0</value>"},
         error("FLRig is running but no radio is connected to it — check FLRig → Config → Setup → Transceiver")},
        {"entities in an untyped string are decoded and unknown names pass upper-cased",
         {"<value>IC&amp;7300</value>", "<value>28074000</value>", "<value>c4fm&lt;x</value>", "<value>0</value>",
          "<value>0</value>", "<value>1</value>"},
         state(28'074'000, QStringLiteral("C4FM<X"), false, std::nullopt, true)},
        {"a zero frequency is none", {"<value>x</value>", "<value><i4>0</i4></value>"},
         error("FLRig did not report a frequency")},
    };
    for (const StateCase &row : cases) {
        SCOPED_TRACE(row.name);
        FlrigCodec codec;
        QByteArray buffer = reply(multicall(row.results));
        const QList<RigFrame> frames = drain(codec, buffer);
        ASSERT_EQ(frames.size(), 1);
        RigFrame got = frames[0];
        // Consumed varies with each row's body, so it is left out of the comparison.
        got.consumed = 0;
        EXPECT_EQ(got, row.expected) << got.toString().toStdString();
    }
}

TEST(FlrigCodec, TheModeListIsKeptUntilReset)
{
    FlrigCodec codec;
    QByteArray buffer = reply("<methodResponse><params><param><value><array><data><value>USB</value>"
                              "<value><string>DIGU</string></value></data></array></value></param></params></methodResponse>");
    // The mode-list reply yields only a discard frame, but the list is stored from it.
    ASSERT_EQ(kinds(drain(codec, buffer)), QList<RigFrameKind>{RigFrameKind::discard});
    // With DIGU in the stored list, PKTUSB can now be named.
    EXPECT_EQ(codec.encodeSetMode(QStringLiteral("PKTUSB")).has_value(), true);
    // A read in between does not disturb it.
    buffer = reply(standardState());
    drain(codec, buffer);
    EXPECT_TRUE(codec.modeList().has_value());
    codec.reset();
    EXPECT_FALSE(codec.modeList().has_value());
    // After reset the list is gone, so a packet mode is refused again.
    EXPECT_FALSE(codec.encodeSetMode(QStringLiteral("PKTUSB")).has_value());
}

TEST(FlrigCodec, HostileBodiesAreDroppedWithoutHarm)
{
    QByteArray deep;
    // 5000 nested openings that are never closed test deep nesting. Each hostile body is followed
    // by a good response, so the stream must still be framed after it.
    for (int i = 0; i < 5000; ++i)
        deep += "<value><array><data>";
    const QByteArray bodies[] = {
        "<methodResponse><params><param>" + deep,
        "<?xml never closed",
        "<methodResponse><params><param><value><i4>12x</i4></value></param></params></methodResponse>",
        "<methodResponse><params><param><value><double>abc</double></value></param></params></methodResponse>",
        "<methodResponse><params><param><value><dateTime.iso8601>x</dateTime.iso8601></value></param></params>",
        "<methodResponse><params><param><value>\xff\xfe\xc3</value></param></params></methodResponse>",
        "<methodResponse><params><param><value><struct><member><name>a</name>",
    };
    for (const QByteArray &body : bodies) {
        FlrigCodec codec;
        QByteArray buffer = reply(body) + reply(standardState());
        EXPECT_EQ(kinds(drain(codec, buffer)), (QList<RigFrameKind>{RigFrameKind::discard, RigFrameKind::state}))
            << body.left(60).toStdString();
    }
}

TEST(FlrigCodec, TheResponseReaderFollowsTheValueRules)
{
    // The prolog, another processing instruction and the blanks between elements are skipped
    // before methodResponse.
    const auto parsed = flrig_codec::parseXmlRpcResponse(QStringLiteral(
        "<?xml version=\"1.0\"?><?other?>\n <methodResponse> <params> <param> <value><struct>"
        "<member><name>a</name><value><i4> -5 </i4></value></member>"
        "<member><name>a</name><value><string> keep  </string></value></member>"
        "<member><name>b</name><value></value></member>"
        "</struct></value></param></params>"));
    ASSERT_TRUE(std::holds_alternative<XrValuePtr>(parsed));
    const auto *s = dynamic_cast<const XrStruct *>(std::get<XrValuePtr>(parsed).get());
    ASSERT_NE(s, nullptr);
    // A repeated name keeps the last value; strings are not trimmed.
    const auto *a = dynamic_cast<const XrString *>(s->members.value(QStringLiteral("a")).get());
    ASSERT_NE(a, nullptr);
    // The <i4> value under the first "a" was replaced by the later string, and the string keeps
    // its blanks.
    EXPECT_EQ(a->text, QStringLiteral(" keep  "));
    const auto *b = dynamic_cast<const XrString *>(s->members.value(QStringLiteral("b")).get());
    ASSERT_NE(b, nullptr);
    // An empty <value> reads as an empty string, not as a missing member.
    EXPECT_TRUE(b->text.isEmpty());

    const auto missing = flrig_codec::parseXmlRpcResponse(QStringLiteral("<methodResponse><params><param><value><i4>1</i4>"));
    ASSERT_TRUE(std::holds_alternative<XrFormatError>(missing));
    // The offset is the end of the input: 16 + 8 + 7 + 7 characters for the opening tags, 4 + 1 +
    // 5 for "<i4>1</i4>", which makes 48, where </value> was expected.
    EXPECT_EQ(std::get<XrFormatError>(missing).message, QStringLiteral("</value> at 48"));
    const auto unnamed = flrig_codec::parseXmlRpcResponse(QStringLiteral("<methodResponse><fault><value>oops</value></fault>"));
    ASSERT_TRUE(std::holds_alternative<XrValuePtr>(unnamed));
    const auto *fault = dynamic_cast<const XrFault *>(std::get<XrValuePtr>(unnamed).get());
    ASSERT_NE(fault, nullptr);
    // A fault whose value is not a struct with faultString still yields an XrFault, with the text
    // "fault".
    EXPECT_EQ(fault->text, QStringLiteral("fault"));
}

} // namespace flrig_codec_test

} // namespace
