#include "widgets/info_page_parts.h"

#include "globaldata.h"

#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace info_page_parts {

QColor textColor()
{
    return GlobalData::darkModeEnabled ? QColor(0xE6, 0xE9, 0xEF) : QColor(0x0D, 0x2B, 0x45);
}

QColor mutedColor()
{
    return GlobalData::darkModeEnabled ? QColor(0xA8, 0xB2, 0xC1) : QColor(0x5A, 0x67, 0x78);
}

QColor linkColor()
{
    return GlobalData::darkModeEnabled ? QColor(0x82, 0xB1, 0xFF) : QColor(0x15, 0x65, 0xC0);
}

QColor cardColor()
{
    return GlobalData::darkModeEnabled ? QColor(0x16, 0x24, 0x3A) : QColor(0xFF, 0xFF, 0xFF, 0xE6);
}

QString copyrightText()
{
    // The year is read when the text is built, not kept from an earlier call.
    return QStringLiteral("© %1 Pelorin — the Pelorin team\nSatellite operating for radio amateurs")
        .arg(QDate::currentDate().year());
}

QLabel *copyrightNotice(QWidget *parent)
{
    auto *label = new QLabel(copyrightText(), parent);
    label->setObjectName(QStringLiteral("copyrightNotice"));
    label->setAlignment(Qt::AlignCenter);
    label->setLayoutDirection(Qt::LeftToRight);
    QFont f = label->font();
    f.setBold(true);
    // The size follows the global scale: with a scale of 1.25 it is 11.25 points.
    f.setPointSizeF(9 * GlobalData::fontScale);
    label->setFont(f);
    // The colour is fixed when the label is created; nothing here updates it when the theme
    // changes.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(mutedColor().name()));
    return label;
}

QWidget *spinner(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("busySpinner"));
    // A range of 0 to 0 makes the bar show a busy animation instead of a fraction.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 6);
    return bar;
}

} // namespace info_page_parts

InfoLink::InfoLink(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setWordWrap(false);
    restyle(10);
}

void InfoLink::restyle(qreal pointSize)
{
    QFont f = font();
    f.setBold(true);
    f.setUnderline(true);
    f.setPointSizeF(pointSize);
    setFont(f);
    // Tab reaches the link and Return opens it: an edge in the page's text
    // colour, which stands out from the page more than the link's own, shows it has the focus.
    setStyleSheet(QStringLiteral("QLabel { color: %1; border: 2px solid transparent; border-radius: 4px; }"
                                 "QLabel:focus { border-color: %2; }")
                      .arg(info_page_parts::linkColor().name(), info_page_parts::textColor().name()));
}

void InfoLink::mouseReleaseEvent(QMouseEvent *event)
{
    // The signal fires only when the release lands inside the label, so dragging off the label
    // before releasing does not activate it. The base handler still runs.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
    QLabel::mouseReleaseEvent(event);
}

void InfoLink::keyPressEvent(QKeyEvent *event)
{
    // These keys are used up here and not passed to QLabel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT activated();
        return;
    }
    QLabel::keyPressEvent(event);
}

ExpandableCard::ExpandableCard(QWidget *header, QWidget *body, bool expanded, QWidget *parent)
    : QFrame(parent), m_header(header), m_body(body), m_chevron(new QLabel(this)), m_expanded(expanded)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(8);
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("cardHeader"));
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    // The caller's header is moved into the wrapper row, and m_header is then pointed at that
    // wrapper. So header() returns the wrapper, and the event filter watches the wrapper.
    header->setParent(top);
    row->addWidget(header, 1);
    row->addWidget(m_chevron, 0, Qt::AlignTop);
    layout->addWidget(top);
    body->setParent(this);
    layout->addWidget(body);
    top->setCursor(Qt::PointingHandCursor);
    top->installEventFilter(this);
    m_header = top;
    // m_expanded is already set, but this call applies the body's visibility and the chevron to
    // match.
    setExpanded(expanded);
}

void ExpandableCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_body->setVisible(expanded);
    m_chevron->setText(expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
    // The chevron's colour is read again on every toggle, so it follows the current theme.
    m_chevron->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::mutedColor().name()));
}

bool ExpandableCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            setExpanded(!m_expanded);
            // Returning true uses up the release, so it does not go on to the wrapper.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void ExpandableCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(info_page_parts::cardColor());
    // The half-pixel inset keeps the antialiased edge inside the widget; with no pen, only the
    // fill is drawn.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

#include "moc_info_page_parts.cpp"
