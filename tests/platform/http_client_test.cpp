/*
 * Tests HttpClient against a loopback HTTP server. It checks the request line and headers it
 * sends, that error statuses come back as responses rather than exceptions, and that its time
 * limit runs on a fake clock. It also checks that transport failures raise an HttpError with a
 * kind and a text that holds neither the address nor the key marker. failureKind drives a request
 * coroutine to its end by pumping the event loop, catching the error into a shared Outcome, so the
 * parameterized test can check the kind and text in order.
 */
#include "platform/http_client.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/test_support.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace http_client_test_detail {

// A port on 127.0.0.1 that nothing listens on.
quint16 refusedPort()
{
    // Listening on port 0 lets the system pick a free port; closing releases it, so nothing
    // answers there afterwards.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

HttpError::Kind failureKind(QCoro::Task<HttpResponse> task, QString *text)
{
    struct Outcome {
        bool done = false;
        std::optional<HttpError::Kind> kind;
        QString text;
    };
    // Shared between the coroutine and the polling loop below, so it stays valid whichever of the
    // two finishes with it last.
    auto outcome = std::make_shared<Outcome>();
    [](QCoro::Task<HttpResponse> t, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const HttpError &e) {
            o->kind = e.kind();
            o->text = e.text();
        }
        o->done = true;
    }(std::move(task), outcome);
    QElapsedTimer timer;
    timer.start();
    // The request only progresses through the event loop, so events are pumped 20 ms at a time for
    // up to 20 s.
    while (!outcome->done && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(outcome->done);
    EXPECT_TRUE(outcome->kind.has_value()) << "the request did not fail";
    *text = outcome->text;
    // With no error caught, the kind falls back to other, and the expectation above has already
    // recorded the failure.
    return outcome->kind.value_or(HttpError::Kind::other);
}

} // namespace http_client_test_detail

TEST(HttpClient, SendsUserAgentAndPathAsGiven)
{
    LoopbackHttpServer server;
    server.route("/rest/", LoopbackHttpServer::Reply::json(R"({"ok":true})"));
    HttpClient client;
    const HttpResponse r = runTask(client.get(QUrl(server.baseUrl() + "/rest/v1/a/52.0/-0.125/&apiKey=K-1")));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.reason, QByteArray("OK"));
    EXPECT_EQ(r.body, QByteArray(R"({"ok":true})"));
    EXPECT_EQ(r.header("content-type"), QByteArray("application/json"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, QByteArray("GET"));
    EXPECT_EQ(server.requests()[0].target, QByteArray("/rest/v1/a/52.0/-0.125/&apiKey=K-1"));
    EXPECT_EQ(server.requests()[0].header("User-Agent"), QByteArray("Pelorin/6.0.0"));
}

TEST(HttpClient, EveryStatusIsAResponse)
{
    LoopbackHttpServer server;
    const std::pair<int, QByteArray> statuses[] = {
        {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"}, {429, "Too Many Requests"},
        {500, "Internal Server Error"}, {503, "Service Unavailable"}};
    for (const auto &[status, reason] : statuses) {
        const QByteArray path = "/s" + QByteArray::number(status);
        server.route(path, LoopbackHttpServer::Reply::json("{\"e\":1}", status, reason));
        // A fresh client for each status, so nothing carries over from the previous request.
        HttpClient client;
        const HttpResponse r = runTask(client.get(QUrl(server.baseUrl() + QString::fromLatin1(path))));
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.reason, reason);
        EXPECT_EQ(r.body, QByteArray("{\"e\":1}"));
    }
}

TEST(HttpClient, TimeLimitCoversTheWholeExchangeInVirtualTime)
{
    ScopedFakeClock clock;
    LoopbackHttpServer server;
    server.route("/slow", LoopbackHttpServer::Reply::silent());
    HttpClient client;
    // The time limit is 30000 ms; the marker in the query lets the test check that the error text
    // does not leak it.
    TaskProbe<HttpResponse> probe(client.get(QUrl(server.baseUrl() + "/slow?apiKey=SECRET"), {}, 30000));
    QElapsedTimer t;
    t.start();
    // Real time is waited here until the server has the request, so the limit is running before
    // the fake clock is moved.
    while (server.requests().isEmpty() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(server.requests().size(), 1);
    // 29999 of 30000 ms leaves the request open; the one more millisecond reaches the limit
    // exactly and must end it.
    clock->advance(29999);
    EXPECT_FALSE(probe.done());
    clock->advance(1);
    ASSERT_TRUE(probe.wait(5000));
    ASSERT_TRUE(probe.failed());
    EXPECT_TRUE(probe.error().startsWith("TimeoutException")) << probe.error().toStdString();
    EXPECT_FALSE(probe.error().contains("SECRET"));
}

struct TransportCase {
    const char *name;
    std::function<QString(LoopbackHttpServer &)> url; // returns the address to ask
    HttpError::Kind kind;
    const char *textStart;
};

// Gives gtest the case name when it prints a failing parameter.
void PrintTo(const TransportCase &c, std::ostream *os)
{
    *os << c.name;
}

class HttpClientTransport : public ::testing::TestWithParam<TransportCase> {};

TEST_P(HttpClientTransport, FailsWithItsKindAndNoAddressInTheText)
{
    LoopbackHttpServer server;
    HttpClient client;
    const QString url = GetParam().url(server);
    QString text;
    EXPECT_EQ(http_client_test_detail::failureKind(client.get(QUrl(url), {}, 30000), &text), GetParam().kind);
    EXPECT_TRUE(text.startsWith(QLatin1String(GetParam().textStart))) << text.toStdString();
    EXPECT_FALSE(text.contains("SECRET")) << text.toStdString();
    EXPECT_FALSE(text.contains("127.0.0.1")) << text.toStdString();
}

// Each instance is named after the case's name field.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HttpClientTransport,
    ::testing::Values(
        TransportCase{"RefusedPort",
                      [](LoopbackHttpServer &) {
                          // The marker appears both in the path and after '?', so neither part may
                          // show in the error text.
                          return QStringLiteral("http://127.0.0.1:%1/p/&apiKey=SECRET?apiKey=SECRET").arg(http_client_test_detail::refusedPort());
                      },
                      HttpError::Kind::socket, "SocketException"},
        TransportCase{"UnknownHost",
                      [](LoopbackHttpServer &) { return QStringLiteral("http://no-such-host.invalid/p/&apiKey=SECRET"); },
                      HttpError::Kind::hostLookup, "Failed host lookup"},
        TransportCase{"ClosedAtOnce",
                      [](LoopbackHttpServer &s) {
                          s.route("/c", LoopbackHttpServer::Reply::closeAtOnce());
                          return s.baseUrl() + "/c/&apiKey=SECRET";
                      },
                      HttpError::Kind::socket, "SocketException"},
        // A body cut short is a broken transfer, not a shorter document.
        TransportCase{"TruncatedBody",
                      [](LoopbackHttpServer &s) {
                          auto reply = LoopbackHttpServer::Reply::json(R"({"passes":[{"startUTC":1})");
                          // The server sends the reply with its body cut short.
                          reply.mode = LoopbackHttpServer::Reply::Mode::truncated;
                          s.route("/t", reply);
                          return s.baseUrl() + "/t/&apiKey=SECRET";
                      },
                      HttpError::Kind::socket, "SocketException"}),
    [](const ::testing::TestParamInfo<TransportCase> &info) { return std::string(info.param.name); });

} // namespace
