#pragma once

class QPainter;
class QRect;
class QWidget;

// A visible ring around the icon-only button that has keyboard focus. Their
// flat, style-sheet looks draw no focus of their own, so a keyboard user
// could not see where Tab had gone.
namespace focus_ring {

// Watches focus in the whole application; later calls do nothing.
void install();

// Whether the widget counts as an icon-only button (no words on it: an icon,
// or one glyph of the icon font, a symbol or an emoji).
bool isIconOnlyButton(const QWidget *widget);

// Where a button with words draws its keyboard focus ring: inside its edge
// (the application's style does), this far in and this thick.
constexpr int innerRingInset = 3;
constexpr int innerRingWidth = 2;

// Whether the widget's keyboard focus ring goes around it: an icon-only
// button, or a button whose label leaves no room for the ring inside.
bool ringsOutside(const QWidget *widget);

// The widget the ring is around now; nullptr when none shows.
QWidget *ringedWidget();

// How far the ring reaches outside its button. The ring lies on the window, or
// on the viewport of the scroll area the button is in, above the widgets
// there: only their edges cut it, so a button kept this far from them shows
// its ring whole.
constexpr int outsideRoom = 5;

// Paints the ring around a button at buttonRect, as the ring widget shows it,
// for views that paint their buttons themselves (a list's cards).
void paintAround(QPainter &painter, const QRect &buttonRect);

// Shows the ring just inside the edge of a large widget (a map, a page that
// scrolls) while it holds the keyboard focus: around it, the ring would fall
// outside the window.
void ringInside(QWidget *widget);

} // namespace focus_ring
