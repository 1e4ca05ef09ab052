#include "satmatch_page.h"

#include "api_hit_counter.h"
#include "endpoints.h"
#include "globaldata.h"
#include "globallables.h"
#include "platform/preference_store.h"
#include "satmatch_search.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"

#include <QLabel>
#include <QTimeZone>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace satmatch_page_test_detail {

// The fake clock's start, 2026-01-01T00:00:00Z.
constexpr qint64 smT0 = 1767225600;
const QByteArray ao91Path = "/rest/v1/satellite/radiopasses/43017/";

QByteArray smPass(qint64 start, qint64 end, double maxEl)
{
    return QStringLiteral(R"({"startAz":300.5,"startUTC":%1,"maxAz":20.0,"maxEl":%2,"maxUTC":%3,"endAz":110.0,"endUTC":%4})")
        .arg(start)
        .arg(maxEl)
        .arg((start + end) / 2)
        .arg(end)
        .toUtf8();
}

LoopbackHttpServer::Reply smReply(const QList<QByteArray> &items)
{
    QByteArray list;
    for (const QByteArray &p : items)
        list += (list.isEmpty() ? "" : ",") + p;
    return LoopbackHttpServer::Reply::json(R"({"info":{"satid":43017},"passes":[)" + list + "]}");
}

} // namespace satmatch_page_test_detail

using namespace satmatch_page_test_detail;

class SatMatchPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        ApiHitCounter::resetRunStateForTests();
        SatMatchCache::instance() = SatMatchCache{};
        prefs = std::make_shared<MemoryPreferenceStore>();
        runTask(prefs->setBool(QStringLiteral("first_time_launch"), false));
        runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("52.5,13.4")));
        runTask(prefs->setBool(QStringLiteral("sat_AO-91"), true));
        runTask(prefs->setBool(QStringLiteral("sat_QO-100"), true));
        secure = std::make_shared<MemorySecureStore>();
        secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("KEY-SM-1"));
        stores.emplace(prefs, secure);
        Endpoints e;
        e.n2yoBase = server.baseUrl();
        e.amsatStatus = server.baseUrl() + QStringLiteral("/amsat/");
        Endpoints::set(e);
        // Home (latitude 52.5) and destination answer by position; replies in scrambled order.
        server.route(ao91Path, [](const LoopbackHttpServer::Request &r) {
            if (r.target.contains("/52.5/"))
                return smReply({smPass(smT0 + 7200, smT0 + 7800, 40), smPass(smT0 + 600, smT0 + 1200, 60)});
            return smReply({smPass(smT0 + 7500, smT0 + 8000, 25), smPass(smT0 + 1200, smT0 + 1500, 10), // touches
                            smPass(smT0 + 1000, smT0 + 1300, 12), smPass(smT0 + 900, smT0 + 1100, 15)});
        });
    }
    void TearDown() override
    {
        host.reset();
        Endpoints::reset();
        stores.reset();
        GlobalData::resetToDefaults();
        SatMatchCache::instance() = SatMatchCache{};
    }

    void open()
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        page = new SatMatchPage(host.get());
        layout->addWidget(page);
        host->resize(600, 900);
        snackHost = AppSnackBarHost::install(host.get());
        host->show();
        ASSERT_TRUE(ui_input::spinUntil([&] { return !page->enabledSatellites().isEmpty(); }));
    }
    void close()
    {
        host.reset();
        page = nullptr;
    }
    int requests() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.target.startsWith(ao91Path) ? 1 : 0;
        return n;
    }
    QString barText() const { return snackHost->currentBar() ? snackHost->currentBar()->message() : QString(); }

    ScopedFakeClock clock;
    LoopbackHttpServer server;
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::shared_ptr<MemorySecureStore> secure;
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    SatMatchPage *page = nullptr;
    AppSnackBarHost *snackHost = nullptr;
};

TEST_F(SatMatchPageTest, CheckListsTheSortedMutualWindowsAndCountsTwoRequests)
{
    open();
    EXPECT_EQ(page->enabledSatellites(), QStringList{QStringLiteral("AO-91")}); // QO-100 is geostationary
    EXPECT_EQ(page->selectedSatellite(), QStringLiteral("AO-91"));
    EXPECT_EQ(page->homeGridField()->text(), QStringLiteral("52.5,13.4"));
    EXPECT_EQ(page->hintText()->text(), globallables::tr(LabelKey::satmatchHintStart));

    // Without a destination nothing is asked.
    ui_input::click(page->checkButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return !barText().isEmpty(); }));
    EXPECT_EQ(barText(), globallables::tr(LabelKey::satmatchNoDestGrid));
    EXPECT_EQ(requests(), 0);

    page->destGridField()->setText(QStringLiteral(" 40.5,-74.25 "));
    ui_input::click(page->checkButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->hasSearched() && !page->isChecking(); }, 20000));
    EXPECT_EQ(page->errorText(), std::nullopt);
    EXPECT_EQ(requests(), 2);
    EXPECT_EQ(prefs->getInt(ApiHitCounter::counterKey).value_or(0), 2);
    EXPECT_EQ(page->searchedDestGrid(), QStringLiteral("40.5,-74.25"));
    ASSERT_EQ(page->results().size(), 3);
    EXPECT_EQ(page->results()[0]["match_start"], satmatch_search::isoUtc(QDateTime::fromSecsSinceEpoch(smT0 + 900, QTimeZone::utc())).toStdString());
    EXPECT_EQ(page->results()[0]["match_seconds"].get<qint64>(), 200);
    EXPECT_EQ(page->results()[1]["match_seconds"].get<qint64>(), 200);
    EXPECT_EQ(page->results()[2]["match_seconds"].get<qint64>(), 300);
    ASSERT_EQ(page->tiles().size(), 3);
    const QLabel *strip = page->tiles().at(0)->findChild<QLabel *>(QStringLiteral("matchStrip"));
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->text().startsWith(QStringLiteral("Match: 52.5,13.4 (60.0°) ⇄ 40.5,-74.25 (15.0°)"))) << strip->text().toStdString();

    // The first home pass ends at T0+1200: its two matches stay until more than 5 s after.
    clock->advance(1205'000);
    EXPECT_EQ(page->results().size(), 3);
    clock->advance(1000);
    EXPECT_EQ(page->results().size(), 1);
    EXPECT_EQ(page->tiles().size(), 1);
}

TEST_F(SatMatchPageTest, StateIsKeptBetweenVisitsAndASearchCutShortStartsFromTheHint)
{
    open();
    page->destGridField()->setText(QStringLiteral("40.5,-74.25 "));
    ui_input::click(page->checkButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->hasSearched() && !page->isChecking(); }, 20000));
    ASSERT_EQ(page->results().size(), 3);
    close();

    runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
    open();
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->results().size() == 3; }));
    EXPECT_EQ(page->homeGridField()->text(), QStringLiteral("52.5,13.4"));
    EXPECT_EQ(page->destGridField()->text(), QStringLiteral("40.5,-74.25 "));
    EXPECT_EQ(page->tiles().size(), 3);

    // Closed while its search runs: the next visit shows the start hint.
    server.route(ao91Path, LoopbackHttpServer::Reply::silent());
    ui_input::click(page->checkButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->isChecking(); }));
    close();
    open();
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->hintText()->text() == globallables::tr(LabelKey::satmatchHintStart); }));
    EXPECT_FALSE(page->hasSearched());
    EXPECT_TRUE(page->results().isEmpty());
}

} // namespace
