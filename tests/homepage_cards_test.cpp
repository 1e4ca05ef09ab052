/*
 * Exercises the pass cards that HomePage builds from a pass list, and everything a card starts:
 * the countdown, the summary above the list, the picture export, the alert bell, desk tracking,
 * the sky plot, the calendar file, and the sweep of old exports. Each test builds a page from
 * synthetic records through setPassesForTests. The page's desk-page factory and page pusher are
 * replaced with recorders, so tracking can be checked without opening real pages. Time moves only
 * when a test advances the fake clock, and that drives the countdown, the snack bar timeouts and
 * delayed coroutines. The recorded requests and the pushed page pointer live in the fixture and
 * build up across a test, so looping tests clear them per case.
 */
#include "support/homepage_fixture.h"

namespace {

namespace homepage_cards_test_detail {

// Gives whole-second ISO text in UTC with no milliseconds; Rec uses it for its start and end
// times.
QString isoAt(qint64 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC).toString(Qt::ISODate);
}

// A pass record as the list holds it; times in seconds after the fake clock's start.
struct Rec {
    std::optional<QString> name = QStringLiteral("ISS");
    // AOS one hour after the clock's start, which is where the first test's "1h 0m" countdown and
    // "01:00:00" start time come from.
    std::optional<QString> aos = isoAt(t0 + 3600);
    // LOS 600 s after AOS, which the cards show as the duration "10m 0s".
    std::optional<QString> los = isoAt(t0 + 4200);
    std::optional<double> maxEl = 62.4;
};

// Writes a key only for each engaged optional, so resetting a Rec field leaves that key out of the
// record entirely. A missing maxEl also drops the whole az_el_time track, so that record carries
// no azimuths either.
PassRecord record(const Rec &r)
{
    PassRecord p = PassRecord::object();
    if (r.name)
        p["satellite"] = r.name->toStdString();
    if (r.aos)
        p["start"] = r.aos->toStdString();
    if (r.los)
        p["end"] = r.los->toStdString();
    if (r.maxEl)
        p["pass"]["az_el_time"] = PassRecord::array({PassRecord::array({300.5, 0.0}), PassRecord::array({20.0, *r.maxEl}),
                                                    PassRecord::array({110.0, 0.0})});
    return p;
}

// One stored pass alert as the alert store keeps it.
QString storedAlert(const QString &id, const QString &satellite, qint64 aosUnixSeconds)
{
    const QString aos = QDateTime::fromSecsSinceEpoch(aosUnixSeconds, Qt::UTC).toString(Qt::ISODateWithMs);
    const QString notif = QDateTime::fromSecsSinceEpoch(aosUnixSeconds - 300, Qt::UTC).toString(Qt::ISODateWithMs);
    return QStringLiteral("{\"id\":\"%1\",\"satelliteName\":\"%2\",\"aosTime\":\"%3\",\"notificationTime\":\"%4\","
                          "\"maxElevation\":62.4,\"aosAzimuth\":300.5,\"losAzimuth\":110.0,\"duration\":\"10m 0s\","
                          "\"minutesBefore\":5}")
        .arg(id, satellite, aos, notif);
}

// Runs several rounds of the event loop, so that work queued by a slot or a resumed coroutine,
// which may queue more work in turn, gets to finish before the test checks anything.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Sends a left press and release straight to the widget's centre, with the global position mapped
// from it, so no real pointer or window-system input is involved.
void tap(QWidget *w)
{
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

} // namespace homepage_cards_test_detail

using namespace homepage_cards_test_detail;

class HomePageCardsTest : public HomePageTest {
protected:
    // Builds a fresh page through makePage, gives it the records in order, and then replaces its
    // collaborators. The factory records each desk-tracking request and returns an empty widget in
    // place of the tracking page. The pusher keeps that widget in a QPointer, so a test can delete
    // it and see the pointer become null. The requests list is not cleared here; looping tests
    // clear it themselves.
    HomePage *makeListedPage(const QList<Rec> &recs)
    {
        makePage();
        QList<PassRecord> passes;
        for (const Rec &r : recs)
            passes << record(r);
        page->setPassesForTests(passes);
        page->setDeskPageFactory([this](const HomePage::DeskTrackingRequest &r) {
            requests.append(r);
            return new QWidget();
        });
        page->setPagePusher([this](QWidget *p, const QString &title) {
            pushed = p;
            pushedTitle = title;
        });
        return page;
    }
    // Index into the cards in list order; the default is the first card.
    PassCard *card(int i = 0) const { return page->passCards().at(i); }
    // Empty when no snack bar is up, so a comparison fails instead of dereferencing null.
    QString barMessage() const { return snackHost->currentBar() ? snackHost->currentBar()->message() : QString(); }
    // Writes the alerts first and then has the page reload them. The cards' alert marks only
    // follow the store after that reload.
    void storeAlerts(const QStringList &alerts)
    {
        runTask(prefs->setStringList(QStringLiteral("scheduled_notifications"), alerts));
        runTask(page->loadScheduledNotifications());
    }

    // Every request the recording factory received, oldest first.
    QList<HomePage::DeskTrackingRequest> requests;
    // Guarded pointer, so it becomes null once a test deletes the pushed page.
    QPointer<QWidget> pushed;
    QString pushedTitle;
};

// With the default record, the card numbers from one, grades 62.4° as Excellent, and names the AOS
// and LOS compass directions from the track's first and last azimuths.
TEST_F(HomePageCardsTest, CardShowsTimesDirectionsGradeAndCountdown)
{
    makeListedPage({Rec{}});
    PassCard *c = card();
    EXPECT_EQ(c->numberLabel()->text(), QStringLiteral("Pass #1"));
    ASSERT_NE(c->nameChip(), nullptr);
    EXPECT_EQ(c->nameChip()->text(), QStringLiteral("ISS"));
    ASSERT_NE(c->maxChip(), nullptr);
    EXPECT_EQ(c->maxChip()->text(), QStringLiteral("Max: 62.4°"));
    EXPECT_EQ(c->gradeChip()->text(), QStringLiteral("Excellent"));
    EXPECT_EQ(c->countdownChip()->text(), QStringLiteral("1h 0m"));
    EXPECT_EQ(c->aosValue()->text(), QStringLiteral("01:00:00\n300.5° NW"));
    EXPECT_EQ(c->losValue()->text(), QStringLiteral("01:10:00\n110.0° E"));
    EXPECT_EQ(c->dateValue()->text(), QStringLiteral("01-01-2026"));
    EXPECT_EQ(c->durationValue()->text(), QStringLiteral("10m 0s"));
    EXPECT_EQ(c->compass()->compassSize(), 30.0);
    EXPECT_EQ(c->compass()->aosAz(), 300.5);
    EXPECT_EQ(c->compass()->losAz(), 110.0);
    EXPECT_EQ(c->statusDot()->satellite(), QStringLiteral("ISS"));
    EXPECT_FALSE(c->alertSet());

    // The countdown refreshes the card every second without rebuilding it.
    clock->advance(60'000);
    ASSERT_EQ(page->passCards().at(0), c);
    EXPECT_EQ(c->countdownChip()->text(), QStringLiteral("59m"));
}

TEST_F(HomePageCardsTest, TransponderRowFollowsCatalogueAndServiceFrequencies)
{
    // transponder and services say whether the card should show a catalogue transponder row and a
    // service-frequency row for that name.
    struct Case {
        std::optional<QString> name;
        bool transponder;
        bool services;
    };
    const Case cases[] = {
        {QStringLiteral("ISS"), true, true},
        {QStringLiteral("BY70-4"), false, true}, // service frequencies, no catalogue row
        {QStringLiteral("MYSAT-1"), false, false},
        {std::nullopt, false, false},
    };
    for (const Case &k : cases) {
        Rec r;
        r.name = k.name;
        makeListedPage({r});
        const QString label = k.name.value_or(QStringLiteral("<none>"));
        EXPECT_EQ(card()->transponderRow() != nullptr, k.transponder) << label.toStdString();
        EXPECT_EQ(card()->serviceRow() != nullptr, k.services) << label.toStdString();
        if (card()->transponderRow()) {
            const auto cells = card()->transponderRow()->findChildren<QLabel *>();
            // A catalogue row has four cells: TX first and Tone last.
            ASSERT_EQ(cells.size(), 4);
            EXPECT_TRUE(cells.at(0)->text().startsWith(QStringLiteral("<b>TX: </b>")));
            EXPECT_TRUE(cells.at(3)->text().startsWith(QStringLiteral("<b>Tone: </b>")));
        }
        if (card()->serviceRow())
            EXPECT_FALSE(card()->serviceRow()->entries().isEmpty());
    }
}

TEST_F(HomePageCardsTest, RecordWithoutNameFallsBackToTheSatelliteField)
{
    Rec r;
    r.name.reset();
    makeListedPage({r});
    // The passes are set again after the field changes, so the cards are built while the field
    // holds " iss ".
    page->setSatelliteText(QStringLiteral(" iss "));
    page->setPassesForTests({record(r)});
    PassCard *c = card();
    EXPECT_EQ(c->nameChip(), nullptr);
    EXPECT_EQ(c->transponderRow(), nullptr);
    EXPECT_EQ(c->serviceRow(), nullptr);
    EXPECT_EQ(c->statusDot()->satellite(), QStringLiteral("iss")); // trimmed, not upper-cased
    // The alert key is the upper-cased name, an underscore and the AOS in epoch milliseconds: (t0
    // + 3600) × 1000.
    const QString key = QStringLiteral("ISS_") + QString::number((t0 + 3600) * 1000);
    EXPECT_EQ(page->alertKeyFor(c->pass()), key);

    // An alert stored under "ISS" with the same AOS marks the card, even though the record itself
    // has no name.
    storeAlerts({storedAlert(QStringLiteral("4"), QStringLiteral("ISS"), t0 + 3600)});
    EXPECT_TRUE(c->alertSet());

    // Tracking needs the name from the record itself; the field's text does not stand in for it
    // here, so no request is made and no page is pushed.
    c->trackButton()->click();
    settle();
    EXPECT_EQ(barMessage(), QStringLiteral("Satellite name not available for this pass"));
    EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::warn);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(pushed.isNull());
}

// Without a track there is no maximum, no azimuths and no best elevation, but the pass still
// counts toward the total.
TEST_F(HomePageCardsTest, MissingMaximumElevationGivesNoMaxChipAndUnknownGrade)
{
    Rec r;
    r.maxEl.reset();
    makeListedPage({r});
    EXPECT_EQ(card()->maxChip(), nullptr);
    EXPECT_EQ(card()->gradeChip()->text(), QStringLiteral("Unknown"));
    EXPECT_EQ(card()->aosValue()->text(), QStringLiteral("01:00:00\nN/A° N/A"));
    EXPECT_FALSE(card()->compass()->aosAz().has_value());
    EXPECT_FALSE(page->summaryBest()->isVisibleTo(page));
    EXPECT_EQ(page->summaryTotal()->text(), QStringLiteral("Total Passes: 1"));
}

// 62.45 shows as 62.5 with one decimal. The title takes the satellite field trimmed and
// upper-cased, as the " ao-91" step below shows.
TEST_F(HomePageCardsTest, SummaryNamesTheFieldCountsAndShowsTheBestElevation)
{
    Rec low, high, mid;
    low.maxEl = 20.0;
    high.maxEl = 62.45;
    mid.maxEl = 35.0;
    makeListedPage({low, high, mid});
    EXPECT_EQ(page->currentResultView(), page->passListView());
    EXPECT_TRUE(page->summaryBlock()->isVisibleTo(page));
    EXPECT_EQ(page->summaryTitle()->text(), QStringLiteral("<<<  ISS Pass Summary  >>>"));
    EXPECT_EQ(page->summaryTotal()->text(), QStringLiteral("Total Passes: 3"));
    EXPECT_TRUE(page->summaryBest()->isVisibleTo(page));
    EXPECT_EQ(page->summaryBest()->text(), QStringLiteral("Best Elevation: 62.5°"));
    EXPECT_EQ(page->screenshotButton()->text(), QStringLiteral("Screenshot"));
    EXPECT_EQ(page->exportCsvButton()->text(), QStringLiteral("Export CSV"));
    EXPECT_EQ(card(2)->numberLabel()->text(), QStringLiteral("Pass #3"));

    // The title follows the field, not the request.
    page->setSatelliteText(QStringLiteral(" ao-91"));
    EXPECT_EQ(page->summaryTitle()->text(), QStringLiteral("<<<  AO-91 Pass Summary  >>>"));

    // The picture export holds its button while it runs, ignores a second tap
    // and frees the button again at the end.
    auto sheet = RecordingShareSheet::install();
    // The export waits renderWaitMs on the fake clock, so the first call is still suspended here
    // and holds the button.
    TaskProbe<bool> first([](HomePage *p) -> QCoro::Task<bool> { co_await p->shareAsImage(); co_return true; }(page));
    EXPECT_TRUE(page->isExportingImage());
    EXPECT_FALSE(page->screenshotButton()->isEnabled());
    // A second call while one is running returns at once without reaching the share sheet.
    TaskProbe<bool> second([](HomePage *p) -> QCoro::Task<bool> { co_await p->shareAsImage(); co_return true; }(page));
    EXPECT_TRUE(second.done());
    // Advancing by exactly the wait lets the first export finish, with one share and the success
    // bar.
    clock->advance(pass_list_picture::renderWaitMs);
    settle();
    ASSERT_TRUE(first.done());
    EXPECT_EQ(sheet->calls.size(), 1);
    EXPECT_EQ(barMessage(), globallables::tr(LabelKey::snackImageShared));
    EXPECT_FALSE(page->isExportingImage());
    EXPECT_TRUE(page->screenshotButton()->isEnabled());

    // An empty list hides the summary. A picture export then only shows the no-passes message and
    // never enters the exporting state.
    page->setPassesForTests({});
    EXPECT_FALSE(page->summaryBlock()->isVisibleTo(page));
    runTask(page->shareAsImage());
    clock->advance(1000); // the earlier bar fades out first
    settle();
    EXPECT_EQ(barMessage(), globallables::tr(LabelKey::passesNoPassesToDisplay));
    EXPECT_FALSE(page->isExportingImage());
}

// With no stored alert, the bell changes nothing: no notifier signal, no glyph change, and no
// toggle left in flight.
TEST_F(HomePageCardsTest, BellWithoutStoredAlertSaysAlertsAreNotAvailableForSixSeconds)
{
    makeListedPage({Rec{}});
    const QString before = card()->bellButton()->text();
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);
    card()->bellButton()->click();
    settle();
    EXPECT_EQ(barMessage(), QStringLiteral("Pass alerts are not available on this computer."));
    EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::warn);
    EXPECT_FALSE(card()->alertSet());
    EXPECT_EQ(card()->bellButton()->text(), before);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(page->alertTogglesInFlight().isEmpty());

    // The warning bar is still shown at 5.9 s and is hiding or gone by 6.1 s, which puts its
    // lifetime at six seconds.
    clock->advance(5900);
    EXPECT_FALSE(snackHost->isHiding());
    clock->advance(200);
    EXPECT_TRUE(snackHost->isHiding() || snackHost->currentBar() == nullptr);
}

TEST_F(HomePageCardsTest, BellWithStoredAlertCancelsItAndClearsTheMark)
{
    makeListedPage({Rec{}});
    // Two alerts for ISS at different AOS times. Only alert 7 matches the card's AOS, so alert 8
    // must survive the cancel.
    storeAlerts({storedAlert(QStringLiteral("7"), QStringLiteral("ISS"), t0 + 3600),
                 storedAlert(QStringLiteral("8"), QStringLiteral("ISS"), t0 + 9000)});
    ASSERT_TRUE(card()->alertSet());
    const QString setGlyph = card()->bellButton()->text();
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);

    card()->bellButton()->click();
    settle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(card()->alertSet());
    EXPECT_NE(card()->bellButton()->text(), setGlyph);
    EXPECT_EQ(barMessage(), QStringLiteral("Success: ISS"));
    const QList<ScheduledNotification> left = runTask(NotificationService::instance().getScheduledNotifications());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().id, QStringLiteral("8"));
    EXPECT_TRUE(page->alertTogglesInFlight().isEmpty());
}

TEST_F(HomePageCardsTest, TwoQuickTapsOnOneBellRunOneToggle)
{
    makeListedPage({Rec{}});
    storeAlerts({storedAlert(QStringLiteral("7"), QStringLiteral("ISS"), t0 + 3600)});
    ASSERT_TRUE(card()->alertSet());
    // The alert store opens slowly, so the first toggle is still waiting at the second tap.
    const std::shared_ptr<PreferenceStore> store = prefs;
    // Each store open now takes 1000 ms of fake time, so the first toggle is still suspended when
    // the second click arrives.
    PreferenceStore::setOpener([store]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        co_await Clock::instance().sleep(1000);
        co_return std::shared_ptr<PreferenceStore>(store);
    });
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);

    card()->bellButton()->click();
    card()->bellButton()->click();
    // The second click while the first is pending adds no toggle of its own.
    EXPECT_EQ(page->alertTogglesInFlight().size(), 1);
    clock->advance(1000);
    settle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(card()->alertSet());
    EXPECT_TRUE(page->alertTogglesInFlight().isEmpty());
    EXPECT_EQ(barMessage(), QStringLiteral("Success: ISS"));
    // Hands the fixture's store back to PreferenceStore after the slow opener was used.
    PreferenceStore::setInstanceForTests(prefs);
}

TEST_F(HomePageCardsTest, UnreadableAosMakesTheBellSayOperationFailed)
{
    Rec r;
    // An AOS that cannot be parsed gives no alert time; the bell fails and leaves nothing in
    // flight.
    r.aos = QStringLiteral("soon");
    makeListedPage({r});
    card()->bellButton()->click();
    settle();
    EXPECT_EQ(barMessage(), QStringLiteral("Operation failed."));
    EXPECT_TRUE(page->alertTogglesInFlight().isEmpty());
}

TEST_F(HomePageCardsTest, TrackOfASatelliteWithoutCatalogueNumberWarnsAndOpensNothing)
{
    // Aggregate initialisation sets only the name; the times and elevation keep Rec's defaults.
    makeListedPage({Rec{QStringLiteral("MYSAT-1")}});
    ui_input::click(card()->trackButton());
    settle();
    EXPECT_EQ(barMessage(), N2YOService::unknownSatelliteText());
    EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::warn);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(pushed.isNull());
    // This warning bar lasts three seconds: still up at 2.9 s, hiding or gone by 3.1 s.
    clock->advance(2900);
    EXPECT_FALSE(snackHost->isHiding());
    clock->advance(200);
    EXPECT_TRUE(snackHost->isHiding() || snackHost->currentBar() == nullptr);
}

TEST_F(HomePageCardsTest, TrackOpensDeskTrackingWithTheWindowAndWaitsUntilItCloses)
{
    // The expected coordinates come from the page's grid field, which the fixture fills with
    // JO62qm.
    const auto jo62qm = GridConverter::parseLocation(QStringLiteral("JO62qm"));
    ASSERT_TRUE(jo62qm.has_value());
    const QDateTime aos = QDateTime::fromSecsSinceEpoch(t0 + 3600);
    const QDateTime los = QDateTime::fromSecsSinceEpoch(t0 + 4200);
    struct Case {
        const char *what;
        Rec rec;
        int noradId;
        std::optional<QDateTime> aos;
        std::optional<QDateTime> los;
    };
    // An unreadable AOS drops both times from the request, while an unreadable LOS drops only the
    // LOS.
    const Case cases[] = {
        {"known satellite", Rec{QStringLiteral("AO-91")}, 43017, aos, los},
        {"no AOS text", Rec{QStringLiteral("AO-91"), std::nullopt}, 43017, std::nullopt, los},
        {"unreadable AOS", Rec{QStringLiteral("AO-91"), QStringLiteral("soon")}, 43017, std::nullopt, std::nullopt},
        {"unreadable LOS", Rec{QStringLiteral("AO-91"), isoAt(t0 + 3600), QStringLiteral("later")}, 43017, aos,
         std::nullopt},
    };
    for (const Case &k : cases) {
        makeListedPage({k.rec});
        // The request and the pushed page are in place before navigateToARTracking first suspends,
        // so they can be checked right after the coroutine starts.
        TaskProbe<bool> probe([](HomePage *p, PassRecord pass) -> QCoro::Task<bool> {
            co_await p->navigateToARTracking(pass);
            co_return true;
        }(page, card()->pass()));
        ASSERT_EQ(requests.size(), 1) << k.what;
        const HomePage::DeskTrackingRequest &r = requests.first();
        EXPECT_EQ(r.noradId, k.noradId) << k.what;
        EXPECT_EQ(r.satelliteName, *k.rec.name) << k.what;
        EXPECT_EQ(r.latitude, jo62qm->latitude) << k.what;
        EXPECT_EQ(r.longitude, jo62qm->longitude) << k.what;
        EXPECT_EQ(r.aos, k.aos) << k.what;
        EXPECT_EQ(r.los, k.los) << k.what;
        ASSERT_FALSE(pushed.isNull()) << k.what;
        EXPECT_EQ(pushedTitle, *k.rec.name) << k.what;

        // The coroutine waits while the pushed page exists; deleting the page is what lets it
        // finish.
        settle();
        EXPECT_FALSE(probe.done()) << k.what;
        delete pushed.data();
        EXPECT_TRUE(probe.wait(2000)) << k.what;
        // The recorded requests outlive the page, so they are emptied before the next case.
        requests.clear();
    }
}

TEST_F(HomePageCardsTest, TrackRefusesWithoutAUsableGrid)
{
    struct Case {
        QString grid;
        QString message;
    };
    // A blank grid and an unparsable grid each get their own warning text.
    const Case cases[] = {
        {QStringLiteral("  "), QStringLiteral("Location not set. Please enter a grid location in the form above.")},
        {QStringLiteral("nowhere"), QStringLiteral("Invalid grid location format. Please use format like HF25ab12")},
    };
    for (const Case &k : cases) {
        makeListedPage({Rec{}});
        page->gridField()->setText(k.grid);
        card()->trackButton()->click();
        settle();
        EXPECT_EQ(barMessage(), k.message);
        EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::warn);
        EXPECT_TRUE(requests.isEmpty());
        EXPECT_TRUE(pushed.isNull());
    }
}

TEST_F(HomePageCardsTest, GeostationaryTrackButtonOpensDeskTrackingWithoutWindow)
{
    // With no passes, submitting QO-100 shows the geostationary look card in place of a list.
    makeListedPage({});
    page->setSatelliteText(QStringLiteral("QO-100"));
    runTask(page->submitRequest());
    auto *geo = page->findChild<GeoLookCard *>();
    ASSERT_NE(geo, nullptr);
    ASSERT_NE(geo->trackButton(), nullptr);
    geo->trackButton()->click();
    settle();
    ASSERT_EQ(requests.size(), 1);
    // The geostationary request carries the satellite's catalogue number and no AOS or LOS window.
    EXPECT_EQ(requests.first().noradId, 43700);
    EXPECT_EQ(requests.first().satelliteName, QStringLiteral("QO-100"));
    EXPECT_FALSE(requests.first().aos.has_value());
    EXPECT_FALSE(requests.first().los.has_value());
    EXPECT_EQ(pushedTitle, QStringLiteral("QO-100"));
    // Deleting the pushed page and settling lets the waiting tracking coroutine end before the
    // fixture is torn down.
    delete pushed.data();
    settle();
}

TEST_F(HomePageCardsTest, CompassTapOpensTheSkyPlot)
{
    makeListedPage({Rec{}});
    // The host is shown so the compass has a real global position and the dialog can become
    // visible.
    host->show();
    EXPECT_EQ(page->findChild<CompassDialog *>(), nullptr);
    tap(card()->compass());
    auto *dialog = page->findChild<CompassDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
}

TEST_F(HomePageCardsTest, CalendarButtonWritesTheFileAndSaysWhere)
{
    QTemporaryDir root;
    // Redirects the app's folders into a temporary directory; the empty string afterwards restores
    // the normal root.
    folders::setRootForTests(root.path());
    makeListedPage({Rec{}});
    card()->calendarButton()->click();
    // The file is named after the satellite with "_pass.ics" and is written synchronously by the
    // click.
    EXPECT_EQ(barMessage(), QStringLiteral("Calendar file saved to Downloads: ISS_pass.ics"));
    EXPECT_TRUE(QFile::exists(folders::downloadsDir() + QStringLiteral("/ISS_pass.ics")));
    folders::setRootForTests(QString());
}

TEST_F(HomePageCardsTest, OpeningThePageSweepsLeftOverExports)
{
    QTemporaryDir root;
    folders::setRootForTests(root.path());
    const QString dir = folders::temporaryDir();
    // Ages are measured back from the clock's start. Files one or two hours old are removed and
    // one ten minutes old is kept, so the cut-off lies between those ages.
    const struct {
        const char *name;
        qint64 ageMs;
        bool removed;
    } files[] = {
        {"pelorin_passes_ISS.csv", 2 * 3600 * 1000, true},
        {"pelorin_passes_ISS_20251231_220000.png", 3600 * 1000, true},
        {"pelorin_passes_AO-91.csv", 10 * 60 * 1000, false},
    };
    for (const auto &f : files)
        ASSERT_TRUE(writeFileModifiedAt(dir + QLatin1Char('/') + QLatin1String(f.name),
                                        QDateTime::fromMSecsSinceEpoch(t0 * 1000 - f.ageMs, Qt::UTC)));
    // Only building the page is needed; the sweep runs with no passes listed and no request made.
    makePage();
    for (const auto &f : files)
        EXPECT_EQ(QFile::exists(dir + QLatin1Char('/') + QLatin1String(f.name)), !f.removed) << f.name;
    folders::setRootForTests(QString());
}

} // namespace
