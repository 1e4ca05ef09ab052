/*
 * Builds and paints the title strip of a settings section. The constructor lays out the title, an
 * optional badge, a stretch, and either the action or a fixed spacer. It then calls rebuild, which
 * sets the theme text colour and fits the title. fitTitle runs again on every resize and title
 * change, so the font always matches the current width. paintEvent fills a shape that is rounded
 * at the top and square at the bottom.
 */
#include "widgets/settings_section_header.h"

#include "globaldata.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

SettingsSectionHeader::SettingsSectionHeader(QString title, QWidget *titleAction, QWidget *badge, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_text(std::move(title)), m_action(titleAction)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(6);
    m_title->setWordWrap(false);
    m_title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(m_title, 0);
    if (badge)
        row->addWidget(badge, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (m_action) {
        row->addWidget(m_action, 0, Qt::AlignVCenter);
    } else {
        // Keeps the strip as tall as one with an action.
        auto *spacer = new QWidget(this);
        spacer->setFixedSize(12, 12);
        row->addWidget(spacer);
    }
    rebuild();
}

void SettingsSectionHeader::setTitle(const QString &title)
{
    m_text = title;
    fitTitle();
}

QString SettingsSectionHeader::title() const
{
    return m_text;
}

void SettingsSectionHeader::rebuild()
{
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                               .arg(GlobalData::darkModeEnabled ? QStringLiteral("#FFFFFF") : QStringLiteral("#0D2B45")));
    fitTitle();
    update();
}

void SettingsSectionHeader::fitTitle()
{
    // Scale the title down to the room the strip leaves instead of wrapping it.
    QFont f = FontConstants::tarn_GlobalFontStyle().withSize(12).withWeight(QFont::Black).font();
    // Room is the width minus 60 minus the action's width (or 12 for the spacer), and never less
    // than 40. For example, a width of 300 with a 24 px action gives 216.
    const int room = qMax(40, width() - 60 - (m_action ? m_action->width() : 12));
    // Each step shrinks the font by 10%, for at most 8 steps. The loop stops once the text fits or
    // the size is no longer above 6. From 12 the steps are 10.8, 9.72, 8.75, 7.87, 7.09, 6.38 and
    // 5.74, where it stops.
    for (int i = 0; i < 8 && QFontMetricsF(f).horizontalAdvance(m_text) > room && f.pointSizeF() > 6; ++i)
        f.setPointSizeF(f.pointSizeF() * 0.9);
    m_title->setFont(f);
    m_title->setText(m_text);
}

void SettingsSectionHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTitle();
}

void SettingsSectionHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    // The rectangle over the lower half squares off the bottom corners. Winding fill and
    // simplified() then merge the two shapes into one outline.
    path.addRect(r.adjusted(0, r.height() / 2, 0, 0));
    path.setFillRule(Qt::WindingFill);
    p.fillPath(path.simplified(), ThemeColors::panelHeaderColor());
}

#include "moc_settings_section_header.cpp"
