#include "widgets/leading_edge.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace leading_edge {

namespace {

void place(QLabel *label)
{
    label->setAlignment(alignment(label) | (label->alignment() & ~Qt::AlignHorizontal_Mask));
}

// Lives as the label's child: the label is placed again on each change of its direction.
class Follower : public QObject {
public:
    explicit Follower(QLabel *label) : QObject(label) { label->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutDirectionChange)
            place(static_cast<QLabel *>(watched));
        return false;
    }
};

} // namespace

Qt::Alignment alignment(Qt::LayoutDirection direction)
{
    return Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

Qt::Alignment alignment(const QWidget *widget)
{
    return alignment(widget->layoutDirection());
}

void follow(QLabel *label)
{
    place(label);
    new Follower(label);
}

} // namespace leading_edge
