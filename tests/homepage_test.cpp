/*
 * Exercises HomePage's request form and what it shows after a request: fields loaded from
 * settings, keyboard use of the satellite list and the start pickers, focus marks in both themes,
 * refusals, listing and grading of passes, service failures, the ten-day horizon note, the
 * geostationary look card, reloads on settings changes, and a page closed mid-request. The
 * HomePageTest fixture supplies the preference store, the secure key store, a loopback HTTP server
 * on the passes path, a fake clock and a host window. Counters for requests sent and requests
 * counted let a test prove that nothing reached the network. Each test prepares preferences or
 * server routes before makePage, because the page reads them when it is built.
 */
#include "support/app_look.h"
#include "support/date_picker_input.h"
#include "support/homepage_fixture.h"
#include "support/ink.h"
#include "support/picker_keys.h"
#include "support/question_keys.h"

#include <QApplication>

#include <map>
#include <string>

namespace {

TEST_F(HomePageTest, LoadsSettingsIntoTheFields)
{
    // The defaults come from the fixture: ISS and QO-100 switched on, the JO62qm grid, and a start
    // at the fake clock's midnight on 01-01-2026. The first satellite is picked and checked in the
    // menu.
    makePage();
    EXPECT_EQ(page->enabledSatellites(), (QStringList{QStringLiteral("ISS"), QStringLiteral("QO-100")}));
    EXPECT_EQ(page->satelliteText(), QStringLiteral("ISS"));
    EXPECT_EQ(page->gridField()->text(), QStringLiteral("JO62qm"));
    EXPECT_EQ(page->startDateField()->text(), QStringLiteral("01-01-2026"));
    EXPECT_EQ(page->startTimeField()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(page->requestButton()->text(), QStringLiteral("Get Passes for This Satellite"));
    EXPECT_EQ(page->satelliteMenu()->actions().size(), 2);
    EXPECT_TRUE(page->satelliteMenu()->actions().at(0)->isChecked());
    EXPECT_TRUE(page->showsNoResults());
}

// Typing in the open satellite list highlights the first satellite whose name
// begins with what was typed, as any desktop drop-down does; Enter picks it.
TEST_F(HomePageTest, TypingInTheOpenSatelliteListSelectsByPrefix)
{
    // Three more satellites are switched on through their "sat_" keys before the page is built, so
    // the list holds five entries.
    for (const char *sat : {"sat_AO-7", "sat_AO-91", "sat_SO-50"})
        runTask(prefs->setBool(QString::fromLatin1(sat), true));
    makePage();
    host->show();
    auto *button = page->findChild<QToolButton *>(QStringLiteral("satelliteMenuButton"));
    ASSERT_NE(button, nullptr);
    QMenu *menu = page->satelliteMenu();
    // Opens the list with a click, types into it and answers with endKey; the
    // entry highlighted before endKey. The keys come from the loop the open
    // list runs in, whichever it is.
    const auto typeInList = [&](const QString &typed, int endKey) {
        QString highlighted;
        bool done = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!menu->isVisible())
                return;
            poll.stop();
            const auto press = [&](int key, const QString &text) {
                QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
                QCoreApplication::sendEvent(menu, &down);
                QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
                QCoreApplication::sendEvent(menu, &up);
            };
            for (const QChar c : typed)
                press(c.isDigit() ? Qt::Key_0 + c.digitValue() : c.toUpper().unicode(), QString(c));
            // Read before the end key, because Escape or Return closes the menu and clears its
            // active action.
            highlighted = menu->activeAction() ? menu->activeAction()->text() : QString();
            press(endKey, QString());
            done = true;
        });
        poll.start();
        // The click is queued rather than sent directly, so it runs from the loop spinUntil turns
        // and the poll is already running when the menu opens.
        QTimer::singleShot(0, button, [button] { ui_input::sendClick(button, button->rect().center()); });
        EXPECT_TRUE(ui_input::spinUntil([&] { return done && !menu->isVisible(); })) << typed.toStdString();
        clock->advance(2000); // the next search starts afresh
        return highlighted;
    };

    // "ao-9" must skip AO-7 and land on AO-91, while "i" finds ISS although it comes first.
    const std::pair<const char *, const char *> cases[] = {
        {"QO", "QO-100"}, {"so", "SO-50"}, {"ao-9", "AO-91"}, {"i", "ISS"}, {"Ao-7", "AO-7"}};
    for (const auto &[typed, expected] : cases)
        EXPECT_EQ(typeInList(QString::fromLatin1(typed), Qt::Key_Escape), QString::fromLatin1(expected)) << typed;
    // The same letter again steps to the next satellite that begins with it.
    const QString first = typeInList(QStringLiteral("a"), Qt::Key_Escape);
    const QString second = typeInList(QStringLiteral("aa"), Qt::Key_Escape);
    EXPECT_TRUE(first.startsWith(QStringLiteral("AO-")) && second.startsWith(QStringLiteral("AO-"))) << first.toStdString() << second.toStdString();
    EXPECT_NE(first, second);
    // Escape closes the list without changing the pick, so the satellite stays ISS.
    EXPECT_EQ(page->satelliteText(), QStringLiteral("ISS")) << "typing alone picks nothing";

    // Return picks the highlighted entry, which then becomes the satellite.
    EXPECT_EQ(typeInList(QStringLiteral("qo"), Qt::Key_Return), QStringLiteral("QO-100"));
    EXPECT_EQ(page->satelliteText(), QStringLiteral("QO-100"));
}

// Reached with the keyboard, the satellite box and the blue request button
// each show where the focus is: a mark that stands out at 3:1 or more from
// what lies under it, in the light and the dark theme, gone once Tab moves on.
TEST_F(HomePageTest, TheSatelliteBoxAndTheRequestButtonShowTheKeyboardFocus)
{
    // A fresh page in each theme; resetting the host at the end destroys it before the next look
    // is applied.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ScopedAppLook look(dark);
        makePage();
        host->show();
        QApplication::setActiveWindow(host.get());
        QToolButton *box = page->satelliteButton();
        QPushButton *request = page->requestButton();
        // Focus is set from inside the loop so the window sees a normal focus change.
        ui_input::inLoop([this] { page->gridField()->setFocus(Qt::OtherFocusReason); });
        ASSERT_TRUE(page->gridField()->hasFocus());
        const QImage unfocused = ink::render(host.get());

        // Backtab from the grid field reaches the satellite box, so the box comes just before the
        // grid in tab order.
        ui_input::windowKey(host.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), box);
        const QImage boxFocused = ink::render(host.get());
        EXPECT_GE(ink::focusMarkContrast(unfocused, boxFocused, ink::rectIn(host.get(), box), 2), 3.0);

        // Tabs at most twelve times until the request button has focus, so a broken tab chain
        // fails the ASSERT instead of looping forever.
        for (int tabs = 0; tabs < 12 && QApplication::focusWidget() != request; ++tabs)
            ui_input::windowKey(host.get(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), request);
        const QImage requestFocused = ink::render(host.get());
        EXPECT_GE(ink::focusMarkContrast(unfocused, requestFocused, ink::rectIn(host.get(), request), 6), 3.0);
        // A contrast near 1 means the box's area looks as it did with no focus, so its mark is
        // gone.
        EXPECT_LT(ink::focusMarkContrast(unfocused, requestFocused, ink::rectIn(host.get(), box), 2), 1.1)
            << "the box shows no mark once the focus has left it";
        host.reset();
    }
}

// The start pickers open in the interface's direction, as the page and the
// program's other dialogs do: in Arabic their OK and Cancel are mirrored (the
// one English has first from the left comes first from the right).
TEST_F(HomePageTest, TheStartPickersOpenInTheInterfaceDirection)
{
    // Each field's accessor is paired with the object name its picker dialog carries.
    const std::pair<QLineEdit *(HomePage::*)() const, const char *> fields[] = {
        {&HomePage::startDateField, "startDatePicker"}, {&HomePage::startTimeField, "startTimePicker"}};
    std::map<std::string, bool> okFirstInEnglish;
    // English must run before Arabic, because the Arabic round compares against the order recorded
    // in English.
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        GlobalData::languageCode = QString::fromLatin1(language);
        makePage();
        host->show();
        for (const auto &[field, picker] : fields) {
            SCOPED_TRACE(picker);
            ui_input::click((page->*field)());
            QPointer<QDialog> dialog = ui_input::waitForDialog(QString::fromLatin1(picker));
            ASSERT_TRUE(dialog);
            auto *box = dialog->findChild<QDialogButtonBox *>();
            ASSERT_NE(box, nullptr);
            // Measured from the leading side of each direction, so an equal answer in both
            // languages means the buttons are mirrored.
            const bool okFirst = question_keys::okFirstFromLeadingSide(dialog, rtl ? Qt::RightToLeft : Qt::LeftToRight);
            if (rtl) {
                EXPECT_EQ(okFirst, okFirstInEnglish[picker]) << "OK and Cancel mirrored";
            } else {
                okFirstInEnglish[picker] = okFirst;
            }
            // Each dialog is cancelled and waited out before the next field is clicked.
            ui_input::click(box->button(QDialogButtonBox::Cancel));
            ASSERT_TRUE(ui_input::spinUntil([&] { return !dialog; }));
        }
        host.reset();
    }
}

// Alt+Down and F4 open the satellite list, as they open the program's other
// drop-downs, and the focus stays on the box.
TEST_F(HomePageTest, AltDownAndF4OpenTheSatelliteListAndKeepTheFocusOnIt)
{
    makePage();
    host->show();
    picker_keys::expectListKeysOpenTheMenu(page->satelliteButton());
}

TEST_F(HomePageTest, NoSwitchedOnSatelliteLeavesTheMenuWithOneDisabledItem)
{
    // With both default satellites switched off, the page has no satellite and the menu holds only
    // the placeholder.
    runTask(prefs->setBool(QStringLiteral("sat_ISS"), false));
    runTask(prefs->setBool(QStringLiteral("sat_QO-100"), false));
    makePage();
    EXPECT_TRUE(page->satelliteText().isEmpty());
    EXPECT_EQ(page->satelliteButton()->text(), QStringLiteral("Select Satellite"));
    ASSERT_EQ(page->satelliteMenu()->actions().size(), 1);
    EXPECT_EQ(page->satelliteMenu()->actions().at(0)->text(), QStringLiteral("No satellites enabled"));
    EXPECT_FALSE(page->satelliteMenu()->actions().at(0)->isEnabled());
}

TEST_F(HomePageTest, RefusalsShowTheirTextAndSendNothing)
{
    struct Case {
        const char *name;
        std::function<void(HomePage &)> setup;
        QString expected;
    };
    // Each case starts from the defaults and changes one thing. The horizon is ten days after the
    // clock's start, and a start exactly on it is refused, just like one past it.
    const Case cases[] = {
        {"no satellite", [](HomePage &p) { p.setSatelliteText(QString()); },
         QStringLiteral("Please enter both satellite name and grid location")},
        {"no grid", [](HomePage &p) { p.gridField()->setText(QStringLiteral("   ")); },
         QStringLiteral("Please enter both satellite name and grid location")},
        {"not switched on", [](HomePage &p) { p.setSatelliteText(QStringLiteral("AO-91")); },
         QStringLiteral("Satellite \"AO-91\" is not enabled in Settings or not supported")},
        {"bad grid", [](HomePage &p) { p.gridField()->setText(QStringLiteral("ZZ99zz")); },
         QStringLiteral("Invalid location format. Please use a grid square (e.g., HF25ab12) or coordinates "
                        "(e.g., 40.7128,-74.0060)")},
        {"start exactly at the horizon", [](HomePage &p) { p.setPickedStartDate(QDate(2026, 1, 11)); },
         QStringLiteral("N2YO predicts passes only 10 days ahead. Choose a start before 11-01-2026 00:00.")},
        {"start past the horizon",
         [](HomePage &p) {
             p.setPickedStartDate(QDate(2026, 2, 1));
             p.setPickedStartTime(QTime(13, 30));
         },
         QStringLiteral("N2YO predicts passes only 10 days ahead. Choose a start before 11-01-2026 00:00.")},
        {"unreadable start",
         [](HomePage &p) {
             // The field's text is what gets checked, so the valid picked time does not save the
             // unreadable "25:00".
             p.setPickedStartTime(QTime(1, 0));
             p.startTimeField()->setText(QStringLiteral("25:00"));
         },
         QStringLiteral("Please enter valid date (DD-MM-YYYY) and time (HH:MM) formats")},
    };
    for (const Case &c : cases) {
        makePage();
        c.setup(*page);
        runTask(page->submitRequest());
        EXPECT_EQ(page->errorMessage(), c.expected) << c.name;
        EXPECT_FALSE(page->isLoading()) << c.name;
        EXPECT_EQ(page->resultMessage()->text(), c.expected) << c.name;
        EXPECT_EQ(page->currentResultView(), page->resultMessage()->parentWidget()) << c.name;
        // Neither a request nor a counted request may happen for any refusal.
        EXPECT_EQ(passRequests(), 0) << c.name;
        EXPECT_EQ(counted(), 0) << c.name;
    }
}

TEST_F(HomePageTest, ListsGradedPassesOfTheWindowCountedOnceAndDropsThemAfterLos)
{
    // Of the four replies, the pass that ended before the start and the one after the six-hour
    // default window are dropped. The one already under way and the one inside the window are
    // kept.
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply({
                                 passReplyJson(t0 - 3600, t0 - 3000, 70),    // ended before the start
                                 passReplyJson(t0 - 120, t0 + 300, 55),      // began before, ends inside
                                 passReplyJson(t0 + 3600, t0 + 4200, 20),    // inside
                                 passReplyJson(t0 + 7 * 3600, t0 + 7 * 3600 + 600, 80), // after the window
                             })));
    makePage();
    // The lower-case name still resolves to ISS and is requested with the list's catalogue number,
    // 25544.
    page->setSatelliteText(QStringLiteral("iss")); // other letter case, requested as the list writes it
    runTask(page->submitRequest());

    EXPECT_EQ(page->errorMessage(), QString());
    ASSERT_EQ(page->passes().size(), 2);
    ASSERT_EQ(passRequests(), 1);
    const QByteArray target = lastPassTarget();
    EXPECT_TRUE(target.startsWith(passesPath + "25544/")) << target.constData();
    EXPECT_TRUE(target.endsWith("/0/1/0/&apiKey=KEY-7Q2X-99")) << target.constData();
    EXPECT_EQ(counted(), 1);

    ASSERT_EQ(page->passCards().size(), 2);
    EXPECT_EQ(page->currentResultView(), page->passListView());
    EXPECT_TRUE(page->passListView()->isAncestorOf(page->passCards().at(0)));
    // 55° grades as Excellent and 20° as Fair. The pass whose AOS lies before the start counts
    // down as Started.
    EXPECT_EQ(page->passCards().at(0)->gradeChip()->text(), QStringLiteral("Excellent"));
    EXPECT_EQ(page->passCards().at(0)->countdownChip()->text(), QStringLiteral("Started"));
    EXPECT_EQ(page->passCards().at(1)->gradeChip()->text(), QStringLiteral("Fair"));
    EXPECT_EQ(page->passCards().at(1)->countdownChip()->text(), QStringLiteral("1h 0m"));
    EXPECT_TRUE(page->passCards().at(1)->aosValue()->text().startsWith(QStringLiteral("01:00:00")));
    EXPECT_EQ(page->passCards().at(1)->durationValue()->text(), QStringLiteral("10m 0s"));
    EXPECT_TRUE(page->countdownActive());

    // LOS of the first pass is at 300 s: still listed 5 s after it, gone at the next tick.
    clock->advance(305'000);
    EXPECT_EQ(page->passes().size(), 2);
    clock->advance(1000);
    ASSERT_EQ(page->passes().size(), 1);
    ASSERT_EQ(page->passCards().size(), 1);
    // The second pass's AOS is 3600 s after the start, and 306 s have gone, so 3294 s or 54.9
    // minutes remain; the chip rounds down to "54m".
    EXPECT_EQ(page->passCards().at(0)->countdownChip()->text(), QStringLiteral("54m"));
    EXPECT_EQ(page->passCards().at(0)->numberLabel()->text(), QStringLiteral("Pass #1")); // renumbered

    // This brings the total to 4206 s, just past the last LOS at 4200 s. The list empties, the
    // countdown stops and no further request is made.
    clock->advance((4200 - 306 + 6) * 1000LL);
    EXPECT_TRUE(page->passes().isEmpty());
    EXPECT_FALSE(page->countdownActive());
    EXPECT_TRUE(page->showsNoResults());
    EXPECT_EQ(passRequests(), 1);
}

TEST_F(HomePageTest, ServiceFailuresShowTheirFixedText)
{
    struct Case {
        LoopbackHttpServer::Reply reply;
        QString expected;
    };
    const Case cases[] = {
        {LoopbackHttpServer::Reply::json("{}", 401, "Unauthorized"),
         QStringLiteral("API key not configured or invalid. Please add your N2YO API key in Settings.")},
        {LoopbackHttpServer::Reply::json("{}", 429, "Too Many Requests"),
         QStringLiteral("N2YO API rate limit exceeded. Please wait a few minutes and try again.")},
        {LoopbackHttpServer::Reply::json("oops", 200),
         QStringLiteral("Unable to fetch satellite passes. Please try again later.")},
    };
    // One route serves every case by reading the case that current points to at request time.
    const Case *current = nullptr;
    server.route(passesPath, [&current](const LoopbackHttpServer::Request &) { return current->reply; });
    for (const Case &c : cases) {
        current = &c;
        makePage();
        runTask(page->submitRequest());
        EXPECT_EQ(page->errorMessage(), c.expected);
        EXPECT_EQ(page->resultMessage()->text(), c.expected);
        EXPECT_FALSE(page->isLoading());
        EXPECT_TRUE(page->requestButton()->isEnabled());
    }

    // With no stored API key, the page shows the same text as a 401 reply.
    secure->values.clear();
    makePage();
    runTask(page->submitRequest());
    EXPECT_EQ(page->errorMessage(),
              QStringLiteral("API key not configured or invalid. Please add your N2YO API key in Settings."));
}

TEST_F(HomePageTest, NoPassesExplainsAndAppendsTheHorizonNote)
{
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply({})));
    makePage();
    runTask(page->submitRequest());
    EXPECT_EQ(page->errorMessage(), QStringLiteral("No passes found for ISS in the specified time period.\n\n"
                                                   "Try choosing a longer duration"));

    runTask(prefs->setDouble(QStringLiteral("min_pass_angle"), 12.5));
    // The new minimum angle only reaches the page once the settings are reloaded.
    runTask(page->loadSavedSettings());
    // A 72-hour window from 10 Jan 23:00 runs past the horizon, so the horizon note is added to
    // the no-passes text.
    page->setPickedStartDate(QDate(2026, 1, 10));
    page->setPickedStartTime(QTime(23, 0));
    page->durationField()->setText(QStringLiteral("72"));
    runTask(page->submitRequest());
    EXPECT_TRUE(lastPassTarget().endsWith("/0/10/12/&apiKey=KEY-7Q2X-99"));
    EXPECT_EQ(page->errorMessage(),
              QStringLiteral("No passes found for ISS above 12.5° elevation in the specified time period.\n\n"
                             "Try lowering the elevation filter in Settings or choosing a longer duration.\n\n"
                             "N2YO predicts passes only 10 days ahead: nothing after 11-01-2026 00:00 is listed."));
}

TEST_F(HomePageTest, HorizonNoteIsAnInfoBarWhenPassesRemain)
{
    // The pass ends before the horizon while the window runs past it, so the note becomes an info
    // bar and does not replace the list.
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply({passReplyJson(t0 + 10 * 86400 - 1800, t0 + 10 * 86400 - 1200, 40)})));
    makePage();
    page->setPickedStartDate(QDate(2026, 1, 10));
    page->setPickedStartTime(QTime(23, 0));
    page->durationField()->setText(QStringLiteral("72"));
    runTask(page->submitRequest());
    ASSERT_EQ(page->passes().size(), 1);
    ASSERT_NE(snackHost->currentBar(), nullptr);
    EXPECT_EQ(snackHost->currentBar()->message(),
              QStringLiteral("N2YO predicts passes only 10 days ahead: nothing after 11-01-2026 00:00 is listed."));
    EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::info);
}

TEST_F(HomePageTest, GeostationarySatelliteShowsTheLookCardWithoutARequest)
{
    makePage();
    // QO-100 is answered locally with look angles from the grid; no pass request is sent or
    // counted.
    page->setSatelliteText(QStringLiteral("QO-100"));
    runTask(page->submitRequest());
    ASSERT_TRUE(page->geoLookAngle().has_value());
    EXPECT_EQ(page->geoSatelliteName(), QStringLiteral("QO-100"));
    EXPECT_EQ(page->errorMessage(), QString());
    auto *card = page->findChild<GeoLookCard *>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(page->currentResultView(), card->parentWidget());
    EXPECT_EQ(card->visibility(), GeoVisibility::inView);
    EXPECT_TRUE(card->messageLabel()->text().contains(QStringLiteral("JO62qm")));
    EXPECT_EQ(passRequests(), 0);
    EXPECT_EQ(counted(), 0);
    EXPECT_FALSE(page->showsNoResults());
}

TEST_F(HomePageTest, SettingsNotifierReloadsSatellitesGridAndAngle)
{
    makePage();
    runTask(prefs->setBool(QStringLiteral("sat_AO-91"), true));
    runTask(prefs->setDouble(QStringLiteral("min_pass_angle"), 12.5));
    runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("FN31pr")));
    // Listeners are notified after all three settings are written, and processEvents lets the
    // page's reload run.
    SatelliteSettingsNotifier::instance().notifyListeners();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->enabledSatellites(),
              (QStringList{QStringLiteral("ISS"), QStringLiteral("AO-91"), QStringLiteral("QO-100")}));
    EXPECT_EQ(page->minPassAngle(), 12.5);
    EXPECT_EQ(page->requestButton()->text(), QStringLiteral("Get Passes for This Satellite (≥12.5°)"));
    EXPECT_EQ(page->gridField()->text(), QStringLiteral("FN31pr"));

    // An edited field stays; an emptied one is refilled.
    page->gridField()->setText(QStringLiteral("IO91wm"));
    runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("KP20")));
    SatelliteSettingsNotifier::instance().notifyListeners();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->gridField()->text(), QStringLiteral("IO91wm"));
    page->gridField()->clear();
    SatelliteSettingsNotifier::instance().notifyListeners();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->gridField()->text(), QStringLiteral("KP20"));
}

TEST_F(HomePageTest, DurationKeepsTheLastValidValueAndOffersPrefixOptions)
{
    makePage();
    EXPECT_EQ(page->durationHours(), 6);
    page->durationField()->setText(QStringLiteral("12"));
    EXPECT_EQ(page->durationHours(), 12);
    // Out-of-range, non-numeric and empty entries leave the last valid duration, 12, in place.
    for (const char *bad : {"100", "0", "abc", ""}) {
        page->durationField()->setText(QString::fromLatin1(bad));
        EXPECT_EQ(page->durationHours(), 12) << bad;
    }
    // Options are the values up to 72 that begin with the typed text: "8" has no two-digit match,
    // "7" reaches 72, and an empty prefix gives all 72.
    EXPECT_EQ(HomePage::durationOptionsFor(QStringLiteral("8")), (QStringList{QStringLiteral("8")}));
    EXPECT_EQ(HomePage::durationOptionsFor(QStringLiteral("7")),
              (QStringList{QStringLiteral("7"), QStringLiteral("70"), QStringLiteral("71"), QStringLiteral("72")}));
    QStringList ones{QStringLiteral("1")};
    for (int i = 10; i <= 19; ++i)
        ones << QString::number(i);
    EXPECT_EQ(HomePage::durationOptionsFor(QStringLiteral("1")), ones);
    EXPECT_EQ(HomePage::durationOptionsFor(QString()).size(), 72);
    EXPECT_EQ(HomePage::durationOptionLabel(QStringLiteral("1")), QStringLiteral("1 hour"));
    EXPECT_EQ(HomePage::durationOptionLabel(QStringLiteral("2")), QStringLiteral("2 hours"));
}

TEST_F(HomePageTest, StartFollowsTheClockUntilPicked)
{
    makePage();
    // Until a start is picked, the page follows the clock, moving here to 00:03 after three
    // minutes.
    clock->advance(3 * 60'000);
    page->followClockIfStartUntouched();
    EXPECT_EQ(page->startTimeField()->text(), QStringLiteral("00:03"));
    // Once a time is picked, neither a rebuild nor a request moves the start.
    page->setPickedStartTime(QTime(18, 45));
    clock->advance(60'000);
    page->rebuild();
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply({})));
    runTask(page->submitRequest());
    EXPECT_EQ(page->startTimeField()->text(), QStringLiteral("18:45"));
    EXPECT_TRUE(page->startTouched());
}

// The pickers open their real dialogs; the answer reaches the page through
// their OK buttons, clicked from the running loop that deletes the dialogs.
TEST_F(HomePageTest, PickedDateAndTimeReachTheFieldsThroughTheRealPickers)
{
    makePage();
    host->show();
    // Yields null when a dialog has no button box, so a missing OK button fails the click instead
    // of crashing.
    const auto okOf = [](QDialog *d) {
        auto *box = d->findChild<QDialogButtonBox *>();
        return box ? box->button(QDialogButtonBox::Ok) : nullptr;
    };

    ui_input::click(page->startDateField());
    QPointer<QDialog> dateDialog = ui_input::waitForDialog(QStringLiteral("startDatePicker"));
    ASSERT_TRUE(dateDialog);
    dateDialog->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2026, 2, 14));
    ui_input::click(okOf(dateDialog));
    // The picker deletes itself after OK; its QPointer becoming null shows the dialog is gone.
    EXPECT_TRUE(ui_input::spinUntil([&] { return !dateDialog; })) << "the picker deletes itself";
    EXPECT_TRUE(ui_input::spinUntil([&] { return page->startDateField()->text() == QStringLiteral("14-02-2026"); }))
        << page->startDateField()->text().toStdString();

    ui_input::click(page->startTimeField());
    QPointer<QDialog> timeDialog = ui_input::waitForDialog(QStringLiteral("startTimePicker"));
    ASSERT_TRUE(timeDialog);
    timeDialog->findChild<QTimeEdit *>()->setTime(QTime(18, 45));
    ui_input::click(okOf(timeDialog));
    EXPECT_TRUE(ui_input::spinUntil([&] { return page->startTimeField()->text() == QStringLiteral("18:45"); }))
        << page->startTimeField()->text().toStdString();
    EXPECT_TRUE(page->startTouched());

    // Cancel leaves the field as it was.
    ui_input::click(page->startTimeField());
    QPointer<QDialog> cancelled = ui_input::waitForDialog(QStringLiteral("startTimePicker"));
    ASSERT_TRUE(cancelled);
    // The changed time is thrown away by Cancel.
    cancelled->findChild<QTimeEdit *>()->setTime(QTime(6, 5));
    ui_input::click(cancelled->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel));
    EXPECT_TRUE(ui_input::spinUntil([&] { return !cancelled; }));
    EXPECT_EQ(page->startTimeField()->text(), QStringLiteral("18:45"));
}

} // namespace

namespace {

// Start Date and Start Time open their pickers from the keyboard, with any key
// a drop-down opens with, as a click does; Escape there leaves them as they
// were. The focus on them shows, light and dark.
TEST_F(HomePageTest, TheStartFieldsOpenTheirPickersFromTheKeyboardAndShowTheFocus)
{
    const std::pair<QLineEdit *(HomePage::*)() const, const char *> fields[] = {
        {&HomePage::startDateField, "startDatePicker"}, {&HomePage::startTimeField, "startTimePicker"}};
    makePage();
    host->show();
    for (const auto &[field, picker] : fields) {
        SCOPED_TRACE(picker);
        // Checks each key that should open the picker, and that Escape leaves the field as it was.
        picker_keys::expectEveryKeyOpensAndEscapeKeeps((page->*field)(), QString::fromLatin1(picker));
    }
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ScopedAppLook look(dark);
        // Rebuilding applies the new look before the focus contrast is measured against the grid
        // field.
        page->rebuild();
        for (const auto &[field, picker] : fields)
            EXPECT_GE(picker_keys::focusContrast((page->*field)(), page->gridField()), 3.0) << picker;
    }
}

// The start date's picker takes a day with the arrows and Return as OK does;
// Escape leaves the field as it was.
TEST_F(HomePageTest, TheStartDatePickerTakesReturnAndEscapeCancels)
{
    using namespace date_picker_input;
    makePage();
    host->show();
    QApplication::setActiveWindow(host.get());
    ASSERT_EQ(page->startDateField()->text(), QStringLiteral("01-01-2026"));
    // Right then Down moves one day and then one week, from 01-01 to 09-01-2026. Return takes that
    // day; Escape, starting from 09-01, must leave it.
    const std::pair<int, const char *> answers[] = {{Qt::Key_Return, "09-01-2026"}, {Qt::Key_Escape, "09-01-2026"}};
    for (const auto &[key, shown] : answers) {
        ui_input::click(page->startDateField());
        QPointer<QDialog> picker = ui_input::waitForDialog(QStringLiteral("startDatePicker"));
        ASSERT_TRUE(picker);
        typeKeys(picker, {Qt::Key_Right, Qt::Key_Down, key});
        ASSERT_TRUE(ui_input::spinUntil([&] { return !picker; })) << key;
        // The answer reaches the field some turns of the loop later; after Escape, none comes.
        ui_input::spinUntil([&, key = key, shown = shown] {
            return key != Qt::Key_Escape && page->startDateField()->text() == QLatin1String(shown);
        }, key == Qt::Key_Escape ? 100 : 5000);
        EXPECT_EQ(page->startDateField()->text(), QLatin1String(shown));
    }
}

TEST_F(HomePageTest, ClosingThePageDuringARequestEndsItQuietly)
{
    // The route never answers, so the request stays pending until the page is gone.
    server.route(passesPath, LoopbackHttpServer::Reply::silent());
    makePage();
    TaskProbe<bool> probe([](HomePage *p) -> QCoro::Task<bool> {
        co_await p->submitRequest();
        co_return true;
    }(page));
    QElapsedTimer waited;
    waited.start();
    // Spins for up to five seconds until the server has seen the request.
    while (passRequests() == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(passRequests(), 1);
    EXPECT_TRUE(page->isLoading());
    EXPECT_FALSE(page->requestButton()->isEnabled());
    // Destroying the host closes the page while its request is still waiting.
    host.reset();
    // The closed client may leave its waiter unresumed; whatever it does, the
    // gone page is not touched and nothing escapes.
    probe.wait(300);
    EXPECT_FALSE(probe.failed()) << probe.error().toStdString();
}

TEST_F(HomePageTest, ARefusalHidesButKeepsAnEarlierList)
{
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply({passReplyJson(t0 + 600, t0 + 1200, 35)})));
    makePage();
    runTask(page->submitRequest());
    ASSERT_EQ(page->passes().size(), 1);
    // An unusable grid refuses the second request. The message view takes the place of the list,
    // but the earlier passes are kept.
    page->gridField()->setText(QStringLiteral("nowhere"));
    runTask(page->submitRequest());
    EXPECT_EQ(page->passes().size(), 1);
    EXPECT_FALSE(page->errorMessage().isEmpty());
    EXPECT_EQ(page->currentResultView(), page->resultMessage()->parentWidget());
}

} // namespace
