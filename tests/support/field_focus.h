#pragma once

// How a field shows the keyboard focus: its window grabbed with the focus on
// another control and then on the field, and what changed along its edge.

#include "support/ink.h"
#include "support/picker_keys.h"

#include <QLineEdit>

#include <array>

namespace field_focus {

struct Edge {
    // The weakest side against the field unfocused (ink::focusMarkContrast).
    double contrast;
    // Left, right, top and bottom: pixels that changed by 3:1 or more.
    std::array<int, 4> widths;
};

inline Edge edgeOf(QLineEdit *field, QWidget *other)
{
    QWidget *root = field->window();
    picker_keys::focus(other);
    const QImage without = ink::render(root);
    picker_keys::focus(field);
    const QImage with = ink::render(root);
    const QRect area = ink::rectIn(root, field);
    return {ink::focusMarkContrast(without, with, area, 2), ink::focusMarkWidths(without, with, area, 3.0)};
}

} // namespace field_focus
