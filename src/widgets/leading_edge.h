#pragma once

#include <Qt>

class QLabel;
class QWidget;

// Where lines start on a page. A label aligns plain text by the text's own
// direction, so an English caption would keep to the left of a right-to-left
// page (Qt::AlignLeading included) while its field moves right: these pin it
// to the page's side instead.
namespace leading_edge {

// The leading side of a page of this direction, as a physical alignment.
Qt::Alignment alignment(Qt::LayoutDirection direction);
// The same for the widget's own layout direction.
Qt::Alignment alignment(const QWidget *widget);

// Keeps the label's text on the leading side of its own layout direction, now
// and whenever that direction changes (a new parent, a change of language);
// its vertical alignment stays as it is.
void follow(QLabel *label);

} // namespace leading_edge
