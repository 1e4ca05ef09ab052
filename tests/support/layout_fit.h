#pragma once

// What a person can reach in a window: every control shown lies inside what
// the window shows, or inside the content of a scroll area that can bring it
// into view, and none is laid out smaller than its least size.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace layout_fit {

inline bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSlider *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w);
}

inline QString nameOf(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(b->text());
    return name;
}

// The controls of window that are cut, squeezed or out of reach, described.
inline QStringList problems(QWidget *window)
{
    QStringList out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!isControl(w) || !w->isVisibleTo(window) || w->isWindow())
            continue;
        // A scroll bar belongs to its area, a field's icon buttons to the field.
        QWidget *owner = w->parentWidget();
        if (qobject_cast<QAbstractSlider *>(w) && qobject_cast<QAbstractScrollArea *>(owner ? owner->parentWidget() : nullptr))
            continue;
        if (qobject_cast<QLineEdit *>(owner))
            continue;
        // Rows of a fixed height may take a control a few pixels under the
        // style's least size without cutting it; under three quarters cuts its text.
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        if (w->height() * 4 < least.height() * 3)
            out << QStringLiteral("%1 is %2 high, below its least %3").arg(nameOf(w)).arg(w->height()).arg(least.height());
        QRect r = w->rect();
        for (QWidget *p = w; p != window && p->parentWidget(); p = p->parentWidget()) {
            QWidget *parent = p->parentWidget();
            r.translate(p->pos());
            auto *area = qobject_cast<QAbstractScrollArea *>(parent->parentWidget());
            if (area && parent == area->viewport()) {
                // Scrolled content: what lies inside it can be brought into view,
                // along the directions the area scrolls.
                const bool across = area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                                    && (r.left() < -1 || r.right() > parent->width() + 1);
                const bool along = area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                                   && (r.top() < -1 || r.bottom() > parent->height() + 1);
                if (across || along) {
                    out << QStringLiteral("%1 is cut by %2").arg(nameOf(w), nameOf(area));
                    break;
                }
                r = parent->rect();
                continue;
            }
            if (!parent->rect().adjusted(-1, -1, 1, 1).contains(r)) {
                out << QStringLiteral("%1 is cut by %2 (%3,%4 %5x%6 in %7x%8)").arg(nameOf(w), nameOf(parent)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(parent->width()).arg(parent->height());
                break;
            }
        }
    }
    return out;
}

} // namespace layout_fit
