/*
 * These tests run FlexSmartSdrCodec the way a client does. They open with the subscribe command
 * C1, feed status lines ("S…|slice …") and then encode commands and feed replies
 * ("R<n>|<code>|<text>"). The codec builds a picture of the slices from status lines and numbers
 * each command it encodes. It answers a read from that picture once the reply to the read's number
 * carries code 0. The tests check command numbering, refused encodes, read answers, how replies to
 * pending setters change the picture, the line length limit and the cap on pending commands.
 */
#include "rig_control/codec/flex_smartsdr_codec.h"

#include <gtest/gtest.h>

namespace {

namespace flex_smartsdr_codec_test {

// Feeds whole lines; returns the frames the codec found.
QList<RigFrame> feed(FlexSmartSdrCodec &codec, const QByteArray &stream)
{
    // The buffer is copied because the stream is const. Each frame's consumed count is cut off the
    // front, so the loop stops at the first point where tryParse finds nothing, such as a trailing
    // partial line.
    QByteArray buffer = stream;
    QList<RigFrame> frames;
    while (std::optional<RigFrame> f = codec.tryParse(buffer)) {
        frames << *f;
        buffer.remove(0, f->consumed);
    }
    return frames;
}

// The codec after "sub slice all" (C1) with the given status lines heard.
FlexSmartSdrCodec withStatus(const QByteArray &lines)
{
    FlexSmartSdrCodec codec;
    // Resetting before encodeOpen gives the subscribe command number 1, so the first command a
    // test encodes is C2, which the expected strings rely on.
    codec.reset();
    codec.encodeOpen();
    feed(codec, lines);
    return codec;
}

// Slice 0 receives and is active and has a mode list. Slice 1 is the transmit slice, so the pair
// counts as split.
const QByteArray kRxAndTx = "S1|slice 0 in_use=1 RF_frequency=436.795000 mode=USB tx=0 active=1 mode_list=USB,LSB,DIGU\n"
                            "S1|slice 1 in_use=1 RF_frequency=145.850000 mode=USB tx=1 active=0\n";

TEST(FlexSmartSdrCodec, CommandsAreNumberedFromOneAfterEachReset)
{
    FlexSmartSdrCodec codec = withStatus(kRxAndTx);
    // Each encode takes the next number after C1, in the order written. Switching split on is
    // encoded as another "slice list", so it becomes C6.
    const QList<QByteArray> sent = {codec.encodeReadState().value(0), codec.encodeSetFreqHz(436'800'000).value_or(""),
                                    codec.encodeSetSplitFreqHz(145'845'500).value_or(""),
                                    codec.encodeSetMode(QStringLiteral("pktusb")).value_or(""),
                                    codec.encodeSetSplit(true).value_or("")};
    // Hertz are written as megahertz with six decimals: 436'800'000 gives 436.800000. The split
    // frequency tunes transmit slice 1, and pktusb is sent as DIGU.
    EXPECT_EQ(sent, (QList<QByteArray>{"C2|slice list\n", "C3|slice tune 0 436.800000\n", "C4|slice tune 1 145.845500\n",
                                       "C5|slice set 0 mode=DIGU\n", "C6|slice list\n"}));
    codec.reset();
    EXPECT_EQ(codec.encodeOpen(), RigFrameList{"C1|sub slice all\n"});
    // Every hertz survives: 10'368'100'001 Hz has the fractional part .100001 MHz.
    EXPECT_EQ(flex_smartsdr_codec::megahertz(10'368'100'001), QStringLiteral("10368.100001"));
}

struct RefusalCase {
    const char *name;
    QByteArray status;
    std::function<std::optional<QByteArray>(FlexSmartSdrCodec &)> encode;
};

TEST(FlexSmartSdrCodec, NothingIsSentForASliceThatIsNotThereOrLocked)
{
    // Each row gives a fresh codec its status lines and expects no frame at all. A later status
    // line for an existing slice, such as "slice 1 lock=on", updates that slice, and "in_use=0"
    // removes it.
    const RefusalCase cases[] = {
        {"no slice at all", "", [](FlexSmartSdrCodec &c) { return c.encodeSetFreqHz(145'000'000); }},
        {"a zero frequency", kRxAndTx, [](FlexSmartSdrCodec &c) { return c.encodeSetFreqHz(0); }},
        {"a locked receive slice", "S1|slice 0 in_use=1 RF_frequency=1.0 active=1 lock=1\n",
         [](FlexSmartSdrCodec &c) { return c.encodeSetFreqHz(145'000'000); }},
        {"a locked transmit slice", kRxAndTx + "S1|slice 1 lock=on\n",
         [](FlexSmartSdrCodec &c) { return c.encodeSetSplitFreqHz(145'000'000); }},
        {"the transmit slice is the only one", "S1|slice 2 in_use=1 RF_frequency=1.0 tx=1\n",
         [](FlexSmartSdrCodec &c) { return c.encodeSetSplitFreqHz(145'000'000); }},
        {"split without a second slice", "S1|slice 0 in_use=1 RF_frequency=1.0\n",
         [](FlexSmartSdrCodec &c) { return c.encodeSetSplit(true); }},
        {"split after the transmit slice went away", kRxAndTx + "S1|slice 1 in_use=0\n",
         [](FlexSmartSdrCodec &c) { return c.encodeSetSplit(true); }},
        {"a mode the slice does not offer", kRxAndTx, [](FlexSmartSdrCodec &c) { return c.encodeSetMode(QStringLiteral("FM")); }},
        {"a token SmartSDR has no mode for", kRxAndTx, [](FlexSmartSdrCodec &c) { return c.encodeSetMode(QStringLiteral("WFM")); }},
    };
    for (const RefusalCase &row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh codec per row keeps one row's slices and numbering out of the next.
        FlexSmartSdrCodec codec = withStatus(row.status);
        const std::optional<QByteArray> frame = row.encode(codec);
        EXPECT_FALSE(frame.has_value()) << frame.value_or("").toStdString();
    }
    // A slice without a mode list takes any mode SmartSDR knows.
    FlexSmartSdrCodec open = withStatus("S1|slice 0 in_use=1 RF_frequency=1.0\n");
    // With no mode_list, CWR is sent as CW. It is C2 because withStatus already used C1.
    EXPECT_EQ(open.encodeSetMode(QStringLiteral("CWR")), QByteArray("C2|slice set 0 mode=CW\n"));
}

struct ReadCase {
    const char *name;
    QByteArray status;     // heard before the read
    // The read is always C2, so these streams answer it as "R2|…".
    QByteArray afterRead;  // heard after the read C2 was sent; its reply included
    RigFrame expected;
};

// PTT defaults to false because most rows never report an interlock.
RigFrame state(qint64 freq, std::optional<QString> mode, bool split, std::optional<qint64> splitFreq, bool ptt = false)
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

RigFrame error(const QString &text)
{
    RigFrame f;
    f.kind = RigFrameKind::error;
    f.message = text;
    return f;
}

TEST(FlexSmartSdrCodec, AReadIsAnsweredFromTheSlicePictureWhenTheRadioAcknowledgesIt)
{
    // The answer comes from the slice with active=1, whatever its index, and DIGU and digl read
    // back as PKTUSB and PKTLSB. A nonzero reply code becomes an error with the code in upper-case
    // hex after "0x".
    const ReadCase cases[] = {
        {"one receive slice", "S1|slice 0 in_use=1 RF_frequency=145.900000 mode=FM tx=0 active=1\n", "R2|0|\n",
         state(145'900'000, QStringLiteral("FM"), false, std::nullopt)},
        {"a second slice set to transmit is split", kRxAndTx, "R2|0|0 1\n",
         state(436'795'000, QStringLiteral("USB"), true, 145'850'000)},
        {"the active slice is the receive slice", "S1|slice 0 in_use=1 RF_frequency=7.0 active=0\n"
                                                  "S1|slice 3 in_use=1 RF_frequency=14.0 active=1 mode=DIGU\n",
         "R2|0|\n", state(14'000'000, QStringLiteral("PKTUSB"), false, std::nullopt)},
        {"only a transmit slice serves as both", "S1|slice 4 in_use=1 RF_frequency=50.313 tx=1 mode=digl\n", "R2|0|\n",
         state(50'313'000, QStringLiteral("PKTLSB"), false, std::nullopt)},
        {"interlock transmitting is PTT", "S1|slice 0 in_use=1 RF_frequency=1.8\nS7|interlock tx_client_handle=0x1 state=TRANSMITTING reason=\n",
         "R2|0|\n", state(1'800'000, std::nullopt, false, std::nullopt, true)},
        {"a refused read", kRxAndTx, "R2|50000015|Unknown\n", error(QStringLiteral("SmartSDR error 0x50000015"))},
        {"a lower-case code comes back upper-case", kRxAndTx, "R2|5000002d|\n", error(QStringLiteral("SmartSDR error 0x5000002D"))},
        {"no slice", "", "R2|0|\n", error(FlexSmartSdrCodec::kNoSlice)},
        {"a slice without a readable frequency", "S1|slice 0 in_use=1 RF_frequency=abc\n", "R2|0|\n",
         error(FlexSmartSdrCodec::kNoSlice)},
        {"CR and NUL in a line are dropped", "S1|slice 0 in_use=1 RF_frequency=145.9\r\n", QByteArray("R2|0|\r\0\n", 8),
         state(145'900'000, std::nullopt, false, std::nullopt)},
    };
    for (const ReadCase &row : cases) {
        SCOPED_TRACE(row.name);
        FlexSmartSdrCodec codec = withStatus(row.status);
        ASSERT_EQ(codec.encodeReadState(), RigFrameList{"C2|slice list\n"});
        const QList<RigFrame> frames = feed(codec, row.afterRead);
        ASSERT_EQ(frames.size(), 1);
        RigFrame got = frames[0];
        // Consumed depends on the reply's length and is not part of what is compared.
        got.consumed = 0;
        EXPECT_EQ(got, row.expected) << got.toString().toStdString();
    }
}

TEST(FlexSmartSdrCodec, AnAcceptedCommandIsInThePictureBeforeTheRadioReportsIt)
{
    FlexSmartSdrCodec codec = withStatus(kRxAndTx);
    // Each setter is accepted against the picture here. Its effect on the read depends on the
    // radio's reply to its number.
    ASSERT_EQ(codec.encodeSetFreqHz(145'805'000), QByteArray("C2|slice tune 0 145.805000\n"));
    ASSERT_EQ(codec.encodeSetMode(QStringLiteral("LSB")), QByteArray("C3|slice set 0 mode=LSB\n"));
    ASSERT_EQ(codec.encodeSetSplitFreqHz(145'900'000), QByteArray("C4|slice tune 1 145.900000\n"));
    codec.encodeReadState(); // C5
    // The tune and the mode are taken, the uplink tune refused.
    const QList<RigFrame> frames = feed(codec, "R2|0|\nR3|0|\nR4|50000001|\nR5|0|\n");
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(frames[3].kind, RigFrameKind::state);
    EXPECT_EQ(frames[3].freq, 145'805'000);
    EXPECT_EQ(frames[3].mode, QStringLiteral("LSB"));
    // The refused 145'900'000 never entered the picture, so the split frequency is still the one
    // from the status line.
    EXPECT_EQ(frames[3].splitFreq, 145'850'000);
    // Replies to setters come out as discard frames, one for each.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frames[i].kind, RigFrameKind::discard);
}

TEST(FlexSmartSdrCodec, StatusLinesBuildAndPruneThePicture)
{
    // Only the first line describes a usable slice. "slice x" has no numeric index, and meter,
    // handle, version, junk and empty lines leave the picture alone.
    FlexSmartSdrCodec codec = withStatus("S1|slice 3 in_use=1 RF_frequency=1.0 =junk novalue Mode=AM\n"
                                         "S1|slice x in_use=1\n"
                                         "S1|slice\n"
                                         "S1|meter 3 x=1\n"
                                         "H12345678\n"
                                         "V1.4.0.0\n"
                                         "junk line\n"
                                         "\n");
    ASSERT_EQ(codec.slices().size(), 1u);
    // The key "Mode" is stored as "mode".
    EXPECT_EQ(codec.slices().at(3).value(QStringLiteral("mode")), QStringLiteral("AM"));
    // "=junk" has an empty key and is not kept.
    EXPECT_FALSE(codec.slices().at(3).contains(QString()));
    feed(codec, "S1|slice 3 in_use=0\n");
    EXPECT_TRUE(codec.slices().empty());
    // Replies nobody waits for are dropped.
    EXPECT_EQ(feed(codec, "R99|0|\nRxx|0|\nR2|zz|\n").size(), 3);
}

TEST(FlexSmartSdrCodec, AnOverlongLineIsDroppedWhole)
{
    FlexSmartSdrCodec codec;
    // A line exactly kLineLimit bytes long with no newline still waits.
    const QByteArray longLine(FlexSmartSdrCodec::kLineLimit, 'x');
    EXPECT_FALSE(codec.tryParse(longLine).has_value());
    // One more byte makes the codec drop the whole run, kLineLimit + 1 bytes, although no newline
    // ever came.
    const std::optional<RigFrame> dropped = codec.tryParse(longLine + "y");
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(dropped->kind, RigFrameKind::discard);
    EXPECT_EQ(dropped->consumed, FlexSmartSdrCodec::kLineLimit + 1);
}

TEST(FlexSmartSdrCodec, OnlyTheNewestSixtyFourReadsAreRemembered)
{
    FlexSmartSdrCodec codec = withStatus(kRxAndTx);
    // kPendingLimit + 1 reads take the numbers C2 to C66, one more than the codec remembers.
    for (int i = 0; i < FlexSmartSdrCodec::kPendingLimit + 1; ++i)
        codec.encodeReadState(); // C2 … C66
    // The oldest read, C2, was forgotten, so its reply is only discarded. C3 and the newest, C66,
    // are still answered.
    EXPECT_EQ(feed(codec, "R2|0|\n").value(0).kind, RigFrameKind::discard);
    EXPECT_EQ(feed(codec, "R3|0|\n").value(0).kind, RigFrameKind::state);
    EXPECT_EQ(feed(codec, "R66|0|\n").value(0).kind, RigFrameKind::state);
}

} // namespace flex_smartsdr_codec_test

} // namespace
