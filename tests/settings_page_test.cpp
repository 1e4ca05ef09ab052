/*
 * Exercises the settings page end to end with GoogleTest and Qt widgets. The fixture opens a JSON
 * file store in a temporary directory, wraps it in RecordingStore so every key written or removed
 * is logged, and installs it with an in-memory secure store through ScopedStores. open() then
 * builds the page inside a host widget, waits for the load to finish and clears the logs, so
 * assertions see only what the test itself triggers. Tests act through the page's methods, its
 * child widgets and synthetic key, mouse and wheel events. They then check store contents,
 * notifier signals, snack bar text, and ink positions in rendered images.
 */
#include "aprs_callsign_changed_notifier.h"
#include "callsign_changed_notifier.h"
#include "globaldata.h"
#include "location_settings_notifier.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "rig_control/geo_transverter.h"
#include "satellite_settings_notifier.h"
#include "settings_page.h"
#include "support/memory_secure_store.h"
#include "support/recording_preference_store.h"
#include "support/app_look.h"
#include "support/ink.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "support/question_keys.h"
#include "support/ui_input.h"
#include "theme_notifier.h"
#include "widgets/app_snackbar.h"
#include "widgets/background.h"
#include "zaro_zeroduz_notifier.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <utility>

#include <climits>
#include <optional>

namespace {

// Passes everything to the real file store and records the keys written or removed.
class RecordingStore : public PreferenceStore {
public:
    // Holds the wrapped store; every read below goes straight to it and is not logged, so the two
    // lists record only changes.
    explicit RecordingStore(std::shared_ptr<PreferenceStore> inner) : m_inner(std::move(inner)) {}
    std::optional<PrefValue> value(const QString &key) const override { return m_inner->value(key); }
    QStringList keys() const override { return m_inner->keys(); }
    // The key is logged before the inner write starts, so it stays in the log whatever the inner
    // store returns.
    QCoro::Task<bool> set(QString key, PrefValue value) override
    {
        writes << key;
        return m_inner->set(key, std::move(value));
    }
    QCoro::Task<bool> remove(QString key) override
    {
        removed << key;
        return m_inner->remove(key);
    }
    // A batch stays one batch in the store underneath.
    QCoro::Task<bool> change(std::vector<PrefChange> changes) override
    {
        // An entry whose value is empty counts as a removal, so one batched change lands in the
        // same two lists as separate set and remove calls would.
        for (const PrefChange &c : changes)
            (c.value ? writes : removed) << c.key;
        return m_inner->change(std::move(changes));
    }
    // The product keys written, without the save bracket's own bookkeeping.
    QStringList settingWrites() const
    {
        // Drops the two keys that bracket a save; for example writes of settings_save_in_flight,
        // default_callsign and settings_atomic_snapshot give just default_callsign.
        QStringList out;
        for (const QString &k : writes)
            if (k != QLatin1String("settings_save_in_flight") && k != QLatin1String("settings_atomic_snapshot"))
                out << k;
        return out;
    }

    // Both lists grow for the whole test; open() and some tests clear them to start counting from
    // a known point.
    QStringList writes;
    QStringList removed;

private:
    std::shared_ptr<PreferenceStore> m_inner;
};

// Runs the event loop for a while (no timing is asserted).
void pump(int ms)
{
    // Runs events in slices of at most 5 ms until the time is up, so the real wait can run
    // slightly past ms.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Sends a press and a release for each character, with key code 0 and the character as the event
// text. The widget's own input handling, such as upper-casing, runs as it would for real typing.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

// Polls with 2 ms pumps, so the default 2000 rounds give up after at least 4 s; the final call to
// pred means a condition that turns true on the last pump still counts.
template <typename Pred>
bool waitUntil(Pred pred, int rounds = 2000)
{
    for (int i = 0; i < rounds && !pred(); ++i)
        pump(2);
    return pred();
}

// Opens the language menu and clicks the entry, as the operator does.
void chooseFromLanguageMenu(SettingsPage *page, const QString &entry)
{
    // Looks for a tool button with a menu whose caption starts with "Language"; if several match,
    // the last one is used.
    QMenu *menu = nullptr;
    for (QToolButton *b : page->findChildren<QToolButton *>())
        if (b->menu() && b->text().startsWith("Language"))
            menu = b->menu();
    ASSERT_NE(menu, nullptr);
    // The menu is shown first so that actionGeometry returns where the entry really is on screen
    // for the click below.
    ui_input::inLoop([menu] { menu->popup(QPoint(0, 0)); });
    QAction *chosen = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == entry)
            chosen = a;
    ASSERT_NE(chosen, nullptr) << entry.toStdString();
    // Clicks the entry's centre, the way a pointer would, so the page reacts through its normal
    // menu handling.
    ui_input::click(menu, menu->actionGeometry(chosen).center());
}

class SettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears shared globals such as the language and the theme so one test's settings do not
        // reach the next.
        GlobalData::resetToDefaults();
        ASSERT_TRUE(dir.isValid());
        // A real file-backed store, opened synchronously with runTask, so save paths go through
        // actual file writes.
        auto file = runTask(JsonFilePreferenceStore::open(dir.filePath(QStringLiteral("prefs.json"))));
        store = std::make_shared<RecordingStore>(file);
        secure = std::make_shared<MemorySecureStore>();
        // Kept in an optional so a test can end this scope and install a different store, as the
        // reset-order test does.
        stores.emplace(store, secure);
    }
    void TearDown() override
    {
        // The answering timer stops first so it cannot click into dialogs while the page goes
        // away. Deleting the host removes the page and the snack bar host. processEvents then runs
        // deferred deletions before the stores leave.
        answerer.reset();
        host.reset();
        QCoreApplication::processEvents();
        stores.reset();
        GlobalData::resetToDefaults();
    }

    // Writes straight through the recording store; writes made before open() vanish from the logs
    // when open() clears them.
    void put(const QString &key, PrefValue v) { runTask<bool>(store->set(key, std::move(v))); }

    // Each call replaces any earlier host, deleting the old page with it, so a loop can reopen the
    // page with new stored values.
    SettingsPage *open()
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        // The page is owned by the host through Qt parenting; the raw pointer is valid until the
        // host is reset.
        page = new SettingsPage(true, host.get());
        layout->addWidget(page);
        host->resize(700, 900);
        snacks = AppSnackBarHost::install(host.get());
        // EXPECT rather than ASSERT so the page is still returned on timeout; tests check loaded()
        // or loadFailed() themselves.
        EXPECT_TRUE(waitUntil([&] { return page->loaded() || page->loadFailed(); }));
        // Anything the load wrote is forgotten, so later checks see only writes caused by the
        // test.
        store->writes.clear();
        store->removed.clear();
        return page;
    }

    // Runs one save to completion before returning.
    void save() { runTask(page->saveChanges()); }

    // For tests about something else: whenever the remember question shows,
    // its button is clicked from the running loop.
    void answerRememberDialogsWith(bool keep)
    {
        // A 5 ms timer scans the visible top-level windows for the call sign question and clicks
        // the chosen button. Saves that ask this question wait for an answer, so without the timer
        // they would not finish.
        answerer = std::make_unique<QTimer>();
        QObject::connect(answerer.get(), &QTimer::timeout, [keep] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QLatin1String("rememberCallsignDialog"))
                    if (auto *b = w->findChild<QPushButton *>(keep ? "yesButton" : "noButton"))
                        ui_input::sendClick(b, b->rect().center());
        });
        answerer->start(5);
    }

    QString snack() const
    {
        // Empty when no snack bar host exists or no bar is showing, so tests can compare against
        // "".
        auto *bar = snacks ? snacks->currentBar() : nullptr;
        return bar ? bar->message() : QString();
    }

    QTemporaryDir dir;
    std::shared_ptr<RecordingStore> store;
    std::shared_ptr<MemorySecureStore> secure;
    // Optional so TearDown can end the store scope only after the page is gone.
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    // Owned by host; not deleted here.
    SettingsPage *page = nullptr;
    AppSnackBarHost *snacks = nullptr;
    std::unique_ptr<QTimer> answerer;
};

// With nothing stored, each field shows its built-in default, the geo and USB fields stay blank,
// and every satellite is off.
TEST_F(SettingsPageTest, EmptyStoreShowsEveryDefault)
{
    open();
    ASSERT_TRUE(page->loaded());
    EXPECT_EQ(page->field("rig_port")->text(), "4532");
    EXPECT_EQ(page->field("rotor_port")->text(), "4533");
    EXPECT_EQ(page->field("rotor_min_az")->text(), "0");
    EXPECT_EQ(page->field("rotor_max_az")->text(), "360");
    EXPECT_EQ(page->field("rotor_max_el")->text(), "90");
    EXPECT_EQ(page->field("rig_usb_port_index")->text(), "");
    EXPECT_EQ(page->field("rig_geo_tx_lo_mhz")->text(), "");
    EXPECT_EQ(page->languageCode(), "en");
    for (const auto &entry : page->satelliteSelection())
        EXPECT_FALSE(entry.second) << entry.first.toStdString();
    // The selection holds 101 satellites, one more than the grid's 100 rows (see the grid test
    // below).
    EXPECT_EQ(page->satelliteSelection().size(), 101u);
}

// The satellite rows cost more memory than the rest of the page: a page kept
// out of sight has none, and the first showing brings every row with its stored state.
TEST_F(SettingsPageTest, SatelliteRowsAreBuiltWhenThePageFirstShows)
{
    // Stored before opening so the lazily built checkbox can be checked against it.
    put("sat_ISS", true);
    open();
    ASSERT_TRUE(page->loaded());
    // Before the host is shown, no sat_ checkbox or satName_ label exists yet.
    EXPECT_TRUE(page->findChildren<QCheckBox *>(QRegularExpression("^sat_")).isEmpty());
    EXPECT_TRUE(page->findChildren<QLabel *>(QRegularExpression("^satName_")).isEmpty());

    host->show();
    QStringList shown;
    for (QCheckBox *box : page->findChildren<QCheckBox *>(QRegularExpression("^sat_")))
        shown << box->objectName().mid(4);
    QStringList expected = page->gridSatellites();
    shown.sort();
    expected.sort();
    // At least 100 rows, so two empty lists cannot pass the equality below.
    EXPECT_GE(expected.size(), 100);
    EXPECT_EQ(shown, expected);
    ASSERT_TRUE(page->findChild<QCheckBox *>("sat_ISS"));
    EXPECT_TRUE(page->findChild<QCheckBox *>("sat_ISS")->isChecked());
    // AO-91 was never stored, so its box starts unchecked.
    EXPECT_FALSE(page->findChild<QCheckBox *>("sat_AO-91")->isChecked());
}

// Values of several types, including a negative integer, a list-free string set and a secure key,
// must come back unchanged, so a save straight after loading writes nothing.
TEST_F(SettingsPageTest, LoadFollowedBySaveWritesNothing)
{
    put("default_email", QStringLiteral("ops@example.org"));
    put("default_callsign", QStringLiteral("Z9QXV"));
    put("min_pass_angle", 30.0);
    put("rig_usb_port_index", qint64(-1));
    put("rotor_max_az", 360.0);
    put("rotor_min_az", 12.5);
    put("rig_geo_rx_lo_mhz", 9750.0);
    put("sat_ISS", true);
    secure->values.insert("n2yo_api_key", "ABCDEF-123456-GHIJKL-7890");
    open();
    // Degrees print without trailing zeros: 12.5 stays "12.5" and 9750.0 shows as "9750".
    EXPECT_EQ(page->field("rotor_min_az")->text(), "12.5");
    EXPECT_EQ(page->field("rig_geo_rx_lo_mhz")->text(), "9750");
    save();
    EXPECT_TRUE(store->writes.isEmpty()) << store->writes.join(",").toStdString();
}

TEST_F(SettingsPageTest, TypingAndMovingFocusWritesOneKeyOnce)
{
    open();
    host->show();
    // Focus only moves within the active window, so without this call setFocus would not take
    // effect.
    QApplication::setActiveWindow(host.get());
    QLineEdit *call = page->field("default_callsign");
    QLineEdit *grid = page->field("default_grid_location");
    call->setFocus();
    ASSERT_TRUE(waitUntil([&] { return call->hasFocus(); }));
    // Typed in lower case; the field shows upper case, and nothing is saved until focus leaves.
    typeText(call, "z9qxv");
    pump(20);
    EXPECT_TRUE(store->writes.isEmpty()) << "typing alone saves nothing";
    EXPECT_EQ(call->text(), "Z9QXV");
    grid->setFocus();
    // Waits until a product key has been written and the save has ended; the pump after it gives
    // any extra write time to show up before the exact comparison.
    ASSERT_TRUE(waitUntil([&] { return !store->settingWrites().isEmpty() && !page->saving(); }));
    pump(20);
    EXPECT_EQ(store->settingWrites(), QStringList{"default_callsign"});
    EXPECT_EQ(store->value("default_callsign"), PrefValue(QStringLiteral("Z9QXV")));
    EXPECT_EQ(snack(), "Details saved");
}

// Each change fires exactly the notifiers of its keys, in the save's order.
struct NotifierCase {
    const char *name;
    std::function<void(SettingsPage *)> change;
    QStringList fired;
};

TEST_F(SettingsPageTest, EachNotifierFiresForItsKeysAndNoOther)
{
    // The e-mail address and one of the API keys fire no notifier; the grid fires two, in the
    // listed order.
    const std::vector<NotifierCase> cases = {
        {"grid", [](SettingsPage *p) { p->field("default_grid_location")->setText("JO62QM"); }, {"satellite", "location"}},
        {"callsign", [](SettingsPage *p) { p->field("default_callsign")->setText("Z9QXV"); }, {"zaro", "callsign"}},
        {"email", [](SettingsPage *p) { p->field("default_email")->setText("ops@example.org"); }, {}},
        {"angle", [](SettingsPage *p) { ui_input::key(p->findChild<QSlider *>("angleSlider"), Qt::Key_PageUp); }, {"satellite"}},
        {"satellite", [](SettingsPage *p) { p->setSatellite("ISS", true); }, {"satellite"}},
        {"n2yo key", [](SettingsPage *p) { p->field("n2yo_api_key")->setText("ABCDEF-123456-GHIJKL-7890"); }, {"satellite"}},
        {"skedwire key", [](SettingsPage *p) { p->field("skedwire_api_key")->setText("sk-123"); }, {}},
        {"language", [](SettingsPage *p) { chooseFromLanguageMenu(p, "Deutsch"); }, {"theme"}},
        {"aprs passcode", [](SettingsPage *p) { p->field("aprs_is_passcode")->setText("12345"); }, {"aprs"}},
    };
    open();
    QStringList fired;
    // The connections are tied to this local object, so they end with it and the singleton
    // notifiers carry no handlers into later tests.
    QObject context;
    auto listen = [&](ChangeNotifier &n, const char *name) {
        // The name points to a string literal, so capturing the pointer is enough.
        QObject::connect(&n, &ChangeNotifier::changed, &context, [&fired, name] { fired << QString::fromLatin1(name); });
    };
    listen(SatelliteSettingsNotifier::instance(), "satellite");
    listen(ZaroZeroduzNotifier::instance(), "zaro");
    listen(LocationSettingsNotifier::instance(), "location");
    listen(CallsignChangedNotifier::instance(), "callsign");
    listen(ThemeNotifier::instance(), "theme");
    listen(AprsCallsignChangedNotifier::instance(), "aprs");
    // All cases share one page; each earlier save has already been committed, so a save carries
    // only the current case's edit.
    for (const NotifierCase &c : cases) {
        fired.clear();
        c.change(page);
        save();
        EXPECT_EQ(fired, c.fired) << c.name;
    }
    // The language case switched the global language to German; it is set back here for the tests
    // that follow.
    GlobalData::languageCode = QStringLiteral("en");
}

// Reset clears the personal and display settings and the API key, removes SSTV state, and keeps
// rig, rotator, language, QSO-list layout and the rig password.
TEST_F(SettingsPageTest, ResetWritesDefaultsAndKeepsTheKeptKeys)
{
    put("default_callsign", QStringLiteral("Z9QXV"));
    put("default_email", QStringLiteral("ops@example.org"));
    put("default_grid_location", QStringLiteral("JO62QM"));
    put("previous_callsigns", QStringList{"Z9AAA"});
    put("sat_ISS", true);
    put("min_pass_angle", 20.0);
    put("dark_mode_enabled", true);
    put("rig_host", QStringLiteral("10.0.0.5"));
    put("rotor_port", qint64(4600));
    put("language_code", QStringLiteral("de"));
    put("collapsible_qso_list", false);
    put("sstv_last_shift", qint64(3));
    secure->values.insert("n2yo_api_key", "ABCDEF-123456-GHIJKL-7890");
    secure->values.insert("rig_password", "secret");
    open();
    host->show();
    // "Cancel" leaves everything; "Reset" resets.
    ui_input::click(page->findChild<QPushButton *>("resetButton"));
    QPointer<QDialog> dialog = ui_input::waitForDialog("resetDialog");
    ASSERT_TRUE(dialog);
    ui_input::click(dialog->findChild<QPushButton *>("noButton"));
    // dialog is a QPointer, so it turns null once the dialog deletes itself.
    EXPECT_TRUE(ui_input::spinUntil([&] { return !dialog; })) << "the dialog deletes itself";
    pump(20);
    EXPECT_EQ(store->value("default_callsign"), PrefValue(QStringLiteral("Z9QXV")));
    EXPECT_TRUE(store->settingWrites().isEmpty()) << store->settingWrites().join(",").toStdString();

    ui_input::click(page->findChild<QPushButton *>("resetButton"));
    dialog = ui_input::waitForDialog("resetDialog");
    ASSERT_TRUE(dialog);
    // Then the reset is confirmed and the test waits for its success message.
    ui_input::click(dialog->findChild<QPushButton *>("yesButton"));
    ASSERT_TRUE(ui_input::spinUntil([&] { return snack() == "Settings reset to defaults and saved successfully!"; }))
        << snack().toStdString();
    EXPECT_FALSE(dialog);
    // Defaults after reset: empty strings, an empty list, false and 0.0; sstv_last_shift is
    // removed outright rather than written.
    EXPECT_EQ(store->value("default_callsign"), PrefValue(QString()));
    EXPECT_EQ(store->value("default_email"), PrefValue(QString()));
    EXPECT_EQ(store->value("previous_callsigns"), PrefValue(QStringList()));
    EXPECT_EQ(store->value("sat_ISS"), PrefValue(false));
    EXPECT_EQ(store->value("min_pass_angle"), PrefValue(0.0));
    EXPECT_EQ(store->value("dark_mode_enabled"), PrefValue(false));
    EXPECT_EQ(secure->values.value("n2yo_api_key"), "");
    EXPECT_FALSE(store->value("sstv_last_shift").has_value());
    // Kept: rig, rotator, language and QSO-list layout.
    EXPECT_EQ(store->value("rig_host"), PrefValue(QStringLiteral("10.0.0.5")));
    EXPECT_EQ(store->value("rotor_port"), PrefValue(qint64(4600)));
    EXPECT_EQ(store->value("language_code"), PrefValue(QStringLiteral("de")));
    EXPECT_EQ(store->value("collapsible_qso_list"), PrefValue(false));
    EXPECT_EQ(secure->values.value("rig_password"), "secret");
    // No write at all, not even an unchanged one, touches the kept rig_, rotor_ or language keys.
    for (const QString &k : store->writes)
        EXPECT_FALSE(k.startsWith("rig_") || k.startsWith("rotor_") || k == "language_code") << k.toStdString();
    EXPECT_TRUE(page->loaded());
    EXPECT_EQ(snack(), "Settings reset to defaults and saved successfully!");
    // The page now matches the store: nothing is left to save.
    store->writes.clear();
    save();
    EXPECT_TRUE(store->writes.isEmpty()) << store->writes.join(",").toStdString();
}

// The reset cannot be undone: Enter, like Escape, answers no. Only the Reset
// button itself, reached with Tab and pressed, resets.
TEST_F(SettingsPageTest, EnterNeverResetsAndTabReachesTheResetButton)
{
    put("default_callsign", QStringLiteral("Z9QXV"));
    open();
    host->show();
    // Each use clicks the Reset button, which opens a new question dialog.
    const auto ask = [&] { ui_input::click(page->findChild<QPushButton *>("resetButton")); };
    // Every key in answeringNo, with its modifiers, must pick the no button, leaving the stored
    // call sign and the product keys untouched.
    for (const auto &[key, mods] : question_keys::answeringNo) {
        question_keys::answerWithKey(ask, "resetDialog", "noButton", "yesButton", key, mods);
        pump(20);
        EXPECT_EQ(store->value("default_callsign"), PrefValue(QStringLiteral("Z9QXV")));
        EXPECT_TRUE(store->settingWrites().isEmpty()) << store->settingWrites().join(",").toStdString();
    }
    // Only Tab onto the yes button followed by Space resets.
    question_keys::confirmWithTab(ask, "resetDialog", "yesButton", Qt::Key_Space);
    ASSERT_TRUE(ui_input::spinUntil([&] { return snack() == "Settings reset to defaults and saved successfully!"; }))
        << snack().toStdString();
    EXPECT_EQ(store->value("default_callsign"), PrefValue(QString()));
}

TEST_F(SettingsPageTest, ResetIsOneWriteInItsOrderAfterTheAprsConnectionWasTold)
{
    // The file store is dropped and an in-memory one that logs whole batches and an ordered
    // journal is installed in its place.
    stores.reset();
    auto memory = std::make_shared<RecordingPreferenceStore>();
    store = std::make_shared<RecordingStore>(memory);
    stores.emplace(store, secure);
    put("default_callsign", QStringLiteral("Z9QXV"));
    put("aprs_callsign", QStringLiteral("Z9QXV-7"));
    put("tips_enabled", false);
    put("tips_shown_ids", QStringLiteral("1,2"));
    put("sstv_last_slant", 0.5);
    secure->values.insert("aprs_is_passcode", "12345");
    open();
    host->show();
    // Satellite keys are collected in selection order, the order the reset batch is expected to
    // use between its other keys.
    QStringList satellites;
    for (const auto &entry : page->satelliteSelection())
        satellites << QStringLiteral("sat_") + entry.first;
    ASSERT_FALSE(satellites.isEmpty());
    // Clears what loading and the puts left, so only the reset is recorded.
    memory->writes.clear();
    memory->journal.clear();
    QString callsignHeard = QStringLiteral("unset");
    // The handler writes into the same journal as the store, so the journal shows whether the
    // notifier ran before or after the write. It also records the call sign as it stood at that
    // moment.
    const auto told = QObject::connect(&AprsCallsignChangedNotifier::instance(), &ChangeNotifier::changed, [&] {
        memory->journal << QStringLiteral("aprs told");
        callsignHeard = GlobalData::aprsCallsign;
    });

    ui_input::click(page->findChild<QPushButton *>("resetButton"));
    QPointer<QDialog> dialog = ui_input::waitForDialog("resetDialog");
    ASSERT_TRUE(dialog);
    ui_input::click(dialog->findChild<QPushButton *>("yesButton"));
    ASSERT_TRUE(ui_input::spinUntil([&] { return snack() == "Settings reset to defaults and saved successfully!"; }))
        << snack().toStdString();
    QObject::disconnect(told);

    // The APRS notifier fires first, then exactly one store write.
    EXPECT_EQ(memory->journal, QStringList({"aprs told", "write"}));
    EXPECT_EQ(callsignHeard, QString()) << "the map reconnects with the new, empty call sign";
    // The whole reset is a single batched change.
    ASSERT_EQ(memory->writes.size(), 1u);
    // The expected keys include removed ones such as tips_shown_ids and sstv_last_slant, so the
    // batch carries removals and writes together in this order.
    const QStringList expected = QStringList{"default_email", "default_grid_location", "default_callsign",
                                             "previous_callsigns", "min_pass_angle"}
        + satellites
        + QStringList{"notif_enabled", "notif_sound_enabled", "notif_vibration_enabled", "notif_minutes_before",
                      "grid_hunting_enabled", "place_worked_grids", "place_worked_grid_rectangles",
                      "place_coverage_circles", "place_grid_lines", "aprs_enabled", "aprs_callsign",
                      "tips_enabled", "tips_last_shown_ms", "tips_shown_this_week_count", "tips_week_start_ms",
                      "tips_shown_ids", "dark_mode_enabled", "font_scale", "sstv_last_decode_method",
                      "sstv_last_shift", "sstv_last_slant", "sstv_last_start_offset"};
    EXPECT_EQ(RecordingPreferenceStore::keysOf(memory->writes.front()), expected);
    EXPECT_EQ(memory->value("aprs_callsign"), PrefValue(QString()));
    // tips_enabled returns to true, while the two removed keys are gone from the store.
    EXPECT_EQ(memory->value("tips_enabled"), PrefValue(true));
    EXPECT_FALSE(memory->contains("tips_shown_ids"));
    EXPECT_FALSE(memory->contains("sstv_last_slant"));
    EXPECT_EQ(secure->values.value("aprs_is_passcode"), "");
}

TEST_F(SettingsPageTest, ValidatorMessagesWordForWord)
{
    // Each pair holds a validator's result and the expected message; nullopt means the text is
    // accepted.
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        {SettingsPage::validateEmail("not-an-address"), QString("Please enter a valid email address")},
        {SettingsPage::validateEmail("ops@example"), QString("Please enter a valid email address")},
        {SettingsPage::validateEmail("ops@example.org\nx"), QString("Please enter a valid email address")},
        {SettingsPage::validateEmail("  "), std::nullopt},
        {SettingsPage::validateEmail("OPS@EXAMPLE.ORG"), std::nullopt},
        {SettingsPage::validateApiKey("123456789"), QString("API key seems too short")},
        {SettingsPage::validateApiKey("ABCDEFGHIJ"), QString("API key format should contain dashes (-)")},
        {SettingsPage::validateApiKey(""), std::nullopt},
        {SettingsPage::validateApiKey("ABCDE-FGHIJ"), std::nullopt},
        {geo_transverter::validateGeoLoMHz("2400", 2400), QString("LO must be below 2400.000 MHz")},
        {geo_transverter::validateGeoLoMHz("10489.5", 10489.5), QString("LO must be below 10489.500 MHz")},
        {geo_transverter::validateGeoLoMHz("-1", 2400), QString("LO in MHz, e.g. 9750")},
        {geo_transverter::validateGeoLoMHz("abc", 2400), QString("LO in MHz, e.g. 9750")},
        {geo_transverter::validateGeoLoMHz("2399.999", 2400), std::nullopt},
        {geo_transverter::validateGeoLoMHz("0", 2400), std::nullopt},
        {geo_transverter::validateGeoLoMHz("", 2400), std::nullopt},
    };
    // The case index is streamed so a failure names the pair.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].first, cases[i].second) << i;
}

TEST_F(SettingsPageTest, InvalidFieldKeepsStoredValueAndWarnsOnce)
{
    secure->values.insert("n2yo_api_key", "ABCDEF-123456-GHIJKL-7890");
    open();
    // A nine-character key fails validation, so the stored key must stay as it was.
    page->field("n2yo_api_key")->setText("123456789");
    save();
    EXPECT_EQ(secure->values.value("n2yo_api_key"), "ABCDEF-123456-GHIJKL-7890");
    // The snack bar joins the field's caption and the validator message with a dash; the same
    // message also appears under the field.
    EXPECT_EQ(snack(), "N2YO API Key was not saved — API key seems too short");
    EXPECT_EQ(page->findChild<QLabel *>("n2yo_api_key_message")->text(), "API key seems too short");
    // The same text is not reported again.
    snacks->hideCurrent();
    pump(300);
    // The same invalid text saved again reports nothing new.
    save();
    EXPECT_EQ(snack(), "");

    page->field("default_email")->setText("bad@");
    save();
    EXPECT_EQ(snack(), "Email Address was not saved — Please enter a valid email address");
    // An invalid address that was never stored stays absent rather than being written.
    EXPECT_FALSE(store->value("default_email").has_value());
}

// A field's warning reads on the page's gradient, light and dark.
TEST_F(SettingsPageTest, FieldWarningsReadOnThePageInBothThemes)
{
    // Each pass reopens the page, which replaces the host, so the previous backdrop is discarded
    // with it.
    for (const bool dark : {false, true}) {
        // The page takes the theme from the store when it loads.
        put("dark_mode_enabled", dark);
        GlobalData::darkModeEnabled = dark;
        open();
        ASSERT_EQ(GlobalData::darkModeEnabled, dark);
        // A Background is added to the host so the warning is measured against the page's
        // backdrop.
        auto *backdrop = new Background(page, host.get());
        host->layout()->addWidget(backdrop);
        host->show();
        page->field("n2yo_api_key")->setText("123456789");
        save();
        auto *message = page->findChild<QLabel *>("n2yo_api_key_message");
        ASSERT_TRUE(message->isVisible());
        // The contrast of the warning's text is measured from the rendered host; 4.5 to 1 is the
        // usual minimum for normal-size text.
        const QImage shot = ink::renderSharp(host.get());
        const double ratio = ink::textContrast(shot, ink::scaled(ink::rectIn(host.get(), message), 3));
        // When this environment variable is set, a crop around the warning is written out for
        // inspection; the assertion does not depend on it.
        if (qEnvironmentVariableIsSet("PELORIN_DUMP"))
            shot.copy(ink::rectIn(host.get(), message).adjusted(-20, -20, 20, 20)).save(QStringLiteral("/tmp/ux1-warn-%1.png").arg(dark));
        EXPECT_GE(ratio, 4.5) << (dark ? "dark" : "light");
    }
}

TEST_F(SettingsPageTest, HostileTextIsNeverStoredUncheckedAndNothingCrashes)
{
    // Line breaks, control characters, direction marks, a NUL and 10000-character strings, each
    // aimed at the address and key fields.
    const QStringList hostile = {
        QStringLiteral("ops@example.org\nBcc: x@y.zz"), QStringLiteral("ops\r@example.org"),
        QStringLiteral("ops@exa\u0001mple.org"), QStringLiteral("\u202Egro.elpmaxe@spo"),
        QStringLiteral("ops@example.org\u200F"), QString(10000, QLatin1Char('a')) + QStringLiteral("@example.org\t"),
        QStringLiteral("ABCDE-\u200FFGHIJ"), QStringLiteral("ABCDE-FGHIJ\nKLM"), QStringLiteral("ABC\u0000DE-FGHIJ"),
        QString(10000, QLatin1Char('-')) + QStringLiteral("\u202E"),
    };
    secure->values.insert("n2yo_api_key", "ABCDEF-123456-GHIJKL-7890");
    open();
    host->show();
    // Call sign edits raise the remember question; it is answered no so every save can finish.
    answerRememberDialogsWith(false);
    for (const QString &text : hostile) {
        // Every hostile text is put into four fields in turn, with a save after each.
        for (const char *key : {"default_email", "n2yo_api_key", "default_callsign", "default_grid_location"}) {
            page->field(key)->setText(text);
            save();
        }
        // An address that is absent counts as empty, which the e-mail validator accepts.
        const QString storedEmail = store->value("default_email") ? std::get<QString>(*store->value("default_email")) : QString();
        const QString storedKey = secure->values.value("n2yo_api_key");
        EXPECT_FALSE(SettingsPage::validateEmail(storedEmail).has_value()) << storedEmail.left(40).toStdString();
        EXPECT_FALSE(SettingsPage::validateApiKey(storedKey).has_value()) << storedKey.left(40).toStdString();
        // No hostile text passes key validation, so the original key survives every round.
        EXPECT_EQ(storedKey, "ABCDEF-123456-GHIJKL-7890");
    }
    EXPECT_TRUE(page->loaded());
}

TEST_F(SettingsPageTest, UnreadableStoreRefusesEverySave)
{
    // A string where the theme flag is expected makes the load fail.
    put("dark_mode_enabled", QStringLiteral("yes"));
    open();
    ASSERT_TRUE(page->loadFailed());
    EXPECT_FALSE(page->loaded());
    pump(20);
    EXPECT_TRUE(snack().startsWith("Error loading settings: ")) << snack().toStdString();
    snacks->hideCurrent();
    // Waits for the load error bar to go, so the next message checked is a new one.
    ASSERT_TRUE(waitUntil([&] { return snack().isEmpty(); }));
    page->field("default_callsign")->setText("Z9QXV");
    // Showing the host builds the satellite rows so sat_ISS exists to be clicked.
    host->show();
    ui_input::click(page->findChild<QCheckBox *>("sat_ISS"));
    save();
    EXPECT_TRUE(waitUntil([&] { return snack().startsWith("Your settings could not be read, so nothing"); }))
        << snack().toStdString();
    // Drains any queued saves, so a write made later would still be caught by the checks below.
    runTask(SettingsPage::finishPendingSaves());
    EXPECT_TRUE(store->writes.isEmpty()) << store->writes.join(",").toStdString();
    EXPECT_FALSE(store->value("default_callsign").has_value());
}

TEST_F(SettingsPageTest, KeychainRefusalSaysNotSavedAndRetriesLater)
{
    open();
    // Every secure write now fails, so the key cannot be stored.
    secure->failWrites = true;
    page->field("skedwire_api_key")->setText("sk-live-123");
    save();
    EXPECT_EQ(snack(), "Skedwire API Key was not saved — the keychain refused it");
    // The saved state must not claim the new key, otherwise the next save would see nothing to do.
    EXPECT_FALSE(page->savedState().contains("skedwire_api_key") &&
                 page->savedState()["skedwire_api_key"] == "sk-live-123");
    secure->failWrites = false;
    // With the keychain accepting again, the same value is written on this save.
    save();
    EXPECT_EQ(secure->values.value("skedwire_api_key"), "sk-live-123");
}

TEST_F(SettingsPageTest, QuittingRightAfterAnEditLosesNothing)
{
    open();
    page->field("default_callsign")->setText("Z9QXV");
    page->setSatellite("AO-91", true);
    // No turn of the event loop in between: the exit path starts the save itself.
    runTask(SettingsPage::finishPendingSaves());
    EXPECT_EQ(store->value("default_callsign"), PrefValue(QStringLiteral("Z9QXV")));
    EXPECT_EQ(store->value("sat_AO-91"), PrefValue(true));
}

TEST_F(SettingsPageTest, ClosingThePageSavesItsValues)
{
    open();
    page->field("default_email")->setText("ops@example.org");
    // Deleting the page must queue a save of its current values; finishPendingSaves then waits for
    // it.
    delete page;
    page = nullptr;
    runTask(SettingsPage::finishPendingSaves());
    // The e-mail field upper-cases what it is given, as it does while typing.
    EXPECT_EQ(store->value("default_email"), PrefValue(QStringLiteral("OPS@EXAMPLE.ORG")));
}

// A changed call sign asks whether to keep the old one; the save ends once
// the real dialog is answered, and only "Keep it" stores the old call sign.
TEST_F(SettingsPageTest, RememberDialogAnswerDecidesWhetherTheOldCallsignIsKept)
{
    // Runs once declining and once keeping; each pass reopens the page over freshly stored values.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "discard");
        put("default_callsign", QStringLiteral("Z9AAA"));
        put("previous_callsigns", QStringList{});
        open();
        host->show();
        page->field("default_callsign")->setText("Z9BBB");
        // The page pointer is passed as a coroutine argument rather than captured: arguments are
        // copied into the coroutine frame, while captures live in the temporary lambda, which is
        // gone once this statement ends.
        TaskProbe<bool> saving([](SettingsPage *p) -> QCoro::Task<bool> {
            co_await p->saveChanges();
            co_return true;
        }(page));
        // The save is still running while the dialog waits for its answer.
        QPointer<QDialog> dialog = ui_input::waitForDialog("rememberCallsignDialog");
        ASSERT_TRUE(dialog);
        ui_input::click(dialog->findChild<QPushButton *>(keep ? "yesButton" : "noButton"));
        ASSERT_TRUE(saving.wait()) << "the save ends once the dialog is answered";
        EXPECT_FALSE(dialog);
        EXPECT_EQ(store->value("default_callsign"), PrefValue(QStringLiteral("Z9BBB")));
        // Only keeping puts the old call sign into the list; the page's own list must match the
        // store's.
        const QStringList expected = keep ? QStringList{"Z9AAA"} : QStringList{};
        EXPECT_EQ(store->value("previous_callsigns"), PrefValue(expected));
        EXPECT_EQ(page->previousCallsigns(), expected);
        store->writes.clear();
        // After the answer the page matches the store, so another save writes nothing.
        save();
        EXPECT_TRUE(store->writes.isEmpty()) << store->writes.join(",").toStdString();
    }
}

// Every way of moving the slider sets the angle, shows it and saves it; a
// drag saves once, on release.
TEST_F(SettingsPageTest, EveryMoveOfTheAngleSliderSetsAndSavesTheAngle)
{
    open();
    host->show();
    auto *slider = page->findChild<QSlider *>("angleSlider");
    ASSERT_NE(slider, nullptr);
    // Reads the stored angle, or -1 when the key is missing, so an unwritten angle never matches.
    auto stored = [&] {
        const auto v = store->value("min_pass_angle");
        return v ? std::get<double>(*v) : -1.0;
    };
    // Settled means the page, the store and the saving flag all agree on the angle.
    auto settled = [&](double angle) {
        return waitUntil([&] { return page->minPassAngle() == angle && stored() == angle && !page->saving(); });
    };
    const QString label = "Minimum Pass Angle: %1°";

    // From the default 0, one Right arrow gives 1 and PageUp then adds pageStep.
    ui_input::key(slider, Qt::Key_Right);
    EXPECT_TRUE(settled(1)) << "arrow key: " << page->minPassAngle() << " stored " << stored();
    ui_input::key(slider, Qt::Key_PageUp);
    EXPECT_TRUE(settled(1 + slider->pageStep())) << "page key: " << page->minPassAngle();
    // The wheel moves the slider once it has focus, as a click or Tab gives it.
    QApplication::setActiveWindow(host.get());
    // Focus is set inside the loop; the wheel moves the slider only once it has focus.
    ui_input::inLoop([slider] { slider->setFocus(); });
    ASSERT_TRUE(slider->hasFocus());
    ui_input::wheel(slider, 1);
    const double afterWheel = slider->value();
    EXPECT_GT(afterWheel, 1 + slider->pageStep());
    EXPECT_TRUE(settled(afterWheel)) << "wheel: " << page->minPassAngle();
    // A click on the groove far right of the handle.
    ui_input::click(slider, QPoint(slider->width() - 3, slider->height() / 2));
    EXPECT_GT(slider->value(), afterWheel);
    EXPECT_TRUE(settled(slider->value())) << "groove click: " << page->minPassAngle();
    EXPECT_TRUE(page->findChildren<QLabel *>().size() > 0);
    bool labelShown = false;
    for (QLabel *l : page->findChildren<QLabel *>())
        labelShown |= l->text() == label.arg(slider->value());
    EXPECT_TRUE(labelShown) << "the label shows the angle";

    // A drag: the page follows at once, the store on release.
    slider->setValue(0);
    ASSERT_TRUE(settled(0));
    store->writes.clear();
    // Holding the slider down and moving it twice, to 30 and then 45, mimics a drag.
    ui_input::inLoop([&] {
        slider->setSliderDown(true);
        slider->setSliderPosition(30);
        slider->setSliderPosition(45);
    });
    // The page follows the handle at once, while the store is not written until release.
    EXPECT_EQ(page->minPassAngle(), 45);
    pump(20);
    EXPECT_FALSE(store->settingWrites().contains("min_pass_angle")) << "nothing stored while dragging";
    ui_input::inLoop([&] { slider->setSliderDown(false); });
    EXPECT_TRUE(settled(45));
    // Releasing stores the angle exactly once, not once per position.
    EXPECT_EQ(store->settingWrites().count("min_pass_angle"), 1);
}

// Scrolling the page with the wheel passes over the sliders without moving
// them (passes would quietly disappear, the text would shrink); a slider the
// operator gave focus takes the wheel and saves what it shows.
TEST_F(SettingsPageTest, TheWheelScrollsPastUnfocusedSlidersAndMovesAFocusedOne)
{
    open();
    // A shorter host makes the page taller than its view, so there is room to scroll.
    host->resize(700, 600);
    host->show();
    QApplication::setActiveWindow(host.get());
    pump(5);
    auto *area = page->findChild<QScrollArea *>();
    ASSERT_NE(area, nullptr);
    QScrollBar *bar = area->verticalScrollBar();
    const struct {
        const char *slider;
        const char *key;
    } sliders[] = {
        {"angleSlider", "min_pass_angle"},
        {"fontScaleSlider", "font_scale"},
    };
    for (const auto &c : sliders) {
        SCOPED_TRACE(c.slider);
        auto *slider = page->findChild<QSlider *>(QLatin1String(c.slider));
        ASSERT_NE(slider, nullptr);
        ASSERT_TRUE(slider->isVisible());
        // The slider in the middle of the view (or as near as the page's end lets it).
        const int middle = slider->mapTo(area->widget(), QPoint(0, 0)).y() - area->viewport()->height() / 2;
        ui_input::inLoop([&] { bar->setValue(middle); });
        ASSERT_GT(bar->value(), 0);
        // Any focus is cleared so the slider starts unfocused and the page should receive the
        // wheel.
        ui_input::inLoop([] {
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();
        });
        ASSERT_FALSE(slider->hasFocus());
        const int value = slider->value();
        store->writes.clear();

        // Three system wheel notches over the unfocused slider must each scroll the page.
        for (const int notches : {1, 1, -1}) {
            const int scrolled = bar->value();
            ui_input::systemWheel(slider, notches);
            pump(5);
            EXPECT_NE(bar->value(), scrolled) << "the page scrolls, notches " << notches;
        }
        // The slider kept its value and nothing was saved for its key.
        EXPECT_EQ(slider->value(), value);
        EXPECT_FALSE(store->settingWrites().contains(QLatin1String(c.key))) << "nothing is stored";

        ui_input::inLoop([&] { bar->setValue(middle); });
        // Once the slider has focus, the same wheel moves it, leaves the scroll bar where it was
        // and saves the key.
        ui_input::inLoop([slider] { slider->setFocus(); });
        ASSERT_TRUE(slider->hasFocus());
        const int scrolled = bar->value();
        ui_input::systemWheel(slider, 1);
        EXPECT_GT(slider->value(), value);
        EXPECT_EQ(bar->value(), scrolled) << "the focused slider takes the wheel";
        ASSERT_TRUE(waitUntil([&] { return store->value(QLatin1String(c.key)).has_value() && !page->saving(); }));
        EXPECT_TRUE(store->settingWrites().contains(QLatin1String(c.key)));
    }
}

// Arabic captions start at the right edge, above their mirrored fields.
TEST_F(SettingsPageTest, ArabicFieldCaptionsStandAtTheRightOfTheirFields)
{
    // Set before open() so the page is built right-to-left.
    GlobalData::languageCode = QStringLiteral("ar");
    open();
    host->show();
    pump(20);
    const QImage shot = ink::render(page);
    for (const char *key : {"default_callsign", "default_grid_location"}) {
        QLineEdit *field = page->field(key);
        QLabel *caption = nullptr;
        // The caption is the first non-empty label directly under the field's parent.
        for (QLabel *l : field->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (!l->text().isEmpty() && !caption)
                caption = l;
        ASSERT_NE(caption, nullptr) << key;
        const auto text = ink::span(shot, ink::rectIn(page, caption));
        ASSERT_TRUE(text) << key;
        const QRect fieldRect = ink::rectIn(page, field);
        // The caption's ink must end within 12 px of the field's right edge.
        EXPECT_LT(std::abs(text->second - fieldRect.right()), 12) << key;
    }
    auto *slider = page->findChild<QSlider *>("angleSlider");
    QLabel *angle = nullptr;
    for (QLabel *l : slider->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (l->text().startsWith("Minimum Pass Angle"))
            angle = l;
    ASSERT_NE(angle, nullptr);
    // The angle row may lie below the visible part of the page: render it alone.
    QWidget *row = slider->parentWidget();
    const QImage rowShot = ink::render(row);
    const auto angleText = ink::span(rowShot, ink::rectIn(row, angle));
    ASSERT_TRUE(angleText);
    EXPECT_LT(std::abs(angleText->second - ink::rectIn(row, slider).right()), 12);
    GlobalData::languageCode = QStringLiteral("en");
}

// The list a click on the Language box opens starts its entries on the page's
// leading side: at the right in Arabic, as far from that edge as English (the
// control) has them from the left. Read while it is open, then closed with Escape.
TEST_F(SettingsPageTest, TheLanguageListStartsItsEntriesOnTheLeadingSide)
{
    // A fixed app style for this test, so the menu's frame metrics do not depend on the platform
    // style.
    ScopedAppStyle style;
    // Keeps the English leading distance so the Arabic pass can be compared against it.
    int english = -1;
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        GlobalData::languageCode = QString::fromLatin1(language);
        open();
        host->show();
        pump(20);
        auto *box = page->findChild<QToolButton *>(QStringLiteral("languagePicker"));
        ASSERT_NE(box, nullptr);
        std::optional<std::pair<int, int>> entry; // the ink's distance from the leading and the trailing edge
        Qt::LayoutDirection shownIn = Qt::LayoutDirectionAuto;
        bool read = false;
        // The click opens the list in a loop of its own: it is read from there.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            QMenu *menu = box->menu();
            if (!menu || !menu->isVisible())
                return;
            // After one reading, any later tick hides the menu in case Escape did not close it.
            if (read) {
                menu->hide();
                return;
            }
            read = true;
            shownIn = menu->layoutDirection();
            // Inside the list's frame, which the entries' rectangles take in.
            const int inset = menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu) + 1;
            for (QAction *a : menu->actions())
                if (a->text() == QStringLiteral("Deutsch")) {
                    const QRect item = menu->actionGeometry(a).adjusted(inset, 0, -inset, 0);
                    if (const auto ink = ink::span(ink::render(menu), item))
                        entry = rtl ? std::pair{item.right() - ink->second, ink->first - item.left()}
                                    : std::pair{ink->first - item.left(), item.right() - ink->second};
                }
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &escape);
        });
        look.start(5);
        ui_input::click(box);
        look.stop();
        ASSERT_TRUE(read) << "the click opened the list";
        EXPECT_EQ(shownIn, rtl ? Qt::RightToLeft : Qt::LeftToRight);
        ASSERT_TRUE(entry);
        // The entry's ink must sit nearer its leading edge than its trailing edge.
        EXPECT_LT(entry->first, entry->second) << "the entry nearer its leading edge";
        if (rtl)
            EXPECT_NEAR(entry->first, english, 3) << "as far from the leading edge as in English";
        english = entry->first;
        // The host goes before the next language so the next open() starts from a fresh page.
        host.reset();
        pump(20);
    }
    GlobalData::languageCode = QStringLiteral("en");
}

// In Arabic each satellite name sits beside its own box, with its mode dots.
// Each satellite name sits beside its own box and its mode dots follow the
// name, in either direction; in Arabic a click on the box beside "ISS" sets ISS.
TEST_F(SettingsPageTest, GridKeepsEachNameWithItsOwnBoxAndDotsInBothDirections)
{
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "Arabic" : "English");
        GlobalData::languageCode = rtl ? QStringLiteral("ar") : QStringLiteral("en");
        // Waits for any save from the previous pass before storing this pass's values.
        runTask(SettingsPage::finishPendingSaves());
        put("sat_ISS", false);
        // The language is stored too, so loading keeps the direction chosen above.
        put("language_code", GlobalData::languageCode);
        open();
        host->show();
        ASSERT_TRUE(waitUntil([&] { return page->findChild<QLabel *>("satName_ISS") != nullptr; }));
        pump(20);
        ASSERT_EQ(page->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        const QImage shot = ink::render(page);
        // The nearest box to the drawn name on its row, on the name's leading side.
        auto *name = page->findChild<QLabel *>("satName_ISS");
        const auto nameInk = ink::span(shot, ink::rectIn(page, name));
        ASSERT_TRUE(nameInk);
        // The name's leading edge: the left end of its ink in English, the right end in Arabic.
        const int nameEdge = rtl ? nameInk->second : nameInk->first;
        const int rowY = ink::rectIn(page, name).center().y();
        QCheckBox *nearest = nullptr;
        int best = INT_MAX;
        // Only visible sat_ boxes within 6 px of the name's row centre count as candidates.
        for (QCheckBox *box : page->findChildren<QCheckBox *>()) {
            if (!box->objectName().startsWith("sat_") || !box->isVisible())
                continue;
            const QRect r = ink::rectIn(page, box);
            if (std::abs(r.center().y() - rowY) > 6)
                continue;
            // Distance from the box edge facing the name to the name's leading ink edge; the
            // smallest gap wins.
            const int gap = std::abs((rtl ? r.left() : r.right()) - nameEdge);
            if (gap < best) {
                best = gap;
                nearest = box;
            }
        }
        ASSERT_NE(nearest, nullptr);
        EXPECT_EQ(nearest->objectName(), "sat_ISS");
        EXPECT_LT(best, 16);
        // With sat_ISS stored off, a click on the nearest box must turn on ISS alone.
        ui_input::click(nearest);
        for (const auto &[sat, on] : page->satelliteSelection())
            EXPECT_EQ(on, sat == "ISS") << sat.toStdString();

        // Mode dots follow the drawn name, not the far end of the row.
        int checked = 0;
        for (QLabel *label : page->findChildren<QLabel *>()) {
            if (!label->objectName().startsWith("satName_") || !label->isVisible())
                continue;
            const auto text = ink::span(shot, ink::rectIn(page, label));
            if (!text)
                continue;
            for (QLabel *dot : label->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
                if (dot->text() != QStringLiteral("●"))
                    continue;
                const auto dotInk = ink::span(shot, ink::rectIn(page, dot));
                ASSERT_TRUE(dotInk);
                // A dot must lie on the name's trailing side, between 1 and 31 px from its ink.
                const int gap = rtl ? text->first - dotInk->second : dotInk->first - text->second;
                EXPECT_GT(gap, 0) << label->objectName().toStdString();
                EXPECT_LT(gap, 32) << label->objectName().toStdString();
                ++checked;
            }
        }
        // At least one dot was measured, so an empty loop cannot pass.
        EXPECT_GT(checked, 0);
    }
    GlobalData::languageCode = QStringLiteral("en");
}

TEST_F(SettingsPageTest, GridShowsAHundredRowsAndAllOffReachesEverySatellite)
{
    open();
    const QStringList rows = page->gridSatellites();
    // The grid shows 100 rows; Silent-Ghost is a selectable satellite that the grid does not list.
    EXPECT_EQ(rows.size(), 100);
    EXPECT_FALSE(rows.contains("Silent-Ghost"));
    page->setAllSatellites(true);
    // After turning all satellites on, the FM filter narrows the grid below the full 101.
    page->toggleSatelliteFilter("FM");
    EXPECT_LT(page->gridSatellites().size(), 101);
    // All off must clear every satellite, including those the filter hides.
    page->findChild<QPushButton *>("allOff")->click();
    for (const auto &entry : page->satelliteSelection())
        EXPECT_FALSE(entry.second) << entry.first.toStdString();
    // Toggling the same filter a second time removes it.
    page->toggleSatelliteFilter("FM");
    EXPECT_FALSE(page->satelliteFilter().has_value());
}

TEST_F(SettingsPageTest, EasyViewAppliesOnlyOnApply)
{
    open();
    host->show();
    // Turning all on and then cancelling must change no selection, and the dialog deletes itself.
    QPointer<QDialog> dialog = page->showSatelliteAccessibilityDialog();
    ui_input::click(dialog->findChild<QPushButton *>("easyAllOn"));
    ui_input::click(dialog->findChild<QPushButton *>("easyCancel"));
    EXPECT_TRUE(ui_input::spinUntil([&] { return !dialog; }));
    for (const auto &entry : page->satelliteSelection())
        EXPECT_FALSE(entry.second);
    dialog = page->showSatelliteAccessibilityDialog();
    // The easy view lists Silent-Ghost, so applying all on reaches every satellite.
    EXPECT_NE(dialog->findChild<QCheckBox *>("easy_Silent-Ghost"), nullptr);
    ui_input::click(dialog->findChild<QPushButton *>("easyAllOn"));
    ui_input::click(dialog->findChild<QPushButton *>("easyApply"));
    // Applying saves all 101 satellite keys.
    ASSERT_TRUE(waitUntil([&] { return store->settingWrites().size() >= 101 && !page->saving(); }));
    pump(20);
    EXPECT_EQ(store->settingWrites().filter(QRegularExpression("^sat_")).size(), 101)
        << store->settingWrites().join(",").toStdString();
    for (const auto &entry : page->satelliteSelection())
        EXPECT_TRUE(entry.second);
}

TEST_F(SettingsPageTest, SettingsMapFallbacks)
{
    // Port 0, 65536 and non-numeric text fall back to 4532, the rig's default seen in the first
    // test.
    EXPECT_EQ(SettingsPage::parseRigPort("0"), 4532);
    EXPECT_EQ(SettingsPage::parseRigPort("65536"), 4532);
    EXPECT_EQ(SettingsPage::parseRigPort("abc"), 4532);
    EXPECT_EQ(SettingsPage::parseRotorPort("65536"), 4533);
    // Surrounding spaces are ignored; 65536 gives the rotor default 4533.
    EXPECT_EQ(SettingsPage::parseRotorPort(" 4600 "), 4600);
    // Unreadable degrees return the fallback passed in, while 720 is returned unchanged, not
    // limited to a range.
    EXPECT_EQ(SettingsPage::parseRotorDeg("-", 7.0), 7.0);
    EXPECT_EQ(SettingsPage::parseRotorDeg("720", 7.0), 720.0);
    // Whole degrees print without a decimal point; fractions keep their digits.
    EXPECT_EQ(SettingsPage::fmtDeg(360.0), "360");
    EXPECT_EQ(SettingsPage::fmtDeg(12.5), "12.5");
}

} // namespace
