/*
 * Builds the Sat Match screens by writing the page's singleton cache before loadDefaults runs.
 * restoredPage resets the cache and fills it as a finished search would leave it, with matches
 * computed from sample passes. The failed and empty screens edit that cache after loading and then
 * call loadDefaults again, so the page shows the edited state. The picture screen builds its view
 * from the restored page and then deletes the page.
 */
#include "screens.h"

#include "platform/clock.h"
#include "platform/preference_store.h"
#include "satmatch_page.h"
#include "satmatch_search.h"
#include "support/test_support.h"
#include "widgets/pushed_page.h"

#include <QTimeZone>

namespace {

namespace satmatch_screens_detail {

PassRecord screenPass(qint64 start, qint64 end, double maxEl)
{
    PassRecord p = PassRecord::object();
    p["satellite_name"] = "AO-91";
    p["start"] = satmatch_search::isoUtc(QDateTime::fromSecsSinceEpoch(start, QTimeZone::utc())).toStdString();
    p["end"] = satmatch_search::isoUtc(QDateTime::fromSecsSinceEpoch(end, QTimeZone::utc())).toStdString();
    p["max_elevation"] = maxEl;
    // A three-point track as pairs that rise from 0.0 to maxEl and back to 0.0.
    p["pass"] = {{"az_el_time", {{300.5, 0.0}, {20.0, maxEl}, {110.0, 0.0}}}};
    return p;
}

QWidget *pushed(SatMatchPage *page)
{
    return new PushedPage(page, QStringLiteral("Sat Match"));
}

// A page whose last visit found three mutual windows.
SatMatchPage *restoredPage()
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
    runTask(prefs->setBool(QStringLiteral("sat_AO-91"), true));
    PreferenceStore::setInstanceForTests(prefs);
    // Seconds, because screenPass takes epoch seconds.
    const qint64 now = Clock::instance().nowMs() / 1000;
    SatMatchCache &c = SatMatchCache::instance();
    // Reset to a default value first, so nothing from an earlier screen survives.
    c = SatMatchCache{};
    c.saved = true;
    c.homeGridText = QStringLiteral("JO62qm");
    c.destGridText = QStringLiteral("FN31pr");
    c.selectedSatellite = QStringLiteral("AO-91");
    c.hasSearched = true;
    c.searchedHomeGrid = QStringLiteral("JO62qm");
    c.searchedDestGrid = QStringLiteral("FN31pr");
    // The first list's passes overlap the second's in three spans: 2100 to 2400, 9100 to 9400 and
    // 9500 to 9700 seconds from now.
    c.results = satmatch_search::computeMatches(
        {screenPass(now + 1800, now + 2400, 62.0), screenPass(now + 9000, now + 9700, 24.0)},
        {screenPass(now + 2100, now + 2700, 15.0), screenPass(now + 9100, now + 9400, 8.0),
         screenPass(now + 9500, now + 9900, 31.0)});
    auto *page = new SatMatchPage();
    // Runs only after every cache field is set.
    runTask(page->loadDefaults());
    return page;
}

} // namespace satmatch_screens_detail

using namespace satmatch_screens_detail;

const screens::Registrar start({QStringLiteral("satmatch_start"), QSize(560, 700), [] {
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
    PreferenceStore::setInstanceForTests(prefs);
    // A default cache, so the page starts with no earlier search.
    SatMatchCache::instance() = SatMatchCache{};
    auto *page = new SatMatchPage();
    runTask(page->loadDefaults());
    return pushed(page);
}});

const screens::Registrar results({QStringLiteral("satmatch_results"), QSize(600, 800), [] {
    return pushed(restoredPage());
}});

// The cache of a visit that ended in a failed or an empty search.
const screens::Registrar failed({QStringLiteral("satmatch_failed"), QSize(560, 600), [] {
    SatMatchPage *page = restoredPage();
    SatMatchCache &c = SatMatchCache::instance();
    // The cache changes after the page has already loaded it, so loadDefaults runs again below to
    // pick up the empty results and the error text.
    c.results.clear();
    c.errorText = QStringLiteral("N2YO API rate limit exceeded. Please wait a few minutes and try again.");
    runTask(page->loadDefaults());
    return pushed(page);
}});

const screens::Registrar none({QStringLiteral("satmatch_no_matches"), QSize(560, 600), [] {
    SatMatchPage *page = restoredPage();
    // Empty results with no error text, unlike the failed screen.
    SatMatchCache::instance().results.clear();
    runTask(page->loadDefaults());
    return pushed(page);
}});

const screens::Registrar allMatches({QStringLiteral("satmatch_all_matches_picture"), QSize(624, 830), [] {
    SatMatchPage *page = restoredPage();
    QWidget *view = page->buildAllMatchesView();
    // The view must not be a child of the page, or it would be deleted with the page here.
    delete page;
    return view;
}});

} // namespace
