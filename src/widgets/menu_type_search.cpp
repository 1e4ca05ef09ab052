/*
 * Adds a key filter to a QMenu that turns printable keys into a search by typing. Each key extends
 * the typed prefix, a pause longer than the keyboard input interval starts a new prefix, and the
 * matching entry becomes the menu's active action. The filter object is parented to the menu, so
 * it lives and dies with it.
 */
#include "widgets/menu_type_search.h"

#include "platform/clock.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace menu_type_search {
namespace {

class TypeSearch : public QObject {
public:
    explicit TypeSearch(QMenu *menu) : QObject(menu), m_menu(menu) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_menu || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift and keypad are masked out, so capital letters and keypad digits still search; any
        // other modifier lets the key through to the menu.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        const QString text = key->text();
        // Space keeps picking the highlighted entry; control keys keep moving.
        if (mods != Qt::NoModifier || text.size() != 1 || !text.at(0).isPrint() || text.at(0).isSpace())
            return false;
        const qint64 now = Clock::instance().nowMs();
        if (now - m_lastKeyMs > QApplication::keyboardInputInterval())
            m_typed.clear();
        m_lastKeyMs = now;
        m_typed += text;
        if (QAction *match = find())
            m_menu->setActiveAction(match);
        // The key is consumed even when nothing matches, so the menu's own handling of that key
        // does not run.
        return true;
    }

private:
    static bool pickable(const QAction *a) { return a->isVisible() && a->isEnabled() && !a->isSeparator(); }

    // A letter typed alone (or again) steps to the next entry that begins with
    // it; a longer prefix narrows from the highlighted entry on.
    QAction *find() const
    {
        const QList<QAction *> actions = m_menu->actions();
        // True when every typed character equals the first, as in "qqq". Then only "q" is
        // searched, starting after the highlighted entry, so repeating a letter cycles through the
        // entries that begin with it.
        const bool oneLetter = m_typed.count(m_typed.front()) == m_typed.size();
        const QString prefix = oneLetter ? m_typed.left(1) : m_typed;
        const int current = actions.indexOf(m_menu->activeAction());
        const int from = current < 0 ? 0 : (oneLetter ? current + 1 : current);
        for (int i = 0; i < actions.size(); ++i) {
            // The index wraps, so one search looks once round the whole list, starting from the
            // first entry when nothing is highlighted.
            QAction *a = actions.at((from + i) % actions.size());
            // Ampersand mnemonic markers are stripped first, so "Q&O-100" still matches the prefix
            // "QO".
            if (pickable(a) && QString(a->text()).remove(QLatin1Char('&')).startsWith(prefix, Qt::CaseInsensitive))
                return a;
        }
        return nullptr;
    }

    QMenu *m_menu;
    QString m_typed;
    qint64 m_lastKeyMs = 0;
};

} // namespace

void install(QMenu *menu)
{
    menu->installEventFilter(new TypeSearch(menu));
}

} // namespace menu_type_search
