#pragma once

// Walks a window's Tab chain with real key presses and measures, at each stop,
// how much the focus changes what the window shows there.

#include "support/ink.h"
#include "support/ui_input.h"
#include "widgets/focus_ring.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace focus_walk {

struct Stop {
    QPointer<QWidget> widget;
    QString name;     // class and object name, for messages
    double mark = 1.; // the strongest change the focus makes there, as a contrast ratio
};

inline QString nameOf(const QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
}

// The strongest contrast between the two pictures inside area.
inline double strongestChange(const QImage &without, const QImage &with, QRect area)
{
    area &= with.rect();
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, ink::contrastRatio(with.pixelColor(x, y), without.pixelColor(x, y)));
    return best;
}

// Presses Tab in window until the focus comes back to the first stop it met
// (at most maxPresses times). Each stop is rendered with the focus and again
// with it taken away for a moment; the mark is read over the stop and the room
// a ring around it takes. The focus comes back as a shortcut brings it, so a
// list keeps the item inside it that held it.
inline std::vector<Stop> tabThrough(QWidget *window, int maxPresses = 60)
{
    focus_ring::install(); // as the program has it
    std::vector<Stop> stops;
    QWidget *first = nullptr;
    for (int presses = 0; presses < maxPresses; ++presses) {
        ui_input::windowKey(window, Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        if (!focused || focused == first)
            break;
        if (!first)
            first = focused;
        const QImage with = ink::render(window);
        ui_input::inLoop([focused] { focused->clearFocus(); });
        const QImage without = ink::render(window);
        const int room = focus_ring::outsideRoom;
        const QRect area = ink::rectIn(window, focused).adjusted(-room, -room, room, room);
        stops.push_back({focused, nameOf(focused), strongestChange(without, with, area)});
        ui_input::inLoop([focused] { focused->setFocus(Qt::ShortcutFocusReason); });
    }
    return stops;
}

} // namespace focus_walk
