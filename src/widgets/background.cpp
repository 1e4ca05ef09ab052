#include "widgets/background.h"

#include "utils/theme_colors.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

Background::Background(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The gradient's colours are opaque and fill the whole widget: what lies
    // under it is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (child)
        setChild(child);
}

void Background::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    if (m_child) {
        layout()->removeWidget(m_child);
        m_child->deleteLater();
    }
    m_child = child;
    if (child)
        layout()->addWidget(child);
}

QSize Background::sizeHint() const
{
    // As big as the window it belongs to; the screen when it has none yet.
    if (const QWidget *w = window(); w && w != this && w->isVisible())
        return w->size();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableSize();
    return QWidget::sizeHint();
}

void Background::paintGradient(QPainter &painter, const QRectF &rect)
{
    const auto colours = ThemeColors::backgroundGradient();
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0.0, colours[0]);
    gradient.setColorAt(1.0, colours[1]);
    painter.fillRect(rect, gradient);
}

void Background::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintGradient(painter, rect());
}

#include "moc_background.cpp"
