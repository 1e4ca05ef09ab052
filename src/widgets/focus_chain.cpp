#include "widgets/focus_chain.h"

#include <QList>
#include <QWidget>

namespace focus_chain {

namespace {

void collect(const QWidget *parent, QList<QWidget *> &stops)
{
    for (QObject *object : parent->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow())
            continue;
        // A widget that hands its focus to another is no stop of its own.
        if ((child->focusPolicy() & Qt::TabFocus) && !child->focusProxy())
            stops.append(child);
        collect(child, stops);
    }
}

} // namespace

void followTree(QWidget *root)
{
    QList<QWidget *> stops;
    collect(root, stops);
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace focus_chain
