/*
 * Checks RotctldClient against FakeRotctld, a LoopbackLinePeer that answers each command line from
 * a map, and stays silent for lines it does not know. Most tests run in real time through await.
 * One steps a ScopedFakeClock while the sockets stay real. The tests cover the handshake order
 * (optional \password, then \dump_state, then p), handshakes reopened after a cut, dumps that give
 * no limits, and password refusals. They also cover bearing refusals and clamping, park falling
 * back to a move, split lines, queue order and shared reads, going stale and reconnecting, and
 * dispose. Collected records errors, infos and status changes from the client.
 */
#include "rotor_control/protocol/rotctld_client.h"

#include "rig_control/transport/rigctld_transport.h"
#include "rotor_control/rotor_controller.h"
#include "support/fake_clock.h"
#include "support/loopback_line_peer.h"
#include "support/test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>

namespace {
namespace rotctld_client_test {

// A dump_state reply ending in "done", with limits -180..450 for azimuth and 0..90 for elevation.
const QByteArray dummyDump = "1\n1\nmin_az=-180.000000\nmax_az=450.000000\nmin_el=0.000000\nmax_el=90.000000\n"
                             "south_zero=0\nrot_type=AzEl\ndone\n";

// A scripted rotctld: one answer per command line, silence for lines it does not know.
struct FakeRotctld {
    LoopbackLinePeer peer;
    // Only exact lines match; tests change or erase entries to make a command fail or go
    // unanswered.
    std::map<QByteArray, QByteArray> answers{
        {"\\dump_state", dummyDump}, {"p", "10.00\n20.00\n"}, {"S", "RPRT 0\n"}, {"K", "RPRT 0\n"}};
    QByteArray setAnswer = "RPRT 0\n";
    std::vector<qint64> receivedAtMs;
    QElapsedTimer since;

    FakeRotctld()
    {
        since.start();
        // Every line is stamped with the time since construction, answered or not. Any line
        // starting "P " gets setAnswer whatever its numbers are, and an unknown line returns
        // nullopt, which holds its exchange open.
        peer.setResponder([this](const QByteArray &line) -> std::optional<QByteArray> {
            receivedAtMs.push_back(since.elapsed());
            if (line.startsWith("P "))
                return setAnswer;
            const auto it = answers.find(line);
            if (it == answers.end())
                return std::nullopt;
            return it->second;
        });
    }
    QList<QByteArray> lines() const { return peer.receivedLines(); }
};

RotorConnectionProfile profileFor(quint16 port, QString password = QString())
{
    RotorConnectionProfile p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = port;
    p.password = std::move(password);
    return p;
}

// Returns a new client that each caller wraps in a unique_ptr. The transport is a
// RigctldTransport, which supplies kReopenPauseMs.
RotctldClient *clientFor(const RotorConnectionProfile &p)
{
    return new RotctldClient(p, new RigctldTransport(p.host, p.port), ReconnectLadder([] { return 0.0; }));
}

template <typename T>
T await(QCoro::Task<T> task)
{
    // Every wait in this file is bounded by runTask's limit of 8000.
    return runTask(std::move(task), 8000);
}

struct Collected {
    QStringList errors;
    QStringList infos;
    QList<RotorConnectionStatus> statuses;
    QObject ctx;
    explicit Collected(RotctldClient *c)
    {
        QObject::connect(c, &RotctldClient::errors, &ctx, [this](const QString &m) { errors << m; });
        QObject::connect(c, &RotctldClient::infos, &ctx, [this](const QString &m) { infos << m; });
        QObject::connect(c, &RotctldClient::statusChanged, &ctx, [this](RotorConnectionStatus s) { statuses << s; });
    }
};

TEST(RotctldClient, HandshakeReadsTheDumpThenThePositionAHundredMillisecondsLater)
{
    FakeRotctld fake;
    std::unique_ptr<RotctldClient> client(clientFor(profileFor(fake.peer.port())));
    EXPECT_TRUE(await(client->start()));
    EXPECT_EQ(client->status(), RotorConnectionStatus::connected);
    EXPECT_EQ(fake.lines(), (QList<QByteArray>{"\\dump_state", "p"}));
    ASSERT_EQ(fake.receivedAtMs.size(), 2u);
    // Allows 5 under the 100 of spacing between the dump and the position query, for timer slack.
    EXPECT_GE(fake.receivedAtMs[1] - fake.receivedAtMs[0], 95);
    ASSERT_TRUE(client->limitsDiscovered());
    EXPECT_EQ(client->discoveredLimits()->minAz, -180);
    EXPECT_EQ(client->discoveredLimits()->maxAz, 450);
    EXPECT_EQ(client->discoveredLimits()->source, RotorLimitsSource::dumpState);
}

TEST(RotctldClient, AHandshakeTheDaemonCutsIsOpenedOnceMoreAfterAPause)
{
    // rotctld cuts a connection it accepts while closing a leaving client's
    // socket twice: before a word or, on a busy machine, after its first answers.
    using Cut = LoopbackLinePeer::Cut;
    struct Case {
        const char *what;
        int cuts;
        bool afterDump; // else before a word
        Cut how;
        bool connects; // a third try would connect: none is made
        QList<QByteArray> lines; // every line the daemon read, on every connection
    };
    const QList<QByteArray> shake{"\\dump_state", "p"};
    // A cut after dump_state is answered means the dump is read twice, once per connection, and p
    // only once.
    const QList<QByteArray> cutAfterDump{"\\dump_state", "\\dump_state", "p"};
    const Case cases[] = {
        {"closed at once the first time", 1, false, Cut::closeOnArrival, true, shake},
        {"reset on its first line the first time", 1, false, Cut::resetOnFirstLine, true, shake},
        {"closed at once twice: the ladder takes over", 2, false, Cut::closeOnArrival, false, {}},
        {"closed after \\dump_state is answered the first time", 1, true, Cut::closeOnArrival, true, cutAfterDump},
        {"closed after \\dump_state is answered twice: the ladder takes over", 2, true, Cut::closeOnArrival, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeRotctld fake;
        if (c.afterDump)
            fake.peer.cutWhenAsked("\\dump_state", c.cuts, LoopbackLinePeer::Moment::answered);
        else
            fake.peer.cutConnections(c.cuts, c.how);
        std::unique_ptr<RotctldClient> client(clientFor(profileFor(fake.peer.port())));
        Collected seen(client.get());
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(await(client->start()), c.connects);
        // At least one reopen happens in every case, so start() always takes at least the reopen
        // pause.
        EXPECT_GE(took.elapsed(), RigctldTransport::kReopenPauseMs - 5);
        EXPECT_GE(fake.peer.connections(), 2);
        if (c.connects) {
            EXPECT_EQ(fake.peer.connections(), 2);
            EXPECT_EQ(fake.lines(), c.lines);
            EXPECT_EQ(client->status(), RotorConnectionStatus::connected);
            // Waits up to 100 to confirm that a handshake recovered from a cut reports no error.
            LoopbackLinePeer::waitUntil([&] { return !seen.errors.isEmpty(); }, 100);
            EXPECT_TRUE(seen.errors.isEmpty()) << seen.errors.join(" | ").toStdString();
        }
    }
}

TEST(RotctldClient, ABadDumpYieldsNoLimitsButTheHandshakeGoesOn)
{
    // An error reply, a minimum azimuth equal to the maximum, and a dump with no max_el: none of
    // them gives limits, and the handshake still goes on to ask for p.
    for (const QByteArray dump : {QByteArray("RPRT -4\n"), QByteArray("min_az=180\nmax_az=180\nmin_el=0\nmax_el=90\ndone\n"),
                                  QByteArray("min_az=0\nmax_az=360\nmin_el=0\ndone\n")}) {
        FakeRotctld fake;
        fake.answers["\\dump_state"] = dump;
        std::unique_ptr<RotctldClient> client(clientFor(profileFor(fake.peer.port())));
        EXPECT_TRUE(await(client->start())) << dump.constData();
        EXPECT_FALSE(client->limitsDiscovered()) << dump.constData();
        EXPECT_EQ(fake.lines().last(), QByteArray("p"));
    }
}

TEST(RotctldClient, PasswordsAreSentFirstAndARefusalStopsForGood)
{
    struct Case {
        const char *why;
        QString password;
        QByteArray answer;
        bool connects;
        QList<QByteArray> lines;
    };
    const Case cases[] = {
        {"accepted", QStringLiteral("pw 1"), "RPRT 0\n", true, {"\\password pw 1", "\\dump_state", "p"}},
        {"refused", QStringLiteral("pw"), "RPRT -22\n", false, {"\\password pw"}},
        {"holds a line end", QStringLiteral("pw\nS"), "RPRT 0\n", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        FakeRotctld fake;
        // The password line's answer is set per case; every other line keeps the default answers.
        fake.answers["\\password " + c.password.toUtf8()] = c.answer;
        std::unique_ptr<RotctldClient> client(clientFor(profileFor(fake.peer.port(), c.password)));
        Collected seen(client.get());
        EXPECT_EQ(await(client->start()), c.connects);
        // Waits 300 so that any retry after a refusal would show up as a second connection.
        LoopbackLinePeer::waitUntil([] { return false; }, 300); // no retry follows a refusal
        EXPECT_EQ(fake.lines(), c.lines);
        if (!c.connects) {
            EXPECT_EQ(client->status(), RotorConnectionStatus::off);
            EXPECT_EQ(seen.errors, QStringList{QStringLiteral("Rotator control rejected the password — check it in Settings.")});
            EXPECT_EQ(fake.peer.connections(), 1);
        }
        // No error message may quote the password.
        for (const QString &e : seen.errors)
            EXPECT_FALSE(e.contains(c.password));
    }
}

TEST(RotctldClient, RefusedBearingsAndTheirRecovery)
{
    FakeRotctld fake;
    std::unique_ptr<RotctldClient> client(clientFor(profileFor(fake.peer.port())));
    Collected seen(client.get());
    ASSERT_TRUE(await(client->start()));
    fake.setAnswer = "RPRT -21\n";
    // RPRT -21 maps to limit and sets the status to refused.
    EXPECT_EQ(await(client->setPosition(500, 10)), RotorError::limit());
    EXPECT_EQ(client->status(), RotorConnectionStatus::refused);
    fake.setAnswer = "RPRT -9\n";
    // Other codes map to other and carry the code, -9 here.
    EXPECT_EQ(await(client->setPosition(10, 10)), (RotorError{RotorErrorKind::other, -9}));
    fake.setAnswer = "RPRT 0\n";
    EXPECT_EQ(await(client->setPosition(361.26, -3)), RotorError::ok());
    EXPECT_EQ(client->status(), RotorConnectionStatus::connected);
    LoopbackLinePeer::waitUntil([&] { return !seen.errors.isEmpty(); }, 1000);
    // Only the limit refusal produces a message; the -9 failure and the recovery add none.
    EXPECT_EQ(seen.errors, QStringList{QStringLiteral("Your rotator refused that bearing as outside its limits. Check "
                                                      "the azimuth and elevation range in Settings.")});
    // Clamped into the daemon's -180..450 and 0..90 before sending.
    EXPECT_EQ(fake.lines().mid(2), (QList<QByteArray>{"P 450.0 10.0", "P 10.0 10.0", "P 361.3 0.0"}));
}

TEST(RotctldClient, ParkFallsBackToAMoveOnlyWhenTheDaemonCannotPark)
{
    struct Case {
        QByteArray parkAnswer;
        RotorError result;
        QList<QByteArray> after;
    };
    // Only RPRT -11 makes park fall back to a move to the given bearing. -21 returns limit with no
    // move, and 0 is a plain success.
    const Case cases[] = {{"RPRT -11\n", RotorError::ok(), {"K", "P 90.0 5.0"}},
                          {"RPRT -21\n", RotorError::limit(), {"K"}},
                          {"RPRT 0\n", RotorError::ok(), {"K"}}};
    for (const Case &c : cases) {
        FakeRotctld fake;
        fake.answers["K"] = c.parkAnswer;
        RotorConnectionProfile p = profileFor(fake.peer.port());
        std::unique_ptr<RotorController> controller(RotorController::create(p, ReconnectLadder([] { return 0.0; })));
        ASSERT_TRUE(await(controller->start()));
        EXPECT_EQ(await(controller->park(90, 5)), c.result) << c.parkAnswer.constData();
        // mid(2) skips the handshake's two lines.
        EXPECT_EQ(fake.lines().mid(2), c.after);
    }
}

TEST(RotctldClient, LinesArriveSplitAnyWay)
{
    FakeRotctld fake;
    std::unique_ptr<RotctldClient> client(clientFor(profileFor(fake.peer.port())));
    ASSERT_TRUE(await(client->start()));
    // With "p" erased, the test answers the position query by hand.
    fake.answers.erase("p");
    auto probe = std::make_unique<TaskProbe<std::optional<RotorPosition>>>(client->getPosition());
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return fake.lines().size() == 3; }));
    // The fragments join into "12.5\r\n34.0\n": a "\r\n" end is accepted, and 12.5/34.0 is parsed
    // across the three sends, spaced 30 apart.
    for (const QByteArray part : {QByteArray("12."), QByteArray("5\r\n3"), QByteArray("4.0\n")}) {
        fake.peer.send(part);
        LoopbackLinePeer::waitUntil([] { return false; }, 30);
    }
    ASSERT_TRUE(probe->wait());
    EXPECT_EQ(probe->value(), (RotorPosition{12.5, 34.0}));
}

TEST(RotctldClient, WritesGoAheadOfQueuedReadsAndEqualReadsShareOneExchange)
{
    FakeRotctld fake;
    std::unique_ptr<RotctldClient> client(clientFor(profileFor(fake.peer.port())));
    ASSERT_TRUE(await(client->start()));
    // With "S" erased, the stop is left unanswered, and everything requested after it must wait in
    // the queue.
    fake.answers.erase("S"); // keeps the stop in flight until the test answers
    TaskProbe<RotorError> stop(client->stopRotor());
    TaskProbe<std::optional<RotorPosition>> read1(client->getPosition());
    TaskProbe<std::optional<RotorPosition>> read2(client->getPosition());
    TaskProbe<RotorError> move(client->setPosition(100, 20));
    // Three lines means the two handshake lines plus "S".
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return fake.lines().size() == 3; }));
    // This reply completes the stop; the move then gets setAnswer, and the single "p" gets the
    // table's answer.
    fake.peer.send("RPRT 0\n");
    ASSERT_TRUE(read2.wait());
    ASSERT_TRUE(read1.wait() && move.wait() && stop.wait());
    // The move goes out ahead of the reads queued before it, and the two equal reads share one
    // "p".
    EXPECT_EQ(fake.lines().mid(2), (QList<QByteArray>{"S", "P 100.0 20.0", "p"}));
    EXPECT_EQ(read1.value(), read2.value());
    EXPECT_EQ(read1.value(), (RotorPosition{10, 20}));
}

TEST(RotctldClient, ASilentDaemonGoesStaleThenReconnectsWithOneMessageEach)
{
    ScopedFakeClock clock;
    FakeRotctld fake;
    std::unique_ptr<RotctldClient> client(clientFor(profileFor(fake.peer.port())));
    Collected seen(client.get());
    TaskProbe<bool> started(client->start());
    // Real sockets, virtual timers: let the bytes flow, then step the spacing.
    for (int i = 0; i < 50 && !started.done(); ++i) {
        LoopbackLinePeer::waitUntil([] { return false; }, 20);
        clock->advance(50);
    }
    ASSERT_TRUE(started.done() && started.value());

    fake.answers.erase("p"); // silence
    TaskProbe<std::optional<RotorPosition>> first(client->getPosition());
    clock->advance(100); // the spacing after the handshake's last reply
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return fake.lines().size() == 3; }));
    // Advancing past the read's timeout with no answer completes the read empty and sets the
    // status to stale.
    clock->advance(2000);
    ASSERT_TRUE(first.wait());
    EXPECT_FALSE(first.value().has_value());
    EXPECT_EQ(client->status(), RotorConnectionStatus::stale);

    TaskProbe<std::optional<RotorPosition>> second(client->getPosition());
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return fake.lines().size() == 4; }));
    // Erased before the second read times out, so the first reconnect's \dump_state also goes
    // unanswered.
    fake.answers.erase("\\dump_state"); // the first reconnect attempt also goes unanswered
    clock->advance(2000);
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(client->status(), RotorConnectionStatus::connecting);
    LoopbackLinePeer::waitUntil([&] { return fake.peer.connections() == 2; });
    clock->advance(2000); // the reconnect handshake times out; the ladder waits 1 s
    fake.answers["\\dump_state"] = dummyDump;
    fake.answers["p"] = "11.00\n21.00\n";
    // Each round pumps events for 20 and advances virtual time by 100, until the reconnect
    // handshake succeeds or 100 rounds pass.
    for (int i = 0; i < 100 && client->status() != RotorConnectionStatus::connected; ++i) {
        LoopbackLinePeer::waitUntil([] { return false; }, 20);
        clock->advance(100);
    }
    EXPECT_EQ(client->status(), RotorConnectionStatus::connected);
    LoopbackLinePeer::waitUntil([&] { return !seen.infos.isEmpty(); }, 1000);
    EXPECT_EQ(seen.errors, QStringList{QStringLiteral("Rotator connection lost — retrying in background.")});
    EXPECT_EQ(seen.infos, QStringList{QStringLiteral("Rotator connection restored.")});
    // The first connection, the reconnect attempt that went unanswered, and the one that
    // succeeded.
    EXPECT_GE(fake.peer.connections(), 3);
}

TEST(RotctldClient, NothingIsSentWithoutALinkAndDisposeIsFinal)
{
    FakeRotctld fake;
    std::unique_ptr<RotctldClient> client(clientFor(profileFor(fake.peer.port())));
    // Before start, a set fails with other and a read returns no position.
    EXPECT_EQ(await(client->setPosition(10, 10)), RotorError::other());
    EXPECT_FALSE(await(client->getPosition()).has_value());
    ASSERT_TRUE(await(client->start()));
    client->dispose();
    // After dispose, stopRotor fails, start() stays false, and the status remains off.
    EXPECT_EQ(await(client->stopRotor()), RotorError::other());
    EXPECT_FALSE(await(client->start()));
    EXPECT_EQ(client->status(), RotorConnectionStatus::off);
}

} // namespace rotctld_client_test
} // namespace
