/*
 * Runs a desk tracking pass end to end against a rotctld dummy daemon. It checks that the
 * rotator's elevation is driven up, the rotor service reports connected and the page's rotor dot
 * shows the pointing state. It then checks that closing the pass leaves the service off. Global
 * settings aim the rotor at the daemon, the rotor service reads the fake clock, and a loopback
 * HTTP server serves positions. The test alternates virtual steps with real event pumping until
 * the daemon reports movement.
 */
#include "api_hit_counter.h"
#include "desk/desk_tracking_page.h"
#include "endpoints.h"
#include "globaldata.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "services/rotor_service.h"
#include "startup_providers.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/rotctld_daemon.h"
#include "support/test_support.h"
#include "widgets/app_snackbar.h"
#include "widgets/rotor_status_dot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// A desk-tracking pass as a user runs it, with hamlib's rotctld dummy as the rotator.
namespace {
namespace desk_rotor_pass_test {

constexpr qint64 t0Ms = 1767225600000; // the fake clock's start
// Position timestamps are whole seconds, so the reply uses t0 rather than t0Ms.
constexpr qint64 t0 = t0Ms / 1000;

// The satellite 5° north of home, climbing: azimuth 0, well above the horizon.
QByteArray positionsReply()
{
    QByteArray list;
    for (int i = 0; i < 60; ++i) {
        list += (i ? "," : "");
        list += QStringLiteral(R"({"satlatitude":15.0,"satlongitude":20.0,"sataltitude":%1,"azimuth":0.0,)"
                               R"("elevation":0.0,"ra":0.0,"dec":0.0,"timestamp":%2,"eclipsed":false})")
                    .arg(500 + 5 * i)
                    .arg(t0 + i)
                    .toUtf8();
    }
    return R"({"info":{"satname":"SPACE STATION","satid":25544,"transactionscount":1},"positions":[)" + list + "]}";
}

TEST(DeskRotorPass, ThePassMovesTheRotctldDummyAndTheChipTurnsGreen)
{
    // The daemon is started first so its port is known when the global rotor settings copy it.
    RotctldDaemon daemon;
    ASSERT_TRUE(daemon.start());
    ScopedFakeClock clock;
    GlobalData::resetToDefaults();
    // Rig control is off, so the pass drives only the rotor.
    GlobalData::rigEnabled = false;
    GlobalData::rotorEnabled = true;
    GlobalData::rotorHost = QStringLiteral("127.0.0.1");
    GlobalData::rotorPort = daemon.port();
    startup_providers::installRotorProviders();
    // The rotor service's time source reads the fake clock, so its timing follows the virtual
    // steps rather than wall time.
    RotorService::monotonicNowMs = [&clock] { return clock->nowMs(); };
    // Resets the API hit counter's run state so counts from earlier tests don't carry in.
    ApiHitCounter::resetRunStateForTests();
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    PreferenceStore::setInstanceForTests(prefs);
    auto secure = std::make_shared<MemorySecureStore>();
    secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("KEY-7Q2X-99"));
    SecureStore::setInstance(secure);
    LoopbackHttpServer server;
    server.route("/rest/v1/satellite/positions/",
                 [](const LoopbackHttpServer::Request &) { return LoopbackHttpServer::Reply::json(positionsReply()); });
    Endpoints e;
    e.n2yoBase = server.baseUrl();
    Endpoints::set(e);

    {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        AppSnackBarHost::install(&host);
        // The pass began a minute before the clock's start and ends ten minutes after it, so it is
        // already under way when the page opens.
        auto *page = new DeskTrackingPage(25544, QStringLiteral("ISS"), 10.0, 20.0,
                                          QDateTime::fromMSecsSinceEpoch(t0Ms - 60000, Qt::UTC),
                                          QDateTime::fromMSecsSinceEpoch(t0Ms + 600000, Qt::UTC), &host);
        layout->addWidget(page);
        host.resize(600, 700);
        host.show();

        // Real sockets, virtual seconds: a tenth of a second of page time per step.
        auto run = [&](int steps) {
            for (int i = 0; i < steps; ++i) {
                clock->advance(100);
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < 15)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        };
        QElapsedTimer real;
        real.start();
        bool moved = false;
        // Each round steps one virtual second as ten 100 ms steps, and the loop gives up after 30
        // s of wall time.
        while (!moved && real.elapsed() < 30000) {
            run(10);
            const std::optional<RotorPosition> at = daemon.position();
            // Movement counts only once the daemon reports an elevation above 5 degrees; a missing
            // position or a missing elevation counts as not yet.
            moved = at && at->el && *at->el > 5.0;
        }
        EXPECT_TRUE(moved);
        EXPECT_EQ(RotorService::instance().status(), RotorConnectionStatus::connected);
        ASSERT_NE(page->rotorDot(), nullptr);
        EXPECT_FALSE(page->rotorDot()->isHidden());
        EXPECT_EQ(page->rotorDot()->visual().color, QColor::fromRgba(0xFF00E676));
        EXPECT_EQ(page->rotorDot()->visual().tooltip, QStringLiteral("Pointing your antenna automatically."));
        // Closing the tracking state and stepping five more times gives the service time to end
        // the pass, which the checks after the scope expect.
        page->state()->close();
        run(5);
    }
    EXPECT_FALSE(RotorService::instance().passActive());
    EXPECT_EQ(RotorService::instance().status(), RotorConnectionStatus::off);
    // Putting the providers, endpoints, store and globals back keeps them from leaking into later
    // tests.
    RotorService::restoreDefaultProviders();
    Endpoints::reset();
    SecureStore::setInstance(nullptr);
    GlobalData::resetToDefaults();
}

} // namespace desk_rotor_pass_test
} // namespace
