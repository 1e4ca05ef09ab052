/*
 * Runs a live desk tracking page over the real rig service, with a scripted radio and a loopback
 * HTTP server serving satellite positions. It checks that the rig status chip follows the pass
 * through tuning, pausing and refusal. Globals, stores, endpoints, rig service providers and the
 * client factory are set first, so the service builds the scripted radio. Virtual seconds are then
 * stepped with the fake clock while real events are pumped, and everything global is put back at
 * the end.
 */
#include "desk/desk_tracking_page.h"
#include "endpoints.h"
#include "globaldata.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "rig_control/rig_controller.h"
#include "rig_control/widgets/rig_status_chip.h"
#include "services/rig_service.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/scripted_rig_client.h"
#include "support/test_support.h"
#include "widgets/rig_status_dot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

namespace desk_rig_pass_test {

constexpr qint64 startS = 1767225600; // the fake clock's start, in seconds

// Builds one reply of 60 one-second samples starting at startS, with the ground point fixed and
// the altitude climbing 5 km a step from 500 km, so the range changes from sample to sample.
QByteArray positionsReply()
{
    QByteArray list;
    for (int i = 0; i < 60; ++i) {
        list += (i ? "," : "");
        list += QStringLiteral(R"({"satlatitude":15.0,"satlongitude":20.0,"sataltitude":%1,"azimuth":0.0,)"
                               R"("elevation":0.0,"ra":0.0,"dec":0.0,"timestamp":%2,"eclipsed":false})")
                    .arg(500 + 5 * i)
                    .arg(startS + i)
                    .toUtf8();
    }
    return R"({"info":{"satname":"SPACE STATION","satid":25544,"transactionscount":1},"positions":[)" + list + "]}";
}

// Pumps real events for up to 10 s of wall time and returns the predicate's final value, so a
// timeout shows up as false.
bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace desk_rig_pass_test


// The real rig service behind the desk page, over a scripted radio: the CAT chip
// shows what the pass is doing.
TEST(DeskRigPass, TheCatChipShowsTuningPausedAndRefusedOnALivePass)
{
    ScopedFakeClock clock;
    GlobalData::resetToDefaults();
    GlobalData::rigEnabled = true;
    GlobalData::rigAutoTune = true;
    // In-memory stores keep preferences and the API key inside the test.
    PreferenceStore::setInstanceForTests(std::make_shared<MemoryPreferenceStore>());
    auto secure = std::make_shared<MemorySecureStore>();
    secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("KEY"));
    SecureStore::setInstance(secure);
    LoopbackHttpServer server;
    server.route("/rest/v1/satellite/positions/", [](const LoopbackHttpServer::Request &) {
        return LoopbackHttpServer::Reply::json(desk_rig_pass_test::positionsReply());
    });
    Endpoints e;
    e.n2yoBase = server.baseUrl();
    Endpoints::set(e);
    // These providers replace the service's settings lookups, so it sees rig control on, auto-tune
    // on and a profile aimed at the loopback address.
    RigService::enabledProvider = [] { return true; };
    RigService::autoTuneProvider = [] { return true; };
    RigService::profileProvider = [] {
        RigConnectionProfile p;
        p.host = QStringLiteral("127.0.0.1");
        return p;
    };
    // QPointer clears itself if the client is deleted, so the wait below also checks that the
    // radio still exists.
    QPointer<ScriptedRigClient> radio;
    RigController::setClientFactoryForTests([&](const RigConnectionProfile &) {
        radio = new ScriptedRigClient();
        return radio.data();
    });

    {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        // The pass window opens 120 s after the fake clock's start and closes 600 s later.
        auto *page = new DeskTrackingPage(25544, QStringLiteral("ISS"), 10.0, 20.0,
                                          QDateTime::fromMSecsSinceEpoch(desk_rig_pass_test::startS * 1000 + 120000, Qt::UTC),
                                          QDateTime::fromMSecsSinceEpoch(desk_rig_pass_test::startS * 1000 + 720000, Qt::UTC), &host);
        layout->addWidget(page);
        host.resize(600, 700);
        host.show();
        // Waits for the rig pass to be active, the scripted radio to be built and a look angle to
        // exist before reading the chip.
        ASSERT_TRUE(desk_rig_pass_test::waitUntil([&] { return page->state()->rigPassActive() && radio && page->state()->lookAngle().has_value(); }));
        RigStatusChip *chip = page->rigDot()->chip();
        EXPECT_EQ(chip->label(), QStringLiteral("CAT"));

        // Tuning: the next tick brings a fresh Doppler pair and a full cycle.
        clock->advance(1000);
        // On failure the message prints the radio's calls and the service status to show where the
        // cycle stopped.
        ASSERT_TRUE(desk_rig_pass_test::waitUntil([&] { return RigService::instance().autoTuning(); }))
            << radio->calls.join(" | ").toStdString() << " status " << int(RigService::instance().status());
        EXPECT_EQ(chip->dotColor(), QColor::fromRgba(0xFF00E676));
        EXPECT_EQ(chip->toolTip(), QStringLiteral("Tuning your radio automatically."));
        EXPECT_TRUE(radio->calls.contains(QStringLiteral("mode FM")));

        // Paused: the position feed goes quiet for three ticks.
        for (int i = 0; i < 3; ++i)
            RigService::instance().noteNoFreshDoppler(RigIdleReason::awaitingData);
        EXPECT_EQ(chip->dotColor(), QColor::fromRgba(0xFFFFB300));
        EXPECT_TRUE(chip->toolTip().contains(QStringLiteral("position data has stopped arriving")));
        clock->advance(1000); // a completed cycle clears it
        ASSERT_TRUE(desk_rig_pass_test::waitUntil([&] { return RigService::instance().autoTuning(); }));
        EXPECT_EQ(chip->dotColor(), QColor::fromRgba(0xFF00E676));

        // Refused: the radio turns the link read-only.
        radio->setStatusForTest(RigConnectionStatus::readOnly);
        clock->advance(1000);
        EXPECT_EQ(chip->dotColor(), QColor::fromRgba(0xFFF57C00));
        EXPECT_TRUE(chip->toolTip().startsWith(QStringLiteral("Your radio refused a tuning command.")));
    }
    QCoreApplication::processEvents();
    // endPass is a coroutine, so it is wrapped in a task and the event loop is pumped until it
    // completes.
    TaskProbe<bool> ended([]() -> QCoro::Task<bool> {
        co_await RigService::instance().endPass();
        co_return true;
    }());
    desk_rig_pass_test::waitUntil([&] { return ended.done(); });
    // Restoring the factory, providers, endpoints, secure store and globals keeps this setup from
    // leaking into other tests.
    RigController::setClientFactoryForTests(nullptr);
    RigService::restoreDefaultProviders();
    Endpoints::reset();
    SecureStore::setInstance(nullptr);
    GlobalData::resetToDefaults();
}

} // namespace
