/*
 * Provides a gtest fixture for the home page. SetUp resets global data and the hit counter's run
 * state, fills in-memory preference and secure stores, installs them and points the pass services
 * at a loopback HTTP server. makePage builds the page inside a 600x800 host with a snackbar host
 * and runs the page's saved-settings load. TearDown undoes this in reverse order. Helpers pick
 * pass requests out of the server's log and build pass reply JSON.
 */
#pragma once

// The pass page with its stores, a fake clock and a loopback N2YO server, shared
// by the page's tests and its cards' tests.

#include "api_hit_counter.h"
#include "compass_dialog.h"
#include "endpoints.h"
#include "globaldata.h"
#include "globallables.h"
#include "grid_converter.h"
#include "homepage.h"
#include "notification_service.h"
#include "notifications_changed_notifier.h"
#include "pass_list_picture.h"
#include "pass_readers.h"
#include "platform/folders.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "satellite_settings_notifier.h"
#include "support/loopback_endpoints.h"
#include "support/pass_reply_json.h"
#include "support/ui_input.h"
#include "support/aged_file.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/recording_share_sheet.h"
#include "support/signal_counter.h"
#include "support/test_support.h"
#include "widgets/amsat_status_dot.h"
#include "widgets/app_snackbar.h"
#include "widgets/azimuth_compass.h"
#include "widgets/geo_look_card.h"
#include "widgets/pass_card.h"
#include "widgets/service_freq_row.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace homepage_test_detail {

// Prefix that separates pass requests from other requests the page sends to the same server.
const QByteArray passesPath = "/rest/v1/satellite/radiopasses/";
// The fake clock's start, 2026-01-01T00:00:00Z, in Unix seconds; tests run with TZ=UTC.
constexpr qint64 t0 = 1767225600;

// Joins the given pass objects with commas into the passes array, after a fixed info object. An
// empty list gives "passes":[].
QByteArray reply(const QList<QByteArray> &passes)
{
    QByteArray list = "[";
    for (int i = 0; i < passes.size(); ++i)
        list += (i ? "," : "") + passes[i];
    return R"({"info":{"satid":25544,"satname":"SPACE STATION"},"passes":)" + list + "]}";
}

} // namespace homepage_test_detail

using namespace homepage_test_detail;

class HomePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        ApiHitCounter::resetRunStateForTests();
        prefs = std::make_shared<MemoryPreferenceStore>();
        runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
        runTask(prefs->setDouble(QStringLiteral("min_pass_angle"), 0.0));
        runTask(prefs->setBool(QStringLiteral("sat_ISS"), true));
        runTask(prefs->setBool(QStringLiteral("sat_QO-100"), true));
        runTask(prefs->setBool(QStringLiteral("sat_AO-91"), false));
        secure = std::make_shared<MemorySecureStore>();
        secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("KEY-7Q2X-99"));
        // The stores are installed only after both are filled. An optional lets TearDown drop them
        // at a chosen point.
        stores.emplace(prefs, secure);
        pointPassServicesAt(server.baseUrl());
    }
    void TearDown() override
    {
        // The page goes first, while endpoints and stores are still installed; endpoints, stores
        // and global data are reset after it.
        host.reset();
        Endpoints::reset();
        stores.reset();
        GlobalData::resetToDefaults();
    }

    HomePage *makePage()
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        // The page is owned by host, so this pointer is left dangling after host.reset().
        page = new HomePage(host.get());
        layout->addWidget(page);
        host->resize(600, 800);
        snackHost = AppSnackBarHost::install(host.get());
        runTask(page->loadSavedSettings());
        return page;
    }

    // The last request for passes (the page's AMSAT refresh may ask the same server meanwhile).
    QByteArray lastPassTarget() const
    {
        QByteArray target;
        for (const auto &r : server.requests())
            if (r.target.startsWith(passesPath))
                target = r.target;
        return target;
    }
    int passRequests() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.target.startsWith(passesPath) ? 1 : 0;
        return n;
    }

    // The hit counter as stored in preferences, or 0 when unset.
    qint64 counted() const { return prefs->getInt(ApiHitCounter::counterKey).value_or(0); }

    // The clock and server are declared first, so they are destroyed last and outlive the page and
    // stores.
    ScopedFakeClock clock;
    LoopbackHttpServer server;
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::shared_ptr<MemorySecureStore> secure;
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    HomePage *page = nullptr;
    AppSnackBarHost *snackHost = nullptr;
};

} // namespace
