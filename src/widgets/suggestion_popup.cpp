#include "widgets/suggestion_popup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QMouseEvent>
#include <QWindow>

namespace suggestion_popup {

namespace {

class OutsideClickRelay : public QObject {
public:
    explicit OutsideClickRelay(QAbstractItemView *popup) : QObject(popup), m_popup(popup), m_watched(popup)
    {
        // The toolkit's own replay of such a press, where a platform has one,
        // would press the target a second time.
        popup->setAttribute(Qt::WA_NoMouseReplay);
        // Filters run newest first: this one sees the press before the completer hides the list.
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // By address: the list still sends events while it is being destroyed,
        // when it is no longer a list and must not be looked at as one.
        if (watched != m_watched || event->type() != QEvent::MouseButtonPress)
            return false;
        auto *press = static_cast<QMouseEvent *>(event);
        if (m_popup->rect().contains(press->position().toPoint()))
            return false;
        const QPointF global = press->globalPosition();
        m_popup->hide();
        QWidget *target = QApplication::widgetAt(global.toPoint());
        QWindow *window = target ? target->window()->windowHandle() : nullptr;
        if (!window || !target->isEnabled())
            return true;
        // Through the target's window, as the press would have come without
        // the list, so the release that follows finds the same receiver.
        const QPointF local = window->mapFromGlobal(global);
        QMouseEvent again(QEvent::MouseButtonPress, local, local, global, press->button(), press->buttons(),
                          press->modifiers(), press->pointingDevice());
        again.setTimestamp(press->timestamp());
        QCoreApplication::sendEvent(window, &again);
        return true;
    }

private:
    QAbstractItemView *const m_popup; // our parent: it outlives us
    const QObject *const m_watched;
};

} // namespace

void passOutsideClicksOn(QCompleter *completer)
{
    if (completer && completer->popup())
        new OutsideClickRelay(completer->popup());
}

} // namespace suggestion_popup
