/*
 * Tests CodecRigClient entirely on virtual time, with no real radio or link. The Rig fixture plugs
 * a scripted codec and a fake byte transport into the client, fixes the reconnect jitter, and
 * records every error and info message the client posts. Each test starts the client, lets queued
 * work run with settle, advance or run, and answers each read with reply. It then checks the
 * frames sent, the connection status, the parsed state and the posted texts. The tests cover write
 * spacing, one exchange at a time, staleness and reconnecting, receive-buffer limits, ladder
 * timing, permanent failures, notices, shutdown and retry wording.
 */
#include "rig_control/protocol/codec_rig_client.h"

#include "support/fake_clock.h"
#include "support/fake_rig_byte_transport.h"
#include "support/scripted_rig_codec.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

namespace codec_rig_client_test {

// The ReconnectLadder built in Rig returns this value for every jitter draw, so reconnect timing
// is the same on every run. The ladder test's expected gaps depend on it.
constexpr double kDraw = 0.5; // every jitter draw: waits are 1.125 times the ladder step

// Keeps raw pointers to the codec and transport after handing them to the client, so tests can
// script them and inspect what was sent. The codec goes into the client through unique_ptr, and
// the transport is passed as a raw pointer.
struct Rig {
    ScopedFakeClock clock;
    FakeRigByteTransport *transport = new FakeRigByteTransport();
    ScriptedRigCodec *codec = new ScriptedRigCodec();
    CodecRigClient *client;
    QStringList errors;
    QStringList infos;

    // By default the codec supports split and split frequency and uses the normal write gap. Tests
    // that need other behaviour pass their own caps.
    explicit Rig(RigCodecCaps caps = {.supportsSplit = true, .supportsSplitFreq = true, .slowCommands = false})
    {
        codec->capabilities = caps;
        client = new CodecRigClient(std::unique_ptr<RigCodec>(codec), transport, ReconnectLadder([] { return kDraw; }));
        // The client is the context object for both connections, so the lambdas stop firing once
        // the destructor deletes it.
        QObject::connect(client, &RigClient::errors, client, [this](const QString &m) { errors << m; });
        QObject::connect(client, &RigClient::infos, client, [this](const QString &m) { infos << m; });
    }
    ~Rig()
    {
        // dispose is awaited through a probe and settled before the delete, so the coroutine never
        // runs against a freed client.
        TaskProbe<bool> disposed([](CodecRigClient *c) -> QCoro::Task<bool> {
            co_await c->dispose();
            co_return true;
        }(client));
        settle();
        delete client;
    }
    // Lets every queued step run without moving virtual time.
    void settle()
    {
        // The count is a fixed bound rather than a wait-until-idle check. A chain of queued steps
        // longer than this stays pending until the next advance.
        for (int i = 0; i < 30; ++i)
            clock->advance(0);
    }
    void advance(qint64 ms)
    {
        clock->advance(ms);
        settle();
    }
    // Moves virtual time in steps, so work that waits on the event loop between
    // timers keeps up.
    void run(qint64 ms, qint64 step = 500)
    {
        // The last step is clipped so the total comes out exactly. For example, run(1200) advances
        // 500, 500 and then 200.
        for (qint64 t = 0; t < ms; t += step)
            advance(std::min<qint64>(step, ms - t));
    }
    // Runs a write to its end across the write gap.
    bool write(QCoro::Task<bool> task)
    {
        TaskProbe<bool> probe(std::move(task));
        // Advances by the slow gap, which is the longer of the two, so the write gets past its
        // spacing on either kind of radio. A write that is still pending counts as false.
        advance(CodecRigClient::kSlowWriteGapMs);
        return probe.done() && probe.value();
    }
    // Answers the read that is on the wire.
    void reply(const QByteArray &bytes)
    {
        // The settle afterwards lets the client parse the bytes and resume any read waiting on
        // them.
        transport->deliver(bytes);
        settle();
    }
    // Starts and answers the handshake's read: connected at 145.8 MHz FM.
    void connect()
    {
        // The handshake sends the frequency query, waits one write gap, then sends the mode query.
        // Each query is answered here with a fixed reply.
        TaskProbe<bool> started(client->start());
        settle();
        advance(CodecRigClient::kWriteGapMs);
        reply("FA145800000;");
        advance(CodecRigClient::kWriteGapMs);
        reply("MDFM;");
        // ASSERT in a void helper only returns from connect, so a failed handshake also stops the
        // calling test at its next check.
        ASSERT_TRUE(started.done());
        ASSERT_TRUE(started.value());
        // Sent frames and errors are cleared so each test checks only the traffic it caused.
        transport->sent.clear();
        errors.clear();
    }
};

TEST(CodecRigClient, StartOpensTheLinkSendsTheOpeningFramesAndReadsTheRadio)
{
    Rig rig;
    rig.codec->openFrames = {"ID;", "AI0;"};
    TaskProbe<bool> started(rig.client->start());
    rig.settle();
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::connecting);
    // start resets the codec once before sending anything.
    EXPECT_EQ(rig.codec->resets, 1);
    EXPECT_EQ(rig.transport->sentText(), QStringList{QStringLiteral("ID;")});
    // Frames are spaced from the previous write, not sent back to back.
    rig.advance(CodecRigClient::kWriteGapMs - 1);
    EXPECT_EQ(rig.transport->sent.size(), 1);
    rig.advance(1);
    EXPECT_EQ(rig.transport->sentText(), (QStringList{QStringLiteral("ID;"), QStringLiteral("AI0;")}));
    // The state read's FA; query goes out one write gap after the last opening frame.
    rig.advance(CodecRigClient::kWriteGapMs);
    EXPECT_EQ(rig.transport->sentText().last(), QStringLiteral("FA;"));
    // The reply may arrive split anywhere.
    rig.transport->deliver("FA1458");
    rig.reply("00000;");
    rig.advance(CodecRigClient::kWriteGapMs);
    rig.reply("MDFM;");
    ASSERT_TRUE(started.done());
    EXPECT_TRUE(started.value());
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::connected);
    ASSERT_TRUE(rig.client->lastState());
    EXPECT_EQ(rig.client->lastState()->freqHz, 145800000);
    EXPECT_EQ(rig.client->lastState()->mode, QStringLiteral("FM"));

    // A second start answers at once from the status.
    TaskProbe<bool> again(rig.client->start());
    rig.settle();
    ASSERT_TRUE(again.done());
    EXPECT_TRUE(again.value());
    EXPECT_EQ(rig.transport->connects, 1);
}

TEST(CodecRigClient, ASlowRadioGetsTheLongerWriteGap)
{
    // slowCommands switches every gap to kSlowWriteGapMs, so the second frame waits the full slow
    // gap rather than kWriteGapMs.
    Rig rig({.supportsSplit = true, .supportsSplitFreq = false, .slowCommands = true});
    rig.codec->openFrames = {"ID;"};
    TaskProbe<bool> started(rig.client->start());
    rig.advance(CodecRigClient::kSlowWriteGapMs - 1);
    EXPECT_EQ(rig.transport->sent.size(), 1);
    rig.advance(1);
    EXPECT_EQ(rig.transport->sent.size(), 2);
}

TEST(CodecRigClient, OneExchangeAtATimeASecondReadAnswersAbsentWithoutSending)
{
    Rig rig;
    rig.connect();
    TaskProbe<std::optional<RigState>> first(rig.client->readState());
    rig.advance(CodecRigClient::kWriteGapMs);
    ASSERT_EQ(rig.transport->sent.size(), 1);
    // The second read finishes at once with no state and sends nothing, while the first read keeps
    // waiting for its reply.
    TaskProbe<std::optional<RigState>> second(rig.client->readState());
    rig.settle();
    ASSERT_TRUE(second.done());
    EXPECT_FALSE(second.value());
    EXPECT_EQ(rig.transport->sent.size(), 1);
    rig.reply("FA435000000;");
    rig.advance(CodecRigClient::kWriteGapMs);
    rig.reply("MDUSB;");
    ASSERT_TRUE(first.done());
    ASSERT_TRUE(first.value());
    EXPECT_EQ(first.value()->freqHz, 435000000);
    EXPECT_EQ(first.value()->mode, QStringLiteral("USB"));
}

TEST(CodecRigClient, ALateAcknowledgementMakesAReadAbsentOrPartialNeverWrong)
{
    Rig rig;
    rig.connect();
    // The acknowledgement of an earlier write answers the frequency question.
    TaskProbe<std::optional<RigState>> absent(rig.client->readState());
    rig.advance(CodecRigClient::kWriteGapMs);
    rig.reply("OK;");
    rig.advance(CodecRigClient::kWriteGapMs);
    rig.reply("MDUSB;");
    ASSERT_TRUE(absent.done());
    EXPECT_FALSE(absent.value());

    // It answers the mode question: the frequency stands, the mode is missing.
    rig.advance(CodecRigClient::kReplyTimeoutMs);
    TaskProbe<std::optional<RigState>> partial(rig.client->readState());
    rig.advance(CodecRigClient::kWriteGapMs);
    rig.reply("FA145990000;");
    rig.advance(CodecRigClient::kWriteGapMs);
    rig.reply("OK;");
    ASSERT_TRUE(partial.done());
    ASSERT_TRUE(partial.value());
    EXPECT_EQ(partial.value()->freqHz, 145990000);
    EXPECT_EQ(partial.value()->mode, QString());
}

TEST(CodecRigClient, OneMissMakesTheLinkStaleAnyFrameRestoresItTwoInARowReconnectOnce)
{
    Rig rig;
    rig.connect();
    TaskProbe<std::optional<RigState>> missed(rig.client->readState());
    // With no reply before kReplyTimeoutMs, the read gives no state and a single miss already
    // marks the link stale.
    rig.advance(CodecRigClient::kReplyTimeoutMs);
    ASSERT_TRUE(missed.done());
    EXPECT_FALSE(missed.value());
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::stale);
    // Any incoming frame, even an unrelated OK;, puts the link back to connected.
    rig.reply("OK;");
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::connected);

    TaskProbe<std::optional<RigState>> one(rig.client->readState());
    rig.advance(CodecRigClient::kReplyTimeoutMs);
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::stale);
    // The reconnect attempt is scripted to fail, so the status stays at connecting afterwards.
    rig.transport->outcomes = {FakeRigByteTransport::unreachable(QStringLiteral("Could not reach rig control at h:1."))};
    TaskProbe<std::optional<RigState>> two(rig.client->readState());
    rig.advance(CodecRigClient::kReplyTimeoutMs);
    ASSERT_TRUE(two.done());
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::connecting);
    EXPECT_EQ(rig.transport->connects, 2); // the loop's first attempt, once
    // Starting a reconnect empties the receive buffer.
    EXPECT_EQ(rig.client->bufferedBytes(), 0);
}

TEST(CodecRigClient, WritesAnswerTrueOnceHandedOverAndFalseWhenNothingCanBeSent)
{
    Rig rig({.supportsSplit = false, .supportsSplitFreq = false, .slowCommands = false});
    EXPECT_FALSE(rig.write(rig.client->setFreq(145800000))); // not connected
    rig.connect();
    EXPECT_TRUE(rig.write(rig.client->setFreq(145800000)));
    // The sent text shows the mode is trimmed and upper-cased: " usb " goes out as MDUSB;.
    EXPECT_TRUE(rig.write(rig.client->setMode(QStringLiteral(" usb "))));
    EXPECT_FALSE(rig.write(rig.client->setMode(QStringLiteral("DV"))));     // the codec has no frame
    EXPECT_FALSE(rig.write(rig.client->setFreq(-5)));                       // nor for this
    EXPECT_FALSE(rig.write(rig.client->setSplit(true, QStringLiteral("Sub")))); // no split on this radio
    EXPECT_FALSE(rig.write(rig.client->setSplitFreq(435000000)));
    // Over a direct link the operator sets these on the radio.
    EXPECT_FALSE(rig.write(rig.client->setSplitMode(QStringLiteral("FM"))));
    EXPECT_FALSE(rig.write(rig.client->setCtcssTone(QStringLiteral("Sub"), 67.0)));
    EXPECT_FALSE(rig.write(rig.client->setToneEncoder(true, QStringLiteral("Sub"))));
    // Only the two writes that returned true reached the wire. Every refused write sent nothing.
    EXPECT_EQ(rig.transport->sentText(), (QStringList{QStringLiteral("FA145800000;"), QStringLiteral("MDUSB;")}));
}

TEST(CodecRigClient, SplitWritesGoOutOnlyWhenTheCodecHasThem)
{
    Rig rig;
    rig.connect();
    EXPECT_TRUE(rig.write(rig.client->setSplit(true, QStringLiteral("Sub"))));
    EXPECT_TRUE(rig.write(rig.client->setSplitFreq(435000000)));
    EXPECT_EQ(rig.transport->sentText(), (QStringList{QStringLiteral("SP1;"), QStringLiteral("FB435000000;")}));
}

TEST(CodecRigClient, ARadioErrorIsShownWhenUnaskedAndFailsTheReadItAnswers)
{
    Rig rig;
    rig.connect();
    // An error frame that arrives with no read waiting is posted as a user-facing message.
    rig.reply("ERbusy;");
    EXPECT_EQ(rig.errors, QStringList{QStringLiteral("Your rig reported: busy.")});

    rig.errors.clear();
    TaskProbe<std::optional<RigState>> read(rig.client->readState());
    rig.advance(CodecRigClient::kWriteGapMs);
    // The same frame arriving while a read waits fails that read instead, and no message is
    // posted.
    rig.reply("ERbusy;");
    ASSERT_TRUE(read.done());
    EXPECT_FALSE(read.value());
    EXPECT_TRUE(rig.errors.isEmpty());
}

TEST(CodecRigClient, TheReceiveBufferDropsZeroCountFramesDiscardsAndNoise)
{
    Rig rig;
    rig.connect();
    // "#" claims no bytes: exactly one is dropped. The echo is removed unhandled.
    rig.reply("#EC;FA144000000;");
    EXPECT_EQ(rig.client->bufferedBytes(), 0);
    EXPECT_EQ(rig.client->lastState()->freqHz, 144000000);
    EXPECT_EQ(rig.client->lastState()->mode, QStringLiteral("FM"));

    // An echo while a read waits does not answer it.
    TaskProbe<std::optional<RigState>> read(rig.client->readState());
    rig.advance(CodecRigClient::kWriteGapMs);
    rig.reply("ECFA;");
    EXPECT_FALSE(read.done());
    rig.reply("FA144100000;");
    rig.advance(CodecRigClient::kWriteGapMs);
    rig.reply("MDCW;");
    ASSERT_TRUE(read.done());
    EXPECT_EQ(read.value()->mode, QStringLiteral("CW"));

    // 5000 bytes without an end mark keep only the last 64.
    rig.reply(QByteArray(5000, 'x'));
    EXPECT_EQ(rig.client->bufferedBytes(), CodecRigClient::kKeptNoiseBytes);
}

TEST(CodecRigClient, TheReconnectLoopWaitsOnTheLadderAndPostsEachReasonOnce)
{
    Rig rig;
    const QString unreachable = QStringLiteral("Could not reach rig control at h:1.");
    // The first seven attempts fail with one reason and the eighth with a different one, so the
    // test can check that repeated reasons are not posted again.
    for (int i = 0; i < 7; ++i)
        rig.transport->outcomes.push_back(FakeRigByteTransport::unreachable(unreachable));
    rig.transport->outcomes.push_back(FakeRigByteTransport::unreachable(QStringLiteral("Rig connection error.")));

    TaskProbe<bool> started(rig.client->start());
    rig.settle();
    ASSERT_TRUE(started.done());
    // start reports failure, but the client stays at connecting because the reconnect loop has
    // taken over.
    EXPECT_FALSE(started.value());
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::connecting);
    EXPECT_EQ(rig.errors, QStringList{QStringLiteral("Could not reach rig control at h:1. Retrying in background.")});

    // Steps that divide every expected wait, so each attempt is seen on time.
    rig.run(200000, 125);
    // start's attempt, then the loop's: each wait is the ladder step times 1.125.
    const QList<qint64> &t = rig.transport->connectTimes;
    ASSERT_GE(t.size(), 9);
    // Dividing by 1.125 gives ladder steps of 1000, 2000, 5000, 10000 and then 30000 ms repeated.
    // The first entry is never compared, because the loop checks only from the loop's second
    // attempt onward.
    const QList<qint64> expected = {0, 1125, 2250, 5625, 11250, 33750, 33750, 33750};
    for (int i = 1; i < expected.size(); ++i)
        EXPECT_EQ(t[i + 1] - t[i], expected[i]) << "attempt " << i;
    // Seven identical failures produce one message, and the changed reason produces exactly one
    // more.
    EXPECT_EQ(rig.errors, (QStringList{QStringLiteral("Could not reach rig control at h:1. Retrying in background."),
                                       QStringLiteral("Rig connection error. Retrying in background.")}));
}

TEST(CodecRigClient, ALostLinkIsRetriedAndItsReturnAnnounced)
{
    Rig rig;
    rig.connect();
    rig.transport->lose(QStringLiteral("Rig connection closed."));
    rig.settle();
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::connecting);
    // The loop's first attempt connected, but the radio has not answered yet.
    rig.advance(CodecRigClient::kWriteGapMs);
    rig.reply("FA145800000;");
    rig.advance(CodecRigClient::kWriteGapMs);
    rig.reply("MDFM;");
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::connected);
    // The restored info is posted once, when the radio answers after the reconnect.
    EXPECT_EQ(rig.infos, QStringList{QStringLiteral("Rig connection restored.")});

    rig.transport->outcomes = {FakeRigByteTransport::unreachable(QStringLiteral("Could not reach rig control at h:1."))};
    rig.transport->lose(QStringLiteral("Rig connection error."));
    rig.settle();
    // The loss message uses the reason from the failed reconnect attempt, not the reason given for
    // the loss.
    EXPECT_EQ(rig.errors, QStringList{QStringLiteral("Rig connection lost. Could not reach rig control at h:1. Retrying in background.")});
}

TEST(CodecRigClient, APermanentFailureIsPostedOnceAndStopsTheClient)
{
    Rig rig;
    // The true flag marks the refusal as permanent. The client turns off, makes no further
    // attempts over two minutes, and posts the reason with no retry suffix.
    rig.transport->outcomes = {FakeRigByteTransport::refused(QStringLiteral("USB serial is not available on this computer."), true)};
    TaskProbe<bool> started(rig.client->start());
    rig.settle();
    ASSERT_TRUE(started.done());
    EXPECT_FALSE(started.value());
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::off);
    rig.run(120000);
    EXPECT_EQ(rig.transport->connects, 1);
    EXPECT_EQ(rig.errors, QStringList{QStringLiteral("USB serial is not available on this computer.")});

    // Also when it comes from a retry.
    Rig later;
    later.connect();
    later.transport->outcomes = {FakeRigByteTransport::unreachable(QStringLiteral("Could not reach rig control at h:1.")),
                                 FakeRigByteTransport::refused(QStringLiteral("Wrong password."), true)};
    later.transport->lose(QStringLiteral("Rig connection closed."));
    later.run(120000);
    EXPECT_EQ(later.client->status(), RigConnectionStatus::off);
    // Three connects: the handshake, the unreachable retry, and the refused retry that stops the
    // client.
    EXPECT_EQ(later.transport->connects, 3);
    EXPECT_EQ(later.errors.last(), QStringLiteral("Wrong password."));
}

TEST(CodecRigClient, ANoticeAfterTheLinkDroppedTurnsTheClientOffWithoutRetrying)
{
    Rig rig;
    rig.connect();
    // The true flag marks the notice as coming after the link dropped. The notice is relayed as
    // info and the client turns off without retrying.
    rig.transport->notice(QStringLiteral("Another controller took the rig over."), true);
    rig.settle();
    EXPECT_EQ(rig.infos, QStringList{QStringLiteral("Another controller took the rig over.")});
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::off);
    rig.run(120000);
    EXPECT_EQ(rig.transport->connects, 1);

    // A notice on a live link is only relayed.
    Rig live;
    live.connect();
    live.transport->notice(QStringLiteral("Rig link established over Wi-Fi."), false);
    live.settle();
    EXPECT_EQ(live.client->status(), RigConnectionStatus::connected);
}

TEST(CodecRigClient, StopTurnsOffAndDisposeReleasesTheTransportOnce)
{
    Rig rig;
    rig.connect();
    runTask(rig.client->stop());
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::off);
    EXPECT_FALSE(rig.transport->isConnected());
    runTask(rig.client->dispose());
    // The second dispose is a no-op. After dispose, start returns false.
    runTask(rig.client->dispose());
    EXPECT_TRUE(rig.transport->disposed);
    TaskProbe<bool> start(rig.client->start());
    rig.settle();
    EXPECT_FALSE(start.value());
}

TEST(CodecRigClient, AReconnectLoopThatFailsUnexpectedlyIsRecordedAndCanStartAgain)
{
    QStringList recorded;
    // diagnosticsSink is static, so it is shared across tests. It is reset at the end of this test
    // so later tests don't write into this local list.
    CodecRigClient::diagnosticsSink = [&recorded](const QString &text, const QString &source) {
        recorded << source + QStringLiteral(": ") + text;
    };
    Rig rig;
    rig.connect();
    // Making the codec reset throw makes the reconnect loop started by the loss fail, and the
    // failure is recorded through the sink.
    rig.codec->resetThrows = true;
    rig.transport->lose(QStringLiteral("Rig connection closed."));
    rig.settle();
    EXPECT_EQ(recorded, QStringList{QStringLiteral("zone: codec reset failed")});

    // The failed loop no longer counts as running: the next loss starts a new one.
    rig.codec->resetThrows = false;
    runTask(rig.client->stop());
    TaskProbe<bool> restarted(rig.client->start());
    rig.advance(CodecRigClient::kWriteGapMs);
    rig.reply("FA145800000;");
    rig.advance(CodecRigClient::kWriteGapMs);
    rig.reply("MDFM;");
    ASSERT_TRUE(restarted.done());
    EXPECT_TRUE(restarted.value());
    CodecRigClient::diagnosticsSink = [](const QString &, const QString &) {};
}

TEST(CodecRigClient, RetryTexts)
{
    struct Row {
        const char *name;
        std::optional<QString> error;
        bool everConnected;
        QString expected;
    };
    const QList<Row> rows = {
        {"no reason, never connected", std::nullopt, false, QStringLiteral("Could not reach rig control — retrying in background.")},
        {"no reason, was connected", std::nullopt, true, QStringLiteral("Rig connection lost — retrying in background.")},
        {"reason gets a full stop", QStringLiteral(" Host down "), false, QStringLiteral("Host down. Retrying in background.")},
        {"reason keeps its full stop", QStringLiteral("Host down."), false, QStringLiteral("Host down. Retrying in background.")},
        {"reason after a loss", QStringLiteral("Rig connection closed."), true,
         QStringLiteral("Rig connection lost. Rig connection closed. Retrying in background.")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(CodecRigClient::retryMessage(row.error, row.everConnected), row.expected) << row.name;
}

} // namespace codec_rig_client_test

} // namespace
