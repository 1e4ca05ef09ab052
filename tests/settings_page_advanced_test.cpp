/*
 * Exercises the advanced part of SettingsPage through real widget events. It covers the
 * grid-hunting and APRS boxes and their indentation in both text directions, the APRS field input
 * rules, and the key test button against a loopback HTTP service under a fake clock. It also
 * covers save feedback in snackbars, the font-scale slider, the random tip chip and the QSL
 * background picker. Each test builds the page in a 700 by 1400 host with a snackbar host on it,
 * then waits until the page has loaded or failed. Preferences live in an in-memory store installed
 * through ScopedStores, and folders point at a temporary directory.
 */
#include "settings_page.h"

#include "aprs/aprs_location_lookup.h"
#include "endpoints.h"
#include "globaldata.h"
#include "platform/folders.h"
#include "platform/preference_store.h"
#include "services/qsl_background.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/pil_pictures.h"
#include "support/recording_share_sheet.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "tips_service.h"
#include "widgets/app_snackbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStyleOptionButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A store that answers every write with a failure.
class RefusingPrefs : public MemoryPreferenceStore {
public:
    // Reports failure for every write, so the page must show its error text instead of the saved
    // message.
    QCoro::Task<bool> set(QString, PrefValue) override { co_return false; }
};

// Sends a press and a release for each character, with key code 0 and the character as text, so
// the widget's own input handling decides what is kept. The events are sent from inside the event
// loop through ui_input::inLoop.
void typeInto(QWidget *w, const QString &text)
{
    ui_input::inLoop([w, text] {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(w, &release);
        }
    });
}

class SettingsAdvancedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        // Folders resolve under a temporary directory, so a picture the page stores goes away with
        // it.
        folders::setRootForTests(root.path());
    }
    void TearDown() override
    {
        // The page goes first and its queued events are drained before the stores are uninstalled,
        // so work the page leaves behind still finds them. The APRS lookup cache is then cleared,
        // so a station cached by one test is not found by the next.
        host.reset();
        QCoreApplication::processEvents();
        stores.reset();
        folders::setRootForTests(QString());
        AprsLocationLookup::instance().clear();
        GlobalData::resetToDefaults();
    }
    void useStore(std::shared_ptr<PreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>())
    {
        // The store is kept so the test can read and write it directly, and it is also installed
        // for the page.
        store = prefs;
        stores.emplace(prefs);
    }
    // Writes made before open() seed what the page loads, and runTask waits for each write to
    // finish.
    void put(const QString &key, PrefValue v) { runTask<bool>(store->set(key, std::move(v))); }
    SettingsPage *open()
    {
        // A test that never chose a store gets an empty in-memory one.
        if (!stores)
            useStore();
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        page = new SettingsPage(true, host.get());
        layout->addWidget(page);
        host->resize(700, 1400);
        // The bar host sits on the host widget, so snack() sees every message the page shows.
        snacks = AppSnackBarHost::install(host.get());
        host->show();
        // The page loads asynchronously. open() returns only once it has loaded or reported
        // failure, and fails the test if neither happens.
        EXPECT_TRUE(ui_input::spinUntil([&] { return page->loaded() || page->loadFailed(); }));
        QCoreApplication::processEvents();
        return page;
    }
    template <typename T>
    T *find(const char *name) const
    {
        return page->findChild<T *>(QLatin1String(name));
    }
    QCheckBox *box(const char *name) const { return find<QCheckBox>(name); }
    QString snack() const
    {
        // An empty result means no bar is up, so tests can wait for a message to appear or to go.
        auto *bar = snacks ? snacks->currentBar() : nullptr;
        return bar ? bar->message() : QString();
    }

    QTemporaryDir root;
    std::shared_ptr<PreferenceStore> store;
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    SettingsPage *page = nullptr;
    AppSnackBarHost *snacks = nullptr;
};

TEST_F(SettingsAdvancedTest, GridHuntingOffClearsTheOverlaysAndAprsAtOnce)
{
    useStore();
    for (const char *key : {"grid_hunting_enabled", "place_worked_grids", "place_worked_grid_rectangles",
                            "place_coverage_circles", "place_grid_lines", "aprs_enabled"})
        put(QLatin1String(key), true);
    put(QStringLiteral("aprs_callsign"), QStringLiteral("Z9QXV-9"));
    open();
    // Set after open so the test can see untick of grid hunting clear the mirror.
    GlobalData::aprsEnabled = true;
    const char *overlays[] = {"workedGridsBox", "workedGridRectanglesBox", "coverageCirclesBox", "gridLinesBox", "aprsBox"};
    for (const char *name : overlays)
        ASSERT_TRUE(box(name)->isVisible() && box(name)->isChecked()) << name;
    EXPECT_TRUE(page->field(QStringLiteral("aprs_callsign"))->isVisible());

    ui_input::tick(box("gridHuntingBox"));
    // Before any save has run.
    EXPECT_FALSE(GlobalData::aprsEnabled);
    for (const char *name : overlays)
        EXPECT_FALSE(box(name)->isVisible()) << name;
    EXPECT_FALSE(page->field(QStringLiteral("aprs_callsign"))->isVisible());

    // Turning grid hunting back on restores visibility only. The overlay ticks, cleared when it
    // went off, stay cleared, and the APRS fields stay hidden until their own box is ticked.
    ui_input::tick(box("gridHuntingBox"));
    for (const char *name : overlays) {
        EXPECT_TRUE(box(name)->isVisible()) << name;
        EXPECT_FALSE(box(name)->isChecked()) << name;
    }
    EXPECT_FALSE(page->field(QStringLiteral("aprs_callsign"))->isVisible());
    // The APRS fields keep their values while hidden.
    ui_input::tick(box("aprsBox"));
    EXPECT_TRUE(GlobalData::aprsEnabled);
    EXPECT_TRUE(page->field(QStringLiteral("aprs_callsign"))->isVisible());
    EXPECT_EQ(page->field(QStringLiteral("aprs_callsign"))->text(), QStringLiteral("Z9QXV-9"));
    // The ticks may have started a save. saveChanges is run only after it ends, so the store
    // reflects the final states.
    ASSERT_TRUE(ui_input::spinUntil([&] { return !page->saving(); }));
    runTask(page->saveChanges());
    // place_grid_lines was cleared with grid hunting and not ticked again, while aprs_enabled was
    // ticked back on.
    EXPECT_EQ(store->getBool(QStringLiteral("place_grid_lines")), false);
    EXPECT_EQ(store->getBool(QStringLiteral("aprs_enabled")), true);
}

// The overlay options hang under grid hunting, and the APRS fields under their
// box, on the side the page reads from.
TEST_F(SettingsAdvancedTest, TheOverlayOptionsAreIndentedOnTheLeadingSideInEitherDirection)
{
    const struct {
        const char *language;
        bool rtl;
    } cases[] = {{"en", false}, {"ar", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // The language set before open decides the page's direction. rebuild and an empty loop
        // pass then let the layout settle before measuring.
        GlobalData::languageCode = QString::fromLatin1(c.language);
        useStore();
        for (const char *key : {"grid_hunting_enabled", "aprs_enabled"})
            put(QLatin1String(key), true);
        open();
        page->rebuild();
        ui_input::inLoop([] {});
        ASSERT_EQ(page->layoutDirection(), c.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // The leading edge of a check box's square, or of a field, in page coordinates.
        const auto leading = [&](QWidget *w, QRect r) {
            const QRect at(w->mapTo(page, r.topLeft()), r.size());
            // In right-to-left the distance is taken from the page's right edge. For example, with
            // a page width of 700 and a rectangle whose right edge is at 650, the leading offset
            // is 50.
            return c.rtl ? page->width() - at.right() : at.left();
        };
        const auto square = [&](QCheckBox *b) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            return leading(b, b->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, b));
        };
        const int parent = square(box("gridHuntingBox"));
        for (const char *name : {"workedGridsBox", "coverageCirclesBox", "aprsBox"})
            EXPECT_NEAR(square(box(name)) - parent, 24, 2) << name;
        QLineEdit *call = page->field(QStringLiteral("aprs_callsign"));
        QLineEdit *key = page->field(QStringLiteral("vellox_api_key"));
        ASSERT_TRUE(call && key && key->isVisible());
        // The first field of the APRS row starts one more step in.
        EXPECT_NEAR(leading(key, key->rect()) - square(box("aprsBox")), 24, 2);
        // The call field comes after the key field in reading order, so it starts further from the
        // leading edge in either direction.
        EXPECT_GT(leading(call, call->rect()), leading(key, key->rect()));
        // Host and stores are torn down so the next language gets a fresh page over a fresh store.
        host.reset();
        QCoreApplication::processEvents();
        stores.reset();
    }
}

// "Tips & Tricks" and "6000km & 7000km" show their ampersand instead of
// turning the next letter into an Alt shortcut.
TEST_F(SettingsAdvancedTest, OptionTextsShowTheirAmpersands)
{
    open();
    QStringList seen;
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>()) {
        // Only the option boxes, whose names end in Box, and the random tip chip are checked.
        if (!b->objectName().endsWith(QLatin1String("Box")) && b->objectName() != QLatin1String("randomTipChip"))
            continue;
        SCOPED_TRACE(b->objectName().toStdString());
        // mnemonic returns the shortcut a lone ampersand would create, so an empty result means
        // every ampersand is shown as text.
        EXPECT_TRUE(QKeySequence::mnemonic(b->text()).isEmpty()) << b->text().toStdString();
        if (b->text().contains(QLatin1Char('&')))
            seen << b->objectName();
    }
    // These two texts must contain an ampersand, so the check above cannot pass just because no
    // text had one.
    EXPECT_TRUE(seen.contains(QStringLiteral("tipsBox")) && seen.contains(QStringLiteral("coverageCirclesBox"))) << seen.join(u',').toStdString();
}

TEST_F(SettingsAdvancedTest, TheAprsFieldsKeepTheirInputRules)
{
    useStore();
    put(QStringLiteral("grid_hunting_enabled"), true);
    put(QStringLiteral("aprs_enabled"), true);
    open();
    QLineEdit *call = page->field(QStringLiteral("aprs_callsign"));
    QLineEdit *passcode = page->field(QStringLiteral("aprs_is_passcode"));
    ui_input::inLoop([call] { call->setFocus(); });
    typeInto(call, QStringLiteral("z9qxv-9 /"));
    // Letters are uppercased, and the space and the slash are dropped.
    EXPECT_EQ(call->text(), QStringLiteral("Z9QXV-9"));
    typeInto(call, QStringLiteral("abc"));
    EXPECT_EQ(call->text(), QStringLiteral("Z9QXV-9ABC"));
    typeInto(call, QStringLiteral("d"));
    // Once the text has ten characters, a further letter is refused.
    EXPECT_EQ(call->text(), QStringLiteral("Z9QXV-9ABC"));

    typeInto(passcode, QStringLiteral("12a34567"));
    // Only digits are kept, and at most five of them: the letter is dropped and the digits after
    // 12345 are ignored.
    EXPECT_EQ(passcode->text(), QStringLiteral("12345"));
    EXPECT_EQ(passcode->echoMode(), QLineEdit::Password);
}

// Points the APRS lookup at a loopback server whose /api/get answers with whatever reply holds
// when the request arrives. It also empties the lookup cache, and the destructor restores the
// endpoints.
struct KeyService {
    KeyService()
    {
        http.route("/api/get", [this](const LoopbackHttpServer::Request &) { return reply; });
        Endpoints e = Endpoints::current();
        e.aprsLookupBase = http.baseUrl();
        Endpoints::set(e);
        AprsLocationLookup::instance().clear();
    }
    ~KeyService() { Endpoints::reset(); }
    LoopbackHttpServer http;
    LoopbackHttpServer::Reply reply = LoopbackHttpServer::Reply::json(R"({"result":"ok","found":0,"entries":[]})");
};

TEST_F(SettingsAdvancedTest, TheKeyTestButtonShowsWhatTheServiceSaidOfTheKey)
{
    // The fake clock drives the snackbar fades and the lookup's timing, so the test moves time
    // forward itself.
    ScopedFakeClock clock;
    KeyService service;
    useStore();
    put(QStringLiteral("grid_hunting_enabled"), true);
    put(QStringLiteral("aprs_enabled"), true);
    open();
    auto *button = find<QToolButton>("velloxKeyTestButton");
    QLineEdit *key = page->field(QStringLiteral("vellox_api_key"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Test API key"));

    // A key of blanks asks nothing.
    ui_input::inLoop([key] { key->setText(QStringLiteral("   ")); });
    ui_input::click(button);
    EXPECT_EQ(snack(), QStringLiteral("Enter an API key first"));
    // Status 0 is idle. Per the table below, 1 is a test in progress, 2 a valid key and 3 a key
    // that is invalid or unreachable.
    EXPECT_EQ(page->velloxKeyTestStatus(), 0);
    EXPECT_TRUE(service.http.requests().isEmpty());

    const struct {
        const char *name;
        LoopbackHttpServer::Reply reply;
        int status;
        const char *tooltip;
        bool warned;
    } cases[] = {
        {"accepted, nobody heard", LoopbackHttpServer::Reply::json(R"({"result":"ok","found":0,"entries":[]})"), 2, "Key is valid", false},
        {"refused", LoopbackHttpServer::Reply::json(R"({"result":"fail","description":"bad key"})"), 3, "Key is invalid or unreachable", false},
        {"server error", LoopbackHttpServer::Reply::json("{}", 500, "Internal Server Error"), 3, "Key is invalid or unreachable", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.reply = c.reply;
        snacks->hideCurrent();
        // Editing the key puts the status back to idle, so each case starts from 0.
        typeInto(key, QStringLiteral("x"));
        EXPECT_EQ(page->velloxKeyTestStatus(), 0);
        ui_input::click(button);
        // Waits until the request has ended one way or the other.
        ASSERT_TRUE(ui_input::spinUntil([&] { return page->velloxKeyTestStatus() != 1; }));
        // Leaving the field saved the key too: a later bar waits for "Details saved" to fade.
        ui_input::inLoop([&] { clock->advance(AppSnackBarHost::hideTransitionMs); });
        EXPECT_EQ(page->velloxKeyTestStatus(), c.status);
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(snack() == QStringLiteral("Test failed — check API key and internet connection."), c.warned) << snack().toStdString();
        // Moves the clock past the lookup's window, so the next case starts outside it.
        clock->advance(AprsLocationLookup::windowMs);
    }
    // Without an APRS call the test asks for N0CALL, with one for that call.
    const auto query = [&](int i) { return QUrlQuery(QUrl::fromEncoded("http://x" + service.http.requests().at(i).target)); };
    EXPECT_EQ(query(0).queryItemValue(QStringLiteral("name")), QStringLiteral("N0CALL"));
    EXPECT_EQ(query(0).queryItemValue(QStringLiteral("apikey")), QStringLiteral("x"));

    // Silence: the button waits, untappable, until the eight seconds are over.
    service.reply = LoopbackHttpServer::Reply::silent();
    typeInto(key, QStringLiteral("y"));
    ui_input::click(button);
    EXPECT_EQ(page->velloxKeyTestStatus(), 1);
    EXPECT_FALSE(button->isEnabled());
    ui_input::inLoop([&] { clock->advance(AprsLocationLookup::requestLimitMs); });
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->velloxKeyTestStatus() == 3; }));
    EXPECT_EQ(snack(), QStringLiteral("Test failed — check API key and internet connection."));
}

TEST_F(SettingsAdvancedTest, ACachedStationDoesNotMakeAWrongKeyValid)
{
    KeyService service;
    service.reply = LoopbackHttpServer::Reply::json(R"({"result":"ok","entries":[{"name":"Z9QXV-9","lat":"1","lng":"2"}]})");
    // A lookup with the good key caches the station's location.
    ASSERT_TRUE(runTask(AprsLocationLookup::instance().lookup(QStringLiteral("Z9QXV-9"), QStringLiteral("good"))).has_value());
    service.reply = LoopbackHttpServer::Reply::json(R"({"result":"fail"})");
    useStore();
    put(QStringLiteral("grid_hunting_enabled"), true);
    put(QStringLiteral("aprs_enabled"), true);
    put(QStringLiteral("aprs_callsign"), QStringLiteral("Z9QXV-9"));
    open();
    ui_input::inLoop([&] { page->field(QStringLiteral("vellox_api_key"))->setText(QStringLiteral("wrong")); });
    ui_input::click(find<QToolButton>("velloxKeyTestButton"));
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->velloxKeyTestStatus() == 3; }));
    // One request for the good key and one for the wrong key: the test sent its own request
    // instead of trusting the cached station.
    EXPECT_EQ(service.http.requests().size(), 2);
}

TEST_F(SettingsAdvancedTest, TheQsoListBoxSaysSavedOnlyWhenTheWriteWorked)
{
    const struct {
        const char *name;
        std::shared_ptr<PreferenceStore> store;
        const char *message;
    } cases[] = {
        {"store writes", std::make_shared<MemoryPreferenceStore>(), "Details saved"},
        {"store refuses", std::make_shared<RefusingPrefs>(), "Error saving settings: the preference store could not be written"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case installs its own store, so the previous one is uninstalled first.
        stores.reset();
        useStore(c.store);
        open();
        QCheckBox *collapsible = box("collapsibleQsoListBox");
        ASSERT_TRUE(collapsible->isChecked());
        ui_input::tick(collapsible);
        // The mirror follows the tick at once, whether or not the write then succeeds.
        EXPECT_FALSE(GlobalData::collapsibleQsoList);
        ASSERT_TRUE(ui_input::spinUntil([&] { return !snack().isEmpty(); }));
        EXPECT_EQ(snack(), QString::fromUtf8(c.message));
        host.reset();
        QCoreApplication::processEvents();
    }
}

TEST_F(SettingsAdvancedTest, TheFontScaleMovesInStepsAndIsWrittenAtOnce)
{
    useStore();
    open();
    auto *slider = find<QSlider>("fontScaleSlider");
    auto *value = find<QLabel>("fontScaleValue");
    // Starting from 1.00, each arrow key moves the scale by 0.05. End and Home jump to 1.40 and
    // 0.85, and a further arrow at either end changes nothing.
    EXPECT_EQ(value->text(), QStringLiteral("1.00"));
    ui_input::inLoop([slider] { slider->setFocus(); });
    const struct {
        Qt::Key key;
        const char *shown;
        double stored;
    } steps[] = {
        {Qt::Key_Right, "1.05", 1.05},
        {Qt::Key_Right, "1.10", 1.10},
        {Qt::Key_End, "1.40", 1.40},
        {Qt::Key_Right, "1.40", 1.40},
        {Qt::Key_Home, "0.85", 0.85},
        {Qt::Key_Left, "0.85", 0.85},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.shown);
        ui_input::key(slider, s.key);
        EXPECT_EQ(value->text(), QString::fromUtf8(s.shown));
        EXPECT_DOUBLE_EQ(GlobalData::fontScale, s.stored);
        // Each step is written to the store by itself, without a separate save.
        ASSERT_TRUE(ui_input::spinUntil([&] { return store->getDouble(QStringLiteral("font_scale")) == s.stored; }));
    }
}

TEST_F(SettingsAdvancedTest, ARandomTipShowsWithTipsOffAndNeverAgainUnticksTheBox)
{
    useStore();
    put(QStringLiteral("tips_enabled"), false);
    open();
    ASSERT_FALSE(box("tipsBox")->isChecked());
    // Tips are enabled through a separate TipsService, and the page's box follows the stored
    // change.
    runTask(TipsService(QString()).enableTips());
    ASSERT_TRUE(box("tipsBox")->isChecked());
    ui_input::click(find<QPushButton>("randomTipChip"));
    QDialog *dialog = nullptr;
    ASSERT_TRUE(ui_input::spinUntil([&] {
        // The tip dialog is a top-level window, found by its object name.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String("tipDialog"))
                dialog = qobject_cast<QDialog *>(w);
        return dialog != nullptr;
    }));
    // Showing a tip records which tips have been shown.
    EXPECT_TRUE(store->getString(QStringLiteral("tips_shown_ids")).has_value());
    auto *never = dialog->findChild<QWidget *>(QStringLiteral("tipNever"));
    ASSERT_NE(never, nullptr);
    ui_input::click(never);
    // Never again turns tips off, and both the box and the stored flag follow.
    ASSERT_TRUE(ui_input::spinUntil([&] { return !box("tipsBox")->isChecked(); }));
    EXPECT_EQ(store->getBool(QStringLiteral("tips_enabled")), false);
}

TEST_F(SettingsAdvancedTest, TheQslRowStoresPicturesAndRefusesTheRest)
{
    ScopedShareDoubles doubles;
    auto dialog = RecordingFileOpenDialog::install();
    QTemporaryDir files;
    const QString png = files.filePath(QStringLiteral("card.png"));
    const QString jpeg = files.filePath(QStringLiteral("card.jpg"));
    const QString text = files.filePath(QStringLiteral("notes.txt"));
    const QString huge = files.filePath(QStringLiteral("huge.png"));
    ASSERT_TRUE(pil_pictures::make(QStringLiteral("vgradient"), 300, 200, QStringLiteral("PNG"), png));
    ASSERT_TRUE(pil_pictures::make(QStringLiteral("vgradient"), 640, 480, QStringLiteral("JPEG"), jpeg));
    ASSERT_TRUE(pil_pictures::make(QStringLiteral("vgradient"), 300, 200, QStringLiteral("PNG"), huge));
    // Padded to one byte over QslBackground::maxBytes, so the file is a valid PNG that is refused
    // only for its size.
    ASSERT_TRUE(pil_pictures::pad(huge, QslBackground::maxBytes + 1));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    open();
    auto *choose = find<QPushButton>("qslBackgroundChoose");
    auto *remove = find<QToolButton>("qslBackgroundRemove");
    EXPECT_FALSE(remove->isVisible());

    // A cancelled choice says nothing.
    dialog->path.reset();
    ui_input::click(choose);
    ASSERT_TRUE(ui_input::spinUntil([&] { return dialog->requests.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(snack(), QString());

    const struct {
        const char *name;
        const QString *path; // the files above; this compiler frees QString members of such a table twice
        bool stored;
    } cases[] = {
        {"png", &png, true},
        {"text file", &text, false},
        {"over 40 MiB", &huge, false},
        {"jpeg", &jpeg, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        snacks->hideCurrent();
        ASSERT_TRUE(ui_input::spinUntil([&] { return snack().isEmpty(); }));
        dialog->path = *c.path;
        ui_input::click(choose);
        // Reading and storing a picture may take a while, so this wait allows fifteen seconds.
        ASSERT_TRUE(ui_input::spinUntil([&] { return !snack().isEmpty(); }, 15000));
        EXPECT_EQ(snack(), c.stored ? QStringLiteral("QSL card background saved.") : QStringLiteral("That file could not be read as an image."));
        // A refused file leaves the earlier stored picture in place, so a background exists after
        // every case.
        EXPECT_TRUE(page->qslBackgroundExists());
        EXPECT_TRUE(remove->isVisible());
    }
    // Remove deletes the stored picture, and the remove button hides again.
    ui_input::click(remove);
    EXPECT_FALSE(page->qslBackgroundExists());
    EXPECT_FALSE(remove->isVisible());
    EXPECT_FALSE(QslBackground::exists());
}

} // namespace
