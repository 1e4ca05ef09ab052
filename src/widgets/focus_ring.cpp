#include "widgets/focus_ring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QProxyStyle>

#include <algorithm>
#include <cmath>

namespace focus_ring {

namespace {

constexpr int ringMargin = outsideRoom;
constexpr qreal ringWidth = 2.5;

// Only keyboard focus shows the ring, as on the desktop: a click shows where it went already.
bool byKeyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// Leaves room around the button for a gap and the ring.
class RingStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
            return ringMargin;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    // No mask cut to a rectangular band: a round ring crosses inside it. The
    // ring paints nothing over the button and lets the mouse through.
    // On the window, or on the viewport of the scroll area the button lies in,
    // above the widgets there, rather than inside the button's parent: a parent
    // that holds its buttons up to its edges (a row, a tick row, a field with
    // its info button) cut the ring to a sliver.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_FocusFrame_Mask)
            return 0;
        if (hint == SH_FocusFrame_AboveWidget)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The ring itself: drawn a little outside the button, with a gap that keeps it
// apart from a button of a like colour, above its neighbours and transparent
// for the mouse (QFocusFrame follows the widget's moves and size).
class Ring : public QFocusFrame {
public:
    Ring()
    {
        setObjectName(QStringLiteral("keyboardFocusRing"));
        auto *style = new RingStyle;
        style->setParent(this);
        setStyle(style);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QWidget *target = widget();
        if (!target)
            return;
        QPainter p(this);
        paintAround(p, rect().adjusted(ringMargin, ringMargin, -ringMargin, -ringMargin));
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
        if (!byKeyboard(static_cast<QFocusEvent *>(event)->reason()) || !ringsOutside(widget))
            return false;
        if (!ring())
            ring() = new Ring;
        ring()->setWidget(widget);
        ring()->show();
        return false;
    }
};

// Lies over the whole widget, above its children, lets the mouse through and
// paints the ring inside the widget's edge while the widget holds the focus
// the keyboard gave it.
class InsideRing : public QWidget {
public:
    explicit InsideRing(QWidget *target) : QWidget(target), m_target(target)
    {
        setObjectName(QStringLiteral("keyboardFocusRingInside"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_target)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            if (byKeyboard(static_cast<QFocusEvent *>(event)->reason())) {
                setGeometry(m_target->rect());
                raise();
                show();
            }
            break;
        case QEvent::FocusOut:
            hide();
            break;
        case QEvent::Resize:
            setGeometry(m_target->rect());
            break;
        default:
            break;
        }
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int room = ringMargin;
        paintAround(p, rect().adjusted(room, room, -room, -room));
    }

private:
    QWidget *m_target;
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
    // One glyph at most: an icon-font character, a symbol, or an emoji (two
    // UTF-16 units, or one with a variation selector). Two letters are a word:
    // "OK" draws its own focus as the other buttons with words do.
    const QString text = button->text().trimmed();
    if (text.size() <= 1)
        return true;
    return text.size() == 2 && (text.at(0).isHighSurrogate() || text.at(1).isMark());
}

bool ringsOutside(const QWidget *widget)
{
    if (isIconOnlyButton(widget))
        return true;
    const auto *button = qobject_cast<const QPushButton *>(widget);
    if (!button)
        return false;
    // The ring inside the edge must clear the label: a tight chip has no room.
    const int ring = innerRingInset + innerRingWidth;
    const QFontMetrics metrics(button->font());
    int labelWidth = metrics.horizontalAdvance(button->text());
    if (!button->icon().isNull())
        labelWidth += button->iconSize().width() + 4;
    const int labelHeight = std::max(metrics.tightBoundingRect(button->text()).height(),
                                     button->icon().isNull() ? 0 : button->iconSize().height());
    return button->width() - 2 * ring - 4 < labelWidth || button->height() - 2 * ring < labelHeight + 2;
}

QWidget *ringedWidget()
{
    return ring() && ring()->isVisible() ? ring()->widget() : nullptr;
}

void paintAround(QPainter &painter, const QRect &buttonRect)
{
    // A dark ring with a light edge inside it on a light window, the other way
    // round on a dark one: one of the two stands out from whatever the ring
    // crosses (a map, a card, the page), where one colour alone can vanish.
    const bool dark = QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
    const QColor ring = QColor::fromRgba(dark ? 0xFF64B4FF : 0xFF0D47A1);
    const QColor edge = dark ? QColor(Qt::black) : QColor(Qt::white);
    constexpr qreal edgeWidth = 1.5;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Round buttons get a round ring, the others one with soft corners.
    const bool round = std::abs(buttonRect.width() - buttonRect.height()) <= 4;
    const auto stroke = [&](qreal fromButton, qreal width, const QColor &colour) {
        const qreal d = fromButton + width / 2;
        const QRectF r = QRectF(buttonRect).adjusted(-d, -d, d, d);
        const qreal radius = round ? std::min(r.width(), r.height()) / 2 : d + 4.25; // concentric corners, 8 px on the ring
        painter.setPen(QPen(colour, width));
        painter.drawRoundedRect(r, radius, radius);
    };
    stroke(ringMargin - ringWidth - edgeWidth, edgeWidth, edge);
    stroke(ringMargin - ringWidth, ringWidth, ring);
    painter.restore();
}

void ringInside(QWidget *widget)
{
    if (!widget->findChild<QWidget *>(QStringLiteral("keyboardFocusRingInside"), Qt::FindDirectChildrenOnly))
        new InsideRing(widget);
}

} // namespace focus_ring

