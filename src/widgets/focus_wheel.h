#pragma once

class QWidget;

// Value controls (sliders, spin boxes, drop-downs) inside a page that scrolls:
// the wheel changes them only once they have keyboard focus (a click or Tab
// gives it); otherwise it passes to the page, which scrolls. Ordinary scrolling
// never changes a setting.
namespace focus_wheel {

// Makes the control take focus by click or Tab but not by the wheel, and
// hands the wheel on while it has no focus.
void takeWheelOnlyWhenFocused(QWidget *control);

} // namespace focus_wheel
