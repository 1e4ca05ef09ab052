/*
 * Tests the client for the alerts endpoint against a loopback HTTP server. The fixture points the
 * endpoint base at the server and routes the alerts path to whatever reply is stored in current;
 * fetch and post drive the service's coroutines to completion with runTask. Listing gives records
 * or throws a status, format or HTTP error, while posting reports each tested failure through the
 * status of its outcome, along with any created alert and the server's error texts. Fake clocks
 * check the 30-second limit, and the last test checks that no error text or record gives back any
 * piece of the API key.
 */
#include "services/skedwire_service.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "endpoints.h"
#include "platform/http_client.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/secret_echoes.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using Reply = LoopbackHttpServer::Reply;
using nlohmann::ordered_json;
// Both requests use this path; the route and the recorded targets are compared with it.
const QByteArray alertsPath = "/api/alerts";

// What a list request ended with, by the failure's type.
QCoro::Task<QString> listOutcome()
{
    try {
        const QList<SkedwireRecord> records = co_await SkedwireService::instance().fetchAlerts();
        co_return QStringLiteral("ok %1").arg(records.size());
    } catch (const SkedwireException &e) {
        // message and what differ: for a 204 the message is http-204 while what wraps it as
        // SkedwireException(http-204).
        co_return QStringLiteral("status ") + e.message() + QStringLiteral(" / ") + QString::fromUtf8(e.what());
    } catch (const SkedwireFormatError &) {
        co_return QStringLiteral("format");
    } catch (const HttpError &e) {
        co_return QStringLiteral("http ")
            + (e.kind() == HttpError::Kind::timeout ? QStringLiteral("timeout ") : QStringLiteral("other "))
            + e.text();
    }
}

class SkedwireServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh Endpoints with only the base changed is installed; TearDown resets it so other
        // suites get the default.
        Endpoints endpoints;
        endpoints.skedwireBase = server.baseUrl();
        Endpoints::set(endpoints);
        // One route whose reply each case sets.
        server.route(alertsPath, [this](const LoopbackHttpServer::Request &) { return current; });
    }
    void TearDown() override { Endpoints::reset(); }

    // runTask waits until the task finishes, so each call is one complete request.
    QList<SkedwireRecord> fetch() { return runTask(SkedwireService::instance().fetchAlerts()); }
    SkedwirePostOutcome post(const QString &key, const ordered_json &body = {{"callsign", "N0CALL"}})
    {
        return runTask(SkedwireService::instance().postAlert(body, key));
    }

    LoopbackHttpServer server;
    // Until a test sets it, the route answers an empty JSON array.
    Reply current = Reply::json("[]");
};

TEST_F(SkedwireServiceTest, ListRepliesOfEveryShapeGiveTheirObjectsInOrder)
{
    struct Case {
        const char *name;
        QByteArray body;
        QStringList callsigns;
    };
    // Only objects are kept from a bare array. A null data falls through to alerts, but a present
    // data that is an object ends the search with nothing; results is tried last; unknown wrappers
    // and top-level scalars give an empty list without error; a stray 0xff byte becomes U+FFFD.
    const std::vector<Case> cases = {
        {"bare array keeps objects, drops numbers and texts", R"([{"callsign":"A1"},3,"x",{"callsign":"B2"}])", {"A1", "B2"}},
        {"data null falls through to alerts", R"({"data":null,"alerts":[{"callsign":"C3"}]})", {"C3"}},
        {"present data that is an object ends the search", R"({"data":{"callsign":"D4"},"alerts":[{"callsign":"E5"}]})", {}},
        {"results is the last alias", R"({"results":[{"callsign":"F6"},null,[1]]})", {"F6"}},
        {"object without a known key", R"({"items":[{"callsign":"G7"}]})", {}},
        {"top-level text", R"("hello")", {}},
        {"top-level number", "42", {}},
        {"top-level null", "null", {}},
        {"bad UTF-8 inside a text is replaced, not refused", "[{\"callsign\":\"H\xff" "8\"}]", {QStringLiteral("H\uFFFD8")}},
    };
    for (const Case &c : cases) {
        current = Reply::json(c.body);
        QStringList got;
        // value with a default yields an empty string for a record that lacks callsign instead of
        // throwing.
        for (const SkedwireRecord &record : fetch())
            got.append(QString::fromStdString(record.value("callsign", std::string())));
        EXPECT_EQ(got, c.callsigns) << c.name;
    }
    // A GET with only the Accept header: no key, no content type.
    const auto &request = server.requests().last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, alertsPath);
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_TRUE(request.header("Authorization").isEmpty());
    EXPECT_TRUE(request.header("Content-Type").isEmpty());
}

TEST_F(SkedwireServiceTest, ListFailuresCarryTheirKind)
{
    // Any status other than 200 fails with its code, even 201 and 204; a 200 whose body is not
    // JSON, or is empty, is a format error.
    const std::vector<std::pair<Reply, QString>> cases = {
        {Reply::json("", 204, "No Content"), "status http-204 / SkedwireException(http-204)"},
        {Reply::json("[]", 201, "Created"), "status http-201 / SkedwireException(http-201)"},
        {Reply::json("{}", 500, "Internal Server Error"), "status http-500 / SkedwireException(http-500)"},
        {Reply::json("<html>busy</html>"), "format"},
        {Reply::json(""), "format"},
        {Reply::json("[]"), "ok 0"},
    };
    for (const auto &[reply, expected] : cases) {
        current = reply;
        EXPECT_EQ(runTask(listOutcome()), expected);
    }
    // A server that closes without replying gives an HTTP error whose kind is not timeout.
    current = Reply::closeAtOnce();
    EXPECT_TRUE(runTask(listOutcome()).startsWith("http other"));
}

TEST_F(SkedwireServiceTest, AListReplyHeldPast30SecondsFailsAsATimeOut)
{
    // The request timeout runs on the fake clock, so the test never waits 30 real seconds.
    ScopedFakeClock clock;
    current = Reply::silent();
    TaskProbe<QString> probe(listOutcome());
    QElapsedTimer t;
    t.start();
    // Events are pumped for up to five real seconds until the server has the request, so the
    // request is under way before the fake clock moves.
    while (server.requests().isEmpty() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // At 29 s the probe must still be pending; one more second reaches 30 s and the request ends
    // with the timeout kind and text.
    clock->advance(29'000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(probe.done());
    clock->advance(1'000);
    ASSERT_TRUE(probe.wait());
    EXPECT_EQ(probe.value(), "http timeout Request timed out");
}

TEST_F(SkedwireServiceTest, PostSendsTheBodyByteForByteWithTheTrimmedBearerKey)
{
    current = Reply::json(R"({"data":{"id":7,"callsign":"N0CALL"}})", 201, "Created");
    // ordered_json keeps insertion order, so the sent bytes must list these keys in this order.
    ordered_json body = ordered_json::object();
    body["satellite_number"] = 43017;
    body["observer_lat"] = 52.5;
    body["callsign"] = "N0CALL";
    body["chat_enabled"] = true;
    // The spaces and the trailing newline around the key must be trimmed before the Bearer header
    // is built.
    const SkedwirePostOutcome outcome = post(QStringLiteral("  s3cret-key \n"), body);
    EXPECT_EQ(outcome.status, SkedwirePostStatus::created);
    ASSERT_TRUE(outcome.alert.has_value());
    // The data wrapper of the 201 reply is unwrapped to give the alert.
    EXPECT_EQ(outcome.alert->value("id", 0), 7);
    EXPECT_TRUE(outcome.errors.isEmpty());

    // Exactly one request must have been made, so the post is not retried.
    ASSERT_EQ(server.requests().size(), 1);
    const auto &request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, alertsPath);
    EXPECT_EQ(request.body, R"({"satellite_number":43017,"observer_lat":52.5,"callsign":"N0CALL","chat_enabled":true})");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer s3cret-key");
}

TEST_F(SkedwireServiceTest, ABlankKeySendsNothing)
{
    current = Reply::json("{}", 201);
    // An empty key or one of only whitespace returns noKey, and the empty request list shows
    // nothing was sent.
    for (const QString &key : {QString(), QStringLiteral("   \t")})
        EXPECT_EQ(post(key).status, SkedwirePostStatus::noKey);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SkedwireServiceTest, PostRepliesMapToOutcomesWithTheServersTexts)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        SkedwirePostStatus expected;
        QStringList errors;
        bool hasAlert;
    };
    // 200 and 201 count as created, unwrapping data, treating a bare object as the alert, and
    // giving none for an array or empty body; 401 and 403 are unauthorized, 422 is rejected, and
    // every other code, even 202 or 400, is a server error. Errors come from an errors array
    // (trimmed, blanks dropped, other values dumped as JSON), an errors text, or error when errors
    // is missing or blank; an empty errors array still beats error.
    const std::vector<Case> cases = {
        {"201 with data object unwraps it", 201, R"({"data":{"id":1}})", SkedwirePostStatus::created, {}, true},
        {"200 object without data is the alert", 200, R"({"id":2})", SkedwirePostStatus::created, {}, true},
        {"200 array gives no alert", 200, R"([{"id":3}])", SkedwirePostStatus::created, {}, false},
        {"201 empty body still created", 201, "", SkedwirePostStatus::created, {}, false},
        {"401", 401, R"({"error":"bad key"})", SkedwirePostStatus::unauthorized, {"bad key"}, false},
        {"403", 403, "", SkedwirePostStatus::unauthorized, {}, false},
        {"422 array trimmed, blanks dropped", 422, R"({"errors":["  no pass  ","",7,{"max_at":"x"},[1,2]]})",
         SkedwirePostStatus::rejected, {"no pass", "7", R"({"max_at":"x"})", "[1,2]"}, false},
        {"422 errors text", 422, R"({"errors":" too late "})", SkedwirePostStatus::rejected, {"too late"}, false},
        {"422 empty array wins over error", 422, R"({"errors":[],"error":"ignored"})", SkedwirePostStatus::rejected, {}, false},
        {"422 blank errors falls to error", 422, R"({"errors":"  ","error":"fallback"})", SkedwirePostStatus::rejected, {"fallback"}, false},
        {"422 not JSON", 422, "<html>", SkedwirePostStatus::rejected, {}, false},
        {"400 is a server error", 400, R"({"error":"bad"})", SkedwirePostStatus::serverError, {"bad"}, false},
        {"404", 404, "", SkedwirePostStatus::serverError, {}, false},
        {"429", 429, "", SkedwirePostStatus::serverError, {}, false},
        {"202", 202, "{}", SkedwirePostStatus::serverError, {}, false},
        {"500", 500, R"({"errors":["down"]})", SkedwirePostStatus::serverError, {"down"}, false},
    };
    for (const Case &c : cases) {
        // Every case uses the same reason phrase, so the outcome follows the status code alone.
        current = Reply::json(c.body, c.status, "X");
        const SkedwirePostOutcome outcome = post(QStringLiteral("k"));
        EXPECT_EQ(outcome.status, c.expected) << c.name;
        EXPECT_EQ(outcome.errors, c.errors) << c.name;
        EXPECT_EQ(outcome.alert.has_value(), c.hasAlert) << c.name;
    }
}

TEST_F(SkedwireServiceTest, APostThatGetsNoAnswerIsANetworkError)
{
    // Both a closed connection and a base where nothing listens give networkError rather than an
    // exception.
    current = Reply::closeAtOnce();
    EXPECT_EQ(post(QStringLiteral("k")).status, SkedwirePostStatus::networkError);

    Endpoints endpoints;
    endpoints.skedwireBase = QStringLiteral("http://127.0.0.1:9");
    Endpoints::set(endpoints);
    EXPECT_EQ(post(QStringLiteral("k")).status, SkedwirePostStatus::networkError);
}

TEST_F(SkedwireServiceTest, APostHeldPast30SecondsIsANetworkError)
{
    ScopedFakeClock clock;
    current = Reply::silent();
    // The probe starts the post directly because post() would block inside runTask before the
    // clock could be moved.
    TaskProbe<SkedwirePostOutcome> probe(SkedwireService::instance().postAlert(ordered_json::object(), QStringLiteral("k")));
    QElapsedTimer t;
    t.start();
    while (server.requests().isEmpty() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Going straight to 30 s must end the post with networkError instead of an exception.
    clock->advance(30'000);
    ASSERT_TRUE(probe.wait());
    EXPECT_EQ(probe.value().status, SkedwirePostStatus::networkError);
}

TEST(SkedwireDecode, MalformedUtf8BecomesReplacementCharacters)
{
    // A valid two-byte sequence is kept, while a stray byte and a sequence cut short at the end
    // both become U+FFFD.
    EXPECT_EQ(skedwire_service::skedwireDecodeBody("ok \xc3\xa9 \xff end"), QStringLiteral("ok \u00e9 \uFFFD end"));
    EXPECT_TRUE(skedwire_service::skedwireDecodeBody(QByteArray("ab\xe2\x82", 4)).startsWith(QStringLiteral("ab\uFFFD")));
}

// A service that quotes the key back, in any encoding, in its error texts (as
// text or inside an object) or in the record it created shows none of it.
TEST_F(SkedwireServiceTest, NoAnswerGivesBackAnyPieceOfTheKey)
{
    // payload and status are shared with the route by reference, so each loop step changes what
    // the server sends back.
    std::string payload;
    int status = 422;
    server.route(alertsPath, [&](const LoopbackHttpServer::Request &) {
        // A 201 puts the payload in the created record's comment, a 422 in an error text and in a
        // nested object, and any other status in the error text.
        ordered_json body;
        if (status == 201)
            body = {{"data", {{"callsign", "N0CALL"}, {"comment", "sent with " + payload}}}};
        else if (status == 422)
            body = {{"errors", ordered_json::array({"bad key " + payload, {{"detail", payload}}})}};
        else
            body = {{"error", "Unknown token " + payload}};
        return Reply::json(QByteArray::fromStdString(body.dump()), status);
    });
    // Every secret is tried under every encoding that applies to it, and under each of the three
    // statuses.
    for (const QString &key : secret_echoes::secrets()) {
        for (const secret_echoes::Encoding &e : secret_echoes::encodings()) {
            if (!secret_echoes::applies(e, key))
                continue;
            payload = e.encode(key).toStdString();
            for (const int s : {401, 422, 201}) {
                status = s;
                // where names the encoding, status and key so a failing combination can be
                // identified.
                const std::string where = std::string(e.name) + " / " + std::to_string(s) + " / " + key.toStdString();
                const SkedwirePostOutcome outcome = post(key);
                if (s == 201) {
                    ASSERT_EQ(outcome.status, SkedwirePostStatus::created) << where;
                    ASSERT_TRUE(outcome.alert) << where;
                    // leak must report nothing for the comment of the created record.
                    EXPECT_EQ(secret_echoes::leak(QString::fromStdString(outcome.alert->value("comment", "")), key), "")
                        << where;
                    continue;
                }
                ASSERT_EQ(outcome.status, s == 401 ? SkedwirePostStatus::unauthorized : SkedwirePostStatus::rejected)
                    << where;
                // The errors must not be empty, so the server's texts are kept with the key
                // removed rather than all thrown away.
                ASSERT_FALSE(outcome.errors.isEmpty()) << where;
                for (const QString &text : outcome.errors)
                    EXPECT_EQ(secret_echoes::leak(text, key), "") << where << "\n" << text.toStdString();
            }
        }
    }
}

} // namespace
