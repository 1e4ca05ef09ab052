/*
 * Drives the rig profile picker dialog the way an operator would, through real key and click
 * events, and checks its filtering, grouping, badges, notes and answers. Picker starts the picker
 * on a host widget, waits for the dialog by object name, and then finds every control by its
 * object name. The tests read state only through those names, so renaming a widget's objectName
 * breaks them. The answer arrives through a TaskProbe: an empty optional means the dialog closed
 * without a choice.
 */
#include "rig_control/widgets/rig_profile_picker.h"

#include "globaldata.h"
#include "support/test_support.h"
#include "support/ui_input.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace rig_profile_picker_test {

// Fixture for one open picker; its fields must stay in this order, because result's initializer
// takes &host and so host has to be built first.
struct Picker {
    QWidget host;
    TaskProbe<std::optional<QString>> result;
    QDialog *dialog = nullptr;

    // The dialog is looked up only after the picker call returns, so waitForDialog has to find it
    // by its object name rather than through the probe.
    explicit Picker(const QString &current)
        : result(rig_profile_picker::showRigProfilePicker(&host, QStringLiteral("CLOSE"), current,
                                                          QStringLiteral("Search radios"), QStringLiteral("Choose your radio")))
    {
        host.resize(600, 700);
        dialog = ui_input::waitForDialog(QStringLiteral("rig_profile_picker"));
    }
    // The search field is looked up again on every call rather than cached, so each step reads the
    // current child.
    QLineEdit *search() const { return dialog->findChild<QLineEdit *>(QStringLiteral("rig_picker_search")); }
    // Types into the search field key by key, as the operator does.
    void type(const QString &text)
    {
        // Focus is set first so that each KeyPress lands in the field. Each character goes in its
        // own event-loop turn as a text-only event with key code 0, which lets the filter run
        // between keys.
        QLineEdit *field = search();
        ui_input::inLoop([field] { field->setFocus(); });
        for (const QChar c : text) {
            ui_input::inLoop([field, c] {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(field, &press);
            });
        }
    }
    // Select-all followed by one Backspace empties the field in a single edit, as an operator
    // would.
    void clear()
    {
        QLineEdit *field = search();
        ui_input::inLoop([field] { field->selectAll(); });
        ui_input::key(field, Qt::Key_Backspace);
    }
    // Returns the object-name suffixes of the children whose names start with prefix and that
    // would show inside the dialog, in findChildren order. For example, prefix "rig_row_" turns
    // "rig_row_icom_ic705" into "icom_ic705".
    QStringList visible(const QString &prefix) const
    {
        QStringList out;
        for (QWidget *w : dialog->findChildren<QWidget *>())
            if (w->objectName().startsWith(prefix) && w->isVisibleTo(dialog))
                out << w->objectName().mid(prefix.size());
        return out;
    }
    // Each row is a button named "rig_row_" followed by its profile id.
    QAbstractButton *row(const QString &id) const { return dialog->findChild<QAbstractButton *>(QStringLiteral("rig_row_") + id); }
    // The row must exist, because its result is used without a check.
    QString badge(const QString &id) const { return row(id)->findChild<QLabel *>(QStringLiteral("rig_badge"))->text(); }
};

// Opens with yaesu_ft991a as the current profile, so exactly that row should carry the current
// property.
TEST(RigProfilePicker, SearchGroupsByMakerAndShowsBadgesNotesAndTheCurrentRow)
{
    Picker p(QStringLiteral("yaesu_ft991a"));
    ASSERT_NE(p.dialog, nullptr);
    EXPECT_LE(p.dialog->width(), RigProfilePickerDialog::kMaxWidth);
    EXPECT_LE(p.dialog->height(), RigProfilePickerDialog::kMaxHeight);
    // An empty search shows all 114 rows, and Icom is the first maker heading.
    EXPECT_EQ(p.visible(QStringLiteral("rig_row_")).size(), 114);
    EXPECT_EQ(p.visible(QStringLiteral("rig_maker_")).first(), QStringLiteral("Icom"));

    // "yaesu" narrows the list to one maker heading and its 26 rows.
    p.type(QStringLiteral("yaesu"));
    EXPECT_EQ(p.visible(QStringLiteral("rig_maker_")), QStringList{QStringLiteral("Yaesu")});
    EXPECT_EQ(p.visible(QStringLiteral("rig_row_")).size(), 26);
    EXPECT_EQ(p.badge(QStringLiteral("yaesu_ft991a")), QStringLiteral("VERIFIED"));
    EXPECT_EQ(p.badge(QStringLiteral("yaesu_ftx1")), QStringLiteral("PER-SPEC"));
    EXPECT_TRUE(p.row(QStringLiteral("yaesu_ft991a"))->property("current").toBool());
    EXPECT_FALSE(p.row(QStringLiteral("yaesu_ftx1"))->property("current").toBool());

    // Makers keep the order of their first row; a row without a note shows none.
    p.clear();
    // "x6" matches two Xiegu rows. The first has no rig_note label at all, while the second
    // carries its note text.
    p.type(QStringLiteral("x6"));
    EXPECT_EQ(p.visible(QStringLiteral("rig_row_")), (QStringList{QStringLiteral("xiegu_x6100"), QStringLiteral("xiegu_x6200")}));
    EXPECT_EQ(p.row(QStringLiteral("xiegu_x6100"))->findChild<QLabel *>(QStringLiteral("rig_note")), nullptr);
    EXPECT_EQ(p.row(QStringLiteral("xiegu_x6200"))->findChild<QLabel *>(QStringLiteral("rig_note"))->text(),
              QStringLiteral("CH342 dual — CAT is on SERIAL-B (USB port index 1)."));

    p.clear();
    // FTM-400 matches no row but still shows a single rig_picker_ child whose name contains
    // "no_cat".
    p.type(QStringLiteral("FTM-400"));
    EXPECT_EQ(p.visible(QStringLiteral("rig_picker_")).filter(QStringLiteral("no_cat")).size(), 1);
    EXPECT_TRUE(p.visible(QStringLiteral("rig_row_")).isEmpty());
    p.clear();
    // A search that matches nothing shows the rig_picker_empty label in place of rows.
    p.type(QStringLiteral("ftm9000"));
    auto *empty = p.dialog->findChild<QLabel *>(QStringLiteral("rig_picker_empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No matching radios."));

    // Closing with the button answers an empty optional, not a profile id.
    ui_input::click(p.dialog->findChild<QPushButton *>(QStringLiteral("rig_picker_close")));
    ASSERT_TRUE(p.result.wait());
    EXPECT_FALSE(p.result.value());
}

TEST(RigProfilePicker, TappingARowAnswersItsId)
{
    // The current profile here is icom_ic9700, so the answer shows that tapping picks the tapped
    // row and not the current one.
    Picker p(QStringLiteral("icom_ic9700"));
    ASSERT_NE(p.dialog, nullptr);
    p.type(QStringLiteral("ic-705"));
    ASSERT_EQ(p.visible(QStringLiteral("rig_row_")), QStringList{QStringLiteral("icom_ic705")});
    ui_input::click(p.row(QStringLiteral("icom_ic705")));
    ASSERT_TRUE(p.result.wait());
    EXPECT_EQ(p.result.value(), QStringLiteral("icom_ic705"));
    // After the answer, this waits up to 2000 ms for the dialog to close; a zero-timeout lookup
    // returns null once it has gone.
    ui_input::spinUntil([] { return !ui_input::waitForDialog(QStringLiteral("rig_profile_picker"), 0); }, 2000);
}

// From the keyboard as with a tap: Tab from the search reaches the rows, and
// Return, Enter or Space on the focused row answers its id; Close and Escape
// answer none.
TEST(RigProfilePicker, TheKeysThatPickAnswerTheFocusedRow)
{
    // One key press together with its modifiers; Enter is sent with the keypad modifier, as a
    // keypad key would be.
    struct Key {
        int key;
        Qt::KeyboardModifiers mods = Qt::NoModifier;
    };
    // Each case lists the keys pressed after Tab has focused the single row, along with the answer
    // expected. The Close case presses Tab once more before Return, so the focus stop after the
    // row answers none.
    const struct Case {
        const char *how;
        std::vector<Key> keys; // with the only row focused
        std::optional<QString> answer;
    } cases[] = {
        {"Return", {{Qt::Key_Return}}, QStringLiteral("icom_ic705")},
        {"Enter", {{Qt::Key_Enter, Qt::KeypadModifier}}, QStringLiteral("icom_ic705")},
        {"Space", {{Qt::Key_Space}}, QStringLiteral("icom_ic705")},
        {"Close", {{Qt::Key_Tab}, {Qt::Key_Return}}, std::nullopt},
        {"Escape", {{Qt::Key_Escape}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // Each case opens a fresh picker, because every answer closes the dialog.
        Picker p(QStringLiteral("icom_ic9700"));
        ASSERT_NE(p.dialog, nullptr);
        // The dialog is made the active window so that windowKey presses reach its focus chain.
        QApplication::setActiveWindow(p.dialog);
        p.type(QStringLiteral("ic-705"));
        ASSERT_EQ(p.visible(QStringLiteral("rig_row_")), QStringList{QStringLiteral("icom_ic705")});
        ui_input::windowKey(p.dialog, Qt::Key_Tab);
        ASSERT_TRUE(p.row(QStringLiteral("icom_ic705"))->hasFocus()) << "Tab reaches the row";
        for (const Key &k : c.keys)
            ui_input::windowKey(p.dialog, k.key, k.mods);
        ASSERT_TRUE(p.result.wait());
        EXPECT_EQ(p.result.value(), c.answer);
    }
}

// Switches the global language code to Arabic and expects right-to-left, then restores it and
// rebuilds in place to expect left-to-right again.
TEST(RigProfilePicker, FollowsTheLanguageDirection)
{
    const QString saved = GlobalData::languageCode;
    GlobalData::languageCode = QStringLiteral("ar");
    Picker p{QString()};
    ASSERT_NE(p.dialog, nullptr);
    EXPECT_EQ(p.dialog->layoutDirection(), Qt::RightToLeft);
    // The saved code is restored before rebuild, because rebuild reads GlobalData::languageCode
    // again and does not take it from the dialog.
    GlobalData::languageCode = saved;
    static_cast<RigProfilePickerDialog *>(p.dialog)->rebuild();
    EXPECT_EQ(p.dialog->layoutDirection(), Qt::LeftToRight);
    ui_input::click(p.dialog->findChild<QPushButton *>(QStringLiteral("rig_picker_close")));
    ASSERT_TRUE(p.result.wait());
}

} // namespace rig_profile_picker_test

} // namespace
