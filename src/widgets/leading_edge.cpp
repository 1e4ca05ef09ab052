#include "widgets/leading_edge.h"

#include <QWidget>

namespace leading_edge {

Qt::Alignment alignment(Qt::LayoutDirection direction)
{
    return Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

Qt::Alignment alignment(const QWidget *widget)
{
    return alignment(widget->layoutDirection());
}

} // namespace leading_edge
