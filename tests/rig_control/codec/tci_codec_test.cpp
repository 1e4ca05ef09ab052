/*
 * Tests TciCodec, whose text messages end in ';' and name a receiver and a channel by the first
 * numbers after the colon. A helper parses a stream repeatedly, dropping each frame's consumed
 * bytes. The tests check that commands address receiver 0 channel 0 only and that mode tokens
 * follow the server's offered modulations. They also check that modulation and trx messages are
 * stored and surface on the next vfo frame, and that reset clears that store.
 */
#include "rig_control/codec/tci_codec.h"

#include <gtest/gtest.h>

namespace {

namespace tci_codec_test {

// Parses until tryParse returns nothing, removing each frame's consumed bytes from the front;
// whatever is left, such as an unterminated tail, goes to rest when the caller asks for it.
QList<RigFrame> feed(TciCodec &codec, const QByteArray &stream, QByteArray *rest = nullptr)
{
    QByteArray buffer = stream;
    QList<RigFrame> frames;
    while (std::optional<RigFrame> f = codec.tryParse(buffer)) {
        frames << *f;
        buffer.remove(0, f->consumed);
    }
    if (rest)
        *rest = buffer;
    return frames;
}

TEST(TciCodec, CommandsForTheFirstReceiverOnly)
{
    TciCodec codec;
    EXPECT_TRUE(codec.encodeOpen().isEmpty());
    EXPECT_EQ(codec.encodeReadState(), RigFrameList{"vfo:0,0;"});
    EXPECT_EQ(codec.encodeSetFreqHz(435'800'000), QByteArray("vfo:0,0,435800000;"));
    // Split is not offered, so both split encoders return no command and the caps report the same.
    EXPECT_FALSE(codec.encodeSetSplitFreqHz(145'000'000));
    EXPECT_FALSE(codec.encodeSetSplit(true));
    EXPECT_FALSE(codec.caps().supportsSplit);
    EXPECT_FALSE(codec.caps().supportsSplitFreq);
}

struct ModeCase {
    const char *token;
    const char *offered; // the server's modulations_list, "" for none
    const char *sent;    // nullptr: nothing
};

TEST(TciCodec, ModesAreSentAsTheServersModulations)
{
    // With no list, CW goes out as cwu and CWR as cwl. A list changes that: CW uses cw when it is
    // offered, CWR uses cwu when that is what is listed, and a list with no CW name falls back to
    // cwu.
    const ModeCase cases[] = {
        {"USB", "", "modulation:0,usb;"},     {" pktfm ", "", "modulation:0,nfm;"}, {"RTTY", "", "modulation:0,digl;"},
        {"RTTYR", "", "modulation:0,digu;"},  {"CW", "", "modulation:0,cwu;"},      {"CWR", "", "modulation:0,cwl;"},
        {"CW", "cw,usb", "modulation:0,cw;"}, {"CWR", "usb,CWU", "modulation:0,cwu;"}, {"CW", "usb,lsb", "modulation:0,cwu;"},
        {"CWL", "cwl,cw", "modulation:0,cwl;"}, {"C4FM", "", nullptr},              {"", "", nullptr},
    };
    for (const ModeCase &row : cases) {
        SCOPED_TRACE(std::string(row.token) + " / " + row.offered);
        TciCodec codec;
        // A fresh codec per row, primed only when the row has a list, so one row's list cannot
        // leak into the next.
        if (*row.offered)
            feed(codec, QByteArray("modulations_list:") + row.offered + ";");
        const std::optional<QByteArray> sent = codec.encodeSetMode(QString::fromLatin1(row.token));
        if (row.sent)
            EXPECT_EQ(sent.value_or("-"), QByteArray(row.sent));
        else
            EXPECT_FALSE(sent.has_value());
    }
}

TEST(TciCodec, OneMessageWithSeveralCommandsGivesTheStateWithTheNewMode)
{
    TciCodec codec;
    QByteArray rest;
    // The modulation and trx messages return discard frames but are kept, and the vfo frame for
    // receiver 0 channel 0 carries them: DIGU becomes PKTUSB and ptt becomes true.
    const QList<RigFrame> frames = feed(codec, "modulation:0,DIGU;trx:0,true;vfo:0,0,145800000;vfo:0,1,1;vfo:1,0,2;vfo", &rest);
    ASSERT_EQ(frames.size(), 5);
    EXPECT_EQ(frames[0].kind, RigFrameKind::discard);
    EXPECT_EQ(frames[1].kind, RigFrameKind::discard);
    EXPECT_EQ(frames[2].kind, RigFrameKind::state);
    EXPECT_EQ(frames[2].freq, 145'800'000);
    EXPECT_EQ(frames[2].mode, QStringLiteral("PKTUSB"));
    EXPECT_EQ(frames[2].ptt, true);
    EXPECT_FALSE(frames[2].split.has_value());
    // Another channel or receiver gives no state.
    EXPECT_EQ(frames[3].kind, RigFrameKind::discard);
    EXPECT_EQ(frames[4].kind, RigFrameKind::discard);
    // The unterminated vfo stays in the buffer for a later read.
    EXPECT_EQ(rest, QByteArray("vfo"));
}

TEST(TciCodec, MessagesItDoesNotUseAreDroppedAndStateLastsUntilReset)
{
    // Known names map to the rig's tokens, and an unknown name comes back upper-cased.
    const std::pair<const char *, const char *> reads[] = {
        {"usb", "USB"}, {"NFM", "FM"}, {"sam", "AM"}, {"cwl", "CW"}, {"digl", "PKTLSB"}, {"spec", "SPEC"}, {"xyz", "XYZ"},
    };
    for (const auto &[name, token] : reads)
        EXPECT_EQ(tci_codec::rigMode(QString::fromLatin1(name)), QString::fromLatin1(token)) << name;

    TciCodec codec;
    // Ten messages, each discarded: blank, zero, negative and non-numeric frequencies, the bare
    // vfo query, two receiver 1 messages, a modulation for receiver 0, ready, and raw bytes.
    const QList<RigFrame> frames = feed(codec, " ; vfo:0,0,0;vfo:0,0,-5;vfo:0,0,abc;vfo:0,0;modulation:1,lsb;trx:1,true;"
                                               "modulation:0,am;ready;\xff\xfe;");
    for (const RigFrame &f : frames)
        EXPECT_EQ(f.kind, RigFrameKind::discard);
    EXPECT_EQ(frames.size(), 10);
    // Only modulation:0 is stored; trx:1 was for another receiver, so ptt stays unset.
    EXPECT_EQ(codec.mode(), QStringLiteral("AM"));
    EXPECT_FALSE(codec.ptt().has_value());
    codec.reset();
    EXPECT_FALSE(codec.mode().has_value());
    // After reset a vfo frame carries no mode; value(0) gives a default frame if none came back.
    EXPECT_EQ(feed(codec, "vfo:0,0,7000000;").value(0).mode, std::nullopt);
}

} // namespace tci_codec_test

} // namespace
