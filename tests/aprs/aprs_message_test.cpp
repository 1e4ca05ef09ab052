/*
 * Checks the APRS text-message helpers: parseAprsMessage turns an APRS-IS line into sender,
 * addressee, text and message, ack or reject number, or nothing for lines that are not personal
 * messages. encodeAprsMessage and encodeAprsAck build upper-case lines and return nothing when any
 * field breaks the rules. aprsBaseCall, aprsForbiddenChar and parseLogresp are checked directly.
 */
#include "aprs/aprs_message.h"

#include <gtest/gtest.h>

namespace {

using namespace aprs_message;

// One parse row: yields says whether a message comes back; a null pointer means that number must
// be absent.
struct ReadCase {
    const char *name;
    const char16_t *line;
    bool yields;
    const char16_t *addressee;
    const char16_t *text;
    const char *msgNo;
    const char *ackNo;
    const char *rejNo;
};

// Maps null to nullopt so table entries compare directly with the parsed optional fields.
std::optional<QString> opt(const char *s) { return s ? std::optional<QString>(QString::fromLatin1(s)) : std::nullopt; }

TEST(AprsMessageRead, LinesBecomeMessagesAcksAndRejects)
{
    // Rows show that the nine-character addressee field is trimmed, a six-character number is
    // dropped, "{AB}CD" keeps AB, the last brace splits, ack and rej are matched in either case, a
    // trailing brace makes "ack12}" plain text, bulletin and NWS addressees are rejected in either
    // case, and "#" lines are ignored.
    const ReadCase cases[] = {
        {"numbered", u"oh7aa>APRS,TCPIP*::OH2XYZ-7 :Hello{12", true, u"OH2XYZ-7", u"Hello", "12", nullptr, nullptr},
        {"number too long is dropped", u"OH7AA>APRS::OH2XYZ   :Hello{123456", true, u"OH2XYZ", u"Hello", nullptr, nullptr, nullptr},
        {"reply-ack form keeps its first part", u"OH7AA>APRS::OH2XYZ   :Hi{AB}CD", true, u"OH2XYZ", u"Hi", "AB", nullptr, nullptr},
        {"last brace counts", u"OH7AA>APRS::OH2XYZ   :a{b{7", true, u"OH2XYZ", u"a{b", "7", nullptr, nullptr},
        {"ack", u"OH7AA>APRS::OH2XYZ   :ACK12", true, u"OH2XYZ", u"", nullptr, "12", nullptr},
        {"reply-ack is a message", u"OH7AA>APRS::OH2XYZ   :ack12}", true, u"OH2XYZ", u"ack12}", nullptr, nullptr, nullptr},
        {"rej", u"OH7AA>APRS::OH2XYZ   :rej7", true, u"OH2XYZ", u"", nullptr, nullptr, "7"},
        {"blank addressee", u"OH7AA>APRS::         :Hello", false, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"bulletin", u"OH7AA>APRS::BLN3     :Net", false, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"nws in lower case", u"OH7AA>APRS::nws      :Storm", false, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"empty text", u"OH7AA>APRS::OH2XYZ   :  {5", false, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"short body", u"OH7AA>APRS::OH2XYZ:", false, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"server comment", u"# OH7AA>APRS::OH2XYZ   :Hello", false, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"no sender", u">APRS::OH2XYZ   :Hello", false, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = parseAprsMessage(QStringView(c.line));
        ASSERT_EQ(m.has_value(), c.yields);
        if (!m)
            continue;
        EXPECT_EQ(m->addressee, QString::fromUtf16(c.addressee));
        EXPECT_EQ(m->text, QString::fromUtf16(c.text));
        EXPECT_EQ(m->msgNo, opt(c.msgNo));
        EXPECT_EQ(m->ackNo, opt(c.ackNo));
        EXPECT_EQ(m->rejNo, opt(c.rejNo));
    }
    // The sender is trimmed and upper-cased: "oh7aa " becomes "OH7AA".
    EXPECT_EQ(parseAprsMessage(u"oh7aa >APRS::OH2XYZ   :Hello")->from, QStringLiteral("OH7AA"));
}

TEST(AprsMessageWrite, OnlySafeLinesAreWritten)
{
    // The sender and addressee are upper-cased, the path is fixed, the addressee is padded to nine
    // ("ABC-1" plus four spaces), the text is trimmed and "{number}" is appended.
    EXPECT_EQ(encodeAprsMessage(u"oh2xyz-7", u"12", u" Hello ", u"abc-1"),
              QStringLiteral("OH2XYZ-7>APZKRV,TCPIP*::ABC-1    :Hello{12"));
    EXPECT_EQ(encodeAprsMessage(u"OH2XYZ", u"1", u"ARISS says hi", u"DL1ABC"),
              QStringLiteral("OH2XYZ>APZKRV,TCPIP*::DL1ABC   :ARISS says hi{1"));
    const QString text67(67, u'x');
    // Sixty-seven units is the most text accepted; the "text of 68" row is refused.
    EXPECT_TRUE(encodeAprsMessage(u"OH2XYZ", u"1", text67, u"DL1ABC"));
    // 33 emoji are 66 UTF-16 units: fits; 34 are 68: refused.
    QString emoji;
    for (int i = 0; i < 33; ++i)
        emoji += QString::fromUtf8("\xf0\x9f\x93\xa1");
    EXPECT_TRUE(encodeAprsMessage(u"OH2XYZ", u"1", emoji, u"DL1ABC"));
    EXPECT_FALSE(encodeAprsMessage(u"OH2XYZ", u"1", emoji + QString::fromUtf8("\xf0\x9f\x93\xa1"), u"DL1ABC"));
    // Each row breaks one rule: an addressee over nine or blank or holding a line end, colon or
    // space; text that is blank, too long or holds a bar or tab; a number of six or padded; a
    // blank sender.
    const struct {
        const char *name;
        const char16_t *from, *number, *text, *to;
    } refused[] = {
        {"addressee of ten", u"OH2XYZ", u"1", u"Hi", u"ABCDEFGHIJ"},
        {"empty addressee", u"OH2XYZ", u"1", u"Hi", u"  "},
        {"addressee with a line end", u"OH2XYZ", u"1", u"Hi", u"A\r\nB"},
        {"addressee with a colon", u"OH2XYZ", u"1", u"Hi", u"AB:C"},
        {"addressee with a space", u"OH2XYZ", u"1", u"Hi", u"AB C"},
        {"empty text", u"OH2XYZ", u"1", u"   ", u"DL1ABC"},
        {"text of 68", u"OH2XYZ", u"1", u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", u"DL1ABC"},
        {"bar", u"OH2XYZ", u"1", u"a|b", u"DL1ABC"},
        {"tab", u"OH2XYZ", u"1", u"a\tb", u"DL1ABC"},
        {"number of six", u"OH2XYZ", u"123456", u"Hi", u"DL1ABC"},
        {"padded number", u"OH2XYZ", u" 12", u"Hi", u"DL1ABC"},
        {"empty sender", u" ", u"1", u"Hi", u"DL1ABC"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(encodeAprsMessage(QStringView(c.from), QStringView(c.number), QStringView(c.text), QStringView(c.to)));
    }
    // An ack uses the same header and padding, with "ack" and the number as text and no braces.
    EXPECT_EQ(encodeAprsAck(u"oh2xyz", u"42", u"dl1abc-9"), QStringLiteral("OH2XYZ>APZKRV,TCPIP*::DL1ABC-9 :ack42"));
}

TEST(AprsMessageRules, BaseCallForbiddenCharactersAndLogresp)
{
    // The base call is trimmed and upper-cased, and any SSID after the hyphen is dropped.
    EXPECT_EQ(aprsBaseCall(u"  ab1cd-7 "), QStringLiteral("AB1CD"));
    EXPECT_EQ(aprsBaseCall(u"AB1CD"), QStringLiteral("AB1CD"));
    // The forbidden character is returned as text; in "a{b|c" the earlier one, "{", comes back.
    // Accented letters and emoji pass.
    EXPECT_EQ(aprsForbiddenChar(u"fine ~"), QStringLiteral("~"));
    EXPECT_EQ(aprsForbiddenChar(u"a{b|c"), QStringLiteral("{"));
    EXPECT_EQ(aprsForbiddenChar(u"tab\there"), QStringLiteral("\t"));
    EXPECT_FALSE(aprsForbiddenChar(QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x93\xa1")));
    // logresp is matched in any case, with or without a space after "#"; "verified" gives true and
    // "Unverified" false. A server banner or a line with no call before the status gives nullopt.
    EXPECT_EQ(parseLogresp(u"# logresp OH2XYZ verified, server T2TEST"), std::optional<bool>(true));
    EXPECT_EQ(parseLogresp(u"#LOGRESP OH2XYZ  Unverified, server T2TEST"), std::optional<bool>(false));
    EXPECT_EQ(parseLogresp(u"# aprsc 2.1.14-g5e22b37"), std::nullopt);
    EXPECT_EQ(parseLogresp(u"# logresp verified"), std::nullopt);
}

} // namespace
