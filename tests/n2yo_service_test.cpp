/*
 * Runs N2YOService against a LoopbackHttpServer on localhost, with an in-memory secure store
 * holding the API key, so each fetch sends a real HTTP request whose target, resulting records and
 * error text can be checked. The fixture seeds the key and points the global Endpoints at the
 * server in SetUp, then resets both in TearDown, so each fixture test starts from the same state.
 * Parameterised suites cover reply bodies that are partly unusable and each failure path, checking
 * the caller's text, its mapErrorMessage result and that the key never shows up. Plain tests then
 * pin transformN2YOPass, firstTime and mapErrorMessage as pure functions on JSON and text.
 */
#include "n2yo_service.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "endpoints.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/secret_echoes.h"
#include "utils/error_sanitizer.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <optional>

#include <functional>
#include <random>

namespace {

namespace n2yo_service_test_detail {

using Json = nlohmann::ordered_json;

// The user-facing texts mapErrorMessage must return; the tests compare them exactly, so any change
// of wording in the service has to be made here too.
const QString apiKeyMessage = QStringLiteral("API key not configured or invalid. Please add your N2YO API key in Settings.");
const QString rateLimitMessage = QStringLiteral("N2YO API rate limit exceeded. Please wait a few minutes and try again.");
const QString timeoutMessage = QStringLiteral("Connection timeout. Check your internet connection and try again.");
const QString noNetworkMessage = QStringLiteral("No network connection. Connect to the internet and try again.");
const QString secureMessage = QStringLiteral("Secure connection failed. Check your device date and network settings.");
const QString unknownSatMessage =
    QStringLiteral("This satellite isn't known to N2YO yet. Check the satellite name spelling, or try a different one.");
const QString genericMessage = QStringLiteral("Unable to fetch satellite passes. Please try again later.");

// Seeded in SetUp; the tests expect it verbatim in the request path and never anywhere in an error
// text.
const QString testKey = QStringLiteral("KEY-7Q2X-99");
// Requests whose targets extend this prefix get the routed reply, as the full targets checked
// below show.
const QByteArray passesPath = "/rest/v1/satellite/radiopasses/";

// 2026-03-01T18:04:09Z .. 18:14:30Z, maximum at 18:09:21Z.
const char *const issPass = R"({"startAz":311.2,"startAzCompass":"NW","startUTC":1772388249,)"
                            R"("maxAz":35.18,"maxAzCompass":"NE","maxEl":47.5,"maxUTC":1772388561,)"
                            R"("endAz":118.3,"endAzCompass":"ESE","endUTC":1772388870})";

// The passes fragment is spliced in as raw bytes rather than built as JSON, so callers can inject
// null, an object or mixed junk where the list belongs.
QByteArray reply(const QByteArray &passes)
{
    return R"({"info":{"satid":25544,"satname":"SPACE STATION","transactionscount":4,"passescount":1},"passes":)"
        + passes + "}";
}

// Binding port 0 lets the OS pick a free port; closing the listener straight away leaves a port
// with nobody listening, so a connection to it is refused.
quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace n2yo_service_test_detail

using namespace n2yo_service_test_detail;

// Fixture shared by the request, reply and failure tests; each test gets a fresh server, stores,
// client and service.
class N2YOServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service reads the key under "n2yo_api_key"; tests overwrite or clear this entry, or
        // set failReads, to reach the no-key paths.
        secure = std::make_shared<MemorySecureStore>();
        secure->values.insert(QStringLiteral("n2yo_api_key"), testKey);
        // Held in an optional so TearDown can end the store scope explicitly, after Endpoints is
        // reset.
        stores.emplace(std::make_shared<MemoryPreferenceStore>(), secure);
        // From here on every request the service makes goes to the loopback server.
        setBase(server.baseUrl());
    }
    void TearDown() override
    {
        // Endpoints is global state; without this reset a later test would still point at this
        // fixture's server, which is destroyed with the fixture.
        Endpoints::reset();
        stores.reset();
    }

    void setBase(const QString &base)
    {
        Endpoints e;
        e.n2yoBase = base;
        Endpoints::set(e);
    }

    // As the first test's target shows, the first argument becomes the fifth path segment and the
    // fourth argument the sixth, with a literal 0 after the longitude.
    QCoro::Task<QList<PassRecord>> fetch(const QString &satellite = QStringLiteral("ISS"))
    {
        return service.fetchRadioPasses(10, 52.0, -0.125, 20, satellite);
    }

    // Members are destroyed in reverse order, so the server outlives the client and the service
    // that talk to it.
    LoopbackHttpServer server;
    std::shared_ptr<MemorySecureStore> secure;
    std::optional<ScopedStores> stores;
    HttpClient client;
    // Declared after client, so client is built before the service gets its pointer and is
    // destroyed after the service.
    N2YOService service{&client};
};

TEST_F(N2YOServiceTest, AsksForThePassesWithKeyInThePathAndTurnsThemIntoRecords)
{
    // A single pass; its start, max and end seconds come from issPass.
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply(QByteArray("[") + issPass + "]")));
    // The look-up ignores case and outer spaces; the record keeps the name as given.
    const QList<PassRecord> passes = runTask(fetch(QStringLiteral("  Iss ")));

    // A successful reply must cost exactly one request, with no retry.
    ASSERT_EQ(server.requests().size(), 1);
    const auto &req = server.requests().first();
    EXPECT_EQ(req.method, QByteArray("GET"));
    // The name resolves to catalogue number 25544 and the key goes in as an "&apiKey=" path
    // segment, not a query string; 52.0 keeps its ".0".
    EXPECT_EQ(req.target, QByteArray("/rest/v1/satellite/radiopasses/25544/52.0/-0.125/0/10/20/&apiKey=KEY-7Q2X-99"));
    // The client identifies itself with a fixed User-Agent header on every request.
    EXPECT_EQ(req.header("User-Agent"), QByteArray("Pelorin/6.0.0"));

    ASSERT_EQ(passes.size(), 1);
    // Each time appears under several alias keys; duration is endUTC − startUTC = 1772388870 −
    // 1772388249 = 621 s, and each az_el_time row pairs an azimuth with elevation 0, maxEl, 0.
    const char *expected =
        R"({"satellite":"  Iss ","satellite_name":"  Iss ",)"
        R"("start":"2026-03-01T18:04:09.000Z","start_time":"2026-03-01T18:04:09.000Z",)"
        R"("aos_time":"2026-03-01T18:04:09.000Z","aos":"2026-03-01T18:04:09.000Z","time":"2026-03-01T18:04:09.000Z",)"
        R"("end":"2026-03-01T18:14:30.000Z","end_time":"2026-03-01T18:14:30.000Z",)"
        R"("los_time":"2026-03-01T18:14:30.000Z","los":"2026-03-01T18:14:30.000Z",)"
        R"("duration":{"days":0,"seconds":621,"microseconds":0},)"
        R"("pass_duration":{"days":0,"seconds":621,"microseconds":0},)"
        R"("length":{"days":0,"seconds":621,"microseconds":0},)"
        R"("max_time":"2026-03-01T18:09:21.000Z",)"
        R"("max_elevation":47.5,"elevation":47.5,"max_el":47.5,"peak_elevation":47.5,)"
        R"("pass":{"az_el_time":[[311.2,0.0],[35.18,47.5],[118.3,0.0]]}})";
    // Json is ordered_json, so comparing dump() text pins key order and number formatting as well
    // as the values.
    EXPECT_EQ(passes[0].dump(), expected);
}

TEST_F(N2YOServiceTest, NumbersInThePathUseTheShortestRoundTripForm)
{
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply("[]")));
    // SO-50 resolves to 27607, 151.0 keeps its ".0", and -33.8688 is written without padding.
    runTask(service.fetchRadioPasses(7, -33.8688, 151.0, 0, QStringLiteral("SO-50")));
    // 0.1 + 0.2 is not exactly 0.3, so the shortest round-trip form is 0.30000000000000004; a
    // fixed-precision format would have printed 0.3.
    runTask(service.fetchRadioPasses(1, 0.1 + 0.2, -180.0, 5, QStringLiteral("ISS")));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].target, QByteArray(passesPath + "27607/-33.8688/151.0/0/7/0/&apiKey=KEY-7Q2X-99"));
    EXPECT_EQ(server.requests()[1].target,
              QByteArray(passesPath + "25544/0.30000000000000004/-180.0/0/1/5/&apiKey=KEY-7Q2X-99"));
}

TEST_F(N2YOServiceTest, KeyCharactersThatWouldBreakThePathAreEscaped)
{
    // Replaces the key seeded in SetUp for this test only.
    secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("ab/c?d#e"));
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply("[]")));
    runTask(fetch());
    ASSERT_EQ(server.requests().size(), 1);
    // '/', '?' and '#' become %2F, %3F and %23, so the key can't split the path segment or start a
    // query or fragment.
    EXPECT_EQ(server.requests()[0].target, QByteArray(passesPath + "25544/52.0/-0.125/0/10/20/&apiKey=ab%2Fc%3Fd%23e"));
}

// ---------------------------------------------------------------------------
// Successful replies whose content is partly or wholly unusable.

struct ReplyCase {
    const char *name;
    QByteArray body;
    // An empty list means the reply must succeed with no records rather than fail.
    QList<qint64> aosSeconds; // startUTC of the records that come back, in order
};

// Lets gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const ReplyCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture plus a ReplyCase parameter, so each body runs against a freshly seeded server and
// store.
class N2YOServiceReplies : public N2YOServiceTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(N2YOServiceReplies, KeepsEveryReadablePassInOrder)
{
    server.route(passesPath, LoopbackHttpServer::Reply::json(GetParam().body));
    const QList<PassRecord> passes = runTask(fetch());
    // Count first, so the per-index checks below can't run past either list.
    ASSERT_EQ(passes.size(), GetParam().aosSeconds.size());
    for (qsizetype i = 0; i < passes.size(); ++i) {
        // Reads the "start" text back into a time, which checks that the record order follows the
        // order of the source items.
        const auto aos = N2YOService::firstTime(passes[i], {QStringLiteral("start")});
        ASSERT_TRUE(aos.has_value());
        EXPECT_EQ(aos->toSecsSinceEpoch(), GetParam().aosSeconds[i]);
        // The satellite name is copied into each record exactly as passed to fetch.
        EXPECT_EQ(passes[i]["satellite"], "ISS");
    }
}

// In MalformedItemsDropped only 100 and 500 survive: a float or string startUTC, a missing
// startUTC, a text maxEl or duration, a boolean startAz, an out-of-range startUTC and non-object
// items are dropped, while null maxEl and duration are allowed; a non-list passes and a null error
// still count as success.
INSTANTIATE_TEST_SUITE_P(
    Bodies, N2YOServiceReplies,
    ::testing::Values(
        ReplyCase{"NoPassesKey", R"({"info":{"satid":25544,"passescount":0}})", {}},
        ReplyCase{"EmptyList", reply("[]"), {}},
        ReplyCase{"PassesNull", reply("null"), {}},
        ReplyCase{"PassesNotAList", reply(R"({"startUTC":1,"endUTC":2,"maxUTC":1})"), {}},
        ReplyCase{"NullError", R"({"error":null,"passes":[{"startUTC":100,"endUTC":200,"maxUTC":150}]})", {100}},
        ReplyCase{"MalformedItemsDropped",
                  reply(R"([{"startUTC":100,"endUTC":200,"maxUTC":150},)"
                        R"({"startUTC":1772388249.0,"endUTC":1772388870,"maxUTC":1772388561},)"
                        R"({"endUTC":1772388870,"maxUTC":1772388561},)"
                        R"({"startUTC":"1772388249","endUTC":1772388870,"maxUTC":1772388561},)"
                        R"({"startUTC":300,"endUTC":400,"maxUTC":350,"maxEl":"high"},)"
                        R"({"startUTC":300,"endUTC":400,"maxUTC":350,"duration":"600"},)"
                        R"({"startUTC":300,"endUTC":400,"maxUTC":350,"startAz":true},)"
                        R"({"startUTC":99999999999999,"endUTC":400,"maxUTC":350},)"
                        R"(7, null, "pass", [1,2,3],)"
                        R"({"startUTC":500,"endUTC":600,"maxUTC":550,"maxEl":null,"duration":null}])"),
                  {100, 500}}),
    [](const ::testing::TestParamInfo<ReplyCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Every failure: the text the caller receives and what the operator sees.

struct FailureCase {
    const char *name;
    // Runs before the fetch and may change the key, the route or Endpoints.
    std::function<void(N2YOServiceTest &, LoopbackHttpServer &, MemorySecureStore &)> setup;
    // Passed to fetch as given, so the UnknownSatellite text keeps its leading space.
    QString satellite;
    QString text;       // the exact error text; empty when only its beginning is fixed
    QString textStart;  // the beginning of the text
    QString message;    // after mapErrorMessage
    // Whether the server must see at least one request; key and look-up failures end before any
    // I/O.
    bool requestSent;
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture with a FailureCase parameter; the using-declaration makes setBase public in this
// class.
class N2YOServiceFailures : public N2YOServiceTest, public ::testing::WithParamInterface<FailureCase> {
public:
    using N2YOServiceTest::setBase;
};

TEST_P(N2YOServiceFailures, FailWithTheirTextAndNeverShowTheKey)
{
    const FailureCase &c = GetParam();
    // The setup must run before fetch so that the key, the route or the base URL is in place when
    // the request is made.
    c.setup(*this, server, *secure);
    TaskProbe<QList<PassRecord>> probe(fetch(c.satellite));
    // A generous wall-clock limit, since the unknown-host case waits on a real DNS look-up.
    ASSERT_TRUE(probe.wait(20000));
    // On an unexpected success, report how many passes came back.
    ASSERT_TRUE(probe.failed()) << "got " << probe.value().size() << " passes";
    const QString text = probe.error();
    // An empty expected text marks failures whose wording comes from the network or JSON library;
    // only their prefix is fixed.
    if (!c.text.isEmpty()) {
        EXPECT_EQ(text, c.text);
    }
    EXPECT_TRUE(text.startsWith(c.textStart)) << text.toStdString();
    EXPECT_EQ(N2YOService::mapErrorMessage(text), c.message) << text.toStdString();
    // The key must not appear in the error text, whatever the path that produced it.
    EXPECT_FALSE(text.contains(testKey)) << text.toStdString();
    // Qt sends an idempotent request once more when the peer drops it unanswered.
    if (c.requestSent) {
        EXPECT_GE(server.requests().size(), 1);
    } else {
        // Key and satellite failures never reach the network, and refused or unresolved
        // connections never reach this server.
        EXPECT_TRUE(server.requests().isEmpty());
    }
}

namespace n2yo_service_test_detail {

// Turns a fixed reply into a setup that routes it for the passes path.
std::function<void(N2YOServiceTest &, LoopbackHttpServer &, MemorySecureStore &)>
replyWith(LoopbackHttpServer::Reply r)
{
    return [r](N2YOServiceTest &, LoopbackHttpServer &s, MemorySecureStore &) { s.route(passesPath, r); };
}

// The body carries an "error" field, yet the expected texts are built from the status and reason
// only, so a non-200 status is reported before the body is read.
LoopbackHttpServer::Reply status(int code, const QByteArray &reason)
{
    return LoopbackHttpServer::Reply::json(R"({"error":"refused"})", code, reason);
}

// A complete, valid body sent in truncated mode, so the expected failure comes from the transport
// and not from the JSON.
LoopbackHttpServer::Reply truncated()
{
    auto r = LoopbackHttpServer::Reply::json(reply(QByteArray("[") + issPass + "]"));
    r.mode = LoopbackHttpServer::Reply::Mode::truncated;
    return r;
}

// The same text is expected for a missing, empty or unreadable key.
const QString noKeyText = QStringLiteral("N2YO API key not configured. Please add your API key in Settings.");

} // namespace n2yo_service_test_detail

// 401 and 429 get their own texts while other statuses give "code - reason", ending in "- " when
// the reason is empty; JSON errors keep the parser's "[json.exception.parse_error" prefix; a
// non-text error is written as compact JSON; and echoed keys become "<redacted>".
INSTANTIATE_TEST_SUITE_P(
    Cases, N2YOServiceFailures,
    ::testing::Values(
        FailureCase{"NoKey", [](auto &, auto &, MemorySecureStore &st) { st.values.clear(); }, "ISS", noKeyText,
                    noKeyText, apiKeyMessage, false},
        FailureCase{"EmptyKey",
                    [](auto &, auto &, MemorySecureStore &st) { st.values.insert("n2yo_api_key", QString()); }, "ISS",
                    noKeyText, noKeyText, apiKeyMessage, false},
        FailureCase{"UnreadableKey", [](auto &, auto &, MemorySecureStore &st) { st.failReads = true; }, "ISS",
                    noKeyText, noKeyText, apiKeyMessage, false},
        FailureCase{"UnknownSatellite", [](auto &, auto &, auto &) {}, " Not A Sat",
                    "NORAD ID not found for satellite:  Not A Sat", "NORAD ID", unknownSatMessage, false},
        FailureCase{"Status401", replyWith(status(401, "Unauthorized")), "ISS",
                    "Invalid N2YO API key. Please check your API key in Settings.", "Invalid", apiKeyMessage, true},
        FailureCase{"Status403", replyWith(status(403, "Forbidden")), "ISS", "N2YO API Error: 403 - Forbidden",
                    "N2YO API Error", genericMessage, true},
        FailureCase{"Status403NoReason", replyWith(status(403, "")), "ISS", "N2YO API Error: 403 - ",
                    "N2YO API Error", genericMessage, true},
        FailureCase{"Status429", replyWith(status(429, "Too Many Requests")), "ISS",
                    "N2YO API rate limit exceeded. Please try again later.", "N2YO API rate", rateLimitMessage, true},
        FailureCase{"Status500", replyWith(status(500, "Internal Server Error")), "ISS",
                    "N2YO API Error: 500 - Internal Server Error", "N2YO API Error", genericMessage, true},
        FailureCase{"Status503", replyWith(status(503, "Service Unavailable")), "ISS",
                    "N2YO API Error: 503 - Service Unavailable", "N2YO API Error", genericMessage, true},
        FailureCase{"RefusedPort",
                    [](N2YOServiceTest &, auto &, auto &) {
                        Endpoints e;
                        // Overrides the fixture's base with a port that refuses connections, so
                        // the failure happens before the server sees anything.
                        e.n2yoBase = QStringLiteral("http://127.0.0.1:%1").arg(refusedPort());
                        Endpoints::set(e);
                    },
                    "ISS", QString(), "SocketException", noNetworkMessage, false},
        FailureCase{"UnknownHost",
                    [](N2YOServiceTest &, auto &, auto &) {
                        Endpoints e;
                        // The .invalid top-level name never resolves, so this reaches the host
                        // look-up failure.
                        e.n2yoBase = QStringLiteral("http://no-such-host.invalid");
                        Endpoints::set(e);
                    },
                    "ISS", QString(), "Failed host lookup", noNetworkMessage, false},
        FailureCase{"ClosedAtOnce", replyWith(LoopbackHttpServer::Reply::closeAtOnce()), "ISS", QString(),
                    "SocketException", noNetworkMessage, true},
        FailureCase{"TruncatedBody", replyWith(truncated()), "ISS", QString(), "SocketException", noNetworkMessage,
                    true},
        FailureCase{"EmptyBody", replyWith(LoopbackHttpServer::Reply::json("")), "ISS", QString(),
                    "[json.exception.parse_error", genericMessage, true},
        FailureCase{"NotJson", replyWith(LoopbackHttpServer::Reply::json("<html>502 Bad Gateway</html>")), "ISS",
                    QString(), "[json.exception.parse_error", genericMessage, true},
        FailureCase{"TopLevelArray", replyWith(LoopbackHttpServer::Reply::json(QByteArray("[") + issPass + "]")),
                    "ISS", "Unexpected reply: a JSON array where an object belongs", "Unexpected", genericMessage,
                    true},
        FailureCase{"ErrorKey", replyWith(LoopbackHttpServer::Reply::json(R"({"error":"Invalid API Key!"})")), "ISS",
                    "N2YO API Error: Invalid API Key!", "N2YO API Error", genericMessage, true},
        FailureCase{"ErrorKeyNotText", replyWith(LoopbackHttpServer::Reply::json(R"({"error":{"code":7}})")), "ISS",
                    R"(N2YO API Error: {"code":7})", "N2YO API Error", genericMessage, true},
        FailureCase{"ErrorEchoesTheKey",
                    replyWith(LoopbackHttpServer::Reply::json(R"({"error":"Unknown key KEY-7Q2X-99","passes":[]})")),
                    "ISS", "N2YO API Error: Unknown key <redacted>", "N2YO API Error", genericMessage, true},
        FailureCase{"ReasonEchoesTheKey", replyWith(status(400, "Bad key KEY-7Q2X-99")), "ISS",
                    "N2YO API Error: 400 - Bad key <redacted>", "N2YO API Error", genericMessage, true}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// A server may echo the key in any form; none of it reaches the error text.
TEST_F(N2YOServiceTest, KeyEchoedInAnyFormNeverReachesTheError)
{
    // Non-ASCII letters, a space and a slash make the UTF-8 bytes, a Latin-1 reading and the
    // percent-encoded form all differ from the raw text.
    const QString key = QString::fromUtf8("k\u013E\u00FA\u010D 7/x");
    const QByteArray utf8 = key.toUtf8();
    // toPercentEncoding writes upper-case hex; the lower-cased copy checks that redaction also
    // catches the other case.
    const QByteArray lowerPercent = QUrl::toPercentEncoding(key).toLower();
    struct Echo {
        const char *name;
        LoopbackHttpServer::Reply reply;
        QString text;
    };
    const Echo echoes[] = {
        {"reasonReadAsLatin1", status(400, "Bad key " + utf8), QStringLiteral("N2YO API Error: 400 - Bad key <redacted>")},
        {"errorFieldRaw", LoopbackHttpServer::Reply::json(R"({"error":"Unknown key )" + utf8 + R"("})"),
         QStringLiteral("N2YO API Error: Unknown key <redacted>")},
        {"errorFieldPercentLowerCase", LoopbackHttpServer::Reply::json(R"({"error":"Unknown key )" + lowerPercent + R"("})"),
         QStringLiteral("N2YO API Error: Unknown key <redacted>")},
        {"reasonPercentUpperCase", status(400, "Bad key " + QUrl::toPercentEncoding(key)),
         QStringLiteral("N2YO API Error: 400 - Bad key <redacted>")},
    };
    // Set before any fetch, so each echo below is checked against this key and not the seeded one.
    secure->values.insert(QStringLiteral("n2yo_api_key"), key);
    // Index of the echo the route serves; it is captured by reference so each later fetch gets the
    // next reply.
    int current = 0;
    // The route lambda is called per request, so it returns whichever echo current selects at that
    // moment.
    server.route(passesPath, [&](const LoopbackHttpServer::Request &) { return echoes[current].reply; });
    for (const Echo &e : echoes) {
        SCOPED_TRACE(e.name);
        TaskProbe<QList<PassRecord>> probe(fetch());
        ASSERT_TRUE(probe.wait(20000));
        ASSERT_TRUE(probe.failed());
        EXPECT_EQ(probe.error(), e.text);
        // Advanced only after the probe finishes, so a request can't pick up the next echo too
        // early.
        ++current;
    }
}

// Whatever the key holds and however the server garbles or encodes it, neither
// the error nor the text the sheet shows (sanitised) gives any piece of it back.
TEST_F(N2YOServiceTest, NoEchoOfTheKeyInAnyEncodingReachesTheError)
{
    // Read by the route at request time, so changing it between fetches changes what the server
    // echoes.
    std::string payload;
    server.route(passesPath, [&](const LoopbackHttpServer::Request &) {
        return LoopbackHttpServer::Reply::json(
            QByteArray::fromStdString(nlohmann::json{{"error", "Invalid API Key: " + payload}}.dump()));
    });
    for (const QString &key : secret_echoes::secrets()) {
        secure->values.insert(QStringLiteral("n2yo_api_key"), key);
        for (const secret_echoes::Encoding &e : secret_echoes::encodings()) {
            // Skips key and encoding pairs that secret_echoes::applies rejects.
            if (!secret_echoes::applies(e, key))
                continue;
            // The server's error then carries the key in this encoding after a fixed prefix.
            payload = e.encode(key).toStdString();
            const std::string where = std::string(e.name) + " / " + key.toStdString();
            TaskProbe<QList<PassRecord>> probe(fetch());
            ASSERT_TRUE(probe.wait(20000)) << where;
            ASSERT_TRUE(probe.failed()) << where;
            const QString error = probe.error();
            EXPECT_TRUE(error.startsWith(QStringLiteral("N2YO API Error: Invalid API Key: "))) << where;
            // leak gives an empty string when no piece of the key is found; otherwise it shows
            // what got through.
            EXPECT_EQ(secret_echoes::leak(error, key), "") << where << "\n" << error.toStdString();
            // The sanitised text shown to the user must leak nothing either.
            EXPECT_EQ(secret_echoes::leak(error_sanitizer::sanitiseError(error), key), "") << where;
        }
    }
}

TEST_F(N2YOServiceTest, SilentServerTimesOutAfterThirtySecondsOfVirtualTime)
{
    // Timers follow the fake clock for this scope, so the 30-second timeout runs without waiting
    // in real time.
    ScopedFakeClock clock;
    server.route(passesPath, LoopbackHttpServer::Reply::silent());
    TaskProbe<QList<PassRecord>> probe(fetch());
    QElapsedTimer t;
    t.start();
    // Spins the event loop for up to five real seconds until the request arrives, so virtual time
    // only starts once the request is in flight.
    while (server.requests().isEmpty() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(server.requests().size(), 1);
    // One millisecond short of 30000 must not end the request; the next millisecond must.
    clock->advance(29999);
    EXPECT_FALSE(probe.done());
    clock->advance(1);
    ASSERT_TRUE(probe.wait(5000));
    ASSERT_TRUE(probe.failed());
    // The client's own timeout text, which mapErrorMessage turns into the timeout message.
    EXPECT_EQ(probe.error(), QStringLiteral("Request timed out. Please check your internet connection."));
    EXPECT_EQ(N2YOService::mapErrorMessage(probe.error()), timeoutMessage);
}

TEST_F(N2YOServiceTest, ClientClosedByItsOwnerEndsTheRequest)
{
    server.route(passesPath, LoopbackHttpServer::Reply::silent());
    TaskProbe<QList<PassRecord>> probe(fetch());
    QElapsedTimer t;
    t.start();
    while (server.requests().isEmpty() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Closing the client while the server stays silent must end the pending task with a failure
    // instead of leaving it to hang.
    client.close();
    ASSERT_TRUE(probe.wait(5000));
    ASSERT_TRUE(probe.failed());
    EXPECT_EQ(N2YOService::mapErrorMessage(probe.error()), genericMessage);
}

TEST_F(N2YOServiceTest, GetApiKeyGivesNoKeyForEmptyOrUnreadable)
{
    // A stored key comes back as is; an empty value and a failed read both count as no key.
    EXPECT_EQ(runTask(N2YOService::getApiKey()), std::optional<QString>(testKey));
    secure->values.insert(QStringLiteral("n2yo_api_key"), QString());
    EXPECT_EQ(runTask(N2YOService::getApiKey()), std::nullopt);
    secure->values.insert(QStringLiteral("n2yo_api_key"), testKey);
    secure->failReads = true;
    EXPECT_EQ(runTask(N2YOService::getApiKey()), std::nullopt);
}

// ---------------------------------------------------------------------------
// One pass object → record.

namespace n2yo_service_test_detail {
// Parses a literal test pass; nlohmann's parse throws on malformed text.
Json item(const char *text)
{
    return Json::parse(text);
}
} // namespace n2yo_service_test_detail

TEST(N2YOTransform, WritesTheTwentyKeysInOrderWithIntegerAndFloatKinds)
{
    // The satellite name given here, not anything in the item, fills the first two keys.
    const auto r = N2YOService::transformN2YOPass(item(issPass), QStringLiteral("AO-91"));
    ASSERT_TRUE(r.has_value());
    std::vector<std::string> keys;
    for (const auto &[k, v] : r->items())
        keys.push_back(k);
    const std::vector<std::string> expected = {
        "satellite", "satellite_name", "start", "start_time", "aos_time", "aos", "time",
        "end", "end_time", "los_time", "los", "duration", "pass_duration", "length",
        "max_time", "max_elevation", "elevation", "max_el", "peak_elevation", "pass"};
    // Exactly twenty keys, in this order, with none added or dropped.
    EXPECT_EQ(keys, expected);
    for (const char *k : {"duration", "pass_duration", "length"})
        for (const char *f : {"days", "seconds", "microseconds"})
            EXPECT_TRUE((*r)[k][f].is_number_integer()) << k << "." << f;
    for (const char *k : {"max_elevation", "elevation", "max_el", "peak_elevation"})
        EXPECT_TRUE((*r)[k].is_number_float()) << k;
    for (const auto &row : (*r)["pass"]["az_el_time"])
        for (const auto &v : row)
            EXPECT_TRUE(v.is_number_float());
    // "pass" holds only az_el_time.
    EXPECT_EQ((*r)["pass"].size(), 1u);
}

TEST(N2YOTransform, IntegerElevationAndAzimuthsBecomeFloats)
{
    const auto r = N2YOService::transformN2YOPass(
        item(R"({"startUTC":0,"endUTC":60,"maxUTC":30,"maxEl":47,"startAz":10,"maxAz":20,"endAz":30})"),
        QStringLiteral("ISS"));
    ASSERT_TRUE(r.has_value());
    // An integer 47 is written as 47.0.
    EXPECT_EQ((*r)["max_el"].dump(), "47.0");
    EXPECT_EQ((*r)["pass"].dump(), R"({"az_el_time":[[10.0,0.0],[20.0,47.0],[30.0,0.0]]})");
    // startUTC 0 is the epoch itself, with milliseconds always written as .000.
    EXPECT_EQ((*r)["start"], "1970-01-01T00:00:00.000Z");
}

TEST(N2YOTransform, MissingMaxElevationAndAzimuthsReadAsZero)
{
    const auto r = N2YOService::transformN2YOPass(item(R"({"startUTC":100,"endUTC":700,"maxUTC":400,"maxAz":35.5})"),
                                                  QStringLiteral("ISS"));
    ASSERT_TRUE(r.has_value());
    for (const char *k : {"max_elevation", "elevation", "max_el", "peak_elevation"})
        EXPECT_EQ((*r)[k].dump(), "0.0") << k;
    // maxAz is kept while the missing start and end azimuths and maxEl read as 0.0.
    EXPECT_EQ((*r)["pass"]["az_el_time"].dump(), "[[0.0,0.0],[35.5,0.0],[0.0,0.0]]");
}

// An absent or null duration becomes endUTC − startUTC = 700 − 100 = 600; 612.9 is truncated to
// 612 and not rounded; 615 is kept as it is.
TEST(N2YOTransform, DurationIsTruncatedOrComputed)
{
    const struct {
        const char *json;
        qint64 seconds;
    } cases[] = {
        {R"({"startUTC":100,"endUTC":700,"maxUTC":400})", 600},
        {R"({"startUTC":100,"endUTC":700,"maxUTC":400,"duration":null})", 600},
        {R"({"startUTC":100,"endUTC":700,"maxUTC":400,"duration":612.9})", 612},
        {R"({"startUTC":100,"endUTC":700,"maxUTC":400,"duration":615})", 615},
    };
    for (const auto &c : cases) {
        const auto r = N2YOService::transformN2YOPass(item(c.json), QStringLiteral("ISS"));
        ASSERT_TRUE(r.has_value()) << c.json;
        for (const char *k : {"duration", "pass_duration", "length"}) {
            EXPECT_EQ((*r)[k].dump(), Json({{"days", 0}, {"seconds", c.seconds}, {"microseconds", 0}}).dump())
                << c.json << " " << k;
        }
    }
}

TEST(N2YOTransform, UnreadableItemsGiveNoRecord)
{
    // Each is rejected: a float, missing, null or overflowing time, wrong-typed maxEl, endAz or
    // duration, a 1e300 duration, a time one second past the largest value the range test below
    // accepts, and items that are not objects.
    for (const char *text : {
             R"({"startUTC":1772388249.0,"endUTC":1772388870,"maxUTC":1772388561})",
             R"({"endUTC":1772388870,"maxUTC":1772388561})",
             R"({"startUTC":1772388249,"maxUTC":1772388561})",
             R"({"startUTC":1772388249,"endUTC":1772388870})",
             R"({"startUTC":null,"endUTC":1772388870,"maxUTC":1772388561})",
             R"({"startUTC":1772388249,"endUTC":1772388870,"maxUTC":1772388561,"maxEl":"47"})",
             R"({"startUTC":1772388249,"endUTC":1772388870,"maxUTC":1772388561,"endAz":[1]})",
             R"({"startUTC":1772388249,"endUTC":1772388870,"maxUTC":1772388561,"duration":"612"})",
             R"({"startUTC":1772388249,"endUTC":1772388870,"maxUTC":1772388561,"duration":1e300})",
             R"({"startUTC":253402300800,"endUTC":253402300900,"maxUTC":253402300850})",
             R"({"startUTC":18446744073709551615,"endUTC":1,"maxUTC":1})",
             R"([1772388249,1772388870,1772388561])",
             R"("pass")",
         })
        EXPECT_EQ(N2YOService::transformN2YOPass(item(text), QStringLiteral("ISS")), std::nullopt) << text;
}

TEST(N2YOTransform, TimeTextsMatchTheCalendarOverTheWholeRange)
{
    // Both ends of the four-digit years, the epoch, leap days, and a random spread.
    std::vector<qint64> seconds = {-62135596800LL, 253402300799LL, -1, 0, 951782400, 951868799, 4107542400LL,
                                   1772388249};
    // A fixed seed keeps the random spread identical on every run, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<qint64> any(-62135596800LL, 253402300799LL);
    for (int i = 0; i < 2000; ++i)
        seconds.push_back(any(rng));
    for (qint64 s : seconds) {
        Json pass = {{"startUTC", s}, {"endUTC", s}, {"maxUTC", s}};
        const auto r = N2YOService::transformN2YOPass(pass, QStringLiteral("ISS"));
        ASSERT_TRUE(r.has_value()) << s;
        // QDateTime serves as the reference calendar for the service's own text formatting.
        const QString expected =
            QDateTime::fromSecsSinceEpoch(s, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.000Z"));
        ASSERT_EQ(QString::fromStdString((*r)["start"].get<std::string>()), expected) << s;
    }
}

// ---------------------------------------------------------------------------

TEST(N2YOFirstTime, OnlyTheFirstPresentKeyIsTried)
{
    // Shows that firstTime looks only at the first listed key that is present and non-null.
    const Json good = "2026-03-01T18:04:09.000Z";
    const QDateTime aos = QDateTime(QDate(2026, 3, 1), QTime(18, 4, 9), Qt::UTC);
    const QStringList keys = {QStringLiteral("start"), QStringLiteral("aos")};

    EXPECT_EQ(N2YOService::firstTime(Json{{"start", good}}, keys), aos);
    EXPECT_EQ(N2YOService::firstTime(Json{{"aos", good}}, keys), aos);
    // A null value counts as absent, so the search moves on to "aos".
    EXPECT_EQ(N2YOService::firstTime(Json{{"start", nullptr}, {"aos", good}}, keys), aos);
    // A present but unparsable value, or a number, ends the search with nullopt rather than
    // falling through to "aos".
    EXPECT_EQ(N2YOService::firstTime(Json{{"start", "soon"}, {"aos", good}}, keys), std::nullopt);
    EXPECT_EQ(N2YOService::firstTime(Json{{"start", 1772388249}, {"aos", good}}, keys), std::nullopt);
    // Keys not in the list are ignored, even if they hold a valid time.
    EXPECT_EQ(N2YOService::firstTime(Json{{"time", good}}, keys), std::nullopt);
    EXPECT_EQ(N2YOService::firstTime(Json::object(), keys), std::nullopt);
    // An empty key list always gives nullopt.
    EXPECT_EQ(N2YOService::firstTime(Json{{"start", good}}, {}), std::nullopt);

    const auto r = N2YOService::transformN2YOPass(Json::parse(issPass), QStringLiteral("ISS"));
    // Reads the end time back from a transformed record by one of its alias keys.
    const auto los = N2YOService::firstTime(*r, {"end", "end_time", "los_time", "los"});
    ASSERT_TRUE(los.has_value());
    EXPECT_EQ(los->toSecsSinceEpoch(), 1772388870);
    // The parsed time is UTC, not local time.
    EXPECT_EQ(los->timeSpec(), Qt::UTC);
}

TEST(N2YOMapErrorMessage, FirstMatchingPatternDecides)
{
    // The order of checks decides: "key rejected: rate limit" hits the key rule first, "connection
    // reset" counts as a timeout but "Connection refused" as no network, and a bare "Timeout" or
    // "CONNECTION" matches nothing.
    const std::pair<const char *, QString> cases[] = {
        {"N2YO API key not configured. Please add your API key in Settings.", apiKeyMessage},
        {"Invalid N2YO API key. Please check your API key in Settings.", apiKeyMessage},
        {"N2YO API key rejected: rate limit", apiKeyMessage},
        {"N2YO API rate limit exceeded. Please try again later.", rateLimitMessage},
        {"TimeoutException: the request took longer than 30000 ms", timeoutMessage},
        {"Request timed out. Please check your internet connection.", timeoutMessage},
        {"socket timeout", timeoutMessage},
        {"SocketException: connection reset by peer", timeoutMessage},
        {"SocketException: Connection refused", noNetworkMessage},
        {"Failed host lookup: Host no-such-host.invalid not found", noNetworkMessage},
        {"HandshakeException: bad record", secureMessage},
        {"Certificate has expired", secureMessage},
        {"NORAD ID not found for satellite: XO-99", unknownSatMessage},
        {"N2YO API Error: 403 - Forbidden", genericMessage},
        {"Timeout", genericMessage},
        {"CONNECTION lost", genericMessage},
        {"", genericMessage},
    };
    for (const auto &[text, message] : cases)
        EXPECT_EQ(N2YOService::mapErrorMessage(QString::fromUtf8(text)), message) << text;
    // An N2YOError built from rate-limit text also maps to the rate-limit message.
    EXPECT_EQ(N2YOService::mapErrorMessage(N2YOError(QStringLiteral("N2YO API rate limit exceeded."))),
              rateLimitMessage);
}

} // namespace
