/*
 * Tests RigctldClient over loopback TCP through a real RigctldTransport. RigctldDaemon is a daemon
 * the tests start, kill and query with ask and rigctl. FakeRigctld is a scripted peer whose
 * answers, silences and cuts each test chooses. Calls run to their end with runTask. Real time is
 * polled with waitUntil, and the timeout and reopen tests also step a fake clock. The cases cover
 * full round trips, reconnecting after the daemon dies, choosing a command dialect from the
 * handshake, reply-size bounds, password handling, read-only after a refused write, missed
 * replies, reopen pauses and the static reply parsers.
 */
#include "rig_control/protocol/rigctld_client.h"
#include "rig_control/transport/rigctld_transport.h"

#include "support/fake_clock.h"
#include "support/loopback_line_peer.h"
#include "support/rigctld_daemon.h"
#include "support/rigctld_fake.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

namespace rigctld_client_test {

using Script = FakeRigctld::Script;

// Always points at the local loopback host. The password stays empty unless one is given.
RigConnectionProfile profileFor(quint16 port, const QString &password = QString())
{
    RigConnectionProfile p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = port;
    p.password = password;
    return p;
}

struct Client {
    RigctldClient *client;
    QStringList errors;
    QStringList infos;

    // The transport uses the same host and port as the profile. The ladder's jitter draw is fixed
    // at 0.0 so reconnect waits do not vary between runs.
    explicit Client(RigConnectionProfile profile)
        : client(new RigctldClient(profile, new RigctldTransport(profile.host, profile.port), ReconnectLadder([] { return 0.0; })))
    {
        QObject::connect(client, &RigClient::errors, client, [this](const QString &m) { errors << m; });
        QObject::connect(client, &RigClient::infos, client, [this](const QString &m) { infos << m; });
    }
    ~Client()
    {
        // dispose runs to completion before the client is deleted.
        runTask(client->dispose());
        delete client;
    }
};


} // namespace rigctld_client_test

using namespace rigctld_client_test;

TEST(RigctldClient, DrivesTheDummyDaemonAndReadsBackWhatItWrote)
{
    RigctldDaemon daemon;
    ASSERT_TRUE(daemon.start());
    Client c(profileFor(daemon.port()));
    ASSERT_TRUE(runTask(c.client->start()));
    EXPECT_EQ(c.client->status(), RigConnectionStatus::connected);
    // The handshake found the daemon outside VFO mode and able to answer VFO info queries.
    EXPECT_FALSE(c.client->vfoMode());
    EXPECT_EQ(c.client->vfoInfoSupported(), std::optional<bool>(true));

    EXPECT_TRUE(runTask(c.client->setMode(QStringLiteral("USB"))));
    EXPECT_TRUE(runTask(c.client->setSplit(true, QStringLiteral("VFOA"))));
    EXPECT_TRUE(runTask(c.client->setSplitMode(QStringLiteral("LSB"))));
    EXPECT_TRUE(runTask(c.client->setFreq(145912340)));
    EXPECT_TRUE(runTask(c.client->setSplitFreq(435250120)));
    EXPECT_TRUE(runTask(c.client->setCtcssTone(QStringLiteral("VFOA"), 67.0)));
    const std::optional<RigState> state = runTask(c.client->readState());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->freqHz, 145912340);
    EXPECT_EQ(state->mode, "USB");
    EXPECT_TRUE(state->split);
    EXPECT_EQ(state->vfo, std::optional<QString>("currVFO"));
    // Split frequency and CTCSS tone are read back from the daemon itself. The tone is held in
    // tenths, so 67.0 Hz reads as 670.
    EXPECT_EQ(daemon.ask("+i"), QStringList({"get_split_freq:", "TX Frequency: 435250120", "RPRT 0"}));
    EXPECT_EQ(daemon.ask("+c"), QStringList({"get_ctcss_tone:", "CTCSS Tone: 670", "RPRT 0"}));
    EXPECT_TRUE(c.errors.isEmpty());
}

TEST(RigctldClient, ALostDaemonIsRetriedOnTheLadderAndRestored)
{
    RigctldDaemon daemon;
    ASSERT_TRUE(daemon.start());
    Client c(profileFor(daemon.port()));
    ASSERT_TRUE(runTask(c.client->start()));

    daemon.kill();
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return c.client->status() == RigConnectionStatus::connecting; }));
    // Writes fail while the client is reconnecting.
    EXPECT_FALSE(runTask(c.client->setFreq(145900000)));
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !c.errors.isEmpty(); }));
    // The loss has no reason text, so the no-reason form for a client that had been connected is
    // posted, and only once.
    EXPECT_EQ(c.errors, QStringList{"Rig connection lost — retrying in background."});

    ASSERT_TRUE(daemon.start());
    // The longer 15 s wait gives the ladder time to reach an attempt after the daemon restarts.
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return c.client->status() == RigConnectionStatus::connected; }, 15000));
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !c.infos.isEmpty(); }));
    EXPECT_EQ(c.infos, QStringList{"Rig connection restored."});
    EXPECT_TRUE(runTask(c.client->setFreq(145900000)));
    EXPECT_EQ(daemon.rigctl({"f"}), "145900000");
}

TEST(RigctldClient, SpeaksTheDialectTheDaemonAnnounces)
{
    struct Case {
        const char *why;
        Script extra;
        QList<QByteArray> expectedAfterHandshake;
    };
    const QList<Case> cases = {
        {"outside VFO mode the tone goes without a VFO item",
         {},
         {"+\\set_ctcss_tone 885", "+\\set_func TONE 1", "+F 145800000", "+\\get_vfo_info currVFO"}},
        {"a daemon in VFO mode gets the VFO item on every command",
         {{"\\chk_vfo", "CHKVFO 1\n"}},
         {"+\\set_ctcss_tone VFOA 885", "+\\set_func VFOA TONE 1", "+F currVFO 145800000", "+\\get_vfo_info currVFO"}},
        {"a daemon without VFO info is read with +f and +m",
         {{"+\\get_vfo_info", "RPRT -11\n"}, {"+f", "get_freq:\nFrequency: 145800000\nRPRT 0\n"}, {"+m", "get_mode:\nMode: FM\nPassband: 0\nRPRT 0\n"}},
         {"+\\set_ctcss_tone 885", "+\\set_func TONE 1", "+F 145800000", "+f", "+m"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.why);
        FakeRigctld daemon;
        for (const auto &[verb, reply] : k.extra)
            daemon.answer(verb, reply);
        Client c(profileFor(daemon.peer.port()));
        ASSERT_TRUE(runTask(c.client->start()));
        // Handshake lines are counted first so the check covers only the commands this case sends.
        const qsizetype handshakeLines = daemon.peer.receivedLines().size();
        EXPECT_TRUE(runTask(c.client->setCtcssTone(QStringLiteral("VFOA"), 88.5)));
        EXPECT_TRUE(runTask(c.client->setToneEncoder(true, QStringLiteral("VFOA"))));
        EXPECT_TRUE(runTask(c.client->setFreq(145800000)));
        EXPECT_TRUE(runTask(c.client->readState()).has_value());
        EXPECT_EQ(daemon.peer.receivedLines().mid(handshakeLines), k.expectedAfterHandshake);
    }
}

TEST(RigctldClient, AReplyBodyPastItsBoundKeepsItsBeginningAndDropsTheRest)
{
    QByteArray junk;
    // The reply is made four times longer than kMaxReplyChars, with Freq before the junk and Mode
    // after it.
    while (junk.size() < 4 * RigctldTransport::kMaxReplyChars)
        junk += "a line of nonsense from a daemon gone wrong\n";
    FakeRigctld daemon;
    Client c(profileFor(daemon.peer.port()));
    ASSERT_TRUE(runTask(c.client->start()));
    daemon.answer("+\\get_vfo_info", "get_vfo_info: currVFO\nFreq: 145000000\n" + junk + "Mode: FM\nRPRT 0\n");

    const std::optional<RigState> state = runTask(c.client->readState());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->freqHz, 145000000);
    EXPECT_EQ(state->mode, QString()); // it came after the bound
    // A reply that overran its bound still leaves the link connected.
    EXPECT_EQ(c.client->status(), RigConnectionStatus::connected);
}

TEST(RigctldClient, APasswordGoesFirstAndOneThatCouldBreakTheLineIsNeverSent)
{
    struct Case {
        const char *why;
        QString password;
        QByteArray passwordReply;
        bool connects;
        QByteArray firstLine;
    };
    const QList<Case> cases = {
        {"an accepted password opens the handshake", "s3cret", "RPRT 0\n", true, "\\password s3cret"},
        {"a refused password stops the client", "wrong", "RPRT -1\n", false, "\\password wrong"},
        {"a line feed would start a second command", "pw\n+F 1", "RPRT 0\n", false, ""},
        {"so would a carriage return", "pw\r+F 1", "RPRT 0\n", false, ""},
        {"another control character is refused too", QString("pw") + QChar(0x1b), "RPRT 0\n", false, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.why);
        FakeRigctld daemon;
        daemon.answer("\\password", k.passwordReply);
        Client c(profileFor(daemon.peer.port(), k.password));
        EXPECT_EQ(runTask(c.client->start()), k.connects);
        // A condition that never holds turns waitUntil into a fixed 100 ms pause, so any stray
        // lines have time to arrive.
        LoopbackLinePeer::waitUntil([] { return false; }, 100);
        const QList<QByteArray> sent = daemon.peer.receivedLines();
        if (k.firstLine.isEmpty()) {
            EXPECT_TRUE(sent.isEmpty()) << sent.join('|').toStdString();
        } else {
            ASSERT_FALSE(sent.isEmpty());
            EXPECT_EQ(sent.first(), k.firstLine);
        }
        if (!k.connects) {
            EXPECT_EQ(c.client->status(), RigConnectionStatus::off);
            // Both a refused password and an unsendable one give the same message, and no posted
            // text contains the password.
            EXPECT_EQ(c.errors, QStringList{"Rig control rejected the password — check it in Settings."});
            for (const QString &e : c.errors)
                EXPECT_FALSE(e.contains(k.password));
        }
    }
}

TEST(RigctldClient, ARefusedWriteMakesTheLinkReadOnlyOnceAndLaterWritesStayHome)
{
    FakeRigctld daemon;
    daemon.answer("+F", "set_freq: 1\nRPRT -9\n");
    daemon.answer("+X", "RPRT -11\n");
    Client c(profileFor(daemon.peer.port()));
    ASSERT_TRUE(runTask(c.client->start()));

    // A tolerated refusal (split mode) changes nothing.
    EXPECT_FALSE(runTask(c.client->setSplitMode(QStringLiteral("LSB"))));
    EXPECT_EQ(c.client->status(), RigConnectionStatus::connected);

    // RPRT -9 on a frequency write makes the link read-only.
    EXPECT_FALSE(runTask(c.client->setFreq(145800000)));
    EXPECT_EQ(c.client->status(), RigConnectionStatus::readOnly);
    const int sent = daemon.peer.receivedLines().size();
    EXPECT_FALSE(runTask(c.client->setFreq(145800100)));
    // Once the link is read-only, later writes, including a direct writeOutcome, are refused on
    // the client side and send no line.
    EXPECT_EQ(runTask(c.client->writeOutcome("+I", "currVFO", "435000000", false)), RigWriteOutcome::refused);
    EXPECT_EQ(daemon.peer.receivedLines().size(), sent);
    // Reads go on.
    EXPECT_TRUE(runTask(c.client->readState()).has_value());
    LoopbackLinePeer::waitUntil([] { return false; }, 50);
    // The read-only message is posted once for the first refusal.
    EXPECT_EQ(c.errors, QStringList{"Rig rejected the command — control is read-only until you retry."});
}

TEST(RigctldClient, TwoSilentRepliesInARowStartTheReconnectLoopAndALateReplyIsDrained)
{
    ScopedFakeClock clock;
    FakeRigctld daemon;
    Client c(profileFor(daemon.peer.port()));
    TaskProbe<bool> started(c.client->start());
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return started.done(); })) << daemon.peer.received().toStdString();
    ASSERT_TRUE(started.value());

    // The daemon never answers +F, so every frequency write times out.
    daemon.silentFor = {"+F"};
    // Moving past kWriteSpacingMs first ensures the write goes out straight away rather than
    // waiting for spacing.
    clock->advance(RigctldClient::kWriteSpacingMs);
    TaskProbe<bool> first(c.client->setFreq(145800000));
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return daemon.peer.received().contains("+F 145800000"); }));
    clock->advance(RigctldClient::kReplyTimeoutMs);
    ASSERT_TRUE(first.done());
    EXPECT_FALSE(first.value());
    EXPECT_EQ(c.client->status(), RigConnectionStatus::stale);

    // The late answer to the timed-out write is dropped; the next read gets its own.
    daemon.peer.send("set_freq: 145800000\nRPRT 0\n");
    LoopbackLinePeer::waitUntil([] { return false; }, 50);
    TaskProbe<std::optional<RigState>> read(c.client->readState());
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return read.done(); }));
    ASSERT_TRUE(read.value().has_value());
    // The read gets the fake's own frequency, not the late set_freq answer, which was dropped.
    EXPECT_EQ(read.value()->freqHz, 145000000);
    EXPECT_EQ(c.client->status(), RigConnectionStatus::connected);

    // The successful read cleared the miss count, so two more timeouts in a row are needed to
    // start reconnecting.
    clock->advance(RigctldClient::kWriteSpacingMs);
    TaskProbe<bool> second(c.client->setFreq(145800100));
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return daemon.peer.received().contains("+F 145800100"); }));
    clock->advance(RigctldClient::kReplyTimeoutMs);
    clock->advance(RigctldClient::kWriteSpacingMs);
    TaskProbe<bool> third(c.client->setFreq(145800200));
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return daemon.peer.received().contains("+F 145800200"); }));
    clock->advance(RigctldClient::kReplyTimeoutMs);
    EXPECT_EQ(c.client->status(), RigConnectionStatus::connecting);
}

TEST(RigctldClient, AReconnectTheDaemonCutsIsOpenedOnceMoreAfterAPause)
{
    for (const bool beforeAWord : {true, false}) {
        SCOPED_TRACE(beforeAWord ? "cut before a word" : "cut when +\\dump_state is asked");
        ScopedFakeClock clock;
        FakeRigctld daemon;
        Client c(profileFor(daemon.peer.port()));
        TaskProbe<bool> started(c.client->start());
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return started.done(); }));
        ASSERT_TRUE(started.value());

        // The daemon drops the link, then cuts the first connection of the ladder.
        if (beforeAWord)
            daemon.peer.cutConnections(1);
        else
            daemon.peer.cutWhenAsked("+\\dump_state", 1);
        daemon.peer.closeClient();
        // The cut attempt makes the transport wait kReopenPauseMs before opening again.
        const qint64 pauseEnds = clock->nowMs() + RigctldTransport::kReopenPauseMs;
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return clock->dueAt(pauseEnds); }));
        // Two connections by now: the original one and the ladder attempt that was cut.
        EXPECT_EQ(daemon.peer.connections(), 2);
        clock->advance(RigctldTransport::kReopenPauseMs);
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !c.infos.isEmpty(); }));
        EXPECT_EQ(c.client->status(), RigConnectionStatus::connected);
        // The third connection, opened after the pause, completes the handshake and restores the
        // link without posting an error.
        EXPECT_EQ(daemon.peer.connections(), 3);
        EXPECT_EQ(c.infos, QStringList{"Rig connection restored."});
        EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join(" | ").toStdString();
    }
}

TEST(RigctldClient, ReplyParsersReadWhatTheDaemonsWrite)
{
    struct Case {
        const char *why;
        QStringList body;
        std::optional<qint64> freq;
        std::optional<QString> mode;
    };
    const QList<Case> cases = {
        {"labelled lines", {"get_freq:", "Frequency: 145800000"}, 145800000, std::nullopt},
        {"a bare number", {"435250000"}, 435250000, std::nullopt},
        {"a bare mode token, not a number", {"USB", "2400"}, 2400, QString("USB")},
        {"a labelled mode wins over a bare token", {"FM", "Mode: PKTUSB"}, std::nullopt, QString("PKTUSB")},
        {"nothing readable", {"get_freq:", "hello world"}, std::nullopt, std::nullopt},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(RigctldClient::parseFreqBody(k.body), k.freq);
        EXPECT_EQ(RigctldClient::parseModeBody(k.body), k.mode);
    }
    EXPECT_EQ(RigctldClient::parseRprt(" RPRT -11 "), std::optional<int>(-11));
    EXPECT_EQ(RigctldClient::parseRprt("RPRT x"), std::nullopt);
    EXPECT_EQ(RigctldClient::toneTenths(88.5), 885);
    EXPECT_EQ(RigctldClient::toneTenths(67.0), 670);
    // Later labelled lines override earlier ones, so Freq ends as 2.
    const auto info = RigctldClient::parseVfoInfo({"Freq: 1", "Mode: LSB", "Split: 1", "Freq: 2"}, QDateTime());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->freqHz, 2);
    EXPECT_EQ(info->mode, "LSB");
    EXPECT_TRUE(info->split);
    // Without a Freq line, parseVfoInfo gives no state, even though a mode is present.
    EXPECT_FALSE(RigctldClient::parseVfoInfo({"Mode: FM"}, QDateTime()));
}

} // namespace
