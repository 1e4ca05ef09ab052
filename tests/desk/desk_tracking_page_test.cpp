/*
 * Drives a DeskTrackingPage against a loopback HTTP server that serves a canned positions buffer,
 * a fake clock, and recording rig and rotor services, and checks what the page shows and what it
 * tells each service. SetUp installs the services, the in-memory stores and the endpoint, and each
 * test then opens a page. Each one-second advance of the fake clock gives one tracking tick, and
 * the rotor recorder gains one tick entry for it. The recorders keep every plan, shift, tick and
 * idle reason, so the tests can compare them with values recomputed through the look-angle,
 * Doppler and dial helpers. TearDown destroys the page before it detaches the services, so closing
 * the page can still end its passes on the recorders.
 */
#include "api_hit_counter.h"
#include "desk/desk_tracking_math.h"
#include "desk/desk_tracking_page.h"
#include "endpoints.h"
#include "geo/geo_look_angle.h"
#include "globaldata.h"
#include "myapp.h"
#include "settings_page.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "grid_locator/doppler_shifts.h"
#include "services/doppler_dial.h"
#include "services/rig_service.h"
#include "services/rotor_service.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "widgets/app_snackbar.h"
#include "widgets/geo_look_card.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

#include <functional>
#include <variant>

namespace {
namespace desk_tracking_page_test {

// A rig service that records what the page asks of it.
class RecordingRig : public RigService {
public:
    // Stores the plan before any delay, so a test can see it while the start is still pending.
    // passActive turns true only after the optional sleep on the fake clock, and only when
    // armOnStart is set. With startDelayMs at 500 the pass stays inactive until the clock has
    // moved 500 ms.
    QCoro::Task<> startPass(SatelliteRigPlan plan) override
    {
        plans.push_back(plan);
        if (startDelayMs > 0)
            co_await Clock::instance().sleep(startDelayMs);
        active = armOnStart;
    }
    QCoro::Task<> endPass() override
    {
        ++ends;
        active = false;
        co_return;
    }
    void onFreshDoppler(double downlinkShiftKHz, double uplinkShiftKHz) override
    {
        fresh.push_back({downlinkShiftKHz, uplinkShiftKHz});
    }
    // Idle reasons pile up in call order. Tests read back() for the latest one, or compare the
    // whole vector when exactly one tick is expected.
    void noteNoFreshDoppler(RigIdleReason reason) override { idle.push_back(reason); }
    bool passActive() const override { return active; }
    // Clears the recorded history but keeps armOnStart and startDelayMs, so the looped failure
    // test can reuse one recorder with the same start behaviour in every case.
    void reset()
    {
        active = false;
        plans.clear();
        ends = 0;
        fresh.clear();
        idle.clear();
    }

    // When false, startPass finishes without the pass ever becoming active.
    bool armOnStart = true;
    qint64 startDelayMs = 0; // a link that takes a while to come up
    bool active = false;
    std::vector<SatelliteRigPlan> plans;
    int ends = 0;
    std::vector<std::pair<double, double>> fresh; // downlink, uplink
    std::vector<RigIdleReason> idle;
};

// Counts starts and ends and keeps every tick and idle reason the page sends to the rotator.
// Unlike the rig recorder it has no start delay, so startPass marks the pass active at once.
class RecordingRotor : public RotorService {
public:
    // One onTick call. secondsToAos is empty when the page was opened without an AOS time.
    struct Tick {
        std::optional<double> secondsToAos;
        double az;
        double el;
    };
    QCoro::Task<> startPass() override
    {
        ++starts;
        active = true;
        co_return;
    }
    QCoro::Task<> endPass() override
    {
        ++ends;
        active = false;
        co_return;
    }
    void onTick(std::optional<double> secondsToAos, double azimuthDeg, double elevationDeg) override
    {
        ticks.push_back({secondsToAos, azimuthDeg, elevationDeg});
    }
    void noteNoFreshPosition(RotorIdleReason reason) override { idle.push_back(reason); }
    bool passActive() const override { return active; }
    // Returns the recorder to its constructed state, since it has no start settings to keep.
    void reset()
    {
        active = false;
        starts = 0;
        ends = 0;
        ticks.clear();
        idle.clear();
    }

    bool active = false;
    int starts = 0;
    int ends = 0;
    std::vector<Tick> ticks;
    std::vector<RotorIdleReason> idle;
};


// The route the server answers. The page adds satellite, observer and count segments after it, as
// the first test's expected target shows.
const QByteArray positionsPath = "/rest/v1/satellite/positions/";
constexpr qint64 t0Ms = 1767225600000; // the fake clock's start
// Whole seconds, which is the unit of the rows' timestamp field.
constexpr qint64 t0 = t0Ms / 1000;
// These go into the request path with one decimal each, as 10.0/20.0.
constexpr double homeLat = 10.0;
constexpr double homeLon = 20.0;
// SetUp puts it in the in-memory secure store, and the expected request target ends with it.
const QString key = QStringLiteral("KEY-7Q2X-99");

// One row per second from start: the satellite 5° north of home, climbing 5 km a second.
QByteArray positionsReply(qint64 start = t0, int count = 60)
{
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        list += (i ? "," : "");
        // Altitude grows by 5 per row from 500 and the timestamp by one. Row i therefore matches
        // lookAt(i), and t0 + i when start is t0. The azimuth and elevation fields are zero, so
        // the angles the tests expect come from lookAt and not from these fields.
        list += QStringLiteral(R"({"satlatitude":15.0,"satlongitude":20.0,"sataltitude":%1,"azimuth":0.0,)"
                               R"("elevation":0.0,"ra":0.0,"dec":0.0,"timestamp":%2,"eclipsed":false})")
                    .arg(500 + 5 * i)
                    .arg(start + i)
                    .toUtf8();
    }
    // The rows sit in a positions array beside an info object. At one row per tick, the count sets
    // how many seconds the buffer lasts.
    return R"({"info":{"satname":"SPACE STATION","satid":25544,"transactionscount":1},"positions":[)" + list + "]}";
}

// Recomputes the look angle from home to row i of positionsReply. This gives the tests the values
// the page should show and send on tick i.
GeoLookAngle lookAt(int i)
{
    return geo_look_angle::lookAngleTo(homeLat, homeLon, 500 + 5 * i, 15.0, 20.0);
}

// Builds azimuth text in the page's format: one decimal, a degree sign and the compass point. For
// row 0 the satellite is due north, so the result is 0.0° N.
QString azText(const GeoLookAngle &look)
{
    return QString::number(look.azimuthDeg(), 'f', 1) + QStringLiteral("° ") + geo_look_card::compassPoint(look.azimuthDeg());
}

// Range to a point at the given altitude straight above home. The Doppler test's rows sit at
// home's own latitude and longitude, so this is their expected range.
double lookAtAltitude(double alt)
{
    return geo_look_angle::lookAngleTo(homeLat, homeLon, alt, homeLat, homeLon).rangeKm();
}

// Spins the real event loop, not the fake clock, for up to ten seconds of wall time, so network
// replies and coroutines can finish. It returns the final check, so a timeout shows up as false
// inside an ASSERT.
bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}


// Gives each test fresh stores, a stored key, a routed positions reply and installed recorders.
// open builds the page inside a host widget that owns it.
class DeskTrackingPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        // Rig, auto-tune and rotor are all switched on, so opening a page starts both passes
        // unless a test turns one off first.
        GlobalData::rigEnabled = true;
        GlobalData::rigAutoTune = true;
        GlobalData::rotorEnabled = true;
        // Clears the counter's run state between tests, alongside the fresh preference store that
        // counted() reads.
        ApiHitCounter::resetRunStateForTests();
        prefs = std::make_shared<MemoryPreferenceStore>();
        secure = std::make_shared<MemorySecureStore>();
        secure->values.insert(QStringLiteral("n2yo_api_key"), key);
        // Held in an optional so TearDown can reset it and a later SetUp call can emplace it
        // again.
        stores.emplace(prefs, secure);
        Endpoints e;
        e.n2yoBase = server.baseUrl();
        Endpoints::set(e);
        // The route returns the positions member each time a request arrives, so tests change the
        // reply just by assigning positions. routed stops the failure test, which calls SetUp once
        // per case, from adding a second route to the same server.
        positions = LoopbackHttpServer::Reply::json(positionsReply());
        if (!routed)
            server.route(positionsPath, [this](const LoopbackHttpServer::Request &) { return positions; });
        routed = true;
        RigService::setInstanceForTests(&rig);
        RotorService::setInstanceForTests(&rotor);
    }
    // host goes first, so the page closes while the recorders are still installed as the services.
    // The remaining lines undo the rest of SetUp.
    void TearDown() override
    {
        host.reset();
        RigService::setInstanceForTests(nullptr);
        RotorService::setInstanceForTests(nullptr);
        Endpoints::reset();
        stores.reset();
        GlobalData::resetToDefaults();
    }

    // Makes a fresh host on each call. Assigning it destroys any earlier host and its page. The
    // snack bar host is installed before the page is built.
    DeskTrackingPage *open(const QString &name, int norad = 25544, std::optional<QDateTime> aos = std::nullopt,
                           std::optional<QDateTime> los = std::nullopt)
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        snackHost = AppSnackBarHost::install(host.get());
        page = new DeskTrackingPage(norad, name, homeLat, homeLon, aos, los, host.get());
        layout->addWidget(page);
        host->resize(600, 700);
        return page;
    }
    // AOS is two minutes after t0 and LOS twelve, so the first tick reads AOS in 02:00 and the
    // pass lasts 600 s.
    DeskTrackingPage *openIss()
    {
        return open(QStringLiteral("ISS"), 25544, QDateTime::fromMSecsSinceEpoch(t0Ms + 120000, Qt::UTC),
                    QDateTime::fromMSecsSinceEpoch(t0Ms + 720000, Qt::UTC));
    }
    // Both waits poll the page state through waitUntil, so the first fetch can also complete
    // meanwhile.
    bool waitForLook() { return waitUntil([this] { return page->state()->lookAngle().has_value(); }); }
    bool waitForError() { return waitUntil([this] { return page->state()->errorText().has_value(); }); }
    int requests() const { return int(server.requests().size()); }
    // Reads the hit counter from this test's preference store. A missing value counts as zero
    // requests.
    qint64 counted() const { return prefs->getInt(ApiHitCounter::counterKey).value_or(0); }

    // As the first member, it is built before and destroyed after everything else here that reads
    // the clock.
    ScopedFakeClock clock;
    LoopbackHttpServer server;
    // What the positions path answers; tests change it.
    LoopbackHttpServer::Reply positions;
    bool routed = false;
    // The recorders are members, so they outlive every page. TearDown still detaches them from the
    // services before the next test.
    RecordingRig rig;
    RecordingRotor rotor;
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::shared_ptr<MemorySecureStore> secure;
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    DeskTrackingPage *page = nullptr;
    AppSnackBarHost *snackHost = nullptr;
};

// Follows the ISS page for two ticks. First comes one fetch of sixty rows and both passes
// starting. The first tick has no range rate and shows nominal dials. The second has a range rate
// from the change in range, and shifted dials.
TEST_F(DeskTrackingPageTest, TracksOneSecondAtATimeAndDrivesBothPasses)
{
    openIss();
    ASSERT_TRUE(waitForLook());

    ASSERT_EQ(requests(), 1);
    // The path carries the satellite number, home latitude and longitude, a zero and a count of 60
    // (positionsReply's default), followed by the key suffix.
    EXPECT_EQ(server.requests().first().target,
              QByteArray("/rest/v1/satellite/positions/25544/10.0/20.0/0/60/&apiKey=KEY-7Q2X-99"));
    EXPECT_EQ(counted(), 1);

    // Both passes started once; the rig's plan comes from the catalogue row.
    ASSERT_EQ(rig.plans.size(), 1u);
    EXPECT_EQ(rig.plans[0].downlinkMode, QStringLiteral("FM"));
    EXPECT_DOUBLE_EQ(rig.plans[0].downlinkMHz, 437.8);
    EXPECT_EQ(rotor.starts, 1);
    EXPECT_TRUE(page->state()->rigPassActive());
    EXPECT_FALSE(page->rigDot()->isHidden());
    EXPECT_FALSE(page->rotorDot()->isHidden());

    // First tick: a look angle but no range rate yet.
    const GeoLookAngle look0 = lookAt(0);
    EXPECT_EQ(page->azimuthBlock()->value(), azText(look0));
    EXPECT_EQ(page->azimuthBlock()->value(), QStringLiteral("0.0° N"));
    EXPECT_EQ(page->elevationBlock()->value(), QString::number(look0.elevationDeg(), 'f', 1) + QStringLiteral("°"));
    // Range is shown rounded to whole kilometres.
    EXPECT_EQ(page->rangeBlock()->value(), QString::number(std::llround(look0.rangeKm())) + QStringLiteral(" km"));
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("Above the horizon"));
    EXPECT_EQ(page->countdownLabel()->text(), QStringLiteral("AOS in 02:00"));
    EXPECT_EQ(page->dopplerLabel()->text(), QStringLiteral("Doppler: measuring…"));
    EXPECT_EQ(page->uplinkBlock()->value(), QStringLiteral("145.9900"));
    EXPECT_EQ(page->downlinkBlock()->value(), QStringLiteral("437.8000"));
    EXPECT_TRUE(page->progress()->isHidden());
    EXPECT_TRUE(rig.fresh.empty());
    // With no range rate yet, the rig hears exactly one awaitingData and no shift.
    EXPECT_EQ(rig.idle, std::vector<RigIdleReason>{RigIdleReason::awaitingData});
    ASSERT_EQ(rotor.ticks.size(), 1u);
    // Seconds to AOS start at 120 from openIss and drop by one per tick.
    EXPECT_EQ(rotor.ticks[0].secondsToAos, 120.0);
    EXPECT_DOUBLE_EQ(rotor.ticks[0].az, look0.azimuthDeg());
    EXPECT_DOUBLE_EQ(rotor.ticks[0].el, look0.elevationDeg());

    // Next second: a range rate, fresh shifts for both legs.
    clock->advance(1000);
    const GeoLookAngle look1 = lookAt(1);
    // The rows are one second apart, so the difference of the two ranges is already the rate in
    // km/s.
    const double rate = look1.rangeKm() - look0.rangeKm();
    // The catalogue's frequencies are given as MHz text, downlink first, to recompute the pair the
    // page should have sent.
    const DopplerShiftPair pair = DopplerShiftPair::forTick(QStringLiteral("437.800"), QStringLiteral("145.990"), rate);
    ASSERT_TRUE(pair.fresh);
    ASSERT_EQ(rig.fresh.size(), 1u);
    EXPECT_DOUBLE_EQ(rig.fresh[0].first, *pair.downlinkKHz);
    EXPECT_DOUBLE_EQ(rig.fresh[0].second, *pair.uplinkKHz);
    EXPECT_LT(*pair.downlinkKHz, 0.0); // receding: the downlink sits below nominal
    EXPECT_EQ(page->state()->rangeRateKmS(), rate);
    EXPECT_EQ(page->dopplerLabel()->text(),
              QStringLiteral("Doppler-corrected · FM · range rate ") + QString::number(rate, 'f', 3)
                  + QStringLiteral(" km/s"));
    // Uplink and downlink go through different DopplerDial functions, and each dial is checked
    // against its own function.
    EXPECT_EQ(page->uplinkBlock()->value(),
              QString::number(DopplerDial::txDialHz(145.990, *pair.uplinkKHz) / 1e6, 'f', 4));
    EXPECT_EQ(page->downlinkBlock()->value(),
              QString::number(DopplerDial::rxDialHz(437.8, *pair.downlinkKHz) / 1e6, 'f', 4));
    EXPECT_EQ(page->rangeBlock()->value(), QString::number(std::llround(look1.rangeKm())) + QStringLiteral(" km"));
    ASSERT_EQ(rotor.ticks.size(), 2u);
    EXPECT_EQ(rotor.ticks[1].secondsToAos, 119.0);
    EXPECT_EQ(page->countdownLabel()->text(), QStringLiteral("AOS in 01:59"));
    EXPECT_EQ(requests(), 1); // the buffer lasts a minute
}

// Characters that would end a path segment or begin a query must arrive percent-encoded in the
// key.
TEST_F(DeskTrackingPageTest, KeyIsPercentEncodedSoItCannotBreakThePath)
{
    secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("a/b?c&d"));
    openIss();
    ASSERT_TRUE(waitForLook());
    ASSERT_EQ(requests(), 1);
    EXPECT_EQ(server.requests().first().target,
              QByteArray("/rest/v1/satellite/positions/25544/10.0/20.0/0/60/&apiKey=a%2Fb%3Fc%26d"));
}

// One way the fetch can fail, with the error text and the idle reasons the page must report for
// it.
struct FailureCase {
    const char *label;
    std::optional<LoopbackHttpServer::Reply> reply; // none: no API key
    QString errorText;
    RigIdleReason rigReason;
    RotorIdleReason rotorReason;
    // Qt's network layer sends a GET again once when the connection drops before any reply.
    int requestsPerFetch = 1;
};

// A fetch that fails while the rig pass is still starting must not lose its reason. With no key
// and a 500 ms start, the rig hears nothing until the pass is active, and then noApiKey comes
// first.
TEST_F(DeskTrackingPageTest, PassThatStartsAfterAFailedFetchHearsItsReasonAtOnce)
{
    secure->values.remove(QStringLiteral("n2yo_api_key"));
    rig.startDelayMs = 500;
    openIss();
    ASSERT_TRUE(waitForError());
    EXPECT_TRUE(rig.idle.empty()); // the pass is still starting
    clock->advance(500);
    // Waiting on the real event loop lets startPass resume once the fake clock has passed its 500
    // ms.
    ASSERT_TRUE(waitUntil([&] { return page->state()->rigPassActive(); }));
    ASSERT_FALSE(rig.idle.empty());
    EXPECT_EQ(rig.idle.front(), RigIdleReason::noApiKey);
}

// Each failure runs on a freshly set-up fixture. The test checks that the error text shows, a
// retry is scheduled 30 s out, ticks meanwhile report awaitingData, the retry reports the case's
// own reason, and a working reply later clears the error.
TEST_F(DeskTrackingPageTest, FailuresShowTheirTextTellThePassesAndRetryAfterThirtySeconds)
{
    using Reply = LoopbackHttpServer::Reply;
    const FailureCase cases[] = {
        {"no key", std::nullopt, QStringLiteral("N2YO API key not found. Please add it in Settings."),
         RigIdleReason::noApiKey, RotorIdleReason::noApiKey},
        {"429", Reply::json("{}", 429, "Too Many Requests"), QStringLiteral("API Error: 429"), RigIdleReason::apiLimit,
         RotorIdleReason::apiLimit},
        {"500", Reply::json("{}", 500, "Internal Server Error"), QStringLiteral("API Error: 500"),
         RigIdleReason::awaitingData, RotorIdleReason::awaitingData},
        {"empty positions", Reply::json(R"({"info":{},"positions":[]})"), QStringLiteral("Data parsing error"),
         RigIdleReason::awaitingData, RotorIdleReason::awaitingData},
        {"not json", Reply::json("<html>busy</html>"), QStringLiteral("Data parsing error"),
         RigIdleReason::awaitingData, RotorIdleReason::awaitingData},
        {"positions not objects", Reply::json(R"({"positions":[1,2]})"), QStringLiteral("Data parsing error"),
         RigIdleReason::awaitingData, RotorIdleReason::awaitingData},
        {"connection closed", Reply::closeAtOnce(), QStringLiteral("Data parsing error"),
         RigIdleReason::awaitingData, RotorIdleReason::awaitingData, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // SetUp and TearDown are called by hand, so each case gets a new page and new stores. The
        // route added by the first SetUp is reused.
        SetUp();
        // The recorders are members, so this clears the history of the previous case.
        rig.reset();
        rotor.reset();
        server.clearRequests();
        if (c.reply)
            positions = *c.reply;
        else
            secure->values.remove(QStringLiteral("n2yo_api_key"));
        openIss();
        ASSERT_TRUE(waitForError());
        EXPECT_EQ(page->errorLabel()->text(), c.errorText);
        EXPECT_FALSE(page->errorLabel()->isHidden());
        EXPECT_TRUE(page->progress()->isHidden());
        // No key means no request at all. The closed connection case sees two requests because of
        // the resend.
        EXPECT_EQ(requests(), c.reply ? c.requestsPerFetch : 0);
        EXPECT_EQ(counted(), c.reply ? 1 : 0);
        EXPECT_FALSE(page->state()->fetchInProgress());
        // The retry time is measured from the failure: now plus retryDelayMs.
        ASSERT_EQ(page->state()->nextFetchAtMs(), clock->nowMs() + DeskTrackingPageState::retryDelayMs);

        // Every tick meanwhile reports missing data; no new request before 30 s.
        // The countdown goes on although no values arrive.
        const QString countdownBefore = page->countdownLabel()->text();
        // 29 s is one second short of the retry, so the request count must not move yet.
        clock->advance(29000);
        EXPECT_NE(page->countdownLabel()->text(), countdownBefore);
        EXPECT_EQ(page->countdownLabel()->text(), page->state()->countdown().value_or(QString()));
        EXPECT_EQ(requests(), c.reply ? c.requestsPerFetch : 0);
        // While waiting, both services hear awaitingData, even when the cause was a missing key or
        // a rate limit. The specific reason only comes with the retry's result.
        EXPECT_EQ(rig.idle.back(), RigIdleReason::awaitingData);
        EXPECT_EQ(rotor.idle.back(), RotorIdleReason::awaitingData);
        EXPECT_TRUE(rig.fresh.empty());
        EXPECT_TRUE(rotor.ticks.empty());

        // At 30 s the key is read again: still failing, the passes hear the reason.
        clock->advance(1000);
        // This waits for the retry to finish and not just to start, because the reason is sent
        // when the fetch ends.
        ASSERT_TRUE(waitUntil([&] { return !page->state()->fetchInProgress() && rig.idle.back() == c.rigReason; }));
        EXPECT_EQ(rotor.idle.back(), c.rotorReason);
        EXPECT_EQ(requests(), c.reply ? 2 * c.requestsPerFetch : 0);
        // Each fetch counts one hit, even when the dropped connection made the request go out
        // twice.
        EXPECT_EQ(counted(), c.reply ? 2 : 0);

        // Once it works, a new buffer clears the text.
        secure->values.insert(QStringLiteral("n2yo_api_key"), key);
        // The rows start 30 s after the current time, and the clock then moves 31 s. The next
        // fetch therefore gets rows that cover the new time.
        positions = LoopbackHttpServer::Reply::json(positionsReply(clock->nowMs() / 1000 + 30));
        clock->advance(30000 + 1000);
        ASSERT_TRUE(waitForLook());
        EXPECT_FALSE(page->state()->errorText());
        EXPECT_TRUE(page->errorLabel()->isHidden());
        // Undoes this case's setup before the next case calls SetUp.
        TearDown();
    }
}

// A geostationary name gets its look angle as the page is built, with no request, even after more
// than a minute of ticks.
TEST_F(DeskTrackingPageTest, GeostationarySatelliteNeedsNoRequestAndHasNoCountdown)
{
    // This receive oscillator frequency in MHz should reach the plan converted to Hz.
    GlobalData::rigGeoRxLoMHz = 9750.0;
    open(QStringLiteral("QO-100"), 43700);
    // Asserted without waiting, because the look angle exists as soon as the page is constructed.
    ASSERT_TRUE(page->state()->lookAngle());
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("GEO — fixed in the sky"));
    EXPECT_TRUE(page->countdownLabel()->isHidden());
    EXPECT_FALSE(page->state()->countdown());
    const auto expected = geo_look_angle::geoLookAngleFor(QStringLiteral("QO-100"), homeLat, homeLon);
    ASSERT_TRUE(expected);
    EXPECT_EQ(page->azimuthBlock()->value(), azText(*expected));

    // The plan carries the transverter oscillator of a geostationary satellite.
    waitUntil([&] { return !rig.plans.empty(); });
    ASSERT_EQ(rig.plans.size(), 1u);
    EXPECT_EQ(rig.plans[0].downlinkLoHz, 9750000000);
    EXPECT_EQ(rig.plans[0].kind, TransponderKind::nonInverting);

    // A minute later the buffer is rebuilt, still without a request.
    for (int i = 0; i < 65; ++i)
        clock->advance(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(counted(), 0);
    EXPECT_FALSE(page->state()->errorText());
    EXPECT_GE(page->state()->cursor(), 1);
}

TEST_F(DeskTrackingPageTest, ALegBeyondFifteenKilohertzShowsItsNominalFrequencyAndIsNotFresh)
{
    open(QStringLiteral("QO-100"), 43700);
    waitUntil([&] { return !rig.plans.empty(); });
    // Rows that recede at 1 km/s (10489.7 MHz would shift about 35 kHz, 2400.2 MHz
    // about 8), then one 12 s later, as after a failed request.
    const auto rowAt = [](qint64 t, double alt) {
        return PositionRow{{"satlatitude", 10.0}, {"satlongitude", 20.0}, {"sataltitude", alt}, {"timestamp", t}};
    };
    // setBuffer replaces the page's rows. The rows sit straight above home, so range equals
    // altitude. The next tick pairs the t0 and t0 + 1 rows for a rate of 1 km/s.
    page->state()->setBuffer({rowAt(t0, 1000.0), rowAt(t0 + 1, 1001.0), rowAt(t0 + 13, 1013.0)});
    rig.idle.clear();
    clock->advance(1000);
    EXPECT_TRUE(rig.fresh.empty());
    EXPECT_EQ(rig.idle, std::vector<RigIdleReason>{RigIdleReason::awaitingData});
    // The withheld leg gets a zero shift, so its dial stays at the nominal 10489.7.
    EXPECT_EQ(page->state()->downlinkShiftKHz(), 0.0);
    EXPECT_EQ(page->downlinkBlock()->value(), QStringLiteral("10489.7000"));
    ASSERT_TRUE(page->state()->rangeRateKmS());
    EXPECT_NEAR(*page->state()->rangeRateKmS(), 1.0, 1e-9);
    // At 2400.2 MHz the uplink shift stays inside the limit, so it is kept and its dial moves.
    const auto up = DopplerShiftPair::shiftKHzOrNull(2400.2, *page->state()->rangeRateKmS());
    ASSERT_TRUE(up);
    EXPECT_DOUBLE_EQ(page->state()->uplinkShiftKHz(), *up);
    EXPECT_EQ(page->uplinkBlock()->value(), QString::number(DopplerDial::txDialHz(2400.2, *up) / 1e6, 'f', 4));

    // Rows more than 10 s apart give no range rate; the one shown stays.
    clock->advance(1000);
    // The next tick shows the t0 + 13 row even though the clock is only at t0 + 2.
    EXPECT_EQ(page->state()->lookAngle()->rangeKm(), lookAtAltitude(1013.0));
    EXPECT_NEAR(*page->state()->rangeRateKmS(), 1.0, 1e-9);
    // Each tick without a fresh pair adds one more idle reason.
    EXPECT_EQ(rig.idle.size(), 2u);
}

// A satellite number with no catalogue row gets a rotator pass only, and the frequency row and
// Doppler text stay hidden.
TEST_F(DeskTrackingPageTest, WithoutACatalogueRowThereIsNoRigPassAndNoFrequencyRows)
{
    open(QStringLiteral("NOCAT-1"), 99999);
    ASSERT_TRUE(waitForLook());
    clock->advance(1000);
    clock->advance(1000);
    EXPECT_TRUE(rig.plans.empty());
    EXPECT_TRUE(rig.fresh.empty());
    EXPECT_TRUE(rig.idle.empty());
    EXPECT_FALSE(page->state()->rigPassActive());
    EXPECT_TRUE(page->rigDot()->isHidden());
    EXPECT_EQ(rotor.starts, 1);
    // Three ticks: one when the page opens and one per advance.
    EXPECT_EQ(rotor.ticks.size(), 3u);
    EXPECT_FALSE(rotor.ticks[0].secondsToAos); // no AOS known
    EXPECT_TRUE(page->frequencyRow()->isHidden());
    EXPECT_TRUE(page->dopplerLabel()->isHidden());
    EXPECT_FALSE(page->lookRow()->isHidden());
}

// NOAA-19 has only a downlink, so its uplink shows a dash. The table then calls mhz directly. It
// checks that the kHz shift is subtracted on the uplink and added on the downlink (145.990 with
// 2.0 gives 145.9880; 437.800 with -7.3 gives 437.7927), that surrounding spaces are ignored, and
// that text that is not a number, zero or negative shows a dash.
TEST_F(DeskTrackingPageTest, AMissingLegShowsADash)
{
    open(QStringLiteral("NOAA-19"), 33591);
    ASSERT_TRUE(waitForLook());
    EXPECT_EQ(page->uplinkBlock()->value(), QStringLiteral("—"));
    EXPECT_EQ(page->downlinkBlock()->value(), QStringLiteral("137.1000"));

    const struct {
        const char *text;
        bool uplink;
        double shift;
        const char *shown;
    } cases[] = {
        {"145.990", true, 2.0, "145.9880"},   {"437.800", false, -7.3, "437.7927"}, {" 145.9 ", false, 0.0, "145.9000"},
        {"N/A", true, 1.0, "—"},              {"0", false, 1.0, "—"},               {"-2", false, 0.0, "—"},
        {"abc", true, 0.0, "—"},              {"", true, 0.0, "—"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeskTrackingPageState::mhz(QString::fromUtf8(c.text), c.uplink, c.shift), QString::fromUtf8(c.shown))
            << c.text;
}

// The countdown switches to LOS exactly at AOS and to the away text at LOS. Half a second before
// AOS it shows 00:00, so partial seconds are dropped. Three hours earlier an hours field appears.
TEST_F(DeskTrackingPageTest, CountdownNamesAosThenLosThenTheSatelliteAway)
{
    openIss();
    const struct {
        qint64 atMs;
        const char *text;
    } cases[] = {
        {t0Ms, "AOS in 02:00"},
        {t0Ms + 119500, "AOS in 00:00"},
        {t0Ms + 120000, "LOS in 10:00"},
        {t0Ms + 719000, "LOS in 00:01"},
        {t0Ms + 720000, "ISS is away from you"},
        {t0Ms + 7200000, "ISS is away from you"},
    };
    for (const auto &c : cases) {
        clock->setNow(c.atMs);
        EXPECT_EQ(page->state()->countdown(), QString::fromUtf8(c.text)) << c.atMs;
    }
    clock->setNow(t0Ms - 3 * 3600 * 1000);
    EXPECT_EQ(page->state()->countdown(), QStringLiteral("AOS in 3:02:00"));
}

// afterSettings starts a pass that is now enabled but not running, ends one that is now disabled,
// and leaves a running, enabled pass alone.
TEST_F(DeskTrackingPageTest, ReturningFromSettingsStartsOnlyTheMissingPass)
{
    GlobalData::rotorEnabled = false;
    openIss();
    ASSERT_TRUE(waitForLook());
    ASSERT_EQ(rig.plans.size(), 1u);
    EXPECT_EQ(rotor.starts, 0);
    EXPECT_TRUE(page->rotorDot()->isHidden());

    GlobalData::rotorEnabled = true;
    runTask(page->state()->afterSettings());
    EXPECT_EQ(rotor.starts, 1);
    EXPECT_EQ(rig.plans.size(), 1u); // the running rig pass is left alone
    EXPECT_TRUE(page->state()->rotorPassActive());
    EXPECT_FALSE(page->rotorDot()->isHidden());

    // Rig control switched off in settings: the page stops driving the rig.
    GlobalData::rigEnabled = false;
    runTask(page->state()->afterSettings());
    EXPECT_FALSE(page->state()->rigPassActive());
    EXPECT_TRUE(page->rigDot()->isHidden());
    EXPECT_EQ(rotor.starts, 1);
}

// openSettings pushes settings on the app shell and resumes only after that page is popped, then
// starts the pass that was enabled meanwhile. With no MyApp alive it returns without starting
// anything.
TEST_F(DeskTrackingPageTest, TheChipsOpenSettingsAndTheClosedPageBringsThePassesInLine)
{
    GlobalData::rotorEnabled = false;
    openIss();
    ASSERT_TRUE(waitForLook());
    EXPECT_EQ(rotor.starts, 0);
    {
        MyApp app;
        TaskProbe<bool> probe([](QPointer<DeskTrackingPageState> s) -> QCoro::Task<bool> {
            co_await s->openSettings();
            co_return true;
        }(page->state()));
        ASSERT_EQ(app.depth(), 2);
        EXPECT_FALSE(probe.done());
        GlobalData::rotorEnabled = true;
        app.pop();
        // The popped page goes by deleteLater, which a test's own event processing does not run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(probe.wait());
        EXPECT_EQ(rotor.starts, 1);
        EXPECT_EQ(rig.plans.size(), 1u);
        EXPECT_TRUE(page->state()->rotorPassActive());
    }
    // Without the shell there is nowhere to push to.
    runTask(page->state()->openSettings());
    EXPECT_EQ(rotor.starts, 1);
}

// Pushing the page on the shell puts its status chips in the app bar, rotor first, in one row.
// Popping the page ends both passes on the recorders, even the rig pass that was switched off.
TEST_F(DeskTrackingPageTest, TheAppBarCarriesTheChipsOfTheRunningPasses)
{
    GlobalData::rigEnabled = false; // only a rotator pass
    openIss();
    ASSERT_TRUE(waitForLook());
    MyApp app;
    app.push(page, QStringLiteral("ISS"));
    RigStatusDot *rigDot = page->rigDot();
    RotorStatusDot *rotorDot = page->rotorDot();
    ASSERT_TRUE(rigDot && rotorDot);
    // The chips share one horizontal layout: the rotor chip at index 0 and the rig chip at 1,
    // hidden because rig control is off.
    auto *row = qobject_cast<QHBoxLayout *>(rotorDot->parentWidget()->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->indexOf(rotorDot), 0);
    EXPECT_EQ(row->indexOf(rigDot), 1);
    EXPECT_FALSE(rotorDot->isHidden());
    EXPECT_TRUE(rigDot->isHidden());
    EXPECT_EQ(page->takeAppBarActions(), nullptr); // taken once only

    app.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rotor.ends, 1);
    EXPECT_EQ(rig.ends, 1);
}

// Only the first error from either service shows, in plain text so the markup is not rendered.
// Later errors are neither shown nor queued.
TEST_F(DeskTrackingPageTest, OnlyTheFirstServiceErrorBecomesAPlainSnackBar)
{
    openIss();
    ASSERT_TRUE(waitForLook());
    // Signals emitted from the recorders reach the page as service errors.
    Q_EMIT rig.errors(QStringLiteral("Radio <b>refused</b> the frequency"));
    Q_EMIT rotor.errors(QStringLiteral("Rotator unreachable"));
    Q_EMIT rig.errors(QStringLiteral("Radio again"));
    ASSERT_NE(snackHost->currentBar(), nullptr);
    EXPECT_EQ(snackHost->currentBar()->message(), QStringLiteral("Radio <b>refused</b> the frequency"));
    EXPECT_EQ(snackHost->currentBar()->messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(snackHost->currentBar()->tone());
    EXPECT_EQ(snackHost->queuedCount(), 0u);
    EXPECT_TRUE(page->state()->errorSnackShown());
}

// Closing ends each pass once and stops the ticks, and destroying the host afterwards ends nothing
// more. A second page is destroyed while its request is unanswered, and nothing that happens
// afterwards may add an idle reason.
TEST_F(DeskTrackingPageTest, ClosingEndsBothPassesStopsTheTimerAndDropsLateResults)
{
    openIss();
    ASSERT_TRUE(waitForLook());
    DeskTrackingPageState *state = page->state();
    state->close();
    EXPECT_FALSE(state->timerActive());
    EXPECT_EQ(rig.ends, 1);
    EXPECT_EQ(rotor.ends, 1);
    const auto ticks = rotor.ticks.size();
    clock->advance(5000);
    EXPECT_EQ(rotor.ticks.size(), ticks);
    host.reset(); // closing twice ends nothing twice
    EXPECT_EQ(rig.ends, 1);

    // A request in flight when the page goes: its result is dropped.
    positions = LoopbackHttpServer::Reply::silent();
    rig.reset();
    rotor.reset();
    server.clearRequests();
    openIss();
    // The silent reply leaves the request open, so the page goes away while still waiting on it.
    ASSERT_TRUE(waitUntil([&] { return requests() == 1; }));
    host.reset();
    EXPECT_EQ(rig.ends, 1);
    EXPECT_EQ(rotor.ends, 1);
    const auto idle = rig.idle.size();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The fake clock moves past the request timeout, so that path would have fired by now, yet the
    // idle count must stay the same.
    clock->advance(DeskTrackingPageState::requestTimeoutMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.idle.size(), idle);
}

} // namespace desk_tracking_page_test
} // namespace
