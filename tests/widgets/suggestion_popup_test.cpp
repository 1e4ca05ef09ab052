/*
 * Checks suggestion_popup::passOutsideClicksOn on a line edit's completer list. For each case a
 * fresh window with a field, a stretch and a button is shown, "a" is typed to open the list, and
 * one click is delivered to a top-level window handle as the window system would hand it over.
 * Afterwards the list must be closed, the button's click count and the field's text must match the
 * case, and the button must not be left pressed.
 */
#include "widgets/suggestion_popup.h"

#include "support/ui_input.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace suggestion_popup_tests {

// Each click arrives at a window, as the window system hands it over, while the list shows.
TEST(SuggestionPopup, AClickOutsideTheListClosesItAndStillActs)
{
    // Where the click lands; buttonClicks and text are the button's click count and the field's
    // text expected afterwards.
    enum Where { onButton, onSuggestion, onEmptySpace };
    const struct {
        Where where;
        int buttonClicks;
        QString text;
    } cases[] = {
        {onButton, 1, "a"},
        {onSuggestion, 0, "alpha"},
        {onEmptySpace, 0, "a"},
    };
    // Each case builds its own window, so an open list or a pressed button from one case cannot
    // carry into the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.where));
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        auto *button = new QPushButton(QStringLiteral("Save"), &window);
        column->addWidget(field);
        column->addStretch(1);
        column->addWidget(button); // below the list's reach
        auto *completer = new QCompleter(QStringList{"alpha", "alps"}, field);
        field->setCompleter(completer);
        suggestion_popup::passOutsideClicksOn(completer);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        window.resize(300, 500);
        window.show();
        ui_input::inLoop([] {});
        field->setFocus();
        // "a" matches both "alpha" and "alps", so the list opens with two rows.
        ui_input::type(field, "a");
        QAbstractItemView *popup = completer->popup();
        ASSERT_TRUE(ui_input::spinUntil([&] { return popup->isVisible(); }));

        ui_input::inLoop([&] {
            switch (c.where) {
            case onButton:
                // The click goes to the top-level window's handle, so the button's centre is
                // mapped into window coordinates.
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&window, button->rect().center()));
                break;
            case onSuggestion:
                // The list lives in its own window; row 0 ("alpha") is mapped from the list's
                // viewport into that window's coordinates.
                QTest::mouseClick(popup->window()->windowHandle(), Qt::LeftButton, {},
                                  popup->viewport()->mapTo(popup->window(), popup->visualRect(popup->model()->index(0, 0)).center()));
                break;
            case onEmptySpace:
                // A point in the stretch between field and button, near the right edge of the
                // 300x500 window.
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(290, 300));
                break;
            }
        });
        ui_input::inLoop([] {});
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(clicks, c.buttonClicks);
        EXPECT_EQ(field->text(), c.text);
        // Not down means the button got its release as well as its press.
        EXPECT_FALSE(button->isDown());
    }
}

} // namespace suggestion_popup_tests
