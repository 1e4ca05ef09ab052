/*
 * Tests the elevation lookup service, which turns a position and a fix altitude into a height in
 * metres. The pure helpers are covered first: the three-decimal position key, display rounding,
 * and reply parsing with its plausible-height range. The fixture then points the elevation
 * endpoint at a loopback HTTP server and installs an in-memory preference store. Against these,
 * forPosition is run end to end: lookup, a cache persisted across instances, fallback to the fix
 * altitude, and reporting of timeouts and transport failures. Every error the service reports
 * lands in `reported`, so each test can check which failures were reported.
 */
#include "services/elevation_service.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "endpoints.h"
#include "platform/preference_store.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

namespace elevation_service_test_detail {

using Reply = LoopbackHttpServer::Reply;
const QByteArray elevationPath = "/v1/elevation";

} // namespace elevation_service_test_detail

using namespace elevation_service_test_detail;

class ElevationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service's cache is read back from this same store through cachedText, and tests
        // prime it directly with setString before creating a service.
        store = std::make_shared<MemoryPreferenceStore>();
        stores.emplace(store);
        Endpoints endpoints;
        // Every lookup now goes to the loopback server, so server.requests() records exactly what
        // the service sent.
        endpoints.elevationBase = server.baseUrl();
        Endpoints::set(endpoints);
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp; the optional lets SetUp emplace ScopedStores only
        // after the store exists.
        Endpoints::reset();
        stores.reset();
    }

    std::unique_ptr<ElevationService> newService()
    {
        auto service = std::make_unique<ElevationService>();
        // Each report is kept as a (source, message) pair. Refused replies must leave this empty,
        // while a timeout or a transport failure adds exactly one entry.
        service->setErrorReporter([this](const std::exception &e, const QString &source) {
            reported.append({source, QString::fromUtf8(e.what())});
        });
        return service;
    }

    // An empty string when the key is absent, so tests can compare against exact JSON text.
    QString cachedText() const { return store->getString(ElevationService::cacheKey).value_or(QString()); }

    std::shared_ptr<MemoryPreferenceStore> store;
    std::optional<ScopedStores> stores;
    LoopbackHttpServer server;
    QList<QPair<QString, QString>> reported;
};

TEST(ElevationServiceFormat, PositionKeyHasThreeDecimals)
{
    // Rounds rather than truncates: 51.50123 gives 51.501, and -0.14249 gives -0.142.
    EXPECT_EQ(ElevationService::positionKey(51.50123, -0.14249), "51.501,-0.142");
    EXPECT_EQ(ElevationService::positionKey(10, 20), "10.000,20.000");
    // 151.20999 rounds up to 151.210, carrying into the second decimal.
    EXPECT_EQ(ElevationService::positionKey(-33.86789, 151.20999), "-33.868,151.210");
    // Either side of zero shares one key.
    EXPECT_EQ(ElevationService::positionKey(-0.0001, 0.0001), "0.000,0.000");
}

TEST(ElevationServiceFormat, DisplayRoundsHalvesAwayFromZero)
{
    // 35.5 goes up to 36 and -2.5 goes down to -3. The value -0.4 prints as "0 m" with no sign.
    EXPECT_EQ((ElevationResult{35.2, ElevationSource::gps}).display(), "35 m");
    EXPECT_EQ((ElevationResult{35.5, ElevationSource::dem}).display(), "36 m");
    EXPECT_EQ((ElevationResult{-2.5, ElevationSource::dem}).display(), "-3 m");
    EXPECT_EQ((ElevationResult{-0.4, ElevationSource::dem}).display(), "0 m");
}

TEST(ElevationServiceFormat, ReplyMustHoldAPlausibleHeight)
{
    // A height is accepted from -500 to 20000 inclusive, either as a number or as the first
    // element of an array. Wrong types, a missing key, a top-level array, overflow such as 1e400
    // and non-JSON bodies all yield nullopt.
    const std::vector<std::pair<QByteArray, std::optional<double>>> cases = {
        {R"({"elevation":[38.0]})", 38.0},
        {R"({"elevation":[38.5, 12.0]})", 38.5},
        {R"({"elevation":12})", 12.0},
        {R"({"elevation":-500})", -500.0},
        {R"({"elevation":20000})", 20000.0},
        {R"({"elevation":[]})", std::nullopt},
        {R"({"elevation":[-600]})", std::nullopt},
        {R"({"elevation":20000.5})", std::nullopt},
        {R"({"elevation":1e400})", std::nullopt},
        {R"({"elevation":1e9})", std::nullopt},
        {R"({"elevation":NaN})", std::nullopt},
        {R"({"elevation":"38"})", std::nullopt},
        {R"({"elevation":["38"]})", std::nullopt},
        {R"({"elevation":null})", std::nullopt},
        {R"({"elevation":true})", std::nullopt},
        {R"({"elevation":{"m":3}})", std::nullopt},
        {R"({"height":38})", std::nullopt},
        {R"([38])", std::nullopt},
        {"nan", std::nullopt},
        {"", std::nullopt},
        {"<html>busy</html>", std::nullopt},
    };
    // The body is streamed into the failure message so a failing case can be identified.
    for (const auto &[body, expected] : cases)
        EXPECT_EQ(ElevationService::parseReply(body), expected) << body.toStdString();
}

TEST_F(ElevationServiceTest, LooksUpOnceAndAnswersFromTheCacheAlsoAfterARestart)
{
    server.route(elevationPath, Reply::json(R"({"elevation":[123.4]})"));
    auto service = newService();
    // The key is 51.501,-0.142, as the query string shows. The DEM height of 123.4 replaces the
    // fix altitude of 35.2.
    auto first = runTask(service->forPosition(51.50123, -0.14249, 35.2));
    ASSERT_TRUE(first.has_value());
    EXPECT_DOUBLE_EQ(first->metres, 123.4);
    EXPECT_EQ(first->source, ElevationSource::dem);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/v1/elevation?latitude=51.501&longitude=-0.142");
    // The cache persists as a JSON object that maps each position key to metres.
    EXPECT_EQ(cachedText(), R"({"51.501,-0.142":123.4})");

    // The same key again: no request.
    auto second = runTask(service->forPosition(51.5014, -0.1424, 0));
    // 51.5014 and -0.1424 round to the same key. A fix altitude of 0 gives no answer on its own
    // (see FixAltitudeOutsideTheRuleGivesNoAnswer), so this 123.4 can only come from the cache.
    ASSERT_TRUE(second.has_value());
    EXPECT_DOUBLE_EQ(second->metres, 123.4);
    EXPECT_EQ(second->source, ElevationSource::dem);

    // A new run reads the persisted cache.
    service.reset();
    auto restarted = newService();
    auto third = runTask(restarted->forPosition(51.501, -0.142, 0));
    ASSERT_TRUE(third.has_value());
    EXPECT_DOUBLE_EQ(third->metres, 123.4);
    EXPECT_EQ(third->source, ElevationSource::dem);
    // Still one request, so the new instance loaded the cache from the store.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(ElevationServiceTest, UnusableRepliesFallBackToTheFixAndAreNotCached)
{
    // Each reply fails for its own reason: an empty array, a height below -500 or above 20000, a
    // string, a non-JSON body, or an HTTP 500 despite a valid body.
    const std::vector<Reply> replies = {
        Reply::json(R"({"elevation":[]})"),
        Reply::json(R"({"elevation":[-600]})"),
        Reply::json(R"({"elevation":1e12})"),
        Reply::json(R"({"elevation":"high"})"),
        Reply::json("NaN"),
        Reply::json(R"({"elevation":[12.0]})", 500, "Internal Server Error"),
    };
    for (const Reply &reply : replies) {
        server.route(elevationPath, reply);
        // A new service for each reply, so cacheSize starts from an empty in-memory cache every
        // time.
        auto service = newService();
        auto result = runTask(service->forPosition(47.0, 8.0, 35.2));
        ASSERT_TRUE(result.has_value()) << reply.body.toStdString();
        EXPECT_DOUBLE_EQ(result->metres, 35.2);
        EXPECT_EQ(result->source, ElevationSource::gps);
        EXPECT_EQ(result->display(), "35 m");
        EXPECT_EQ(service->cacheSize(), 0u);
    }
    EXPECT_FALSE(store->contains(ElevationService::cacheKey));
    // Refused replies are no errors.
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(ElevationServiceTest, FixAltitudeOutsideTheRuleGivesNoAnswer)
{
    server.route(elevationPath, Reply::json(R"({"elevation":[]})"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The fix altitude of 0.0 is treated as no altitude, as are NaN and infinity. Both bounds,
    // -500 and 20000, are inclusive. The server's empty array never gives a height, so only the
    // fix can answer.
    const std::vector<std::pair<double, bool>> cases = {
        {0.0, false}, {nan, false}, {inf, false}, {-500.5, false}, {20000.5, false},
        {-500.0, true}, {20000.0, true}, {-3.0, true}, {35.2, true}};
    auto service = newService();
    for (const auto &[altitude, answered] : cases) {
        auto result = runTask(service->forPosition(47.0, 8.0, altitude));
        EXPECT_EQ(result.has_value(), answered) << altitude;
        if (result)
            EXPECT_EQ(result->source, ElevationSource::gps);
    }
}

TEST_F(ElevationServiceTest, TimeoutIsReportedAndTheFallbackAnswers)
{
    // The fake clock lets the test step past the timeout without waiting in real time.
    ScopedFakeClock clock;
    server.route(elevationPath, Reply::silent());
    auto service = newService();
    TaskProbe<std::optional<ElevationResult>> probe(service->forPosition(47.0, 8.0, 412.0));
    QElapsedTimer t;
    t.start();
    // Events are pumped for up to 5 s of real time until the request reaches the loopback server.
    // The timeout is only stepped after that.
    while (server.requests().isEmpty() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(server.requests().size(), 1);
    // One millisecond short of lookupTimeoutMs, the task must still be pending; the final
    // millisecond triggers the timeout.
    clock->advance(ElevationService::lookupTimeoutMs - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(probe.done());
    clock->advance(1);
    ASSERT_TRUE(probe.wait());
    ASSERT_TRUE(probe.value().has_value());
    EXPECT_DOUBLE_EQ(probe.value()->metres, 412.0);
    EXPECT_EQ(probe.value()->source, ElevationSource::gps);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].first, "elevation-service");
    // The report carries the source tag and an error text naming TimeoutException.
    EXPECT_TRUE(reported[0].second.contains("TimeoutException")) << reported[0].second.toStdString();
}

TEST_F(ElevationServiceTest, TransportFailureIsReported)
{
    server.route(elevationPath, Reply::closeAtOnce());
    auto service = newService();
    // The connection closes at once and the fix altitude is 0, so no fallback exists and the
    // result is empty.
    auto result = runTask(service->forPosition(47.0, 8.0, 0));
    EXPECT_FALSE(result.has_value());
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].first, "elevation-service");
}

TEST_F(ElevationServiceTest, AFullCacheStartsAgainWithTheNewHeight)
{
    // Latitudes i*0.01 stay distinct after three-decimal rounding, so the object holds exactly
    // maxEntries keys.
    nlohmann::ordered_json full = nlohmann::ordered_json::object();
    for (int i = 0; i < ElevationService::maxEntries; ++i)
        full[ElevationService::positionKey(i * 0.01, 1.0).toStdString()] = double(i);
    runTask(store->setString(ElevationService::cacheKey, QString::fromStdString(full.dump())));
    server.route(elevationPath, Reply::json(R"({"elevation":[7.5]})"));

    auto service = newService();
    // 60,10 is not cached, so a lookup happens. Adding to the full cache starts it again, leaving
    // only the new entry.
    auto result = runTask(service->forPosition(60.0, 10.0, 0));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(service->cacheSize(), 1u);
    EXPECT_EQ(cachedText(), R"({"60.000,10.000":7.5})");
}

TEST_F(ElevationServiceTest, DamagedCacheEntriesAreSkipped)
{
    // Only "3.000,4.000":5 and "9.000,9.000":-12.5 are in-range numbers. The string, 1e9 and the
    // array are skipped, which leaves cacheSize at 2.
    runTask(store->setString(ElevationService::cacheKey,
                             R"({"1.000,2.000":"x","3.000,4.000":5,"5.000,6.000":1e9,"7.000,8.000":[1],"9.000,9.000":-12.5})"));
    auto service = newService();
    // The fix altitude is 0, so the 5.0 must come from the cache, with no request made.
    auto cached = runTask(service->forPosition(3.0, 4.0, 0));
    ASSERT_TRUE(cached.has_value());
    EXPECT_DOUBLE_EQ(cached->metres, 5.0);
    EXPECT_EQ(service->cacheSize(), 2u);
    EXPECT_TRUE(server.requests().isEmpty());

    // An unparseable cache text means the fresh service finds 3,4 uncached and looks it up.
    runTask(store->setString(ElevationService::cacheKey, "not json"));
    auto fresh = newService();
    server.route(elevationPath, Reply::json(R"({"elevation":3})"));
    auto looked = runTask(fresh->forPosition(3.0, 4.0, 0));
    ASSERT_TRUE(looked.has_value());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ElevationServiceTest, NoPositionMeansNoRequest)
{
    auto service = newService();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN latitude sends no request, but the fix of 20.0 still answers as gps.
    auto result = runTask(service->forPosition(nan, 8.0, 20.0));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->source, ElevationSource::gps);
    // Latitude 91 sends no request, and with a fix altitude of 0 nothing answers.
    EXPECT_FALSE(runTask(service->forPosition(91.0, 8.0, 0)).has_value());
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
