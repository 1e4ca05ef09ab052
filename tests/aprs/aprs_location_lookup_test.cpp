/*
 * Tests the location lookup singleton against a loopback HTTP server. It covers the query it
 * sends, how entries are parsed, caching of hits and misses, sharing of concurrent requests, and
 * the rolling request window shared by all kinds of query. It also covers the per-request time
 * limit, the historical multi-name query and its cooldown, key probes, and that the API key stays
 * out of diagnostics and station texts. LookupService routes /api/get to a table of replies,
 * points Endpoints at itself and clears the singleton on setup and teardown, so each test starts
 * with no cache. Calls run through TaskProbe, with a fake clock wherever time matters.
 */
#include "aprs/aprs_location_lookup.h"

#include "endpoints.h"
#include "services/diagnostics_service.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/secret_echoes.h"
#include "support/test_support.h"

#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

// Every lookup here sends this key by default, and tests search diagnostics records and replies
// for it.
const QString kKey = QStringLiteral("k3yS3cr3tZZ");

// The lookup service on 127.0.0.1: answers each name from a table, records every query.
struct LookupService {
    LookupService()
    {
        // The request target is decoded by prefixing a dummy scheme and host. Names not in the
        // table get an ok reply with no entries, which the lookup counts as a miss.
        http.route("/api/get", [this](const LoopbackHttpServer::Request &req) {
            const QUrlQuery q(QUrl::fromEncoded("http://x" + req.target));
            const QString name = q.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
            if (replies.contains(name))
                return replies.value(name);
            return LoopbackHttpServer::Reply::json(R"({"result":"ok","found":0,"entries":[]})");
        });
        Endpoints e = Endpoints::current();
        e.aprsLookupBase = http.baseUrl();
        Endpoints::set(e);
        // The singleton outlives each test, so its cache and misses are cleared on both setup and
        // teardown.
        AprsLocationLookup::instance().clear();
    }
    ~LookupService()
    {
        AprsLocationLookup::instance().clear();
        Endpoints::reset();
    }
    int count() const { return http.requests().size(); }
    // Parses the query of the i-th recorded request, counting from zero.
    QUrlQuery query(int i) const { return QUrlQuery(QUrl::fromEncoded("http://x" + http.requests().at(i).target)); }

    LoopbackHttpServer http;
    QHash<QString, LoopbackHttpServer::Reply> replies;
};

// Builds a reply with one entry whose coordinates are strings. extra is pasted inside the entry
// object, so it must start with a comma.
LoopbackHttpServer::Reply found(const char *name, const char *lat, const char *lng, const char *extra = "")
{
    return LoopbackHttpServer::Reply::json(QByteArray(R"({"result":"ok","entries":[{"name":")") + name + R"(","lat":")"
                                           + lat + R"(","lng":")" + lng + '"' + extra + "}]}");
}

// A lookup still pending after the wait also comes back as nullopt.
std::optional<AprsLocation> lookupNow(const QString &call, const QString &key = kKey)
{
    TaskProbe<std::optional<AprsLocation>> probe(AprsLocationLookup::instance().lookup(call, key));
    EXPECT_TRUE(probe.wait());
    return probe.done() ? probe.value() : std::nullopt;
}

QList<AprsLocation> historicalNow(const QString &base, const QString &key = kKey)
{
    TaskProbe<QList<AprsLocation>> probe(AprsLocationLookup::instance().lookupHistoricalForCallsign(base, key));
    EXPECT_TRUE(probe.wait());
    return probe.done() ? probe.value() : QList<AprsLocation>{};
}

TEST(AprsLocationLookup, AsksWithTheFixedQueryAndReadsTheFirstEntry)
{
    ScopedFakeClock clock;
    LookupService service;
    // The reply's name is lower-case with a trailing blank, and the result comes back trimmed and
    // upper-cased.
    service.replies.insert(QStringLiteral("OH7RDA"),
                           found("oh7rda ", "62.1", "25.5", R"(,"lasttime":"1767225000","comment":"iGate","symbol":"/#")"));
    // The asked call is trimmed and upper-cased before it is sent as name. lasttime in seconds
    // becomes lastHeard, and fetchedAt is the fake clock's now.
    const auto location = lookupNow(QStringLiteral("  oh7rda "));
    ASSERT_TRUE(location);
    EXPECT_EQ(location->name, QStringLiteral("OH7RDA"));
    EXPECT_DOUBLE_EQ(location->lat, 62.1);
    EXPECT_DOUBLE_EQ(location->lon, 25.5);
    EXPECT_EQ(location->lastHeard, QDateTime::fromSecsSinceEpoch(1767225000, Qt::UTC));
    EXPECT_EQ(location->fetchedAt, clock->nowUtc());
    EXPECT_EQ(location->comment, QStringLiteral("iGate"));
    EXPECT_EQ(location->symbol, QStringLiteral("/#"));
    ASSERT_EQ(service.count(), 1);
    const QUrlQuery q = service.query(0);
    // Every query goes to /api/get with a fixed what=loc and format=json, plus the name and the
    // key.
    EXPECT_TRUE(service.http.requests().first().target.startsWith("/api/get?"));
    EXPECT_EQ(q.queryItemValue("name"), QStringLiteral("OH7RDA"));
    EXPECT_EQ(q.queryItemValue("what"), QStringLiteral("loc"));
    EXPECT_EQ(q.queryItemValue("apikey"), kKey);
    EXPECT_EQ(q.queryItemValue("format"), QStringLiteral("json"));
    EXPECT_EQ(service.http.requests().first().header("User-Agent"), QByteArray("Pelorin/6.0.0"));
    // The answer is kept: no second request.
    EXPECT_TRUE(lookupNow(QStringLiteral("OH7RDA")));
    EXPECT_EQ(service.count(), 1);
}

TEST(AprsLocationLookup, ReadsEntriesOfEveryShape)
{
    // Coordinates are read from numbers and from numeric strings alike. A missing name falls back
    // to the asked call, trimmed and upper-cased. Latitude must lie in -90..90 and longitude in
    // -180..180, ends included. A non-numeric, NaN or missing coordinate gives no location. An
    // unreadable lasttime keeps the position but leaves lastHeard empty.
    const struct {
        const char *why;
        const char *entry;
        bool position;
        const char *name;
        bool lastHeard;
    } cases[] = {
        {"numbers instead of texts", R"({"name":"A1","lat":10.5,"lng":-20.25,"lasttime":12})", true, "A1", true},
        {"no name: the asked one", R"({"lat":"1","lng":"2"})", true, "ASKED", false},
        {"latitude 91", R"({"lat":"91","lng":"0"})", false, "", false},
        {"longitude -180.5", R"({"lat":"0","lng":"-180.5"})", false, "", false},
        {"edges are in range", R"({"lat":"-90","lng":"180"})", true, "ASKED", false},
        {"not a number", R"({"lat":"north","lng":"0"})", false, "", false},
        {"NaN", R"({"lat":"nan","lng":"0"})", false, "", false},
        {"lng missing", R"({"lat":"1"})", false, "", false},
        {"unreadable lasttime", R"({"lat":"1","lng":"2","lasttime":"soon"})", true, "ASKED", false},
        {"not an object", R"([1,2])", false, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const auto location = AprsLocationLookup::entryToLocation(c.entry, QStringLiteral(" asked "));
        ASSERT_EQ(location.has_value(), c.position);
        if (!location)
            continue;
        EXPECT_EQ(location->name, QString::fromLatin1(c.name));
        EXPECT_EQ(location->lastHeard.has_value(), c.lastHeard);
    }
}

TEST(AprsLocationLookup, MissesAreRememberedFailuresAreNot)
{
    ScopedFakeClock clock;
    LookupService service;
    // A miss is a reply that parsed but gave no usable position. It is remembered and not asked
    // again. HTTP errors, non-JSON bodies, a non-object body or first entry, and dropped
    // connections are failures. They leave no record, so the next lookup asks again.
    const struct {
        const char *why;
        LoopbackHttpServer::Reply reply;
        bool miss;
    } cases[] = {
        {"result not ok", LoopbackHttpServer::Reply::json(R"({"result":"fail","description":"unknown"})"), true},
        {"no entries", LoopbackHttpServer::Reply::json(R"({"result":"ok"})"), true},
        {"empty entries", LoopbackHttpServer::Reply::json(R"({"result":"ok","entries":[]})"), true},
        {"entry without position", LoopbackHttpServer::Reply::json(R"({"result":"ok","entries":[{"lat":"95","lng":"1"}]})"), true},
        {"HTTP error", LoopbackHttpServer::Reply::json(R"({"result":"ok"})", 503, "Busy"), false},
        {"not JSON", LoopbackHttpServer::Reply::json("<html>busy</html>"), false},
        {"JSON but not an object", LoopbackHttpServer::Reply::json("[]"), false},
        {"first entry not an object", LoopbackHttpServer::Reply::json(R"({"result":"ok","entries":[7]})"), false},
        {"connection closed", LoopbackHttpServer::Reply::closeAtOnce(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The cache and the request log are cleared for each case, so each case's first lookup
        // must reach the server.
        AprsLocationLookup::instance().clear();
        service.http.clearRequests();
        service.replies.insert(QStringLiteral("N0CALL"), c.reply);
        EXPECT_FALSE(lookupNow(QStringLiteral("N0CALL")));
        const int first = service.count();
        EXPECT_GE(first, 1);
        EXPECT_FALSE(lookupNow(QStringLiteral("N0CALL")));
        // The network stack may resend a request whose connection closed; what counts is whether the name is asked again.
        EXPECT_EQ(service.count() > first, !c.miss);
        EXPECT_EQ(AprsLocationLookup::instance().isMiss(QStringLiteral("N0CALL")), c.miss);
    }
    // After clear a miss is asked again.
    AprsLocationLookup::instance().clear();
    service.http.clearRequests();
    service.replies.insert(QStringLiteral("N0CALL"), found("N0CALL", "1", "2"));
    EXPECT_TRUE(lookupNow(QStringLiteral("N0CALL")));
    EXPECT_EQ(service.count(), 1);
}

TEST(AprsLocationLookup, NothingIsAskedWithoutANameOrAKey)
{
    LookupService service;
    EXPECT_FALSE(lookupNow(QStringLiteral("   ")));
    EXPECT_FALSE(lookupNow(QStringLiteral("OH7RDA"), QStringLiteral("  ")));
    EXPECT_TRUE(historicalNow(QStringLiteral(" ")).isEmpty());
    EXPECT_TRUE(historicalNow(QStringLiteral("OH7RDA"), QString()).isEmpty());
    EXPECT_EQ(service.count(), 0);
}

// The second call differs only in case and joins the first one's pending request. The 150 ms delay
// keeps that request in flight until then.
TEST(AprsLocationLookup, ConcurrentLookupsOfOneNameShareOneRequest)
{
    LookupService service;
    auto slow = found("OH7RDA", "62", "25");
    slow.delayMs = 150;
    service.replies.insert(QStringLiteral("OH7RDA"), slow);
    TaskProbe<std::optional<AprsLocation>> a(AprsLocationLookup::instance().lookup(QStringLiteral("OH7RDA"), kKey));
    TaskProbe<std::optional<AprsLocation>> b(AprsLocationLookup::instance().lookup(QStringLiteral("oh7rda"), kKey));
    ASSERT_TRUE(a.wait());
    ASSERT_TRUE(b.wait());
    ASSERT_TRUE(a.value() && b.value());
    EXPECT_EQ(b.value()->name, QStringLiteral("OH7RDA"));
    EXPECT_EQ(service.count(), 1);
}

// 24 lookups 1 s apart plus one historical query fill the window of 25. After that, both a lookup
// and a historical query are refused without any request.
TEST(AprsLocationLookup, TwentyFiveRequestsPerRollingMinuteShared)
{
    ScopedFakeClock clock;
    LookupService service;
    for (int i = 0; i < 24; ++i) {
        lookupNow(QStringLiteral("N%1").arg(i));
        clock->advance(1000);
    }
    // The historical query counts in the same window.
    historicalNow(QStringLiteral("OH2XYZ"));
    EXPECT_EQ(service.count(), 25);
    EXPECT_FALSE(lookupNow(QStringLiteral("LATE")));
    EXPECT_TRUE(historicalNow(QStringLiteral("OH9ZZZ")).isEmpty());
    EXPECT_EQ(service.count(), 25);
    // 60 s after the first request its slot is free again, and only that one.
    clock->advance(60000 - 24000 - 1);
    lookupNow(QStringLiteral("LATE"));
    EXPECT_EQ(service.count(), 25);
    clock->advance(1);
    // At 60000 ms the first request's slot frees, and LATE is sent.
    lookupNow(QStringLiteral("LATE"));
    EXPECT_EQ(service.count(), 26);
    // The request sent at 1000 ms holds its slot until 61000, so LATER is refused.
    lookupNow(QStringLiteral("LATER"));
    EXPECT_EQ(service.count(), 26);
}

// A silent server holds the request until requestLimitMs runs out on the fake clock. The result is
// nullopt but not a miss, so a later lookup tries again.
TEST(AprsLocationLookup, TheEightSecondLimitEndsARequestWithoutAMiss)
{
    ScopedFakeClock clock;
    LookupService service;
    service.replies.insert(QStringLiteral("SLOW"), LoopbackHttpServer::Reply::silent());
    TaskProbe<std::optional<AprsLocation>> probe(AprsLocationLookup::instance().lookup(QStringLiteral("SLOW"), kKey));
    EXPECT_FALSE(probe.wait(300));
    clock->advance(AprsLocationLookup::requestLimitMs - 1);
    EXPECT_FALSE(probe.wait(100));
    clock->advance(1);
    ASSERT_TRUE(probe.wait());
    EXPECT_FALSE(probe.value());
    EXPECT_FALSE(AprsLocationLookup::instance().isMiss(QStringLiteral("SLOW")));
    // The key never reaches a diagnostics record.
    for (const DiagEvent &e : DiagnosticsService::instance().events())
        EXPECT_FALSE(e.formatPlain().contains(kKey));
}

// One historical query asks for the base call and its suffixes -1 to -15, comma-joined into a
// single name list of 16.
TEST(AprsLocationLookup, TheHistoricalQueryAsksSixteenNamesAndCoolsDown)
{
    ScopedFakeClock clock;
    LookupService service;
    QStringList names{QStringLiteral("OH2XYZ")};
    for (int i = 1; i <= 15; ++i)
        names << QStringLiteral("OH2XYZ-%1").arg(i);
    service.replies.insert(names.join(u','), LoopbackHttpServer::Reply::json(
        R"({"result":"ok","entries":[{"name":"OH2XYZ-9","lat":"60","lng":"24"},7,)"
        R"({"name":"OH2XYZ-7","lat":"99","lng":"24"},{"name":"OH2XYZ","lat":"61","lng":"25","lasttime":5}]})"));
    // The non-object entry 7 and OH2XYZ-7, with latitude 99, are skipped. The rest keep reply
    // order.
    const QList<AprsLocation> got = historicalNow(QStringLiteral(" oh2xyz "));
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].name, QStringLiteral("OH2XYZ-9"));
    EXPECT_EQ(got[1].name, QStringLiteral("OH2XYZ"));
    ASSERT_EQ(service.count(), 1);
    EXPECT_EQ(service.query(0).queryItemValue("name"), names.join(u','));
    // Each is now known to the single lookup.
    EXPECT_TRUE(lookupNow(QStringLiteral("OH2XYZ-9")));
    EXPECT_EQ(service.count(), 1);
    // Within historicalCooldownMs of the last historical query, a new one returns empty without
    // any request. At the limit it is sent again.
    clock->advance(AprsLocationLookup::historicalCooldownMs - 1);
    EXPECT_TRUE(historicalNow(QStringLiteral("OH2XYZ")).isEmpty());
    EXPECT_EQ(service.count(), 1);
    clock->advance(1);
    EXPECT_EQ(historicalNow(QStringLiteral("OH2XYZ")).size(), 2);
    EXPECT_EQ(service.count(), 2);
    // Bad answers give an empty list.
    const LoopbackHttpServer::Reply bad[] = {
        LoopbackHttpServer::Reply::json(R"({"result":"fail"})"),
        LoopbackHttpServer::Reply::json(R"({"result":"ok","entries":{}})"),
        LoopbackHttpServer::Reply::json("nope"),
        LoopbackHttpServer::Reply::json(R"({"result":"ok","entries":[]})", 404, "Not Found"),
    };
    for (const auto &reply : bad) {
        // Each bad reply waits out the cooldown first, so the empty result comes from the reply
        // and not from the cooldown.
        clock->advance(AprsLocationLookup::historicalCooldownMs);
        service.replies.insert(names.join(u','), reply);
        EXPECT_TRUE(historicalNow(QStringLiteral("OH2XYZ")).isEmpty());
    }
}

} // namespace

namespace {

using KeyProbe = AprsLocationLookup::KeyProbe;

// A probe still pending after the wait counts as failed.
KeyProbe probeNow(const QString &call, const QString &key = kKey)
{
    TaskProbe<KeyProbe> probe(AprsLocationLookup::instance().probeKey(call, key));
    EXPECT_TRUE(probe.wait());
    return probe.done() ? probe.value() : KeyProbe::failed;
}

// Any ok result is accepted, even one listing no station. A fail result is refused. Transport or
// format problems are failed. Nothing from a probe enters the cache or the miss list.
TEST(AprsLocationLookup, AKeyProbeGoesByTheServicesAnswerAndRemembersNothing)
{
    ScopedFakeClock clock;
    LookupService service;
    const struct {
        const char *name;
        LoopbackHttpServer::Reply reply;
        KeyProbe expected;
    } cases[] = {
        {"station found", found("Z9QXV", "10.0", "20.0"), KeyProbe::accepted},
        {"no station heard", LoopbackHttpServer::Reply::json(R"({"result":"ok","found":0,"entries":[]})"), KeyProbe::accepted},
        {"key refused", LoopbackHttpServer::Reply::json(R"({"result":"fail","description":"authentication failed"})"), KeyProbe::refused},
        {"server error", LoopbackHttpServer::Reply::json("{}", 500, "Internal Server Error"), KeyProbe::failed},
        {"not json", LoopbackHttpServer::Reply::json("<html>"), KeyProbe::failed},
        {"connection closed", LoopbackHttpServer::Reply::closeAtOnce(), KeyProbe::failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.replies.insert(QStringLiteral("Z9QXV"), c.reply);
        const int before = service.count();
        EXPECT_EQ(probeNow(QStringLiteral("z9qxv")), c.expected);
        // A connection closed at once may be asked again by the HTTP client.
        ASSERT_GE(service.count(), before + 1);
        // The probe's first recorded request carries the key under test.
        EXPECT_EQ(service.query(before).queryItemValue(QStringLiteral("apikey")), kKey);
        EXPECT_FALSE(AprsLocationLookup::instance().isCached(QStringLiteral("Z9QXV")));
        EXPECT_FALSE(AprsLocationLookup::instance().isMiss(QStringLiteral("Z9QXV")));
        // Advancing a whole window moves each case's requests out of the next case's window.
        clock->advance(AprsLocationLookup::windowMs);
    }
}

// The cached hit would answer without a request. The probe still asks with the key it was given,
// and the fail reply makes it refused.
TEST(AprsLocationLookup, AKeyProbeIgnoresTheCacheSoAWrongKeyIsNotValid)
{
    ScopedFakeClock clock;
    LookupService service;
    service.replies.insert(QStringLiteral("N0CALL"), found("N0CALL", "1.0", "2.0"));
    ASSERT_TRUE(lookupNow(QStringLiteral("N0CALL")));
    ASSERT_TRUE(AprsLocationLookup::instance().isCached(QStringLiteral("N0CALL")));
    service.replies.insert(QStringLiteral("N0CALL"), LoopbackHttpServer::Reply::json(R"({"result":"fail"})"));
    EXPECT_EQ(probeNow(QStringLiteral("N0CALL"), QStringLiteral("wrong")), KeyProbe::refused);
    EXPECT_EQ(service.count(), 2);
    EXPECT_EQ(service.query(1).queryItemValue(QStringLiteral("apikey")), QStringLiteral("wrong"));
}

// maxRequestsPerWindow - 1 lookups plus the probe fill the window. The next probe fails without a
// request, and so does a lookup.
TEST(AprsLocationLookup, AKeyProbeCountsInTheWindowAndFailsWhenItIsFull)
{
    ScopedFakeClock clock;
    LookupService service;
    for (int i = 0; i < AprsLocationLookup::maxRequestsPerWindow - 1; ++i)
        lookupNow(QStringLiteral("N%1").arg(i));
    EXPECT_EQ(probeNow(QStringLiteral("N0CALL")), KeyProbe::accepted);
    EXPECT_EQ(service.count(), AprsLocationLookup::maxRequestsPerWindow);
    EXPECT_EQ(probeNow(QStringLiteral("N0CALL")), KeyProbe::failed);
    EXPECT_FALSE(lookupNow(QStringLiteral("LATE")));
    EXPECT_EQ(service.count(), AprsLocationLookup::maxRequestsPerWindow);
}

// A probe has the same requestLimitMs as a lookup, and a silent server makes it failed.
TEST(AprsLocationLookup, AKeyProbeEndsAfterEightSecondsOfSilence)
{
    ScopedFakeClock clock;
    LookupService service;
    service.replies.insert(QStringLiteral("N0CALL"), LoopbackHttpServer::Reply::silent());
    TaskProbe<KeyProbe> probe(AprsLocationLookup::instance().probeKey(QStringLiteral("N0CALL"), kKey));
    EXPECT_FALSE(probe.wait(300));
    clock->advance(AprsLocationLookup::requestLimitMs - 1);
    EXPECT_FALSE(probe.wait(100));
    clock->advance(1);
    ASSERT_TRUE(probe.wait());
    EXPECT_EQ(probe.value(), KeyProbe::failed);
}

// A lookup service that quotes the key in a station's texts puts none of it on the map.
TEST(AprsLocationLookup, NoStationTextGivesBackAnyPieceOfTheKey)
{
    ScopedFakeClock clock;
    LookupService service;
    // For every key and every encoding that applies to it, the encoded key is served inside a
    // station comment. The stored comment must keep its "key " prefix, while leak must find
    // nothing of the key in it.
    for (const QString &key : secret_echoes::secrets()) {
        for (const secret_echoes::Encoding &e : secret_echoes::encodings()) {
            if (!secret_echoes::applies(e, key))
                continue;
            const std::string payload = e.encode(key).toStdString();
            const nlohmann::json entry = {{"name", "N0CALL"}, {"lat", "1.5"}, {"lng", "2.5"}, {"comment", "key " + payload}};
            service.replies.insert(QStringLiteral("N0CALL"), LoopbackHttpServer::Reply::json(QByteArray::fromStdString(
                                                                 nlohmann::json{{"result", "ok"}, {"entries", {entry}}}.dump())));
            // Clearing before each lookup forces a fresh request, so each encoding's reply is the
            // one parsed.
            AprsLocationLookup::instance().clear();
            const std::string where = std::string(e.name) + " / " + key.toStdString();
            const std::optional<AprsLocation> location = lookupNow(QStringLiteral("N0CALL"), key);
            ASSERT_TRUE(location && location->comment) << where;
            const QString comment = *location->comment;
            EXPECT_TRUE(comment.startsWith(QStringLiteral("key "))) << where;
            EXPECT_EQ(secret_echoes::leak(comment, key), "") << where << "\n" << comment.toStdString();
        }
    }
}

} // namespace
