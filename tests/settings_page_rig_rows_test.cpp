/*
 * Tests of the settings page's radio and rotator rows, driven as the operator would drive them and
 * checked against what the page saves and shows. Each test puts preferences into a JSON file store
 * and a MemorySecureStore, opens the page in a host widget with a snackbar host, then clicks,
 * types and chooses through the fixture's helpers. Every change ends in settle(), which waits
 * until page->saving() is false, so the store and GlobalData mirrors can be read straight after.
 * The CAT and rotator test buttons run against either the SlowRig and RecordingRotor doubles or
 * real rigctld and rotctld daemons. TearDown destroys the page before it clears the service
 * instances and providers.
 */
#include "globaldata.h"
#include "platform/preference_store.h"
#include "rig_control/model/rig_profiles.h"
#include "rig_control/widgets/rig_profile_picker.h"
#include "services/rig_service.h"
#include "services/rotor_service.h"
#include "services/doppler_dial.h"
#include "settings_page.h"
#include "startup_providers.h"
#include "support/hamlib_daemon.h"
#include "support/ink.h"
#include "support/memory_secure_store.h"
#include "support/rig_service_fixture.h"
#include "support/rigctld_daemon.h"
#include "support/rotctld_daemon.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace rig_rows_test {

// Spins the event loop for the whole of ms wall-clock time, in slices of at most 5 ms, so queued
// signals, timers and coroutine resumptions get to run. Unlike waitUntil it has no condition and
// never ends early.
void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Thin wrapper with a 10 second default; the tests treat its result as whether pred became true
// before the time ran out.
template <typename Pred>
bool waitUntil(Pred pred, int ms = 10000)
{
    return ui_input::spinUntil(pred, ms);
}

// Typed characters, one key at a time, from inside the running loop.
void typeInto(QLineEdit *f, const QString &text)
{
    // Runs inside the loop so the field can take the focus. Typed characters pass through the
    // field's validator, which QLineEdit::setText skips; the field-rule test depends on that. A
    // later test also depends on the field keeping the focus.
    ui_input::inLoop([f, text] {
        f->setFocus();
        for (const QChar c : text) {
            // Key code 0 with only the text set: the line edit inserts the text as a typed
            // character, one press and one release for each character.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(f, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(f, &release);
        }
    });
}

// A rig service double whose test answers only when released.
class SlowRig : public RigService {
public:
    // Numbers each call by its 1-based position in calls, then polls every 2 ms until released
    // reaches that number. A test can therefore let calls finish in any order: released = 1 lets
    // only the first answer. The answer is always ok, on 144'300'000 + n Hz in USB. For example,
    // the second call reports 144,300,002 Hz, which the page shows as "144.3000 MHz" at four
    // decimals.
    QCoro::Task<RigTestResult> testCat(QString host, QString password, int port) override
    {
        calls.append({host, password, port});
        // Taken before the first await, so calls that arrive later cannot change which release
        // this call waits for.
        const int mine = int(calls.size());
        while (released < mine)
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        RigTestResult r;
        r.ok = true;
        r.state = RigState{144'300'000 + mine, QStringLiteral("USB"), std::nullopt, false, false, {}};
        co_return r;
    }
    // Counts the page's requests to apply saved settings; tests compare the count before and after
    // a save to see whether a save reached the service.
    QCoro::Task<> applySettings() override
    {
        ++applied;
        co_return;
    }
    struct Call {
        QString host, password;
        int port;
    };
    // Every testCat argument set, in call order; tests read host, password and port back from it.
    QList<Call> calls;
    // Highest call number allowed to answer; tests raise it by hand.
    int released = 0;
    int applied = 0;
};

// Rotator double that answers each test at once with success: position 123.4° az / 45.6° el, and
// limits of 0–450 az and 0–90 el, marked as discovered. It keeps every profile it was given, so a
// test can count how many tests reached it.
class RecordingRotor : public RotorService {
public:
    QCoro::Task<RotorTestResult> testRotor(RotorConnectionProfile profile) override
    {
        profiles.append(profile);
        RotorTestResult r;
        r.ok = true;
        r.position = RotorPosition{123.4, 45.6};
        r.limits = RotorLimits{0, 450, 0, 90, false, QStringLiteral("AzEl"), RotorLimitsSource::dumpState};
        r.limitsDiscovered = true;
        co_return r;
    }
    QCoro::Task<> applySettings() override
    {
        ++applied;
        co_return;
    }
    QList<RotorConnectionProfile> profiles;
    int applied = 0;
};

// Fixture for the rig and rotator rows. The secure store is kept in its own member so tests can
// read the stored password directly, which never lands in the JSON preferences.
class RigRowsTest : public ::testing::Test {
protected:
    // Starts each test from default globals and an empty preference file in a fresh temporary
    // directory. ScopedStores holds both stores for the test's duration.
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        ASSERT_TRUE(dir.isValid());
        store = runTask(JsonFilePreferenceStore::open(dir.filePath(QStringLiteral("prefs.json"))));
        secure = std::make_shared<MemorySecureStore>();
        stores.emplace(store, secure);
    }
    // Order matters. The host goes first, so the page and its pending work end while the services
    // still exist. The pump lets deferred deletions run. The test doubles are cleared before the
    // pass is ended on whatever instance() then returns. Real providers that some tests install
    // are restored, and the stores are released last.
    void TearDown() override
    {
        host.reset();
        pump(20);
        RigService::setInstanceForTests(nullptr);
        RotorService::setInstanceForTests(nullptr);
        runTask(RigService::instance().endPass());
        RigService::restoreDefaultProviders();
        stores.reset();
        GlobalData::resetToDefaults();
    }

    // Members, so that they win over helpers of the same name in the unity batch.
    using SlowRig = rig_rows_test::SlowRig;
    using RecordingRotor = rig_rows_test::RecordingRotor;
    // Fixture copies of the namespace helpers; calls in the tests resolve to these.
    static void pump(int ms) { rig_rows_test::pump(ms); }
    template <typename Pred>
    static bool waitUntil(Pred pred, int ms = 10000)
    {
        return rig_rows_test::waitUntil(pred, ms);
    }
    static void typeInto(QLineEdit *f, const QString &text) { rig_rows_test::typeInto(f, text); }

    // Writes one preference synchronously. Used before open() or reopen(), so the page loads the
    // value as a stored one.
    void put(const QString &key, PrefValue v) { runTask<bool>(store->set(key, std::move(v))); }

    // Unlike the reading tests, the page sits directly in the host with no Background, and a
    // snackbar host is installed on the same window so save warnings appear in `snacks`. The load
    // wait uses EXPECT, not ASSERT: a timeout is recorded but the test goes on. The short pump
    // lets post-load layout finish before any widget is looked up.
    SettingsPage *open()
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        page = new SettingsPage(true, host.get());
        layout->addWidget(page);
        host->resize(700, 900);
        snacks = AppSnackBarHost::install(host.get());
        host->show();
        EXPECT_TRUE(waitUntil([&] { return page->loaded() || page->loadFailed(); }));
        pump(10);
        return page;
    }
    // Destroys the page and opens a new one from the stored values; this is how tests check what
    // survives a restart. The 50 ms pump lets the old widgets' deferred work drain first.
    void reopen()
    {
        host.reset();
        pump(50);
        open();
    }
    // Runs the page's save to completion, so the store and snackbar can be checked straight after.
    void save() { runTask(page->saveChanges()); }

    // Looks only inside the rigRotorRows section and returns the first match that is visible
    // within it, or nullptr. Callers use nullptr to mean "this row is not shown".
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        // Within the section: the rows that are not gone are the shown ones.
        QWidget *rows = page->findChild<QWidget *>(QStringLiteral("rigRotorRows"));
        for (T *w : rows->findChildren<T *>(name))
            if (w->isVisibleTo(rows))
                return w;
        return nullptr;
    }
    // page->field finds a field whether or not its row is shown (a hidden row keeps its text), so
    // visibility within the section is what tells a shown row.
    bool shown(const char *key) const
    {
        return page->field(QString::fromLatin1(key))->isVisibleTo(page->findChild<QWidget *>(QStringLiteral("rigRotorRows")));
    }
    // The label named after the field key plus "_caption"; empty when that row has no shown
    // caption.
    QString caption(const char *key) const
    {
        auto *l = find<QLabel>(QString::fromLatin1(key) + QStringLiteral("_caption"));
        return l ? l->text() : QString();
    }
    void tick(const QString &name)
    {
        auto *box = find<QCheckBox>(name);
        ASSERT_NE(box, nullptr) << name.toStdString();
        // On the box itself: a row's check box is wider than its text.
        ui_input::click(box, QPoint(8, box->height() / 2));
        settle();
    }
    // Chooses an item the way the list reports a choice of the operator.
    void choose(const QString &list, const QVariant &value)
    {
        auto *box = find<QComboBox>(list);
        ASSERT_NE(box, nullptr) << list.toStdString();
        const int at = box->findData(value);
        ASSERT_GE(at, 0) << value.toString().toStdString();
        ui_input::inLoop([box, at] {
            box->setCurrentIndex(at);
            emit box->activated(at);
        });
        settle();
    }
    // The change's save has run and written its mirrors.
    void settle()
    {
        pump(5);
        EXPECT_TRUE(waitUntil([&] { return !page->saving(); }));
    }
    // Text of the shown test result label, or empty when no such label is visible in the section.
    QString message() const
    {
        auto *l = find<QLabel>(QStringLiteral("testMessage"));
        return l ? l->text() : QString();
    }
    // Hides the bar showing and waits until it is gone, however long its fade takes here.
    // A warning queued behind it shows next.
    void dismissSnack()
    {
        // The wait ends when the current bar is a different one, either the next queued warning or
        // none.
        const AppSnackBarView *showing = snacks->currentBar();
        snacks->hideCurrent();
        EXPECT_TRUE(waitUntil([&] { return snacks->currentBar() != showing; }));
    }
    // Empty when no snackbar host is installed or no bar is showing, which is what the "no
    // warning" checks compare against.
    QString snack() const
    {
        auto *bar = snacks ? snacks->currentBar() : nullptr;
        return bar ? bar->message() : QString();
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store;
    std::shared_ptr<MemorySecureStore> secure;
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    SettingsPage *page = nullptr;
    AppSnackBarHost *snacks = nullptr;
};

} // namespace rig_rows_test

using rig_rows_test::RigRowsTest;

// Rig control starts off: no transport list and a hidden host row. One tick shows the rows and
// sets GlobalData::rigEnabled within the same settle, before any explicit save.
TEST_F(RigRowsTest, SwitchingRigControlOnShowsTheRowsAndSetsTheMirrorAtOnce)
{
    open();
    EXPECT_EQ(find(QStringLiteral("rigTransport")), nullptr);
    EXPECT_FALSE(shown("rig_host"));
    tick(QStringLiteral("rigEnabled"));
    EXPECT_TRUE(GlobalData::rigEnabled);
    ASSERT_NE(find(QStringLiteral("rigTransport")), nullptr);
    // The button text runs the radio's name, three spaces, then the rest; section() keeps only the
    // part before that first gap.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("rigRadio"))->text().section(QStringLiteral("   "), 0, 0), "Icom IC-9700");
    EXPECT_NE(find(QStringLiteral("rigAutoTune")), nullptr);
    EXPECT_NE(find(QStringLiteral("rigDeadBand")), nullptr);
    EXPECT_TRUE(shown("rig_geo_tx_lo_mhz"));
    EXPECT_TRUE(shown("rig_geo_rx_lo_mhz"));
}

// The rows of each kind, for the radio icom_ic9700 (which speaks CI-V).
// Ticking a section's switch rebuilds the rows under it: the box keeps the
// focus, so Space works on it again, and the page stays where it was.
TEST_F(RigRowsTest, TickingASwitchKeepsTheFocusOnItAndThePageStill)
{
    open();
    QApplication::setActiveWindow(host.get());
    QScrollArea *scroll = nullptr;
    // Walks up from the section to the enclosing scroll area, so the scroll position can be
    // compared before and after each toggle.
    for (QWidget *w = page->findChild<QWidget *>(QStringLiteral("rigRotorRows")); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    ASSERT_NE(scroll, nullptr);
    for (const char *name : {"rigEnabled", "rotorEnabled"}) {
        SCOPED_TRACE(name);
        ui_input::inLoop([&] { scroll->ensureWidgetVisible(find<QCheckBox>(QString::fromLatin1(name)), 0, 120); });
        const int at = scroll->verticalScrollBar()->value();
        // With the page at the top, a jump back to 0 could not be told apart from staying still.
        ASSERT_GT(at, 0) << "the page is scrolled, so a jump would show";
        QCheckBox *box = find<QCheckBox>(QString::fromLatin1(name));
        const bool was = box->isChecked();
        QStyleOptionButton opt;
        opt.initFrom(box);
        // The square's centre in host coordinates, because the click is sent to the window itself,
        // as a real one would be.
        const QPoint square = box->mapTo(host.get(), box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box).center());
        // A click as the window gets it (the click gives the box the focus), then Space twice.
        ui_input::inLoop([&] { QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, square); });
        // Step 1 checks the click; steps 2 and 3 press Space. The state flips on every step: if
        // the box started unticked, it reads ticked, unticked, ticked. The box is looked up again
        // on each step because ticking rebuilds the rows.
        for (int step = 1; step <= 3; ++step) {
            SCOPED_TRACE(step);
            if (step > 1)
                ui_input::windowKey(host.get(), Qt::Key_Space);
            settle();
            QCheckBox *now = find<QCheckBox>(QString::fromLatin1(name));
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(now->isChecked(), (step % 2 == 1) != was);
            EXPECT_EQ(QApplication::focusWidget(), now);
            EXPECT_EQ(scroll->verticalScrollBar()->value(), at);
        }
    }
}

// Each transport kind gives its own host caption, port placeholder (or no port row at all for
// icom_udp), and its own set of optional rows. Only rigctld offers the Test CAT button.
TEST_F(RigRowsTest, EachConnectionKindShowsItsOwnRows)
{
    struct Case {
        const char *kind;
        const char *hostLabel;
        const char *portHint; // nullptr: no port row
        bool user, kns, password, civ, baud, testCat;
    };
    const Case cases[] = {
        {"rigctld", "rigctld Host", "4532", false, false, true, false, false, true},
        {"flrig", "Host", "12345", false, false, false, true, false, false},
        {"icom_udp", "Host", nullptr, true, false, true, true, false, false},
        {"kns", "Host", "60000", true, true, true, true, false, false},
        {"k4_tcp", "Host", "9200", false, false, false, true, false, false},
        {"serial_tcp", "Host", "4532", false, false, false, true, true, false},
        {"tci", "Host", "40001", false, false, false, true, false, false},
        {"flex_api", "Host", "4992", false, false, false, true, false, false},
    };
    put("rig_enabled", true);
    open();
    // Set before any kind is chosen, so the check at the end of each case shows that hiding and
    // reshowing the CI-V row never clears its text.
    page->field("rig_civ_address")->setText("A2");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        choose(QStringLiteral("rigTransport"), QString::fromLatin1(c.kind));
        // The global mirror follows the choice as soon as settle() returns.
        EXPECT_EQ(GlobalData::rigTransportKind, c.kind);
        EXPECT_EQ(caption("rig_host"), c.hostLabel);
        EXPECT_EQ(shown("rig_port"), c.portHint != nullptr);
        if (c.portHint)
            EXPECT_EQ(page->field("rig_port")->placeholderText(), c.portHint);
        EXPECT_EQ(shown("rig_username"), c.user);
        EXPECT_EQ(find(QStringLiteral("rigKnsAccount")) != nullptr, c.kns);
        EXPECT_EQ(shown("rig_password"), c.password);
        EXPECT_EQ(shown("rig_civ_address"), c.civ);
        EXPECT_EQ(shown("rig_serial_baud"), c.baud);
        EXPECT_EQ(find(QStringLiteral("rigTestButton")) != nullptr, c.testCat);
        // A left-out row keeps its text.
        EXPECT_EQ(page->field("rig_civ_address")->text(), "A2");
    }
}

// Starts from tci with a typed baud of 4800. After the IC-705 is picked, each serial field takes
// the profile's value, or becomes empty when the profile has none, so the typed 4800 never
// survives.
TEST_F(RigRowsTest, TheRadioPickerFillsTheRadiosValuesAndChoosesAFittingKind)
{
    put("rig_enabled", true);
    put("rig_transport_kind", QStringLiteral("tci"));
    open();
    page->field("rig_serial_baud")->setText("4800");
    ui_input::click(find<QPushButton>(QStringLiteral("rigRadio")));
    RigProfilePickerDialog *picker = nullptr;
    // The picker opens asynchronously as a child dialog of the page. The last visible one found is
    // taken.
    ASSERT_TRUE(waitUntil([&] {
        for (auto *d : page->findChildren<RigProfilePickerDialog *>())
            if (d->isVisible())
                picker = d;
        return picker != nullptr;
    }));
    ui_input::click(picker->findChild<QAbstractButton *>(QStringLiteral("rig_row_icom_ic705")));
    ASSERT_TRUE(waitUntil([&] { return page->rigProfileId() == QLatin1String("icom_ic705"); }));
    pump(20);
    const auto row = rig_profiles::rigProfileById(QStringLiteral("icom_ic705"));
    ASSERT_TRUE(row);
    // Its first kind is not offered here, its second is.
    EXPECT_EQ(page->rigTransportKind(), "icom_udp");
    EXPECT_EQ(GlobalData::rigTransportKind, "icom_udp");
    EXPECT_EQ(page->field("rig_civ_address")->text(), "A4");
    EXPECT_EQ(page->field("rig_serial_baud")->text(), row->baud ? QString::number(*row->baud) : QString());
    EXPECT_EQ(page->field("rig_usb_driver_hint")->text(), row->usbDriver.value_or(QString()));
    EXPECT_EQ(page->field("rig_usb_port_index")->text(), row->usbPortIndex ? QString::number(*row->usbPortIndex) : QString());
    EXPECT_TRUE(shown("rig_civ_address"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("rigRadio"))->text().section(QStringLiteral("   "), 0, 0), row->name);
}

// Stored values that no item holds appear as one extra item: the dead band then lists 7 entries
// showing "30 Hz", and the protocol shows its raw text. The rotor profile falls back to rotctld
// for that unknown protocol. Saving writes both stored values back unchanged.
TEST_F(RigRowsTest, StoredValuesNoListHoldsShowAsOneMoreItemAndChangeNothing)
{
    put("rig_enabled", true);
    put("rotor_enabled", true);
    put("rig_min_freq_change", qint64(30));
    put("rotor_protocol", QStringLiteral("mystery_box"));
    open();
    EXPECT_EQ(find<QComboBox>(QStringLiteral("rigDeadBand"))->currentText(), "30 Hz");
    EXPECT_EQ(find<QComboBox>(QStringLiteral("rigDeadBand"))->count(), 7);
    EXPECT_EQ(find<QComboBox>(QStringLiteral("rotorProtocol"))->currentText(), "mystery_box");
    EXPECT_EQ(find<QComboBox>(QStringLiteral("rotorProtocol"))->count(), 16);
    EXPECT_EQ(page->rotorProfileFromFields().protocol, RotorProtocol::rotctld);
    const QStringList before = store->keys();
    save();
    EXPECT_EQ(store->value("rig_min_freq_change"), PrefValue(qint64(30)));
    EXPECT_EQ(store->value("rotor_protocol"), PrefValue(QStringLiteral("mystery_box")));

    // Another axis text, shown once the protocol is Prosistel.
    put("rotor_prosistel_axis", QStringLiteral("tilt"));
    reopen();
    // The stored axis text appears only while Prosistel is the protocol; any other protocol
    // removes the axis row.
    choose(QStringLiteral("rotorProtocol"), QStringLiteral("prosistel_d"));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("rotorProsistelAxis"))->currentText(), "tilt");
    choose(QStringLiteral("rotorProtocol"), QStringLiteral("gs232b"));
    EXPECT_EQ(find(QStringLiteral("rotorProsistelAxis")), nullptr);
}

// Both doubles are installed before open(), so the page's tests and applies reach them. The host
// is trimmed on save, while the password keeps its blanks and goes only to the secure store. Typed
// degree texts are stored as doubles: "180" becomes 180.0.
TEST_F(RigRowsTest, RowsSaveThroughTheKeyTableAndComeBackAfterARestart)
{
    auto *rig = new SlowRig;
    auto *rotor = new RecordingRotor;
    RigService::setInstanceForTests(rig);
    RotorService::setInstanceForTests(rotor);
    open();
    tick(QStringLiteral("rigEnabled"));
    choose(QStringLiteral("rigTransport"), QStringLiteral("kns"));
    choose(QStringLiteral("rigKnsAccount"), true);
    choose(QStringLiteral("rigDeadBand"), 50);
    page->field("rig_host")->setText("  10.0.0.7 ");
    page->field("rig_password")->setText(" s3cret ");
    tick(QStringLiteral("rotorEnabled"));
    choose(QStringLiteral("rotorProtocol"), QStringLiteral("spid_md01"));
    choose(QStringLiteral("rotorSouthZero"), 2);
    tick(QStringLiteral("rotorLimitsDeclared"));
    page->field("rotor_host")->setText("10.0.0.8");
    page->field("rotor_min_az")->setText("-10.5");
    page->field("rotor_max_az")->setText("359.9");
    page->field("rotor_park_az")->setText("180");
    save();
    EXPECT_EQ(store->value("rig_transport_kind"), PrefValue(QStringLiteral("kns")));
    EXPECT_EQ(store->value("rig_kns_user"), PrefValue(true));
    EXPECT_EQ(store->value("rig_min_freq_change"), PrefValue(qint64(50)));
    EXPECT_EQ(store->value("rig_host"), PrefValue(QStringLiteral("10.0.0.7")));
    EXPECT_EQ(secure->values.value("rig_password"), " s3cret ");
    EXPECT_EQ(store->value("rotor_protocol"), PrefValue(QStringLiteral("spid_md01")));
    EXPECT_EQ(store->value("rotor_south_zero"), PrefValue(qint64(2)));
    EXPECT_EQ(store->value("rotor_min_az"), PrefValue(-10.5));
    EXPECT_EQ(store->value("rotor_park_az"), PrefValue(180.0));
    // Control switched on and endpoints changed: both services hear of the save.
    EXPECT_GE(rig->applied, 1);
    EXPECT_GE(rotor->applied, 1);
    const int rigApplied = rig->applied;
    const int rotorApplied = rotor->applied;
    choose(QStringLiteral("rigDeadBand"), 100);
    page->field("rotor_park_el")->setText("10");
    save();
    EXPECT_EQ(rig->applied, rigApplied) << "a dead band alone leaves the pass alone";
    EXPECT_EQ(rotor->applied, rotorApplied) << "park alone leaves the pass alone";

    // After the restart every choice, including the untrimmed password read back from the secure
    // store, shows again.
    reopen();
    EXPECT_EQ(page->rigTransportKind(), "kns");
    EXPECT_EQ(find<QComboBox>(QStringLiteral("rigKnsAccount"))->currentText(), "User");
    EXPECT_EQ(find<QComboBox>(QStringLiteral("rigDeadBand"))->currentText(), "100 Hz");
    EXPECT_EQ(page->field("rig_password")->text(), " s3cret ");
    EXPECT_EQ(find<QComboBox>(QStringLiteral("rotorProtocol"))->currentText(), "SPID MD-01/02/03 (ROT2 mode)");
    EXPECT_TRUE(shown("rotor_min_az"));
    EXPECT_EQ(page->field("rotor_min_az")->text(), "-10.5");
    EXPECT_EQ(page->field("rotor_park_el")->text(), "10");
}

// Scrolling the page with the wheel over a list must not change the list: its
// change would be saved at once (found by scrolling the real page). Qt passes
// the ignored wheel on to the page only for window-system events, so the
// page's own scrolling is not checked with these sent ones.
TEST_F(RigRowsTest, TheWheelOverAListChangesNothing)
{
    put("rig_enabled", true);
    put("rotor_enabled", true);
    open();
    auto *area = page->findChild<QScrollArea *>();
    ASSERT_NE(area, nullptr);
    // Each list paired with the preference key its change would save; none of these keys is put
    // beforehand, so any write would show.
    const struct {
        const char *list;
        const char *key;
    } lists[] = {
        {"rigTransport", "rig_transport_kind"},
        {"rigDeadBand", "rig_min_freq_change"},
        {"rotorProtocol", "rotor_protocol"},
        {"rotorSouthZero", "rotor_south_zero"},
    };
    for (const auto &l : lists) {
        SCOPED_TRACE(l.list);
        auto *box = find<QComboBox>(QString::fromLatin1(l.list));
        ASSERT_NE(box, nullptr);
        area->ensureWidgetVisible(box);
        pump(5);
        const int index = box->currentIndex();
        // The notches add up to -1, so a box that followed them would not end where it began. Even
        // at the list's ends, for example at index 0: -3 stays at 0, +3 goes to 3, -1 goes to 2.
        for (const int notches : {-3, 3, -1}) {
            ui_input::wheel(box, notches);
            settle();
        }
        EXPECT_EQ(box->currentIndex(), index);
        // Only the enabled keys were put before the page opened, so an absent value means no save
        // wrote this key.
        EXPECT_FALSE(store->value(QString::fromLatin1(l.key)).has_value()) << "nothing was saved";
    }
    EXPECT_EQ(page->rigTransportKind(), "rigctld");
}

// Degree fields: the stored value stays and each distinct text warns once.
TEST_F(RigRowsTest, DegreesThatCouldDriveTheMastIntoItsStopsAreNotSaved)
{
    put("rotor_enabled", true);
    put("rotor_limits_declared", true);
    put("rotor_min_az", 0.0);
    put("rotor_max_az", 360.0);
    put("rotor_park_az", 0.0);
    open();
    // Min above Max: each bound is refused against the stored other one, so both warnings are
    // queued. Min's shows first and Max's shows once Min's is dismissed.
    page->field("rotor_min_az")->setText("100");
    page->field("rotor_max_az")->setText("50");
    save();
    EXPECT_EQ(snack(), "Min Az° was not saved — must be below Max Az°");
    dismissSnack();
    save();
    EXPECT_EQ(snack(), "Max Az° was not saved — must be above Min Az°");
    dismissSnack();
    // The same texts saved again raise no new warning, and the stored bounds stay 0 and 360.
    save();
    EXPECT_EQ(snack(), "");
    EXPECT_EQ(store->value("rotor_min_az"), PrefValue(0.0));
    EXPECT_EQ(store->value("rotor_max_az"), PrefValue(360.0));

    // With Max at 300, the typed Min of 100 now fits and is saved. A Park of 320 lies outside
    // 100–300 and is refused, so Park stays at 0.
    page->field("rotor_max_az")->setText("300");
    page->field("rotor_park_az")->setText("320");
    save();
    EXPECT_EQ(snack(), "Park Az° was not saved — must be within Min Az° and Max Az°");
    EXPECT_EQ(store->value("rotor_min_az"), PrefValue(100.0));
    EXPECT_EQ(store->value("rotor_park_az"), PrefValue(0.0));
    dismissSnack();

    // Out of its absolute range each field warns with that range instead. Min El's warning comes
    // before Park Az's.
    page->field("rotor_park_az")->setText("800");
    page->field("rotor_min_el")->setText("-95");
    save();
    EXPECT_EQ(snack(), "Min El° was not saved — must be within −90…180");
    dismissSnack();
    save();
    EXPECT_EQ(snack(), "Park Az° was not saved — must be within −360…720");
    dismissSnack();
    // An unreadable text keeps its saved value silently; the test uses its default.
    page->field("rotor_park_az")->setText("-");
    page->field("rotor_min_el")->setText("0");
    page->field("rotor_max_az")->setText("");
    save();
    EXPECT_EQ(snack(), "");
    EXPECT_EQ(store->value("rotor_max_az"), PrefValue(300.0));
    // The profile built from the fields uses the default of 360 for the unreadable Max, not the
    // stored 300, and 0 for Park.
    EXPECT_EQ(page->rotorProfileFromFields().declaredLimits->maxAz, 360.0);
    EXPECT_EQ(page->rotorProfileFromFields().parkAz, 0.0);
}

// The test profile trims the host and turns port "0" into the rotctld default 4533. The password
// keeps its blanks. South-zero choice 2 gives true and is copied into the declared limits, whose
// source is userDeclared. Choice 0 gives no value, and unticking the declared-limits box drops the
// limits altogether.
TEST_F(RigRowsTest, TheRotorTestProfileFollowsTheTypedValues)
{
    put("rotor_enabled", true);
    open();
    page->field("rotor_host")->setText("  rotor.local ");
    page->field("rotor_port")->setText("0");
    page->field("rotor_password")->setText(" pw ");
    choose(QStringLiteral("rotorSouthZero"), 2);
    tick(QStringLiteral("rotorLimitsDeclared"));
    page->field("rotor_min_az")->setText("-180");
    RotorConnectionProfile p = page->rotorProfileFromFields();
    EXPECT_EQ(p.host, "rotor.local");
    EXPECT_EQ(p.port, 4533);
    EXPECT_EQ(p.password, " pw ");
    EXPECT_EQ(p.southZero, std::optional<bool>(true));
    ASSERT_TRUE(p.declaredLimits);
    EXPECT_TRUE(p.declaredLimits->southZero);
    EXPECT_EQ(p.declaredLimits->minAz, -180);
    EXPECT_EQ(p.declaredLimits->source, RotorLimitsSource::userDeclared);
    choose(QStringLiteral("rotorSouthZero"), 0);
    tick(QStringLiteral("rotorLimitsDeclared"));
    p = page->rotorProfileFromFields();
    EXPECT_EQ(p.southZero, std::nullopt);
    EXPECT_FALSE(p.declaredLimits);
}

// Each test carries a number; a reset or a newer test drops an older result.
TEST_F(RigRowsTest, AResultThatArrivesAfterAnEditIsDropped)
{
    auto *rig = new SlowRig;
    RigService::setInstanceForTests(rig);
    put("rig_enabled", true);
    open();
    host->show();
    page->field("rig_host")->setText("127.0.0.1");
    page->field("rig_password")->setText("  two blanks ");
    ui_input::click(find<QToolButton>(QStringLiteral("rigTestButton")));
    EXPECT_EQ(page->rigTestStatus(), 1);
    EXPECT_EQ(find<QToolButton>(QStringLiteral("rigTestButton"))->toolTip(), "Testing CAT…");
    // A click while status is 1 starts no second call.
    ui_input::click(find<QToolButton>(QStringLiteral("rigTestButton")));
    EXPECT_EQ(rig->calls.size(), 1) << "a tap while the test runs starts nothing";
    EXPECT_EQ(rig->calls[0].password, "  two blanks ");
    EXPECT_EQ(rig->calls[0].port, 4532);

    typeInto(page->field("rig_host"), "9");
    EXPECT_EQ(page->rigTestStatus(), 0);
    ui_input::click(find<QToolButton>(QStringLiteral("rigTestButton")));
    ASSERT_EQ(rig->calls.size(), 2);
    EXPECT_EQ(rig->calls[1].host, "127.0.0.19");
    // Call 1 finishes but its number is older than the page's latest test, so status stays 1 and
    // no message appears.
    rig->released = 1; // the first, stale test answers
    pump(50);
    EXPECT_EQ(page->rigTestStatus(), 1);
    EXPECT_EQ(message(), "");
    rig->released = 2;
    ASSERT_TRUE(waitUntil([&] { return page->rigTestStatus() == 2; }));
    // Call 2 reports 144,300,002 Hz, which is shown as 144.3000 MHz.
    EXPECT_EQ(message(), "Connected. The radio is on 144.3000 MHz USB.");
    EXPECT_EQ(find<QToolButton>(QStringLiteral("rigTestButton"))->toolTip(), "The radio answered");

    // Edits that leave the result alone, then one that resets it.
    page->field("rig_geo_rx_lo_mhz")->setText("9750");
    tick(QStringLiteral("rigAutoTune"));
    choose(QStringLiteral("rigDeadBand"), 25);
    EXPECT_EQ(page->rigTestStatus(), 2);
    choose(QStringLiteral("rigTransport"), QStringLiteral("flrig"));
    EXPECT_EQ(page->rigTestStatus(), 0);
    EXPECT_EQ(message(), "");
    choose(QStringLiteral("rigTransport"), QStringLiteral("rigctld"));
    EXPECT_EQ(find<QToolButton>(QStringLiteral("rigTestButton"))->toolTip(), "Test CAT");
}

// "Test CAT" starts its row and its button ends it: at the right and the left
// in Arabic, as English (the control) has them at the left and the right.
TEST_F(RigRowsTest, TheTestCatCaptionStartsItsRowInEitherDirection)
{
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        GlobalData::languageCode = QString::fromLatin1(language);
        put("language_code", GlobalData::languageCode);
        put("rig_enabled", true);
        put("rig_transport_kind", QStringLiteral("rigctld"));
        open();
        ASSERT_EQ(page->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QLabel *caption = nullptr;
        for (QLabel *l : page->findChild<QWidget *>(QStringLiteral("rigRotorRows"))->findChildren<QLabel *>())
            if (l->text() == QStringLiteral("Test CAT") && l->isVisible())
                caption = l;
        ASSERT_NE(caption, nullptr);
        auto *button = find<QToolButton>(QStringLiteral("rigTestButton"));
        ASSERT_NE(button, nullptr);
        // The row may lie below the visible part of the page: rendered alone.
        QWidget *row = caption->parentWidget();
        ASSERT_EQ(button->parentWidget(), row);
        const auto text = ink::span(ink::render(row), ink::rectIn(row, caption));
        ASSERT_TRUE(text);
        const QRect at = ink::rectIn(row, button);
        const int last = row->width() - 1;
        EXPECT_LT(rtl ? last - text->second : text->first, 8) << "the caption at the row's start";
        EXPECT_LT(rtl ? at.left() : last - at.right(), 8) << "the button at its end";
        host.reset();
        pump(20);
    }
    GlobalData::languageCode = QStringLiteral("en");
}

// The radio's name starts its field with the search mark after it: from the
// right in Arabic, as far from that edge as English (the control) has it from
// the left.
TEST_F(RigRowsTest, TheRadioFieldStartsOnTheLeadingSideWithItsSearchMarkTrailing)
{
    // Filled by the English pass, which runs first, and compared in the Arabic pass.
    int english = -1;
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        GlobalData::languageCode = QString::fromLatin1(language);
        put("language_code", GlobalData::languageCode);
        put("rig_enabled", true);
        open();
        ASSERT_EQ(page->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto *radio = find<QPushButton>(QStringLiteral("rigRadio"));
        ASSERT_NE(radio, nullptr);
        // Alone, as it may lie below the shown part of the page; on the light page's white.
        QImage shot(radio->size(), QImage::Format_RGB32);
        shot.fill(Qt::white);
        radio->render(&shot);
        // Inside the border, clear of its rounded corners: the name's words, then the widest gap, then the mark.
        const auto runs = ink::runs(shot, QRect(2, radio->height() / 4, radio->width() - 4, radio->height() / 2), 1);
        ASSERT_GE(runs.size(), 3u);
        size_t widest = 1;
        for (size_t i = 1; i < runs.size(); ++i)
            if (runs[i].first - runs[i - 1].second > runs[widest].first - runs[widest - 1].second)
                widest = i;
        // The part on the trailing side (the mark) must be under half the width of the name part.
        const int leftPart = runs[widest - 1].second - runs.front().first;
        const int rightPart = runs.back().second - runs[widest].first;
        EXPECT_LT(rtl ? leftPart : rightPart, (rtl ? rightPart : leftPart) / 2) << "the mark on the trailing side";
        // Distance of the name's first ink from the leading edge: from the left in English, from
        // the right in Arabic.
        const int fromLeading = rtl ? radio->width() - 1 - runs.back().second : runs.front().first;
        EXPECT_LT(fromLeading, 16);
        if (rtl)
            EXPECT_NEAR(fromLeading, english, 3) << "as far from the leading edge as in English";
        english = fromLeading;
        host.reset();
        pump(20);
    }
    GlobalData::languageCode = QStringLiteral("en");
}

TEST_F(RigRowsTest, TestCatReadsTheRadioOfARealRigctld)
{
    RigctldDaemon daemon;
    ASSERT_TRUE(daemon.start());
    // The daemon is tuned to 145.9 MHz FM, then read back, so the expected text comes from the
    // daemon's own report. For example, 145900000 / 1e6 at four decimals gives "145.9000".
    daemon.rigctl({QStringLiteral("F"), QStringLiteral("145900000"), QStringLiteral("M"), QStringLiteral("FM"), QStringLiteral("0")});
    const QStringList readBack = daemon.rigctl({QStringLiteral("f"), QStringLiteral("m")}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(readBack.size(), 2);
    const QString expected = QStringLiteral("Connected. The radio is on ") +
                             QString::number(readBack[0].trimmed().toLongLong() / 1e6, 'f', 4) + QStringLiteral(" MHz ") +
                             readBack[1].trimmed() + QStringLiteral(".");
    put("rig_enabled", true);
    open();
    page->field("rig_host")->setText(" 127.0.0.1 ");
    page->field("rig_port")->setText(QString::number(daemon.port()));
    ui_input::click(find<QToolButton>(QStringLiteral("rigTestButton")));
    ASSERT_TRUE(waitUntil([&] { return page->rigTestStatus() >= 2; }, 15000));
    EXPECT_EQ(page->rigTestStatus(), 2);
    EXPECT_EQ(message(), expected);
    EXPECT_EQ(message(), "Connected. The radio is on 145.9000 MHz FM.");

    // Editing the port makes the result stale.
    page->field("rig_port")->setText(QString::number(HamlibDaemon::freePort()));
    EXPECT_EQ(message(), "");
    EXPECT_EQ(page->rigTestStatus(), 0);
}

TEST_F(RigRowsTest, ASilentPeerShowsTheServicesTextUnchanged)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    // Accepts and holds every connection without ever answering, so the service's test can only
    // fail by timing out rather than by a refused connection.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            held.append(s);
    });
    // The service is asked directly first; the page must then show that same failure text, with
    // status 3 and the orange colour.
    const RigTestResult direct = runTask(RigService::instance().testCat(QStringLiteral("127.0.0.1"), QString(), silent.serverPort()));
    ASSERT_FALSE(direct.ok);
    put("rig_enabled", true);
    open();
    page->field("rig_host")->setText("127.0.0.1");
    page->field("rig_port")->setText(QString::number(silent.serverPort()));
    ui_input::click(find<QToolButton>(QStringLiteral("rigTestButton")));
    ASSERT_TRUE(waitUntil([&] { return page->rigTestStatus() >= 2; }, 30000));
    EXPECT_EQ(page->rigTestStatus(), 3);
    EXPECT_EQ(message(), direct.message);
    const QString style = find<QLabel>(QStringLiteral("testMessage"))->styleSheet();
    EXPECT_TRUE(style.contains(QStringLiteral("#e65100"), Qt::CaseInsensitive)) << style.toStdString();
}

TEST_F(RigRowsTest, TheRotorTestReadsARealRotctld)
{
    // The daemon is started with 0–360 az and up to 180 el limits. Moving to 12°/6° takes time, so
    // the position is polled until both axes read within 0.01°.
    RotctldDaemon daemon({QStringLiteral("-C"), QStringLiteral("min_az=0,max_az=360,max_el=180")});
    ASSERT_TRUE(daemon.start());
    daemon.rotctl({QStringLiteral("P"), QStringLiteral("12"), QStringLiteral("6")});
    QStringList pos;
    ASSERT_TRUE(waitUntil([&] {
        pos = daemon.rotctl({QStringLiteral("p")}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return pos.size() >= 2 && std::fabs(pos[0].toDouble() - 12) < 0.01 && std::fabs(pos[1].toDouble() - 6) < 0.01;
    }, 20000));
    put("rotor_enabled", true);
    open();
    page->field("rotor_host")->setText("127.0.0.1");
    page->field("rotor_port")->setText(QString::number(daemon.port()));
    ui_input::click(find<QToolButton>(QStringLiteral("rotorTestButton")));
    ASSERT_TRUE(waitUntil([&] { return page->rotorTestStatus() >= 2; }, 15000));
    EXPECT_EQ(page->rotorTestStatus(), 2);
    // The position is rounded to whole degrees in the message, and limits the daemon reports are
    // named as read.
    EXPECT_EQ(message(), QStringLiteral("Connected. The rotator is at %1° az / %2° el. Limits read: 0–360° az.")
                             .arg(std::lround(pos[0].toDouble()))
                             .arg(std::lround(pos[1].toDouble())));
    // Declared limits are the ones in force; the daemon's own are then not
    // shown as read, and what the operator typed is never passed off as read.
    tick(QStringLiteral("rotorLimitsDeclared"));
    page->field("rotor_min_az")->setText("-90");
    page->field("rotor_max_az")->setText("450");
    ui_input::click(find<QToolButton>(QStringLiteral("rotorTestButton")));
    ASSERT_TRUE(waitUntil([&] { return page->rotorTestStatus() >= 2; }, 15000));
    EXPECT_EQ(page->rotorTestStatus(), 2);
    EXPECT_EQ(message(), QStringLiteral("Connected. The rotator is at %1° az / %2° el.")
                             .arg(std::lround(pos[0].toDouble()))
                             .arg(std::lround(pos[1].toDouble())));
    tick(QStringLiteral("rotorLimitsDeclared"));
    ui_input::click(find<QToolButton>(QStringLiteral("rotorTestButton")));
    ASSERT_TRUE(waitUntil([&] { return page->rotorTestStatus() >= 2; }, 15000));
    EXPECT_TRUE(message().endsWith(QStringLiteral(" Limits read: 0–360° az."))) << message().toStdString();
    // The azimuth zero leaves the result; the protocol resets it.
    choose(QStringLiteral("rotorSouthZero"), 1);
    EXPECT_EQ(page->rotorTestStatus(), 2);
    choose(QStringLiteral("rotorProtocol"), QStringLiteral("gs232b"));
    EXPECT_EQ(page->rotorTestStatus(), 0);
    EXPECT_EQ(message(), "");

    // An empty host fails at once.
    page->field("rotor_host")->setText("");
    ui_input::click(find<QToolButton>(QStringLiteral("rotorTestButton")));
    ASSERT_TRUE(waitUntil([&] { return page->rotorTestStatus() >= 2; }));
    EXPECT_EQ(message(), "Enter the host or IP address of your rotator or the computer running rotctld.");
}

TEST_F(RigRowsTest, FieldsRefuseWhatTheirRulesDoNotAllow)
{
    put("rig_enabled", true);
    put("rotor_enabled", true);
    put("rotor_limits_declared", true);
    open();
    host->show();
    struct Case {
        const char *key;
        const char *typed;
        const char *kept;
    };
    // Each text is typed, so the field's validator filters it. Ports take digits only, and the
    // rotor port at most five. The LO field refuses a minus and stops after six decimals. Min Az
    // takes a minus but no letters, and Park Az stops after three decimals.
    const Case cases[] = {
        {"rig_port", "45a321", "45321"},
        {"rotor_port", "1234567", "12345"},
        {"rig_geo_rx_lo_mhz", "-9750.123456789", "9750.123456"},
        {"rotor_min_az", "-10.5x", "-10.5"},
        {"rotor_park_az", "359.9999", "359.999"},
    };
    for (const Case &c : cases) {
        QLineEdit *f = page->field(QString::fromLatin1(c.key));
        // Cleared first, since the stored or default text would otherwise be kept in front of the
        // typed one.
        ui_input::inLoop([f] { f->clear(); });
        typeInto(f, QString::fromLatin1(c.typed));
        EXPECT_EQ(f->text(), c.kept) << c.key;
    }
}

// Each result rebuilds the rows; the button of the new rows starts the next test.
TEST_F(RigRowsTest, ASecondTestAfterAShownResultStartsAFreshOne)
{
    RigctldDaemon daemon;
    ASSERT_TRUE(daemon.start());
    daemon.rigctl({QStringLiteral("F"), QStringLiteral("145900000"), QStringLiteral("M"), QStringLiteral("FM"), QStringLiteral("0")});
    auto *rotor = new RecordingRotor;
    RotorService::setInstanceForTests(rotor);
    put("rig_enabled", true);
    put("rotor_enabled", true);
    open();
    page->field("rig_host")->setText("127.0.0.1");
    page->field("rig_port")->setText(QString::number(daemon.port()));
    page->field("rotor_host")->setText("127.0.0.1");

    // The operator types the host by hand, so the field holds the focus while testing.
    page->field("rig_host")->clear();
    typeInto(page->field("rig_host"), "127.0.0.1");
    ui_input::click(find<QToolButton>(QStringLiteral("rigTestButton")));
    ASSERT_TRUE(waitUntil([&] { return page->rigTestStatus() >= 2; }, 15000));
    EXPECT_EQ(message(), "Connected. The radio is on 145.9000 MHz FM.");

    // The radio is moved between the two tests, so a repeated old message could not pass as the
    // second result.
    daemon.rigctl({QStringLiteral("F"), QStringLiteral("435250000")});
    ui_input::click(find<QToolButton>(QStringLiteral("rigTestButton")));
    // Status 1 right after the click shows the button of the rebuilt rows started a new test.
    EXPECT_EQ(page->rigTestStatus(), 1) << "the second click started a test";
    ASSERT_TRUE(waitUntil([&] { return page->rigTestStatus() >= 2; }, 15000));
    EXPECT_EQ(message(), "Connected. The radio is on 435.2500 MHz FM.");

    for (int run = 1; run <= 2; ++run) {
        ui_input::click(find<QToolButton>(QStringLiteral("rotorTestButton")));
        ASSERT_TRUE(waitUntil([&] { return page->rotorTestStatus() == 2; }));
        // Each click reached the rotator once, so the second run sent exactly one more profile.
        EXPECT_EQ(rotor->profiles.size(), run);
    }
}

// A port that was bound and released again: nobody listens there.
TEST_F(RigRowsTest, AClosedPortSaysItCouldNotBeReached)
{
    struct Case {
        const char *name;
        const char *enabledKey;
        const char *hostKey;
        const char *portKey;
        const char *button;
        int (SettingsPage::*status)() const;
    };
    const Case cases[] = {
        {"rig", "rig_enabled", "rig_host", "rig_port", "rigTestButton", &SettingsPage::rigTestStatus},
        {"rotor", "rotor_enabled", "rotor_host", "rotor_port", "rotorTestButton", &SettingsPage::rotorTestStatus},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so the port in the expected message matches the one typed.
        const quint16 closed = HamlibDaemon::freePort();
        put(QString::fromLatin1(c.enabledKey), true);
        // Only this case's section is enabled when the page opens. The key is turned off at the
        // end of the loop, so the next case opens with just its own rows.
        reopen();
        page->field(QString::fromLatin1(c.hostKey))->setText("127.0.0.1");
        page->field(QString::fromLatin1(c.portKey))->setText(QString::number(closed));
        ui_input::click(find<QToolButton>(QString::fromLatin1(c.button)));
        ASSERT_TRUE(waitUntil([&] { return (page->*c.status)() >= 2; }, 15000));
        EXPECT_EQ((page->*c.status)(), 3);
        const QString prefix = QStringLiteral("Could not reach 127.0.0.1:%1 — ").arg(closed);
        EXPECT_TRUE(message().startsWith(prefix)) << message().toStdString();
        // At least two characters must follow the dash, so a bare prefix with no reason fails.
        EXPECT_GT(message().size(), prefix.size() + 1) << "a reason follows";
        EXPECT_TRUE(find<QLabel>(QStringLiteral("testMessage"))->styleSheet().contains(QStringLiteral("#e65100"), Qt::CaseInsensitive));
        put(QString::fromLatin1(c.enabledKey), false);
    }
}

// A shown result tells how the link was when it was taken. The daemon of a
// running pass goes away and comes back: the result of a test taken in
// between ("Could not reach") goes once the link is back, and so does one
// taken before the daemon went.
TEST_F(RigRowsTest, AResultGoesWhenTheRunningLinkChanges)
{
    RigctldDaemon rigctld;
    RotctldDaemon rotctld;
    ASSERT_TRUE(rigctld.start());
    ASSERT_TRUE(rotctld.start());
    // The real rig and rotor providers, so the passes connect to the daemons. TearDown restores
    // the defaults.
    startup_providers::installRigProviders();
    startup_providers::installRotorProviders();
    put("rig_enabled", true);
    put("rig_transport_kind", QStringLiteral("rigctld"));
    put("rig_host", QStringLiteral("127.0.0.1"));
    put("rig_port", qint64(rigctld.port()));
    put("rotor_enabled", true);
    put("rotor_host", QStringLiteral("127.0.0.1"));
    put("rotor_port", qint64(rotctld.port()));
    open();
    RigService &rig = RigService::instance();
    RotorService &rotor = RotorService::instance();
    struct Link {
        const char *name;
        HamlibDaemon &daemon;
        const char *button;
        int (SettingsPage::*status)() const;
        std::function<bool()> connected;
    };
    const Link links[] = {
        {"rig", rigctld, "rigTestButton", &SettingsPage::rigTestStatus, [&] { return rig.status() == RigConnectionStatus::connected; }},
        {"rotor", rotctld, "rotorTestButton", &SettingsPage::rotorTestStatus,
         [&] { return rotor.status() == RotorConnectionStatus::connected; }},
    };
    // Both passes run against the daemons. Each link is then checked in turn, while the other
    // stays connected.
    runTask(rig.startPass(rig_service_fixture::fmPlan()));
    runTask(rotor.startPass());
    for (const Link &l : links) {
        SCOPED_TRACE(l.name);
        ASSERT_TRUE(waitUntil(l.connected, 15000));
        const auto test = [&] {
            ui_input::click(find<QToolButton>(QString::fromLatin1(l.button)));
            EXPECT_TRUE(waitUntil([&] { return (page->*l.status)() >= 2; }, 15000));
        };
        test();
        EXPECT_EQ((page->*l.status)(), 2) << message().toStdString();
        EXPECT_TRUE(message().startsWith(QStringLiteral("Connected. "))) << message().toStdString();

        // Killing the daemon drops the pass's link. An earlier "Connected" result must then clear
        // on its own.
        l.daemon.kill();
        EXPECT_TRUE(waitUntil([&] { return !l.connected(); }, 15000));
        EXPECT_TRUE(waitUntil([&] { return (page->*l.status)() == 0 && message().isEmpty(); }))
            << "the link went: " << message().toStdString();
        // A test while the daemon is down fails with "Could not reach".
        test();
        EXPECT_EQ((page->*l.status)(), 3);
        EXPECT_TRUE(message().startsWith(QStringLiteral("Could not reach 127.0.0.1:"))) << message().toStdString();

        // The restarted daemon reconnects the pass, and that failure result clears too, leaving
        // the test button in place.
        ASSERT_TRUE(l.daemon.start());
        EXPECT_TRUE(waitUntil(l.connected, 40000));
        EXPECT_TRUE(waitUntil([&] { return (page->*l.status)() == 0 && message().isEmpty(); }))
            << "the link is back: " << message().toStdString();
        EXPECT_NE(find<QToolButton>(QString::fromLatin1(l.button)), nullptr);
    }
    runTask(rotor.endPass());
    RotorService::restoreDefaultProviders();
}

// The operator moves the radio to another daemon while a pass runs: the save
// reconnects the pass there and the next tick tunes the new radio.
TEST_F(RigRowsTest, ASavedPortChangeReachesARunningPass)
{
    RigctldDaemon first;
    RigctldDaemon second;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    startup_providers::installRigProviders();
    put("rig_enabled", true);
    put("rig_auto_tune", true);
    put("rig_transport_kind", QStringLiteral("rigctld"));
    put("rig_host", QStringLiteral("127.0.0.1"));
    put("rig_port", qint64(first.port()));
    open();
    RigService &rig = RigService::instance();
    // Auto tune is on, so the pass tunes the radio from the Doppler values given to it.
    runTask(rig.startPass(rig_service_fixture::fmPlan()));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
    const auto dial = [](RigctldDaemon &d) { return d.rigctl({QStringLiteral("f")}).toLongLong(); };
    // Ticks keep coming during a pass; one that finds a cycle still running is
    // dropped. The dial is read at the pace of ticks: a reader asking without
    // pause would hold the dummy's radio and make the pass's own polls late.
    const auto tunedTo = [&](RigctldDaemon &d, double downKHz, double upKHz) {
        return waitUntil([&] {
            rig.onFreshDoppler(downKHz, upKHz);
            pump(250);
            // Done when the receive dial equals what DopplerDial gives for 436.795 MHz with that
            // downlink shift.
            return dial(d) == DopplerDial::rxDialHz(436.795, downKHz);
        }, 30000);
    };
    ASSERT_TRUE(tunedTo(first, 9.5, -3.2)) << "status " << int(rig.status()) << ", tuning " << rig.autoTuning() << ", dial "
                                            << dial(first);
    // Read before the save, so the failure message can show whether the second radio moved at all.
    const qint64 untouched = dial(second);

    // Typed, so the field's validator sees the new port just as it would an operator's input.
    page->field("rig_port")->clear();
    typeInto(page->field("rig_port"), QString::number(second.port()));
    save();
    EXPECT_EQ(store->value("rig_port"), PrefValue(qint64(second.port())));
    // The save keeps the pass running; it reconnects to the new port instead of ending.
    EXPECT_TRUE(rig.passActive());
    ASSERT_TRUE(waitUntil([&] { return rig.status() == RigConnectionStatus::connected; }));
    EXPECT_TRUE(tunedTo(second, 8.7, -2.9))
        << dial(second) << " (was " << untouched << ")";
    // The first radio keeps the last dial the pass gave it, the value for a 9.5 kHz shift.
    EXPECT_EQ(dial(first), DopplerDial::rxDialHz(436.795, 9.5)) << "the old radio is left where the pass left it";

    runTask(rig.endPass());
    RigService::restoreDefaultProviders();
}
