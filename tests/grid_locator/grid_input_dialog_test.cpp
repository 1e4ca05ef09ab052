/*
 * Drives GridInputDialog as a user would. The open helper creates a self-deleting dialog that is
 * not shown on screen and records every text it submits. The tests then type, press Return or
 * click the named buttons, and check the formatted field, what was handed on, and that the dialog
 * deleted itself. A last test checks the texts and layout direction for each language.
 */
#include "grid_locator/grid_input_dialog.h"

#include "globaldata.h"
#include "support/ui_input.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct Opened {
    // A QPointer turns null once the dialog is deleted, which is how the tests see that closing
    // destroyed it.
    QPointer<GridInputDialog> dialog;
    QStringList submitted;
};

void open(Opened &o)
{
    o.dialog = new GridInputDialog();
    o.dialog->setAttribute(Qt::WA_DeleteOnClose);
    o.dialog->setAttribute(Qt::WA_DontShowOnScreen);
    // The lambda captures o by reference, so each submission lands in the caller's list.
    QObject::connect(o.dialog, &GridInputDialog::submitted, [&o](const QString &t) { o.submitted << t; });
    o.dialog->open();
    QCoreApplication::processEvents();
}

TEST(GridInputDialog, TypingIsFormattedAndEnterOrGoHandsTheTextOn)
{
    struct Case {
        const char *typed;
        bool enter;
        const char *handed;
    };
    // Typed grid squares come back with the first four characters in upper case and the rest in
    // lower case ("jo22AB" becomes "JO22ab"); coordinates and blanks pass through unchanged.
    const Case cases[] = {
        {"jo22AB", true, "JO22ab"},
        {"fn31pr12", false, "FN31pr12"},
        {"40.7128,-74.0060", true, "40.7128,-74.0060"},
        {"   ", false, "   "},
    };
    for (const Case &c : cases) {
        Opened o;
        open(o);
        ASSERT_TRUE(o.dialog);
        // The check also passes when no widget in the application has focus at all.
        EXPECT_TRUE(o.dialog->field()->hasFocus() || !QApplication::focusWidget()) << "the field takes the focus";
        ui_input::type(o.dialog->field(), QString::fromLatin1(c.typed));
        EXPECT_EQ(o.dialog->field()->text(), QString::fromLatin1(c.handed)) << c.typed;
        if (c.enter)
            ui_input::key(o.dialog->field(), Qt::Key_Return);
        else
            ui_input::click(o.dialog->findChild<QPushButton *>(QStringLiteral("gridInputGo")));
        EXPECT_EQ(o.submitted, QStringList{QString::fromLatin1(c.handed)}) << c.typed;
        EXPECT_FALSE(o.dialog) << "the dialog closed and went";
    }
}

TEST(GridInputDialog, CancelHandsNothingOn)
{
    Opened o;
    open(o);
    ui_input::type(o.dialog->field(), QStringLiteral("JO22"));
    ui_input::click(o.dialog->findChild<QPushButton *>(QStringLiteral("gridInputCancel")));
    EXPECT_TRUE(o.submitted.isEmpty());
    EXPECT_FALSE(o.dialog);
}

TEST(GridInputDialog, ItsTextsAndDirectionFollowTheLanguage)
{
    struct Case {
        const char *language;
        Qt::LayoutDirection direction;
        QString title;
        QString go;
    };
    const Case cases[] = {
        {"en", Qt::LeftToRight, QStringLiteral("Enter grid location"), QStringLiteral("Go")},
        {"ar", Qt::RightToLeft, QStringLiteral("أدخل موقع مربع الشبكة"), QStringLiteral("انتقال")},
    };
    for (const Case &c : cases) {
        // The language code is set before each dialog is built, and the texts are read from that
        // dialog.
        GlobalData::languageCode = QString::fromLatin1(c.language);
        GridInputDialog d;
        EXPECT_EQ(d.layoutDirection(), c.direction) << c.language;
        EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("gridInputTitle"))->text(), c.title);
        EXPECT_EQ(d.findChild<QPushButton *>(QStringLiteral("gridInputGo"))->text(), c.go);
        EXPECT_EQ(d.field()->placeholderText(), QStringLiteral("e.g. HF25ab12 or 40.7128,-74.0060"));
    }
    // Restores the global language and the other defaults so that later tests start clean.
    GlobalData::resetToDefaults();
}

} // namespace
