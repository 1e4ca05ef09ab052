/*
 * Tests the satellite side of the QSO entry page. A satellite name found in the defaults table
 * fills the mode and both band and frequency pairs, and leaving the table empties them once. The
 * satellite completer suggests names from the table, and a receive-only choice makes the transmit
 * side optional. The marks beside fields open a picker of ADIF bands or modes. EntrySatelliteTest
 * points folders at a temporary root, resets the storage singleton and installs a snack-bar host
 * on a window with a layout, and open() puts a page into that window. snack() and clearSnack()
 * advance the fake clock so that queued bars show or go, and five() reads back the fields a fill
 * touches.
 */
#include "homepage2.h"

#include "globaldata.h"
#include "platform/folders.h"
#include "satellite_defaults.h"
#include "services/qso_storage_manager.h"
#include "support/fake_clock.h"
#include "support/picker_keys.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

#include <gtest/gtest.h>

namespace qso_entry_satellite_tests {

using F = HomePage2::Field;

// Fixture shared by the page tests below; each test gets its own temporary folder, window and fake
// clock.
class EntrySatelliteTest : public ::testing::Test {
protected:
    // Order matters: the temporary root must exist before folders point at it, and storage is
    // reset after the move, so each test starts from an empty folder.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folders::setRootForTests(root.path());
        QsoStorageManager::instance().resetForTests();
        // The host is installed before any page exists, so the page's snack bars have a host to
        // land in.
        host = AppSnackBarHost::install(&window);
        window.resize(560, 900);
        // The layout is parented to the window here because open() adds the page through
        // window.layout().
        new QVBoxLayout(&window);
    }
    void TearDown() override
    {
        // page is a QPointer, so if the page already deleted itself this deletes null and does
        // nothing.
        delete page;
        // Pending events run before the folder root is cleared, so nothing left over acts on the
        // temporary folder after it is reset.
        QCoreApplication::processEvents();
        folders::setRootForTests(QString());
    }
    void open(std::optional<QsoRecord> record = std::nullopt)
    {
        // With a record, the page opens as the form that updates it, with 0 as its second
        // argument. Without one, it opens a blank new-QSO form.
        page = record ? new HomePage2(record, 0) : new HomePage2();
        window.layout()->addWidget(page);
        window.show();
        // Running an empty task through the loop lets the show and layout settle before the test
        // reads any field.
        ui_input::inLoop([] {});
    }
    QLineEdit *field(F f) const { return page->field(f); }
    void typeInto(F f, const QString &text)
    {
        field(f)->setFocus();
        ui_input::type(field(f), text);
    }
    void backspace(F f, int n = 1)
    {
        for (int i = 0; i < n; ++i)
            ui_input::key(field(f), Qt::Key_Backspace);
    }
    // Order: mode, TX band, TX frequency, RX band, RX frequency. These are the five fields a
    // satellite fill writes or empties.
    QStringList five() const
    {
        return {field(F::mode)->text(), field(F::txBand)->text(), field(F::txFreq)->text(), field(F::rxBand)->text(),
                field(F::rxFreq)->text()};
    }
    // The 250 ms step on the fake clock, followed by a pass of the loop, lets a queued bar come
    // in. The result is an empty string when no bar is up.
    QString snack()
    {
        clock->advance(250);
        ui_input::inLoop([] {});
        return host->currentBar() ? host->currentBar()->message() : QString();
    }
    // Hides the bar and any queued behind it.
    void clearSnack()
    {
        // This is capped at five rounds, so a host that keeps a bar or a queue cannot hang the
        // test. Each round hides the current bar and lets the next one come in.
        for (int i = 0; i < 5 && (host->currentBar() || host->queuedCount() > 0); ++i) {
            host->hideCurrent();
            clock->advance(250);
            ui_input::inLoop([] {});
        }
    }
    QStringList suggestionsFor(const QString &typed)
    {
        // The page's own completer is used, so the suggestions come from the model and filtering
        // the page set up.
        QCompleter *c = page->satelliteCompleter();
        c->setCompletionPrefix(typed);
        QStringList out;
        // setCurrentRow returns false past the last match, which ends the loop. The list keeps the
        // completer's row order.
        for (int row = 0; c->setCurrentRow(row); ++row)
            out << c->currentCompletion();
        return out;
    }

    // Removed with the fixture. SetUp asserts that it is valid before anything is written under
    // it.
    QTemporaryDir root;
    // A fixed fake time drives every snack-bar timer in these tests. Only the steps taken from it
    // matter.
    ScopedFakeClock clock{1767225600000};
    QWidget window;
    AppSnackBarHost *host = nullptr;
    // A QPointer, so TearDown and the spin checks see null if the page deletes itself.
    QPointer<HomePage2> page;
};

// The decision table: no key now and none before means leave, and a key that matches the last
// filled one also means leave. Losing a key clears the fields, and a new or different key fills
// them.
TEST(EntrySatelliteRules, TheActionFollowsTheKeys)
{
    const std::optional<QString> none;
    const struct {
        std::optional<QString> next, last;
        SatFieldsAction action;
    } cases[] = {
        {none, none, SatFieldsAction::leave},
        {none, QString("ISS"), SatFieldsAction::clear},
        {QString("ISS"), QString("ISS"), SatFieldsAction::leave},
        {QString("ISS"), none, SatFieldsAction::fill},
        {QString("SO-50"), QString("ISS"), SatFieldsAction::fill},
    };
    // Each row is checked as a (next, last) pair against the action expected for it.
    for (const auto &c : cases)
        EXPECT_EQ(homepage2::satFieldsActionFor(c.next, c.last), c.action);
    // Blanks are trimmed and case is ignored, so " iss " gives the table key ISS.
    EXPECT_EQ(homepage2::satelliteKeyOf(" iss "), QString("ISS"));
    // A name that does not match, like "is", and a blank-only name both give no key. That makes
    // them the "none" of the table above.
    EXPECT_EQ(homepage2::satelliteKeyOf("is"), none);
    EXPECT_EQ(homepage2::satelliteKeyOf("  "), none);
}

// Traced through the rules: "iss" becomes key ISS with no last key, so it fills. "iss " keeps ISS,
// so it leaves. "is" has no key while the last was ISS, so it clears. "i" has no key and none
// before, so it leaves.
TEST_F(EntrySatelliteTest, TypingATableNameFillsLeavingItEmptiesOnce)
{
    open();
    // Typed key by key, so the page reacts to each edit and the fill happens once the text
    // matches.
    typeInto(F::satellite, "iss");
    EXPECT_EQ(five(), (QStringList{"FM", "2M", "145.990", "70CM", "437.800"}));
    EXPECT_EQ(snack(), "Defaults loaded for iss");
    field(F::mode)->setText("CW"); // the operator's own change
    // A trailing blank still gives key ISS, equal to the last filled key, so the operator's CW
    // stays.
    typeInto(F::satellite, " ");
    EXPECT_EQ(field(F::mode)->text(), "CW") << "a blank keeps the same key";
    // Two backspaces take "iss " to "is". That has no key while the last was ISS, so all five
    // fields empty.
    backspace(F::satellite, 2);
    EXPECT_EQ(field(F::satellite)->text(), "is");
    EXPECT_EQ(five(), (QStringList{"", "", "", "", ""}));
    field(F::mode)->setText("SSB");
    // "i" has no key, and the last key is already gone, so the action is leave and the operator's
    // SSB stays.
    backspace(F::satellite);
    EXPECT_EQ(field(F::mode)->text(), "SSB") << "emptied only once";

    // The fill button restores after changes, and says why when it cannot.
    field(F::satellite)->setText("ISS");
    // An operator's edit to a filled field is not undone by the key alone. The fill button refills
    // it from the table.
    field(F::txFreq)->setText("145.800");
    ui_input::click(page->fillButton());
    EXPECT_EQ(field(F::txFreq)->text(), "145.990");
    // Cleared so that the next snack() reads the answer to the next click, not this one.
    clearSnack();
    // Not in the table, so the button only reports that and leaves the FM typed by hand.
    field(F::satellite)->setText("MySat-9");
    field(F::mode)->setText("FM");
    ui_input::click(page->fillButton());
    EXPECT_EQ(snack(), "No defaults found for MySat-9");
    EXPECT_EQ(field(F::mode)->text(), "FM");
    clearSnack();
    // An empty satellite field gets its own message rather than the "No defaults" one.
    field(F::satellite)->clear();
    ui_input::click(page->fillButton());
    EXPECT_EQ(snack(), "Please enter a satellite name first");
}

// The receive-only case: a satellite whose table entry has no uplink leaves TX band and frequency
// empty and stops requiring them.
TEST_F(EntrySatelliteTest, AReceiveOnlyChoiceMakesTxOptional)
{
    open();
    // Matching is case-insensitive and in table order; "noaa" returns the three NOAA entries.
    EXPECT_EQ(suggestionsFor("noaa"), (QStringList{"NOAA-15", "NOAA-18", "NOAA-19"}));
    // The expected list is built from the table itself: every name containing "o" anywhere, so
    // matching is by substring rather than prefix.
    QStringList withO;
    for (const QString &name : SatelliteDefaultsData::names())
        if (name.contains('o', Qt::CaseInsensitive))
            withO << name;
    EXPECT_EQ(suggestionsFor("o"), withO) << "every name with o, in table order";

    typeInto(F::satellite, "noaa");
    // The prefix is set directly as well, so the popup's rows are those for "noaa" when it is
    // read.
    page->satelliteCompleter()->setCompletionPrefix("noaa");
    QAbstractItemView *popup = page->satelliteCompleter()->popup();
    ASSERT_TRUE(ui_input::spinUntil([&] { return popup->isVisible(); }));
    const QModelIndex first = popup->model()->index(0, 0);
    ASSERT_EQ(first.data().toString(), "NOAA-15");
    // A real click on the first row, after the assert above has confirmed that row is NOAA-15.
    ui_input::click(popup->viewport(), popup->visualRect(first).center());
    EXPECT_EQ(field(F::satellite)->text(), "NOAA-15");
    // NOAA-15's table entry fills only the mode and the RX pair. The TX pair stays empty.
    EXPECT_EQ(five(), (QStringList{"APT", "", "", "137MHZ", "137.620"}));
    EXPECT_TRUE(page->txIsOptional());
    EXPECT_EQ(field(F::txBand)->placeholderText(), "RX only");
    EXPECT_EQ(field(F::txFreq)->placeholderText(), "no uplink");
    // With TX optional, an empty value gets no "Required" text.
    EXPECT_EQ(page->requiredUnlessReceiveOnly(""), "");

    // The other required fields are set, so only the empty TX pair could still block Save.
    for (F f : {F::callsign, F::grid, F::date, F::time})
        field(f)->setText(f == F::date ? "20260101" : f == F::time ? "12:00" : "DL1AA");
    EXPECT_TRUE(page->saveButton()->isEnabled()) << "no uplink needed";
    // ISS is a different key from NOAA-15, so it fills, and ISS has an uplink, so TX becomes
    // required again.
    field(F::satellite)->setText("ISS");
    EXPECT_FALSE(page->txIsOptional());
    EXPECT_EQ(page->requiredUnlessReceiveOnly(""), "Required");
}

// An opened record starts with its own satellite as the last filled key. Its stored values
// therefore stay, and are not overwritten by the table's values for the same name.
TEST_F(EntrySatelliteTest, AnOpenedRecordKeepsItsValuesUntilItsSatelliteLeavesTheTable)
{
    open(QsoRecord("DL1AA", "ISS", "20250101", "12:00", "CW", "JO62", "2M", "145.825", "2M", "145.825", "G0XYZ",
                   "IO91", QDateTime(QDate(2025, 1, 1), QTime(12, 0), QTimeZone::utc())));
    EXPECT_EQ(five(), (QStringList{"CW", "2M", "145.825", "2M", "145.825"}));
    // The page records ISS as already filled, so a matching key leaves the record's CW and 145.825
    // alone.
    EXPECT_EQ(page->lastFilledSatKey(), QString("ISS"));
    // MySat-9 has no key while the last was ISS, so the five fields empty, just as they would for
    // a typed name.
    field(F::satellite)->setText("MySat-9");
    EXPECT_EQ(five(), (QStringList{"", "", "", "", ""}));
}

// A click on a button while the suggestions are open arrives at the window,
// which hands it to the open pop-up first: the click must still press the button.
TEST_F(EntrySatelliteTest, TheFirstClickWhileSuggestionsShowStillUpdatesTheRecord)
{
    const QsoRecord original("DL1AA", "ISS", "20250101", "12:00", "FM", "JO62", "2M", "145.990", "70CM", "437.800",
                             "G0XYZ", "IO91", QDateTime(QDate(2025, 1, 1), QTime(12, 0), QTimeZone::utc()));
    // The record is saved, then opened from what storage returns, so the update writes over a
    // stored QSO.
    ASSERT_TRUE(runTask(QsoStorageManager::instance().saveQso(original)));
    open(runTask(QsoStorageManager::instance().loadQsos()).at(0));
    // Selecting all first makes the typed "SO-50" replace "ISS" instead of adding to it.
    field(F::satellite)->selectAll();
    typeInto(F::satellite, "SO-50");
    QAbstractItemView *popup = page->satelliteCompleter()->popup();
    ASSERT_TRUE(ui_input::spinUntil([&] { return popup->isVisible(); }));
    ASSERT_TRUE(page->saveButton()->isEnabled());

    QPushButton *update = page->saveButton();
    // The point is taken in window coordinates and the click goes to the window handle. It
    // therefore travels the same route as a real click, past the open popup.
    const QPoint at = update->mapTo(&window, update->rect().center());
    ui_input::inLoop([&] { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at); });
    // The page is checked for null first, because it may delete itself after an update.
    ASSERT_TRUE(ui_input::spinUntil([&] { return page && page->isUpdated(); }));
    EXPECT_FALSE(popup->isVisible());
    // The stored satellite shows that the click both closed the popup and performed the update.
    EXPECT_EQ(runTask(QsoStorageManager::instance().loadQsos()).at(0).satellite, "SO-50");
}

// Clear must forget the last filled key, so the next satellite typed fills again as on a fresh
// form.
TEST_F(EntrySatelliteTest, ClearStartsTheSatelliteInputAfresh)
{
    open();
    // SO-50 is a table name, so typing it sets the last filled key that Clear must drop.
    typeInto(F::satellite, "SO-50");
    ASSERT_TRUE(page->lastFilledSatKey().has_value());
    ui_input::click(page->clearButton());
    // After this one Clear, the counter reads 1.
    EXPECT_EQ(page->satFieldGeneration(), 1);
    EXPECT_FALSE(page->lastFilledSatKey().has_value());
    EXPECT_EQ(field(F::satellite)->text(), "");
}

// The table maps each field's text to whether its mark shows and whether it warns. An empty band
// still shows a plain mark, so the picker can be reached. A valid frequency or an empty one hides
// the mark. Text outside ADIF, such as "137MHZ", "APT", a comma decimal or "0", warns. Case is
// ignored, so "70cm" is accepted.
TEST_F(EntrySatelliteTest, MarksFollowTheTextAndThePickerReplacesIt)
{
    open();
    const struct Case {
        F field;
        const char *text;
        bool shown;
        bool warns;
    } cases[] = {
        {F::txBand, "", true, false},        {F::rxBand, "137MHZ", true, true}, {F::rxBand, "70cm", true, false},
        {F::mode, "USB", true, false},       {F::mode, "APT", true, true},      {F::txFreq, "145.990", false, false},
        {F::txFreq, "145,990", true, true},  {F::rxFreq, "0", true, true},      {F::rxFreq, "", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in field " + std::to_string(c.field));
        // Each case sets its own field, and fields set by earlier cases are left as they were.
        field(c.field)->setText(c.text);
        EXPECT_EQ(page->markAction(c.field)->isVisible(), c.shown);
        EXPECT_EQ(page->markWarns(c.field), c.warns);
    }
    // The sizes and first entries pin down the picker lists and their order. Row indexes used
    // below, such as 1 for "70CM" and 1 for "SSB", depend on this order.
    EXPECT_EQ(HomePage2::bandOptions().size(), 33);
    EXPECT_EQ(HomePage2::bandOptions().mid(0, 7), (QStringList{"2M", "70CM", "23CM", "13CM", "10M", "6CM", "1.25CM"}));
    EXPECT_EQ(HomePage2::modeOptions().size(), 49);
    EXPECT_EQ(HomePage2::modeOptions().mid(0, 8), (QStringList{"FM", "SSB", "USB", "LSB", "CW", "APT", "AM", "ARDOP"}));
    EXPECT_EQ(HomePage2::modeOptions().last(), "WSPR");

    // The amber mark's dialog explains and still lists the bands; a choice replaces the text.
    field(F::rxBand)->setText("137MHZ");
    // The warning mark opens the same picker dialog as a plain mark, but with a title and
    // explanation for text outside ADIF.
    page->markAction(F::rxBand)->trigger();
    QDialog *dialog = ui_input::waitForDialog("adifTokenPicker");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>("title")->text(), "Band not in ADIF");
    EXPECT_TRUE(dialog->findChild<QLabel *>("explanation")->text().startsWith("\"137MHZ\" is kept in your log exactly"));
    auto *list = dialog->findChild<QListWidget *>("options");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 33);
    // Row 1 of the band list is "70CM". Clicking it replaces "137MHZ", so the warning goes.
    ui_input::click(list->viewport(), list->visualItemRect(list->item(1)).center());
    // The page's tokenPicker() returns null once the dialog has closed.
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->tokenPicker() == nullptr; }));
    EXPECT_EQ(field(F::rxBand)->text(), "70CM");
    EXPECT_FALSE(page->markWarns(F::rxBand));

    // A frequency's dialog has no list; Got it changes nothing.
    field(F::txFreq)->setText("0");
    // "0" warns in a frequency field, but its dialog offers no list, since there is nothing to
    // pick.
    page->markAction(F::txFreq)->trigger();
    dialog = ui_input::waitForDialog("adifTokenPicker");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QListWidget *>("options"), nullptr);
    ui_input::click(dialog->findChild<QPushButton *>("gotIt"));
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->tokenPicker() == nullptr; }));
    EXPECT_EQ(field(F::txFreq)->text(), "0");

    // The current value is highlighted even with a trailing blank.
    field(F::mode)->setText("ssb ");
    page->markAction(F::mode)->trigger();
    dialog = ui_input::waitForDialog("adifTokenPicker");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>("title")->text(), "Pick a Mode");
    list = dialog->findChild<QListWidget *>("options");
    EXPECT_EQ(list->item(1)->text(), "SSB");
    EXPECT_EQ(list->item(1)->foreground().color(), QColor(0x19, 0x76, 0xD2));
    EXPECT_NE(list->item(0)->foreground().color(), QColor(0x19, 0x76, 0xD2));
    ui_input::click(dialog->findChild<QPushButton *>("gotIt"));
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->tokenPicker() == nullptr; }));
}

// The mark is no Tab stop: Alt+Down or F4 in a focused field opens the list
// its mark opens, and Escape there leaves the field as it was.
TEST_F(EntrySatelliteTest, TheListKeysOpenTheMarksPickerFromTheField)
{
    // Each of these values shows a mark: a plain mark for SSB and 2M, and a warning for a zero
    // frequency. That gives the keys something to open.
    open();
    field(F::mode)->setText("SSB");
    field(F::txBand)->setText("2M");
    field(F::rxFreq)->setText("0");
    for (const F f : {F::mode, F::txBand, F::rxFreq}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(page->markAction(f)->isVisible());
        // The helper tries each key in picker_keys::listKeys on the focused field and checks that
        // Escape leaves its text unchanged.
        picker_keys::expectEveryKeyOpensAndEscapeKeeps(field(f), QStringLiteral("adifTokenPicker"), picker_keys::listKeys);
    }
}

// A keyboard choice is what a tap is: in the list a field opens with Alt+Down,
// Return, Enter or Space on the highlighted option puts it in the field and
// closes the list; "Got it" and Escape leave the field as it was. The list
// starts at the field's own value, so Down highlights the option after it.
TEST_F(EntrySatelliteTest, TheKeysThatPickTakeTheHighlightedOptionFromTheMarksPicker)
{
    // Each field is run through each way of ending the list. Down first moves the highlight from
    // the field's own value to the next option, so a pick can be told apart from no change.
    open();
    struct Key {
        int key;
        Qt::KeyboardModifiers mods = Qt::NoModifier;
    };
    const struct Choice {
        const char *how;
        std::vector<Key> keys; // after the list opened
        bool picks;
    } choices[] = {
        {"Return", {{Qt::Key_Down}, {Qt::Key_Return}}, true},
        {"Enter", {{Qt::Key_Down}, {Qt::Key_Enter, Qt::KeypadModifier}}, true},
        {"Space", {{Qt::Key_Down}, {Qt::Key_Space}}, true},
        {"Got it", {{Qt::Key_Down}, {Qt::Key_Tab}, {Qt::Key_Return}}, false},
        {"Escape", {{Qt::Key_Down}, {Qt::Key_Escape}}, false},
    };
    const struct Field {
        F field;
        const char *value;
        const char *next; // the option after the value in the list
    } fields[] = {{F::mode, "FM", "SSB"}, {F::txBand, "2M", "70CM"}, {F::rxBand, "70CM", "23CM"}};
    for (const Field &f : fields) {
        for (const Choice &c : choices) {
            SCOPED_TRACE(std::string(c.how) + " in field " + std::to_string(f.field));
            // Reset on every round, because a pick in the previous round changed the field.
            field(f.field)->setText(QString::fromLatin1(f.value));
            picker_keys::focus(field(f.field));
            // Alt+Down goes to the window, as a real key press does, so the field's own handling
            // opens the picker.
            ui_input::windowKey(page->window(), Qt::Key_Down, Qt::AltModifier);
            QPointer<QDialog> picker = ui_input::waitForDialog("adifTokenPicker");
            ASSERT_TRUE(picker);
            for (const Key &k : c.keys)
                ui_input::windowKey(picker, k.key, k.mods);
            // Every choice, whether it picks or not, must close the picker before the field is
            // compared.
            ASSERT_TRUE(ui_input::spinUntil([&] { return !page->tokenPicker(); })) << "the picker closes";
            EXPECT_EQ(field(f.field)->text(), QString::fromLatin1(c.picks ? f.next : f.value));
        }
    }
}

} // namespace qso_entry_satellite_tests
