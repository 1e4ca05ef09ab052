#pragma once

// Answering a question whose yes cannot be undone with the keys: Enter (main
// or keypad) and Escape must each answer no, so Cancel holds the focus and the
// default; the destructive button is reached with Tab.

#include "support/ink.h"
#include "support/ui_input.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace question_keys {

// A question a page asks: the dialog's object name, the click that asks it, the
// key that confirms it once Tab reached the destructive button, and how many
// records are left after that yes.
struct Question {
    const char *dialog;
    std::function<void()> ask;
    int confirmKey;
    qsizetype leftAfterYes;
};

inline const std::pair<int, Qt::KeyboardModifiers> answeringNo[] = {
    {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Escape, Qt::NoModifier}};

// Asks, checks that cancel holds the focus and the default of the dialog that
// opens, and presses key on it; waits until the dialog has gone.
inline void answerWithKey(const std::function<void()> &ask, const QString &dialogName, const char *cancelName,
                          const char *confirmName, int key, Qt::KeyboardModifiers mods)
{
    SCOPED_TRACE(key);
    ask();
    QPointer<QDialog> dialog = ui_input::waitForDialog(dialogName);
    ASSERT_TRUE(dialog) << dialogName.toStdString();
    auto *cancel = dialog->findChild<QPushButton *>(QString::fromLatin1(cancelName));
    EXPECT_EQ(dialog->focusWidget(), cancel);
    EXPECT_TRUE(cancel->isDefault());
    EXPECT_FALSE(dialog->findChild<QPushButton *>(QString::fromLatin1(confirmName))->isDefault());
    ui_input::windowKey(dialog, key, mods);
    ASSERT_TRUE(ui_input::spinUntil([&] { return !dialog; }));
}

// Asks, moves to the destructive button with Tab and presses key on it.
inline void confirmWithTab(const std::function<void()> &ask, const QString &dialogName, const char *confirmName, int key)
{
    ask();
    QPointer<QDialog> dialog = ui_input::waitForDialog(dialogName);
    ASSERT_TRUE(dialog) << dialogName.toStdString();
    ui_input::windowKey(dialog, Qt::Key_Tab);
    EXPECT_EQ(dialog->focusWidget(), dialog->findChild<QPushButton *>(QString::fromLatin1(confirmName)));
    ui_input::windowKey(dialog, key);
}

// An open question read in a direction: each line of its text starts at the
// dialog's leading side, and the answer returned (its object name) is the one
// that comes first from that side. A question mirrored right to left puts the
// same answer first, from the right, as it has first from the left in English.
inline QString firstAnswerFromLeadingSide(QDialog *dialog, const char *cancelName, const char *confirmName,
                                          Qt::LayoutDirection direction)
{
    const bool rtl = direction == Qt::RightToLeft;
    auto *cancel = dialog->findChild<QPushButton *>(QString::fromLatin1(cancelName));
    auto *confirm = dialog->findChild<QPushButton *>(QString::fromLatin1(confirmName));
    EXPECT_TRUE(cancel && confirm);
    if (!cancel || !confirm)
        return QString();
    const QImage shot = ink::render(dialog);
    int lines = 0;
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(dialog))
            continue;
        const QRect area = ink::rectIn(dialog, label);
        const auto text = ink::span(shot, area);
        EXPECT_TRUE(text) << label->text().toStdString();
        if (!text)
            continue;
        const int fromLeading = rtl ? area.right() - text->second : text->first - area.left();
        EXPECT_LE(fromLeading, 4) << label->text().toStdString() << " starts " << fromLeading << " px from the leading side";
        ++lines;
    }
    EXPECT_GE(lines, 2) << "a title and a question";
    const int cancelAt = ink::rectIn(dialog, cancel).center().x();
    const int confirmAt = ink::rectIn(dialog, confirm).center().x();
    return (cancelAt < confirmAt) != rtl ? cancel->objectName() : confirm->objectName();
}

// Whether OK comes before Cancel from the leading side of a picker's button
// box, read in direction: a picker mirrored right to left answers as the same
// picker does left to right.
inline bool okFirstFromLeadingSide(QDialog *dialog, Qt::LayoutDirection direction)
{
    auto *box = dialog->findChild<QDialogButtonBox *>();
    EXPECT_NE(box, nullptr);
    if (!box)
        return false;
    const int ok = ink::rectIn(dialog, box->button(QDialogButtonBox::Ok)).center().x();
    const int cancel = ink::rectIn(dialog, box->button(QDialogButtonBox::Cancel)).center().x();
    return (ok < cancel) != (direction == Qt::RightToLeft);
}

} // namespace question_keys
