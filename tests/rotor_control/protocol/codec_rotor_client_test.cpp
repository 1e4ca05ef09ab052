/*
 * Checks CodecRotorClient against a ScriptedRotorController fake, driven in virtual time through
 * FakeClock. The areas covered are the handshake each protocol needs, the spacing between writes,
 * one exchange at a time, reply framing, going stale and reconnecting, refusals, and the fallback
 * limits. Each test opens a ScopedFakeClock and starts a Fake with a script. It then builds a
 * client on the fake's port through profileFor and clientFor, and steps the clock with runVirtual
 * or finish until the awaited coroutine completes. Seen records the client's errors and infos
 * signals so the messages can be compared exactly.
 */
#include "rotor_control/protocol/codec_rotor_client.h"

#include "rotor_control/rotor_controller.h"
#include "rotor_control/transport/rotor_byte_transport.h"
#include "support/fake_clock.h"
#include "support/scripted_rotor_controller.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {
namespace codec_rotor_client_test {

using Fake = ScriptedRotorController;

// Exactly 13 bytes long, which is why every fixedTable in this file is built with 13.
const QByteArray spidQuery = QByteArray::fromHex("57 00 00 00 00 00 00 00 00 00 00 1f 20");
const QByteArray spidReply = QByteArray::fromHex("57 03 08 03 05 02 03 09 00 00 02 20");          // 23.5 / 30.0
// Same length as spidReply, with two bytes set to zero; the handshake still succeeds on this
// reply, but sets are then refused with notAvailable.
const QByteArray spidNoResolution = QByteArray::fromHex("57 03 08 03 05 00 03 09 00 00 00 20");

// Only host, port and protocol are set; every other profile field keeps its default, so limits
// fall back to the codec's unless declaredLimits is set.
RotorConnectionProfile profileFor(RotorProtocol protocol, quint16 port)
{
    RotorConnectionProfile p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = port;
    p.protocol = protocol;
    return p;
}

// The codec is chosen from the profile by buildRotorCodec, and the transport dials the same host
// and port. The ladder is given a function that returns 0.0 on every call.
std::unique_ptr<CodecRotorClient> clientFor(const RotorConnectionProfile &p)
{
    return std::make_unique<CodecRotorClient>(rotor_controller::buildRotorCodec(p), p,
                                              new RotorByteTransport(p.host, p.port),
                                              ReconnectLadder([] { return 0.0; }));
}

// ctx is the receiver of both connections and is declared after the lists. It is therefore
// destroyed first, which cuts the connections before the lists they append to go away.
struct Seen {
    QStringList errors;
    QStringList infos;
    QObject ctx;
    explicit Seen(CodecRotorClient *c)
    {
        QObject::connect(c, &CodecRotorClient::errors, &ctx, [this](const QString &m) { errors << m; });
        QObject::connect(c, &CodecRotorClient::infos, &ctx, [this](const QString &m) { infos << m; });
    }
};

// Starts the client against the fake in virtual time and answers whether it connected.
template <typename T>
std::optional<T> finish(FakeClock &clock, QCoro::Task<T> task, int maxSteps = 600)
{
    // Steps of 10 virtual units, at most maxSteps of them. A timeout or a failed task both give
    // nullopt, so a task that finished with false or an empty value is never mistaken for one that
    // never finished.
    TaskProbe<T> probe(std::move(task));
    if (!runVirtual(clock, [&] { return probe.done(); }, 10, maxSteps) || probe.failed())
        return std::nullopt;
    return probe.value();
}

// Frames requests on '\r' and answers only "C2\r"; any other line gets no reply.
Fake::Script gs232b(QByteArray answer = "AZ=010 EL=020\r\n")
{
    return Fake::table({{"C2\r", answer}}, '\r');
}

TEST(CodecRotorClient, TheHandshakeRulePerCodec)
{
    // One row per protocol: the script the fake plays, whether start() reports a connection, and
    // the exact bytes the client wrote.
    struct Row {
        const char *why;
        RotorProtocol protocol;
        Fake::Script script;
        bool connects;
        QByteArray sent; // before the client stopped
    };
    const Row rows[] = {
        {"GS-232 answers", RotorProtocol::gs232b, gs232b(), true, "\rC2\r"},
        {"GS-232 silent", RotorProtocol::gs232Auto, Fake::table({}, '\r'), false, "\rC2\r"},
        {"EasyComm II silent connects anyway", RotorProtocol::easycomm2, Fake::table({}, '\n'), true, "AZ\n"},
        {"EasyComm III silent connects anyway", RotorProtocol::easycomm3, Fake::table({}, '\n'), true, "AZ\n"},
        {"EasyComm II answers both", RotorProtocol::easycomm2,
         Fake::table({{"AZ\n", "AZ10.0\n"}, {"EL\n", "EL20.0\n"}}, '\n'), true, "AZ\nEL\n"},
        {"EasyComm I asks nothing", RotorProtocol::easycomm1, Fake::table({}, '\n'), true, ""},
        {"SPID answers", RotorProtocol::spidRot2Prog, Fake::fixedTable({{spidQuery, spidReply}}, 13), true, spidQuery},
        {"SPID silent", RotorProtocol::spidMd01, Fake::fixedTable({}, 13), false, spidQuery},
        {"Prosistel silent", RotorProtocol::prosistelD, Fake::table({}, '\r'), false,
         QByteArray::fromHex("02 41 53 0d 02 41 3f 0d")},
        {"RC2800 silent", RotorProtocol::rc2800, Fake::table({}, '\r'), false, "A\r"},
        {"DCU-1 silent", RotorProtocol::dcu1, Fake::table({}, ';'), false, ";AI1;"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        ScopedFakeClock clock;
        Fake fake;
        fake.setScript(r.script);
        auto client = clientFor(profileFor(r.protocol, fake.port()));
        EXPECT_EQ(finish(*clock, client->start()), r.connects);
        // A failed start leaves the client connecting, not off, because its reconnect loop keeps
        // running until stop().
        EXPECT_EQ(client->status(), r.connects ? RotorConnectionStatus::connected : RotorConnectionStatus::connecting);
        client->stop();
        // A failed start leaves a reconnect loop that may have knocked again.
        if (r.connects)
            EXPECT_EQ(fake.received(), r.sent);
        else
            EXPECT_TRUE(fake.received().startsWith(r.sent)) << fake.received().toHex(' ').constData();
        // stop() moves the client to off whether start succeeded or not.
        EXPECT_EQ(client->status(), RotorConnectionStatus::off);
    }
}

TEST(CodecRotorClient, WritesAreSpacedByTheWriteGapInVirtualTime)
{
    // writeGap is 50 for gs232b and 250 for spidRot2Prog; the loop checks each gap on the fake's
    // arrival stamps.
    for (const auto &[protocol, gap] : {std::pair{RotorProtocol::gs232b, 50}, std::pair{RotorProtocol::spidRot2Prog, 250}}) {
        ScopedFakeClock clock;
        Fake fake;
        fake.setScript(protocol == RotorProtocol::gs232b ? gs232b() : Fake::fixedTable({{spidQuery, spidReply}}, 13));
        auto client = clientFor(profileFor(protocol, fake.port()));
        // Stamped when the client wrote, not when the fake got round to reading.
        fake.watchClient(client.get());
        EXPECT_EQ(client->writeGap(), gap);
        ASSERT_EQ(finish(*clock, client->start()), true);
        // Two unacknowledged writes at once still leave one gap apart, also
        // when the controller reads the first a step of time late, as it may
        // on a busy machine.
        const std::size_t before = fake.arrivals().size();
        // While reading is held, the fake leaves bytes unread, so both writes are queued on the
        // client's side at the same moment.
        fake.holdReading(true);
        TaskProbe<RotorError> set(client->setPosition(100, 10));
        TaskProbe<RotorError> stop(client->stopRotor());
        ASSERT_TRUE(runVirtual(*clock, [&] { return set.done(); }));
        // A single extra step with reading still held reproduces the late first read.
        runVirtual(*clock, [] { return false; }, 10, 1);
        fake.holdReading(false);
        ASSERT_TRUE(runVirtual(*clock, [&] { return set.done() && stop.done() && fake.arrivals().size() >= before + 2; }));
        EXPECT_EQ(set.value(), RotorError::ok());
        EXPECT_EQ(stop.value(), RotorError::ok());
        const auto &arrivals = fake.arrivals();
        // At least the handshake query, the set and the stop have arrived. The loop then checks
        // every neighbouring pair, including the gap from the handshake to the set.
        ASSERT_GE(arrivals.size(), 3u);
        for (std::size_t i = 1; i < arrivals.size(); ++i)
            EXPECT_GE(arrivals[i].atMs - arrivals[i - 1].atMs, gap) << i;
    }
}

TEST(CodecRotorClient, OneExchangeAtATimeAndRepliesWholeSplitOrAfterJunk)
{
    ScopedFakeClock clock;
    Fake fake;
    fake.setScript(gs232b());
    auto client = clientFor(profileFor(RotorProtocol::gs232b, fake.port()));
    ASSERT_EQ(finish(*clock, client->start()), true);

    // The new script answers nothing, so only fake.send() can complete an exchange from here on.
    fake.setScript(Fake::table({}, '\r')); // the test answers by hand now
    TaskProbe<std::optional<RotorPosition>> first(client->getPosition());
    TaskProbe<std::optional<RotorPosition>> second(client->getPosition());
    // Waits for the second "C2\r", which is the first read's query; the second read never reaches
    // the wire.
    ASSERT_TRUE(runVirtual(*clock, [&] { return second.done() && fake.received().count("C2\r") == 2; }));
    EXPECT_FALSE(second.value().has_value()); // refused at once, not queued
    EXPECT_FALSE(first.done());
    // The junk line ends in "\r\n" and is skipped; "AZ=0" stays buffered without a line end.
    fake.send("junk\r\nAZ=0");
    runVirtual(*clock, [] { return false; }, 10, 5);
    EXPECT_FALSE(first.done()); // half a reply completes nothing
    // Joined with the buffered "AZ=0", this gives "AZ=033 EL=044", which yields 33/44. The
    // trailing "AZ=999 EL=999" line arrives when no exchange is waiting and changes nothing.
    fake.send("33 EL=044\r\nAZ=999 EL=999\r\n");
    ASSERT_TRUE(runVirtual(*clock, [&] { return first.done(); }));
    EXPECT_EQ(first.value(), (RotorPosition{33, 44}));
    EXPECT_EQ(fake.received().count("C2\r"), 2); // the handshake's and the first's
}

TEST(CodecRotorClient, AnOversizeChunkIsCutToItsLast64Bytes)
{
    ScopedFakeClock clock;
    Fake fake;
    fake.setScript(gs232b());
    auto client = clientFor(profileFor(RotorProtocol::gs232b, fake.port()));
    ASSERT_EQ(finish(*clock, client->start()), true);
    fake.setScript(Fake::table({}, '\r'));
    TaskProbe<std::optional<RotorPosition>> read(client->getPosition());
    ASSERT_TRUE(runVirtual(*clock, [&] { return fake.received().count("C2\r") == 2; }));
    // Sent as one chunk of 14 + 5000 + 1 + 14 bytes. Only the last 64 bytes are kept, and they
    // hold 'x's and "AZ=010 EL=020\r". The earlier 111/22 reply is dropped, so the read gives
    // 10/20.
    fake.send("AZ=111 EL=022\r" + QByteArray(5000, 'x') + "\rAZ=010 EL=020\r");
    ASSERT_TRUE(runVirtual(*clock, [&] { return read.done(); }));
    EXPECT_EQ(read.value(), (RotorPosition{10, 20}));
}

TEST(CodecRotorClient, StaleAtTheFirstMissAndReconnectAtTheSecond)
{
    ScopedFakeClock clock;
    Fake fake;
    fake.setScript(gs232b());
    auto client = clientFor(profileFor(RotorProtocol::gs232b, fake.port()));
    Seen seen(client.get());
    ASSERT_EQ(finish(*clock, client->start()), true);

    fake.setScript(Fake::table({}, '\r'));
    // An engaged outer optional holding an empty position means getPosition finished and found no
    // answer; it did not time out inside finish.
    EXPECT_EQ(finish(*clock, client->getPosition()), std::optional<std::optional<RotorPosition>>(std::in_place));
    EXPECT_EQ(client->status(), RotorConnectionStatus::stale);
    // A set still goes out while stale.
    EXPECT_EQ(finish(*clock, client->setPosition(5, 5)), RotorError::ok());

    // A second miss in a row gives up on the link: the status falls to connecting instead of
    // staying stale.
    EXPECT_EQ(finish(*clock, client->getPosition()), std::optional<std::optional<RotorPosition>>(std::in_place));
    EXPECT_EQ(client->status(), RotorConnectionStatus::connecting);
    // The loop's first attempt meets the same silence, then the controller wakes up.
    ASSERT_TRUE(runVirtual(*clock, [&] { return !seen.errors.isEmpty(); }, 10, 400));
    fake.setScript(gs232b());
    ASSERT_TRUE(runVirtual(*clock, [&] { return client->status() == RotorConnectionStatus::connected; }, 50, 2000));
    ASSERT_TRUE(runVirtual(*clock, [&] { return !seen.infos.isEmpty(); }));
    EXPECT_EQ(seen.errors, QStringList{QStringLiteral("Rotator connection lost — retrying in background.")});
    EXPECT_EQ(seen.infos, QStringList{QStringLiteral("Rotator connection restored.")});
    // The original connection plus at least one from the reconnect loop.
    EXPECT_GE(fake.connections(), 2);
}

TEST(CodecRotorClient, APeerThatClosesIsReconnectedAndANeverReachedOneSaysSo)
{
    ScopedFakeClock clock;
    Fake fake;
    fake.setScript(gs232b());
    auto client = clientFor(profileFor(RotorProtocol::gs232b, fake.port()));
    Seen seen(client.get());
    ASSERT_EQ(finish(*clock, client->start()), true);
    // The fake drops the client's socket; the client must dial again, which the second connection
    // on the fake shows.
    fake.closeClient();
    ASSERT_TRUE(runVirtual(*clock, [&] { return fake.connections() == 2 && client->status() == RotorConnectionStatus::connected; }));

    // The server listens on port 0 to get a free port and closes when the lambda returns, so
    // nothing listens on closedPort afterwards.
    const quint16 closedPort = [] {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }();
    auto lost = clientFor(profileFor(RotorProtocol::gs232b, closedPort));
    Seen lostSeen(lost.get());
    // Connection refused makes start() return false, and the error that follows uses the "could
    // not reach" wording, not the "connection lost" wording.
    EXPECT_EQ(finish(*clock, lost->start()), false);
    runVirtual(*clock, [&] { return !lostSeen.errors.isEmpty(); });
    EXPECT_EQ(lostSeen.errors, QStringList{QStringLiteral("Could not reach rotator control — retrying in background.")});
    lost->dispose();
}

TEST(CodecRotorClient, SpidWithoutResolutionsRefusesSetsAndWritesNothing)
{
    ScopedFakeClock clock;
    Fake fake;
    fake.setScript(Fake::fixedTable({{spidQuery, spidNoResolution}}, 13));
    auto client = clientFor(profileFor(RotorProtocol::spidRot2Prog, fake.port()));
    ASSERT_EQ(finish(*clock, client->start()), true);
    const QByteArray before = fake.received();
    // Without resolutions, setPosition returns notAvailable before writing. The 30 further steps
    // confirm that no bytes follow later.
    EXPECT_EQ(finish(*clock, client->setPosition(10, 10)), RotorError::notAvailable());
    runVirtual(*clock, [] { return false; }, 10, 30);
    EXPECT_EQ(fake.received(), before);

    fake.setScript(Fake::fixedTable({{spidQuery, spidReply}}, 13));
    // With spidReply, the handshake-style query now reads 23.5/30.0.
    EXPECT_EQ(finish(*clock, client->getPosition()), std::optional<std::optional<RotorPosition>>(RotorPosition{23.5, 30.0}));
    EXPECT_EQ(finish(*clock, client->setPosition(23.5, 30)), RotorError::ok());
    // Waits until the set frame's final two bytes arrive, then compares the whole frame.
    runVirtual(*clock, [&] { return fake.received().endsWith(QByteArray::fromHex("2f 20")); });
    EXPECT_TRUE(fake.received().endsWith(QByteArray::fromHex("57 30 37 36 37 02 30 37 38 30 02 2f 20")));
}

TEST(CodecRotorClient, ProsistelRefusalsAndAcknowledgements)
{
    ScopedFakeClock clock;
    Fake fake;
    const QByteArray query = QByteArray::fromHex("02 41 3f 0d");
    const QByteArray set = QByteArray::fromHex("02 41 47 31 30 30 0d"); // AG100
    // The table answers the query and the AG100 set; the set's answer is what the codec treats as
    // a refusal.
    fake.setScript(Fake::table({{query, QByteArray::fromHex("02 41 2c 3f 2c 31 30 30 0d")},
                                {set, QByteArray::fromHex("02 41 3d 45 0d")}},
                               '\r'));
    auto client = clientFor(profileFor(RotorProtocol::prosistelD, fake.port()));
    Seen seen(client.get());
    ASSERT_EQ(finish(*clock, client->start()), true);
    // A refused set returns limit, sets the status to refused, and emits one error that quotes the
    // codec's reading of the reply.
    EXPECT_EQ(finish(*clock, client->setPosition(100, 0)), RotorError::limit());
    EXPECT_EQ(client->status(), RotorConnectionStatus::refused);
    runVirtual(*clock, [&] { return !seen.errors.isEmpty(); });
    EXPECT_EQ(seen.errors, QStringList{QStringLiteral(
                               "Your rotator refused the command — the Prosistel CBOX rejected the command (=E, format "
                               "error).")});

    // A different reply to the same set is accepted, and the status returns from refused to
    // connected.
    fake.setScript(Fake::table({{set, QByteArray::fromHex("02 41 3d 52 0d")}}, '\r'));
    EXPECT_EQ(finish(*clock, client->setPosition(100, 0)), RotorError::ok());
    EXPECT_EQ(client->status(), RotorConnectionStatus::connected);
}

TEST(CodecRotorClient, Rc2800AsksEachAxisAndSetsThemTwoHundredMillisecondsApart)
{
    ScopedFakeClock clock;
    Fake fake;
    // Each axis has its own query, "A\r" and "E\r", and the two answers are combined into
    // 123.5/45.
    fake.setScript(Fake::table({{"A\r", "A123.5\r\n"}, {"E\r", "E 45\r\n"}}, '\r'));
    auto client = clientFor(profileFor(RotorProtocol::rc2800, fake.port()));
    fake.watchClient(client.get());
    ASSERT_EQ(finish(*clock, client->start()), true);
    EXPECT_EQ(finish(*clock, client->getPosition()), std::optional<std::optional<RotorPosition>>(RotorPosition{123.5, 45}));

    const std::size_t before = fake.arrivals().size();
    // The set goes out as two separate writes. 123.4 is sent as "A123" and 45.5 as "E46", whole
    // numbers only, at least 200 apart on the fake's clock.
    EXPECT_EQ(finish(*clock, client->setPosition(123.4, 45.5)), RotorError::ok());
    runVirtual(*clock, [&] { return fake.arrivals().size() >= before + 2; });
    ASSERT_EQ(fake.arrivals().size(), before + 2);
    EXPECT_EQ(fake.arrivals()[before].bytes, QByteArray("A123\r"));
    EXPECT_EQ(fake.arrivals()[before + 1].bytes, QByteArray("E46\r"));
    EXPECT_GE(fake.arrivals()[before + 1].atMs - fake.arrivals()[before].atMs, 200);
}

TEST(CodecRotorClient, UnsolicitedErrorsAreReportedAndStopEndsAWaitingQuestion)
{
    ScopedFakeClock clock;
    Fake fake;
    fake.setScript(Fake::table({{"A\r", "A1\r"}, {"E\r", "E2\r"}}, '\r'));
    auto client = clientFor(profileFor(RotorProtocol::rc2800, fake.port()));
    Seen seen(client.get());
    ASSERT_EQ(finish(*clock, client->start()), true);
    // A line no exchange asked for still reaches the user as an error message.
    fake.send("ERROR 3\r");
    ASSERT_TRUE(runVirtual(*clock, [&] { return !seen.errors.isEmpty(); }));
    EXPECT_EQ(seen.errors, QStringList{QStringLiteral("Your rotator reported: the RC2800 answered ERROR 3.")});

    fake.setScript(Fake::table({}, '\r'));
    TaskProbe<std::optional<RotorPosition>> read(client->getPosition());
    // Two "A\r" mean the handshake's query plus this read's, so the read is now waiting for an
    // answer that will never come.
    runVirtual(*clock, [&] { return fake.received().endsWith("A\r") && fake.received().count("A\r") == 2; });
    client->stop();
    // stop() completes the waiting read within five steps with no position, and the status goes to
    // off.
    ASSERT_TRUE(runVirtual(*clock, [&] { return read.done(); }, 10, 5));
    EXPECT_FALSE(read.value().has_value());
    EXPECT_EQ(client->status(), RotorConnectionStatus::off);
}

TEST(CodecRotorClient, NothingIsSentWithoutALinkAndDisposeIsFinal)
{
    ScopedFakeClock clock;
    Fake fake;
    fake.setScript(gs232b());
    auto client = clientFor(profileFor(RotorProtocol::gs232b, fake.port()));
    // With no link yet, sets and stops fail with other and write nothing.
    EXPECT_EQ(finish(*clock, client->setPosition(1, 1)), RotorError::other());
    EXPECT_EQ(finish(*clock, client->stopRotor()), RotorError::other());
    ASSERT_EQ(finish(*clock, client->start()), true);
    // A NaN azimuth is refused with other after connecting.
    EXPECT_EQ(finish(*clock, client->setPosition(qQNaN(), 1)), RotorError::other());
    client->dispose();
    // After dispose(), start() fails, and the only bytes ever written are the handshake's
    // "\rC2\r".
    EXPECT_EQ(finish(*clock, client->start()), false);
    EXPECT_EQ(finish(*clock, client->stopRotor()), RotorError::other());
    EXPECT_EQ(fake.received(), QByteArray("\rC2\r"));
}

TEST(CodecRotorClient, FallbackLimitsComeFromTheCodecUnlessDeclared)
{
    // Port 1 is never dialled here: limits() is read without starting the client.
    RotorConnectionProfile p = profileFor(RotorProtocol::spidRot1Prog, 1);
    p.southZero = true;
    // The limits the codec falls back to for spidRot1Prog with southZero set: azimuth -180 to 540
    // and elevation 0 to 0, marked conservativeDefault.
    RotorLimits want{-180, 540, 0, 0, true, QStringLiteral("Azimuth"), RotorLimitsSource::conservativeDefault};
    EXPECT_EQ(clientFor(p)->limits(), want);
    RotorLimits declared{0, 450, 0, 90, false, QStringLiteral("AzEl"), RotorLimitsSource::userDeclared};
    p.declaredLimits = declared;
    // Declared limits are returned exactly as given, source included.
    EXPECT_EQ(clientFor(p)->limits(), declared);
}

} // namespace codec_rotor_client_test
} // namespace
