#include "widgets/page_scroll.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <QScrollArea>

namespace page_scroll {

namespace {

// The area fits its body again whenever the body's layout changes: a list that
// fills up raises the body's least height, and the area learns of it only
// through its own layout request.
class RefitOnLayoutChange : public QObject {
public:
    RefitOnLayoutChange(QScrollArea *area, QWidget *body) : QObject(area), m_area(area), m_body(body)
    {
        body->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_body && event->type() == QEvent::LayoutRequest && m_area)
            QCoreApplication::postEvent(m_area, new QEvent(QEvent::LayoutRequest));
        return false;
    }

private:
    QPointer<QScrollArea> m_area;
    QObject *m_body;
};

} // namespace

QScrollArea *verticalPage(QWidget *body)
{
    auto *scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own: it shows nothing focused, and Tab scrolls to each control it reaches.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    body->setAutoFillBackground(false); // setWidget turned it on
    new RefitOnLayoutChange(scroll, body);
    return scroll;
}

} // namespace page_scroll
