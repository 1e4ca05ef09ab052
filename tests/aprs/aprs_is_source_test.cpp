/*
 * Exercises the APRS-IS client against local peers. It covers the login line it writes, how the
 * server's logresp sets verification, and the connect and idle time limits under a fake clock. It
 * also covers how received lines are sorted into station, message and auxiliary signals, ordered
 * sending, reconnects and when they are reported, close against dispose, and that the passcode
 * never leaks. AprsIsFake provides a loopback server that counts connections, records lines and
 * can answer logins. Endpoints is pointed at other local ports where needed and reset afterwards.
 * Each coroutine call is driven through TaskProbe, and Streams gathers every signal so that tests
 * assert on what a user would be shown.
 */
#include "aprs/aprs_is_source.h"

#include "endpoints.h"
#include "services/diagnostics_service.h"
#include "support/fake_clock.h"
#include "support/aprs_is_fake.h"
#include "support/loopback_line_peer.h"
#include "support/test_support.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Everything a client put on its streams.
struct Streams {
    // Each signal's payload is reduced to one string, and a message becomes sender colon text. The
    // lambdas capture this, so a Streams must stay at its address for as long as the source can
    // emit.
    explicit Streams(AprsIsSource &src)
    {
        QObject::connect(&src, &AprsIsSource::stations, [this](const AprsStation &s) { stations << s.callsign; });
        QObject::connect(&src, &AprsIsSource::errors, [this](const QString &t) { errors << t; });
        QObject::connect(&src, &AprsIsSource::infos, [this](const QString &t) { infos << t; });
        QObject::connect(&src, &AprsIsSource::auxiliary, [this](const AprsAuxiliary &a) { auxiliary << a.text; });
        QObject::connect(&src, &AprsIsSource::messages, [this](const AprsMessage &m) { messages << m.from + u':' + m.text; });
    }
    QStringList stations, errors, infos, auxiliary, messages;
};

// If the open never finishes, the wait check fails and a failure carrying "still running" is
// returned, so a caller's check on ok fails too.
AprsIsResult openAndWait(AprsIsSource &src, const QString &call, const QString &pass)
{
    TaskProbe<AprsIsResult> probe(src.open(call, pass));
    EXPECT_TRUE(probe.wait());
    return probe.done() ? probe.value() : AprsIsResult::failure(QStringLiteral("still running"));
}

// close and dispose are awaited inside a Task<bool> so that TaskProbe can wait on them like any
// other call.
QCoro::Task<bool> closeOf(AprsIsSource &src)
{
    co_await src.close();
    co_return true;
}

QCoro::Task<bool> disposeOf(AprsIsSource &src)
{
    co_await src.dispose();
    co_return true;
}

// A send counts as false both when the source refuses it and when it is still pending after the
// wait.
bool sendAndWait(AprsIsSource &src, const QString &line)
{
    TaskProbe<bool> probe(src.send(line));
    EXPECT_TRUE(probe.wait());
    return probe.done() && probe.value();
}

TEST(AprsIsSourceLogin, WritesTheExactLoginLineForEachPasscode)
{
    // Passcodes are trimmed first. A value that is empty, holds a non-digit or has six digits is
    // sent as -1 instead of as given.
    const struct {
        const char *given;
        const char *sent;
    } cases[] = {{" 12345 ", "12345"}, {"7", "7"}, {"123456", "-1"}, {"12a", "-1"}, {"", "-1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        AprsIsFake fake;
        AprsIsSource src;
        // The call is trimmed, upper-cased and stripped of its /p suffix. The filter then asks for
        // b/ on the full call with a wildcard and g/ on the base call with a wildcard.
        ASSERT_TRUE(openAndWait(src, QStringLiteral(" oh2xyz-7/p "), QString::fromLatin1(c.given)).ok);
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return fake.logins().size() == 1; }));
        EXPECT_EQ(fake.peer.received(), QByteArray("user OH2XYZ-7 pass ") + c.sent
                                            + " vers Pelorin 6.0.0 filter b/OH2XYZ-7* g/OH2XYZ*\r\n");
        EXPECT_EQ(src.loginCall(), QStringLiteral("OH2XYZ-7"));
    }
}

TEST(AprsIsSourceLogin, LogrespSetsVerificationAndACallIsRequired)
{
    AprsIsFake fake;
    fake.verifyLogins = false;
    AprsIsSource src;
    // A call that is only blanks and a suffix is refused with a message before any connection is
    // made, so the peer counts zero connections.
    EXPECT_EQ(openAndWait(src, QStringLiteral("  /P"), QStringLiteral("1")).error,
              QStringLiteral("APRS-IS requires a callsign for login."));
    EXPECT_EQ(fake.peer.connections(), 0);
    // With verifyLogins off, the fake's logresp says unverified. verified() then holds false
    // rather than staying empty, and any send is refused.
    ASSERT_TRUE(openAndWait(src, QStringLiteral("OH2XYZ-7"), QStringLiteral("12345")).ok);
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return src.verified().has_value(); }));
    EXPECT_EQ(src.verified(), std::optional<bool>(false));
    EXPECT_FALSE(sendAndWait(src, QStringLiteral("OH2XYZ-7>APZKRV::X:y")));
    // A banner changes nothing.
    fake.peer.send("# aprsc 2.1.14 T2TEST\r\n");
    // A later verified logresp flips the flag to true. The flag stays empty until some logresp has
    // arrived.
    fake.peer.send("# logresp OH2XYZ-7 verified, server T2TEST\r\n");
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return src.verified() == std::optional<bool>(true); }));
}

// A listener on 127.0.0.1 whose accept queue is full and never drained: the
// kernel drops every further SYN, so a connect to it neither succeeds nor fails.
class SilentListener {
public:
    // If any socket call fails, the constructor returns early with port still zero, so ready() is
    // false and the test stops at its assert.
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(m_fd, 0) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        // One connection fills a queue of length zero.
        m_filler.connectToHost(QHostAddress::LocalHost, m_port);
        // The queue is full only once the filler is connected, so the listener counts as ready
        // only after that.
        m_filled = LoopbackLinePeer::waitUntil([&] { return m_filler.state() == QAbstractSocket::ConnectedState; });
    }
    ~SilentListener()
    {
        m_filler.abort();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ready() const { return m_filled && m_port != 0; }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    QTcpSocket m_filler;
    bool m_filled = false;
};

// The connect hangs in the kernel, so only connectTimeoutMs on the fake clock can end the open.
TEST(AprsIsSourceLogin, APeerThatAcceptsNothingFailsTheOpenAfterEightSeconds)
{
    ScopedFakeClock clock;
    SilentListener silent;
    ASSERT_TRUE(silent.ready());
    // Endpoints is process-wide, so the reset at the end is needed to keep later tests off this
    // dead port.
    Endpoints e = Endpoints::current();
    e.aprsIsHost = QStringLiteral("127.0.0.1");
    e.aprsIsPort = silent.port();
    Endpoints::set(e);
    {
        AprsIsSource src;
        Streams streams(src);
        TaskProbe<AprsIsResult> opening(src.open(QStringLiteral("OH2XYZ-7"), QStringLiteral("24680")));
        // Real time passes, virtual time does not: the connect just hangs.
        EXPECT_FALSE(opening.wait(300));
        // One millisecond short of the limit the open is still pending and nothing is reported.
        // The final millisecond fails it.
        clock->advance(AprsIsSource::connectTimeoutMs - 1);
        EXPECT_FALSE(opening.wait(100));
        EXPECT_TRUE(streams.errors.isEmpty());
        clock->advance(1);
        ASSERT_TRUE(opening.wait());
        EXPECT_FALSE(opening.value().ok);
        // The failure text must not carry the passcode given to open.
        EXPECT_FALSE(opening.value().error.contains(QStringLiteral("24680")));
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !streams.errors.isEmpty(); }));
        EXPECT_EQ(streams.errors, QStringList{"Could not reach APRS-IS server. Check your internet."});
        EXPECT_FALSE(src.connected());
        // The limit was the only thing holding the attempt: nothing is left waiting.
        clock->advance(AprsIsSource::idleTimeoutMs);
        // A predicate that is never true just pumps events for 100 ms of real time, so that any
        // late timer can fire.
        LoopbackLinePeer::waitUntil([] { return false; }, 100);
        EXPECT_EQ(streams.errors.size(), 1);
        EXPECT_TRUE(streams.infos.isEmpty());
    }
    Endpoints::reset();
}

TEST(AprsIsSourceIntake, LinesBecomeStationsMessagesAndStatuses)
{
    AprsIsFake fake;
    AprsIsSource src;
    Streams streams(src);
    ASSERT_TRUE(openAndWait(src, QStringLiteral("OH2XYZ-7"), QStringLiteral("12345")).ok);
    // The lines end in CR LF, LF or CR, and each is split on its own. The position line becomes a
    // station, and the two lines starting with > become auxiliary texts. Messages to OH2XYZ-9 and
    // to the padded OH2XYZ are delivered for a login as OH2XYZ-7, while the one to DL1ABC is
    // dropped.
    fake.peer.send("OH7AA>APRS,qAR,GW:!4903.50N/07201.75W-Test\r\n"
                   "OH7AB>APRS,TCPIP*::OH2XYZ-9 :to another ssid{1\n"
                   "OH7AC>APRS,TCPIP*::OH2XYZ   :to the base{2\r"
                   "OH7AD>APRS,TCPIP*::DL1ABC   :not for us{3\r\n"
                   "OH7AE>APRS:>On the air\r\n"
                   "OH7AF>APRS:>bad \xff\xfe bytes\r\n"
                   "OH7AG>APRS:>caf\xc3\xa9\r\n");
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return streams.auxiliary.size() == 3 && streams.messages.size() == 2; }));
    // One more event pass lets any signal still queued arrive before the exact lists are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(streams.stations, QStringList{"OH7AA"});
    EXPECT_EQ(streams.messages, (QStringList{"OH7AB:to another ssid", "OH7AC:to the base"}));
    // Malformed UTF-8 turns into replacement characters; the line is still read.
    ASSERT_EQ(streams.auxiliary.size(), 3);
    EXPECT_EQ(streams.auxiliary[0], QStringLiteral("On the air"));
    EXPECT_EQ(streams.auxiliary[1], QStringLiteral("bad ") + QString(2, QChar::ReplacementCharacter) + QStringLiteral(" bytes"));
    EXPECT_EQ(streams.auxiliary[2], QString::fromUtf8("caf\xc3\xa9"));
}

TEST(AprsIsSourceIntake, AnOverlongLineIsDroppedWholeAndReadingGoesOn)
{
    AprsIsFake fake;
    AprsIsSource src;
    Streams streams(src);
    ASSERT_TRUE(openAndWait(src, QStringLiteral("OH2XYZ"), QString()).ok);
    // A peer that never ends its line: the client keeps at most 2 KiB of it.
    const QByteArray flood = "OH7AA>APRS:>" + QByteArray(64 * 1024, 'x');
    // Two floods of 64 KiB with no line end make up one overlong line. It is discarded whole when
    // its end arrives, so only the line after it is read.
    fake.peer.send(flood);
    fake.peer.send(flood);
    fake.peer.send("\r\nOH7AB>APRS:>after\r\n");
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !streams.auxiliary.isEmpty(); }));
    EXPECT_EQ(streams.auxiliary, QStringList{"after"});
}

TEST(AprsIsSourceSend, SendsWaitForVerificationAndKeepCallOrder)
{
    AprsIsFake fake;
    // With no logresp the source is unverified, so the early send fails at once instead of
    // waiting.
    fake.answerLogin = false;
    AprsIsSource src;
    ASSERT_TRUE(openAndWait(src, QStringLiteral("OH2XYZ-7"), QStringLiteral("12345")).ok);
    EXPECT_FALSE(sendAndWait(src, QStringLiteral("early")));
    fake.peer.send(kLogrespVerified);
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return src.verified() == std::optional<bool>(true); }));
    // Both sends start before either is awaited. The second finishing implies the first has too,
    // and the peer receives them in call order after the login line at index 0.
    TaskProbe<bool> first(src.send(QStringLiteral("OH2XYZ-7>APZKRV,TCPIP*::DL1ABC   :one{1")));
    TaskProbe<bool> second(src.send(QStringLiteral("OH2XYZ-7>APZKRV,TCPIP*::DL1ABC   :two{2")));
    ASSERT_TRUE(second.wait());
    ASSERT_TRUE(first.done());
    EXPECT_TRUE(first.value());
    EXPECT_TRUE(second.value());
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return fake.peer.receivedLines().size() == 3; }));
    const QList<QByteArray> lines = fake.peer.receivedLines();
    EXPECT_EQ(lines[1], "OH2XYZ-7>APZKRV,TCPIP*::DL1ABC   :one{1\r");
    EXPECT_EQ(lines[2], "OH2XYZ-7>APZKRV,TCPIP*::DL1ABC   :two{2\r");
}

// With the fake answering logins, each idle period of idleTimeoutMs ends in a reconnect. One
// millisecond short, the count of connections is unchanged. The last millisecond brings a new
// connection, a new login and one more info.
TEST(AprsIsSourceKeepAlive, ASilentServerIsReconnectedEveryThreeMinutes)
{
    ScopedFakeClock clock;
    AprsIsFake fake;
    AprsIsSource src;
    Streams streams(src);
    ASSERT_TRUE(openAndWait(src, QStringLiteral("OH2XYZ-7"), QStringLiteral("12345")).ok);
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return src.verified().has_value(); }));
    for (int round = 1; round <= 5; ++round) {
        clock->advance(AprsIsSource::idleTimeoutMs - 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(fake.peer.connections(), round);
        clock->advance(1);
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return streams.infos.size() == round; }));
        EXPECT_EQ(fake.logins().size(), round + 1);
        // The logresp of the new login restarts the watchdog.
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return src.verified().has_value(); }));
    }
    // Refreshes are reported as infos, never as errors.
    EXPECT_TRUE(streams.errors.isEmpty());
    EXPECT_EQ(streams.infos.first(), QStringLiteral("APRS-IS connection refreshed."));
}

// With no logresp, a new connection receives no line at all. Each drop then counts as a silent
// reconnect, and the first three reconnect quietly with an info each. The fourth drop is reported
// as an error and not retried, so the peer counts four connections. The error text depends on
// whether the abort is seen as a close or a loss.
TEST(AprsIsSourceKeepAlive, TheFourthDropInARowWithoutALineIsReported)
{
    AprsIsFake fake;
    fake.answerLogin = false; // no line at all arrives on the new connections
    AprsIsSource src;
    Streams streams(src);
    ASSERT_TRUE(openAndWait(src, QStringLiteral("OH2XYZ"), QStringLiteral("1")).ok);
    for (int drop = 1; drop <= 3; ++drop) {
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return fake.peer.hasClient() && src.connected(); }));
        fake.peer.closeClient();
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return fake.peer.connections() == drop + 1 && src.connected(); }));
        // This wait is not asserted, because the info may already be there.
        LoopbackLinePeer::waitUntil([&] { return streams.infos.size() == drop; });
    }
    EXPECT_EQ(src.silentReconnects(), 3);
    EXPECT_TRUE(streams.errors.isEmpty());
    fake.peer.abortClient();
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !streams.errors.isEmpty(); }));
    EXPECT_TRUE(streams.errors.first() == QStringLiteral("APRS-IS connection closed by server.")
                || streams.errors.first() == QStringLiteral("APRS-IS connection lost."));
    EXPECT_FALSE(src.connected());
    EXPECT_EQ(fake.peer.connections(), 4);
}

// Here each new connection gets a logresp line, which resets the silent count to zero. Six drops
// in a row therefore never reach the error.
TEST(AprsIsSourceKeepAlive, AReceivedLineRestartsTheDropCount)
{
    AprsIsFake fake;
    AprsIsSource src;
    Streams streams(src);
    ASSERT_TRUE(openAndWait(src, QStringLiteral("OH2XYZ"), QStringLiteral("1")).ok);
    for (int drop = 1; drop <= 6; ++drop) {
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return src.verified().has_value() && src.connected(); }));
        EXPECT_EQ(src.silentReconnects(), 0);
        fake.peer.closeClient();
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return fake.peer.connections() == drop + 1; }));
    }
    EXPECT_TRUE(streams.errors.isEmpty());
}

// After close, neither a server-side close nor twice the idle limit brings a reconnect or an
// error.
TEST(AprsIsSourceClose, ACloseIsQuietAndDisposeEndsEverything)
{
    ScopedFakeClock clock;
    AprsIsFake fake;
    AprsIsSource src;
    Streams streams(src);
    ASSERT_TRUE(openAndWait(src, QStringLiteral("OH2XYZ"), QStringLiteral("1")).ok);
    TaskProbe<bool> closed(closeOf(src));
    ASSERT_TRUE(closed.wait());
    fake.peer.closeClient();
    LoopbackLinePeer::waitUntil([] { return false; }, 200);
    clock->advance(AprsIsSource::idleTimeoutMs * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.peer.connections(), 1);
    EXPECT_TRUE(streams.errors.isEmpty());

    // After dispose, open still reports ok but connects nothing. The connection count stays at 2,
    // sends fail and verified stays empty.
    ASSERT_TRUE(openAndWait(src, QStringLiteral("OH2XYZ"), QStringLiteral("1")).ok);
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return src.verified().has_value(); }));
    TaskProbe<bool> disposed(disposeOf(src));
    ASSERT_TRUE(disposed.wait());
    EXPECT_TRUE(openAndWait(src, QStringLiteral("OH2XYZ"), QStringLiteral("1")).ok);
    EXPECT_FALSE(sendAndWait(src, QStringLiteral("x")));
    clock->advance(AprsIsSource::idleTimeoutMs * 2);
    LoopbackLinePeer::waitUntil([] { return false; }, 200);
    EXPECT_EQ(fake.peer.connections(), 2);
    EXPECT_FALSE(src.verified().has_value());
    EXPECT_TRUE(streams.errors.isEmpty());
}

// Every Qt log text is collected while this handler is installed, so the logs can be searched for
// the passcode.
QStringList g_qtMessages;
void captureQtMessage(QtMsgType, const QMessageLogContext &, const QString &text) { g_qtMessages << text; }

// Gathers every user-facing text, diagnostics record and Qt log from two runs, one against an
// unreachable server and one against a server that keeps dropping. It then checks that none of
// them contains the passcode.
TEST(AprsIsSourceSecrets, ThePasscodeAppearsOnlyInTheLoginLine)
{
    const QString secret = QStringLiteral("97531");
    g_qtMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureQtMessage);
    QStringList seen;
    {
        // Nobody listening: the server cannot be reached.
        QTcpServer closed;
        // Listening and then closing leaves a local port that nobody listens on, so the connect is
        // refused.
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 deadPort = closed.serverPort();
        closed.close();
        Endpoints e = Endpoints::current();
        e.aprsIsHost = QStringLiteral("127.0.0.1");
        e.aprsIsPort = deadPort;
        Endpoints::set(e);
        AprsIsSource src;
        Streams streams(src);
        const AprsIsResult r = openAndWait(src, QStringLiteral("OH2XYZ"), secret);
        EXPECT_FALSE(r.ok);
        LoopbackLinePeer::waitUntil([&] { return !streams.errors.isEmpty(); });
        EXPECT_EQ(streams.errors, QStringList{"Could not reach APRS-IS server. Check your internet."});
        seen << r.error << streams.errors << streams.infos;
        Endpoints::reset();
    }
    {
        AprsIsFake fake;
        fake.answerLogin = false;
        AprsIsSource src;
        Streams streams(src);
        ASSERT_TRUE(openAndWait(src, QStringLiteral("OH2XYZ"), secret).ok);
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return fake.logins().size() == 1; }));
        EXPECT_TRUE(fake.logins().first().contains(secret.toUtf8())); // the protocol needs it here
        // The fake never answers, so the aborts use up the silent reconnects until the drop is
        // reported. stopListening then makes sure no later attempt can connect.
        for (int drop = 0; drop < 4; ++drop) {
            LoopbackLinePeer::waitUntil([&] { return fake.peer.hasClient() && src.connected(); });
            fake.peer.abortClient();
            LoopbackLinePeer::waitUntil([&] { return fake.peer.connections() == drop + 2 || !streams.errors.isEmpty(); });
        }
        fake.peer.stopListening();
        LoopbackLinePeer::waitUntil([&] { return !streams.errors.isEmpty(); });
        seen << streams.errors << streams.infos;
    }
    qInstallMessageHandler(previous);
    for (const DiagEvent &e : DiagnosticsService::instance().events())
        seen << e.formatPlain();
    seen << g_qtMessages;
    // An empty collection would pass the loop trivially, so the search must have had texts to look
    // at.
    EXPECT_FALSE(seen.isEmpty());
    for (const QString &text : seen)
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();
}

} // namespace
