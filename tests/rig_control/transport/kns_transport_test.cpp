/*
 * Exercises KnsTransport against KnsServer, a scripted local TCP peer that records what it
 * receives and answers the connect request and the login with preset blocks. Each test builds the
 * transport, attaches a Listener to its bytes and errors signals, and runs connect() as a task. It
 * then pumps the Qt event loop with spinUntil, advancing the fake clock past the answer and
 * keep-alive intervals instead of waiting them out. Cases cover the login frame text, each
 * handshake outcome, silence on either answer, refused credentials, the keep-alive, use before
 * connect and after dispose(), and an unreachable port.
 */
#include "rig_control/transport/kns_transport.h"

#include "support/kns_server.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

namespace kns_transport_test {

// Collects everything the transport emits. Bytes are concatenated across signals, so a reply split
// over several reads compares as one array, and each error message becomes one list entry. The
// lambdas capture this, so a Listener must stay alive while the transport can still emit.
struct Listener {
    QByteArray bytes;
    QStringList errors;
    explicit Listener(RigByteTransport &t)
    {
        QObject::connect(&t, &RigByteTransport::bytes, &t, [this](const QByteArray &b) { bytes += b; });
        QObject::connect(&t, &RigByteTransport::errors, &t, [this](const QString &m) { errors << m; });
    }
};

// Pumps Qt events in slices of up to 10 ms until done() holds or the timer reaches ms. It does not
// report which happened, so callers check the condition again afterwards.
void spinUntil(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Keeps the event loop running for the full ms, giving late or unexpected traffic time to arrive
// before a check that nothing happened.
void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

// Points a transport at the server's port on the loopback address with the first argument true.
// The login frame the server then sees is the full-rights one checked in the handshake test.
KnsTransport transportTo(const KnsServer &kns, const QString &password = QStringLiteral("abcde"),
                         KnsVariant variant = KnsVariant::ts890)
{
    return KnsTransport(true, QStringLiteral("127.0.0.1"), kns.port(), QStringLiteral("kenwood"), password, variant);
}

// Frame shape from the rows: "##ID", then 0 for full rights or 1 otherwise, the user and password
// lengths, the user, the password and ';'. On the ts890 variant each length has two digits, so a
// 7-character user and 5-character password give "0705". The ts990 variant writes "75" and shows
// two digits only once a length reaches 10.
TEST(KnsTransport, TheLoginFrameLayoutsAndTheCredentialsThatCannotGoIntoIt)
{
    struct Row {
        const char *name;
        bool fullRights;
        QString user;
        QString password;
        KnsVariant variant;
        std::optional<QByteArray> expected;
    };
    // Rows that expect no frame put a ';', a control character, a tab, a non-ASCII letter or DEL
    // in one credential. An empty password is allowed and gives length "00".
    const QList<Row> rows = {
        {"full rights, lengths padded to two digits", true, "kenwood", "abcde", KnsVariant::ts890, "##ID00705kenwoodabcde;"},
        {"TS-990 lengths unpadded", true, "kenwood", "abcde", KnsVariant::ts990, "##ID075kenwoodabcde;"},
        {"an ordinary user", false, "op", "secret99", KnsVariant::ts890, "##ID10208opsecret99;"},
        {"two-digit lengths on the TS-990", false, "operator12", "password12", KnsVariant::ts990, "##ID11010operator12password12;"},
        {"an empty password", true, "kenwood", "", KnsVariant::ts890, "##ID00700kenwood;"},
        {"a ';' would end the frame early", true, "kenwood", "pw;AI2", KnsVariant::ts890, std::nullopt},
        {"a ';' in the user name", true, "ken;wood", "abcde", KnsVariant::ts890, std::nullopt},
        {"a control character", true, "kenwood", "pw\r\n", KnsVariant::ts890, std::nullopt},
        {"a tab", true, "ken\twood", "abcde", KnsVariant::ts890, std::nullopt},
        {"not ASCII", true, "kenwood", QStringLiteral("pässwd"), KnsVariant::ts890, std::nullopt},
        {"DEL", true, "kenwood", QStringLiteral("pw\x7f"), KnsVariant::ts890, std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(KnsTransport::buildLoginFrame(row.fullRights, row.user, row.password, row.variant), row.expected)
            << row.name;
    // The profile-id checks map a mixed-case id to ts990 and a lowercase one to ts890.
    EXPECT_EQ(kns_transport::name(KnsVariant::ts990), QStringLiteral("KnsVariant.ts990"));
    EXPECT_EQ(kns_transport::variantForProfileId(QStringLiteral("Kenwood_TS990S")), KnsVariant::ts990);
    EXPECT_EQ(kns_transport::variantForProfileId(QStringLiteral("kenwood_ts890s")), KnsVariant::ts890);
}

// The server's answers to the connect request and the login, as they arrive.
TEST(KnsTransport, TheHandshakeOutcomes)
{
    // One scripted handshake: the blocks the server sends for each answer, whether connect
    // succeeds, and what the errors signal, the failure and the bytes signal must show.
    struct Row {
        const char *name;
        // Each entry arrives as a separate block, so an answer can be split or preceded by
        // unrelated text. An empty list leaves the server silent.
        QList<QByteArray> connectAnswer;
        QList<QByteArray> loginAnswer;
        bool ok;
        // Posted on errors before connect answers ("%1" is the port).
        QStringList errors;
        // connect's error text starts with this.
        QString failure;
        // Expected permanence of the failure; among the rows only the refused login sets it.
        bool permanent = false;
        // Whether the server received a login frame; false where the connect request already
        // failed.
        bool loginSent = true;
        // Bytes that must reach the bytes signal after the handshake, such as text that followed
        // the login answer in the same block.
        QByteArray bytesAfter = {};
    };
    // %1 is replaced by the server's port in the loop below.
    const QString refused = QStringLiteral("Kenwood KNS refused the connection at 127.0.0.1:%1.");
    // The last two rows test the 256-byte limit on text without ';'. 257 'x' bytes are dropped, so
    // "##CN1;" is read on its own. Exactly 256 stay in front of it, and the combined text is not
    // an acceptance.
    const QList<Row> rows = {
        {"accepted", {"##CN1;"}, {"##ID1;"}, true, {}, {}},
        {"answers split across blocks, stray text before them", {"FA00014250000;##C", "N1;"}, {"PS1;##I", "D1;"}, true, {}, {}},
        {"text after the login answer reaches bytes", {"##CN1;"}, {"##ID1;IF0001425", "0000;"}, true, {}, {}, false, true,
         "IF00014250000;"},
        {"a refused connect request", {"##CN0;"}, {}, false, {refused}, "KNS handshake failed: KNS refused connection: ##CN0;",
         false, false},
        {"a refused login stops the retries", {"##CN1;"}, {"##ID0;"}, false,
         {KnsTransport::kRejected}, KnsTransport::kRejected, true},
        {"an answer after 256 bytes without ';' stands alone", {QByteArray(257, 'x'), "##CN1;"}, {"##ID1;"}, true, {}, {}},
        {"256 bytes without ';' are kept and spoil the answer", {QByteArray(256, 'x'), "##CN1;"}, {}, false, {refused},
         "KNS handshake failed: ", false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own fake clock, server and transport, so no timer or buffered text
        // carries over.
        ScopedFakeClock clock;
        KnsServer kns;
        kns.connectAnswer = row.connectAnswer;
        kns.loginAnswer = row.loginAnswer;
        KnsTransport transport = transportTo(kns);
        Listener heard(transport);
        TaskProbe<RigByteTransportResult> connecting(transport.connect());
        // Let every scripted block arrive; a wait still open then runs out.
        for (int wait = 0; wait < 2; ++wait) {
            // Two rounds cover the connect answer and the login answer. Each waits up to 600 ms
            // for the task; if it is still open, the fake clock advances by the answer timeout so
            // a silent server's wait expires.
            spinUntil([&] { return connecting.done(); }, 600);
            if (!connecting.done())
                clock->advance(KnsTransport::kAnswerTimeoutMs);
        }
        ASSERT_TRUE(connecting.wait(3000));
        const RigByteTransportResult result = connecting.value();
        EXPECT_EQ(result.ok, row.ok) << result.error.toStdString();
        EXPECT_EQ(transport.isConnected(), row.ok);
        QStringList expectedErrors;
        for (const QString &e : row.errors)
            expectedErrors << (e.contains(QLatin1String("%1")) ? e.arg(kns.port()) : e);
        EXPECT_EQ(heard.errors, expectedErrors);
        EXPECT_TRUE(result.error.startsWith(row.failure)) << result.error.toStdString();
        // A result without a failure value counts as not permanent.
        EXPECT_EQ(result.failure && result.failure->permanent, row.permanent);
        EXPECT_EQ(!kns.loginFrame.isEmpty(), row.loginSent);
        if (row.loginSent)
            EXPECT_EQ(kns.loginFrame, QByteArray("##ID00705kenwoodabcde;"));
        // Waits only until enough bytes have arrived, then compares exactly, so extra bytes still
        // fail the check.
        spinUntil([&] { return heard.bytes.size() >= row.bytesAfter.size(); }, 1000);
        EXPECT_EQ(heard.bytes, row.bytesAfter);
        transport.dispose();
    }
}

// No answer to the login within 3 s counts as accepted; the first read then
// proves the radio answers.
TEST(KnsTransport, SilenceAfterTheLoginCountsAsAccepted)
{
    ScopedFakeClock clock;
    KnsServer kns;
    kns.loginAnswer = {};
    KnsTransport transport = transportTo(kns);
    Listener heard(transport);
    TaskProbe<RigByteTransportResult> connecting(transport.connect());
    // Waits until the login frame reaches the server. The further 50 ms show that connect stays
    // open while the fake clock has not moved.
    spinUntil([&] { return !kns.loginFrame.isEmpty(); });
    spinFor(50);
    EXPECT_FALSE(connecting.done());
    // Passing the answer timeout with no reply completes connect as accepted.
    clock->advance(KnsTransport::kAnswerTimeoutMs);
    ASSERT_TRUE(connecting.wait());
    EXPECT_TRUE(connecting.value().ok);
    // The server's radio answers "IF;", so its reply on the bytes signal confirms the link after
    // the silent login.
    ASSERT_TRUE(transport.send("IF;").ok);
    spinUntil([&] { return heard.bytes.endsWith(';'); });
    EXPECT_TRUE(heard.bytes.startsWith("IF00014200000")) << heard.bytes.constData();
    EXPECT_TRUE(heard.errors.isEmpty());
    transport.dispose();
}

TEST(KnsTransport, NoAnswerToTheConnectRequestIsARefusal)
{
    ScopedFakeClock clock;
    KnsServer kns;
    kns.connectAnswer = {};
    KnsTransport transport = transportTo(kns);
    Listener heard(transport);
    TaskProbe<RigByteTransportResult> connecting(transport.connect());
    // Once "##CN;" has arrived, a silent server ends the wait only when the fake clock passes the
    // answer timeout. The outcome matches the "##CN0;" refusal, and no login is sent.
    spinUntil([&] { return kns.received.contains("##CN;"); });
    clock->advance(KnsTransport::kAnswerTimeoutMs);
    ASSERT_TRUE(connecting.wait());
    EXPECT_FALSE(connecting.value().ok);
    EXPECT_TRUE(connecting.value().error.startsWith(QStringLiteral("KNS handshake failed: ")));
    EXPECT_EQ(heard.errors, QStringList{QStringLiteral("Kenwood KNS refused the connection at 127.0.0.1:%1.").arg(kns.port())});
    EXPECT_TRUE(kns.loginFrame.isEmpty());
}

// A credential that could end the login frame early is refused before
// anything reaches the radio.
TEST(KnsTransport, ACredentialThatCannotGoIntoTheFrameWritesNothing)
{
    // Each password is refused before any write: connect reports a write failure and the errors
    // signal gives a generic write message. After 100 ms the server has still received nothing,
    // not even the connect request.
    for (const QString &password : {QStringLiteral("pw;AI2"), QStringLiteral("pw\n"), QStringLiteral("pä")}) {
        KnsServer kns;
        KnsTransport transport = transportTo(kns, password);
        Listener heard(transport);
        const RigByteTransportResult result = runTask(transport.connect());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, QStringLiteral("KNS login write failed"));
        EXPECT_EQ(heard.errors, QStringList{QStringLiteral("Rig connection write failed.")});
        spinFor(100);
        EXPECT_TRUE(kns.received.isEmpty()) << kns.received.constData();
        EXPECT_FALSE(transport.isConnected());
    }
}

// While the link is up "PS;" goes every 5 s; its answer reaches bytes like any
// other reply. After a loss no further "PS;" is written.
TEST(KnsTransport, TheKeepAliveRunsOnlyWhileConnected)
{
    ScopedFakeClock clock;
    KnsServer kns;
    KnsTransport transport = transportTo(kns);
    Listener heard(transport);
    ASSERT_TRUE(runTask(transport.connect()).ok);
    // One millisecond short of the interval, no "PS;" has gone out.
    clock->advance(KnsTransport::kKeepAliveMs - 1);
    spinFor(100);
    EXPECT_EQ(kns.radio.powerQueries, 0);
    for (int i = 1; i <= 2; ++i) {
        // The first step supplies the missing millisecond and the second a whole interval, so each
        // must produce exactly one more query.
        clock->advance(i == 1 ? 1 : KnsTransport::kKeepAliveMs);
        spinUntil([&] { return kns.radio.powerQueries == i; });
        EXPECT_EQ(kns.radio.powerQueries, i);
    }
    // Each "PS1;" reply is delivered as ordinary bytes and concatenated by the Listener.
    spinUntil([&] { return heard.bytes == "PS1;PS1;"; });
    EXPECT_EQ(heard.bytes, QByteArray("PS1;PS1;"));

    // Closing from the server side yields one "closed" error. received is then saved so that three
    // more intervals can be shown to write nothing.
    kns.peer->disconnectFromHost();
    spinUntil([&] { return !heard.errors.isEmpty(); });
    EXPECT_EQ(heard.errors, QStringList{QStringLiteral("Rig connection closed.")});
    const QByteArray before = kns.received;
    clock->advance(3 * KnsTransport::kKeepAliveMs);
    spinFor(100);
    EXPECT_EQ(kns.received, before);
    // After the loss, send() fails as well.
    EXPECT_FALSE(transport.send("PS;").ok);
    transport.dispose();
}

// Lifecycle edges: closing an unopened link is harmless, and send() before connect reports
// kNotConnected. dispose() may be called twice. connect() after dispose() returns an error without
// emitting errors or opening any connection to the server.
TEST(KnsTransport, CloseBeforeConnectAndUseAfterDispose)
{
    KnsServer kns;
    KnsTransport transport = transportTo(kns);
    Listener heard(transport);
    transport.closeConnection();
    EXPECT_EQ(transport.send("IF;").error, RigByteTransport::kNotConnected);
    transport.dispose();
    transport.dispose();
    const RigByteTransportResult result = runTask(transport.connect());
    EXPECT_EQ(result.error, QStringLiteral("KnsTransport used after dispose()"));
    spinFor(50);
    EXPECT_TRUE(heard.errors.isEmpty());
    EXPECT_EQ(kns.connections, 0);
}

TEST(KnsTransport, AnUnreachableServerSaysWhere)
{
    // Listening on port 0 takes a free port from the system. Closing it leaves that port with no
    // listener, so connecting fails and the error names host and port.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    KnsTransport transport(true, QStringLiteral("127.0.0.1"), port, QStringLiteral("kenwood"), QStringLiteral("x"),
                           KnsVariant::ts890);
    Listener heard(transport);
    EXPECT_FALSE(runTask(transport.connect()).ok);
    EXPECT_EQ(heard.errors, QStringList{QStringLiteral("Could not reach Kenwood KNS at 127.0.0.1:%1.").arg(port)});
}

} // namespace kns_transport_test

} // namespace
