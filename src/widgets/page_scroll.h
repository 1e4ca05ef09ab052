#pragma once

class QScrollArea;
class QWidget;

// A page body that scrolls up and down as a whole when the window is shorter
// than the body's least height, and fills the window otherwise. The scroll
// area paints nothing of its own, so the page gradient behind it shows.
namespace page_scroll {

QScrollArea *verticalPage(QWidget *body);

} // namespace page_scroll
