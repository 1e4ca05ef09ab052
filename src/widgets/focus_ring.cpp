#include "widgets/focus_ring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace focus_ring {

namespace {

// The ring itself: drawn just outside the button, above its neighbours, and
// transparent for the mouse (QFocusFrame follows the widget's moves and size).
class Ring : public QFocusFrame {
public:
    Ring() { setObjectName(QStringLiteral("keyboardFocusRing")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QWidget *target = widget();
        if (!target)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        // Round buttons get a round ring, the others one with soft corners.
        const bool round = std::abs(target->width() - target->height()) <= 4;
        const qreal radius = round ? std::min(r.width(), r.height()) / 2 : 6;
        p.setPen(QPen(QApplication::palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
    }
};

QPointer<Ring> &ring()
{
    static QPointer<Ring> r;
    return r;
}

class FocusWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::FocusOut) {
            if (ring() && ring()->widget() == widget)
                ring()->setWidget(nullptr);
            return false;
        }
        // Only keyboard focus shows the ring, as on the desktop: a click shows where it went already.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                                || reason == Qt::ShortcutFocusReason;
        if (!byKeyboard || !isIconOnlyButton(widget))
            return false;
        if (!ring())
            ring() = new Ring;
        ring()->setWidget(widget);
        ring()->show();
        return false;
    }
};

} // namespace

void install()
{
    static QPointer<FocusWatcher> watcher;
    if (watcher || !qApp)
        return;
    watcher = new FocusWatcher(qApp);
    qApp->installEventFilter(watcher);
}

bool isIconOnlyButton(const QWidget *widget)
{
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    if (!button)
        return false;
    // One glyph at most: an icon-font character, a symbol or an emoji (two UTF-16 units).
    return button->text().trimmed().size() <= 2;
}

QWidget *ringedWidget()
{
    return ring() && ring()->isVisible() ? ring()->widget() : nullptr;
}

} // namespace focus_ring
