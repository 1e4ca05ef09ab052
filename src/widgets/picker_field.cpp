#include "widgets/picker_field.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace picker_field {

namespace {

class Opener : public QObject {
public:
    Opener(QLineEdit *field, std::function<void()> open) : QObject(field), m_open(std::move(open))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            m_open();
            break;
        case QEvent::ShortcutOverride:
            // Claimed before any shortcut of the window can take it.
            if (opensPicker(static_cast<QKeyEvent *>(event))) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (opensPicker(static_cast<QKeyEvent *>(event))) {
                m_open();
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_open;
};

} // namespace

bool opensPicker(const QKeyEvent *event)
{
    // Enter comes from the keypad; it counts as Return.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4:
        return mods == Qt::NoModifier;
    case Qt::Key_Down:
        return mods == Qt::AltModifier;
    default:
        return false;
    }
}

void openOnClickOrKey(QLineEdit *field, std::function<void()> open)
{
    new Opener(field, std::move(open));
}

} // namespace picker_field
