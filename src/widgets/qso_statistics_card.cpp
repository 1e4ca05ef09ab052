/*
 * Builds a yearly statistics card with three figures, a bar chart of monthly contact counts and a
 * total, in one of two kinds: an on-screen card with year arrows, a share button and a footer, or
 * a fixed-width, bordered, left-to-right layout with a watermark for picture export. The card's
 * setStatistics keeps the figures, restyles, fills the labels and hands the same figures to the
 * chart. The chart then works out how many months to draw, whether the last one is still running,
 * and a common scale before it repaints. Colours are read from GlobalData::darkModeEnabled each
 * time the card restyles or the chart paints, so rebuild or setStatistics must follow a theme
 * change.
 */
#include "widgets/qso_statistics_card.h"

#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "utils/theme_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Month abbreviations, read as kMonths[m - 1] for months numbered 1 to 12.
const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// January to December: blue, cyan, teal, green, light green, lime, yellow,
// orange, deep orange, red, pink, purple.
const QRgb kMonthColours[12] = {0xFF2196F3, 0xFF00BCD4, 0xFF009688, 0xFF4CAF50, 0xFF8BC34A, 0xFFCDDC39,
                                0xFFFFEB3B, 0xFFFF9800, 0xFFFF5722, 0xFFF44336, 0xFFE91E63, 0xFF9C27B0};

// Read on every call, so restyle and paintEvent both take whichever theme is current at that
// moment.
QColor textColour()
{
    return GlobalData::darkModeEnabled ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x1a, 0x1a, 0x1a);
}

QColor mutedColour()
{
    return GlobalData::darkModeEnabled ? QColor(0xb0, 0xb0, 0xb0) : QColor(0x5f, 0x63, 0x68);
}

} // namespace

QsoMonthlyChart::QsoMonthlyChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qsoMonthlyChart"));
    setMinimumHeight(104);
    setLayoutDirection(Qt::LeftToRight);
}

void QsoMonthlyChart::setStatistics(const QsoStatistics &stats, const QDate &today)
{
    m_stats = stats;
    m_months = qso_statistics::monthsShown(stats.year, today);
    // The last month drawn is treated as unfinished when fewer than twelve months are shown, or
    // when the year is today's and today is still before December; paintEvent draws that bar in
    // grey with a muted label.
    m_placeholder = m_months < 12 || (stats.year == today.year() && today.month() < 12);
    m_scale = 0;
    // The scale is the highest count among the months shown: counts 3, 7 and 0 give 7. It is
    // raised to 1 for a year with no contacts, so barHeight is never given a zero scale.
    for (int m = 1; m <= m_months; ++m)
        m_scale = std::max(m_scale, stats.monthlyCounts.value(m));
    if (m_scale == 0)
        m_scale = 1;
    update();
}

double QsoMonthlyChart::barHeightOf(int month) const
{
    return qso_statistics::barHeight(m_stats.monthlyCounts.value(month), m_scale);
}

void QsoMonthlyChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Bars stand on a baseline 80 px down and grow upward. Month labels start 4 px below it in a
    // 16 px row, which ends at 100 px, inside the 104 px minimum height.
    const qreal band = 80;
    const qreal labelTop = band + 4;
    // Each month gets an equal column. The divisor is at least 1, so zero months shown does not
    // divide by zero. Example: 600 px wide with 12 months gives 50 px columns; bars are min(30,
    // 22) = 22 px wide, starting at (m - 1) * 50 + 14.
    const qreal column = qreal(width()) / std::max(m_months, 1);
    QFont small = font();
    small.setPixelSize(10);
    small.setBold(true);
    QFont label = font();
    label.setPixelSize(11);
    for (int m = 1; m <= m_months; ++m) {
        const bool placeholder = m_placeholder && m == m_months;
        const int count = m_stats.monthlyCounts.value(m);
        const qreal h = barHeightOf(m);
        const qreal barWidth = std::min<qreal>(column * 0.6, 22);
        const qreal x = (m - 1) * column + (column - barWidth) / 2;
        const QRectF bar(x, band - h, barWidth, h);
        p.setPen(Qt::NoPen);
        p.setBrush(placeholder ? QColor(0xE0, 0xE0, 0xE0) : QColor::fromRgba(kMonthColours[m - 1]));
        p.drawRoundedRect(bar, 3, 3);
        // The count sits in a 14 px box whose bottom is 2 px above the bar's top. Months with no
        // contacts get no number, except the unfinished month, which shows its count even when it
        // is 0.
        if (count > 0 || placeholder) {
            p.setFont(small);
            p.setPen(textColour());
            p.drawText(QRectF((m - 1) * column, band - h - 16, column, 14), Qt::AlignHCenter | Qt::AlignBottom,
                       QString::number(count));
        }
        label.setWeight(placeholder ? QFont::Normal : QFont::DemiBold);
        p.setFont(label);
        p.setPen(placeholder ? mutedColour() : textColour());
        p.drawText(QRectF((m - 1) * column, labelTop, column, 16), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromLatin1(kMonths[m - 1]));
    }
}

QsoStatisticsCard::QsoStatisticsCard(Kind kind, QWidget *parent) : QFrame(parent), m_kind(kind)
{
    // The two kinds take different object names, so restyle's QFrame#name selector styles only
    // this frame and not nested frames.
    setObjectName(kind == Kind::visible ? QStringLiteral("qsoStatisticsCard") : QStringLiteral("qsoStatisticsExport"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(14, 12, 14, 12);
    if (kind == Kind::exported) {
        // Pictures stay left to right whatever the interface language.
        setLayoutDirection(Qt::LeftToRight);
        setFixedWidth(600);
    }

    auto *header = new QHBoxLayout();
    m_title = new QLabel();
    m_title->setObjectName(QStringLiteral("statsTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    if (kind == Kind::visible) {
        m_previous = new QToolButton();
        m_previous->setObjectName(QStringLiteral("statsPreviousYear"));
        m_previous->setAutoRaise(true);
        m_next = new QToolButton();
        m_next->setObjectName(QStringLiteral("statsNextYear"));
        m_next->setAutoRaise(true);
        pointArrows();
        m_share = new QToolButton();
        m_share->setObjectName(QStringLiteral("statsShare"));
        m_share->setText(QStringLiteral("⇪"));
        m_share->setAutoRaise(true);
        // Both arrow handlers read m_stats when clicked, so they step from the year last passed to
        // setStatistics. An arrow emits nothing when there is no year on that side.
        connect(m_previous, &QToolButton::clicked, this, [this] {
            if (auto y = qso_statistics::previousAvailableYear(m_stats.years, m_stats.year))
                Q_EMIT yearRequested(*y);
        });
        connect(m_next, &QToolButton::clicked, this, [this] {
            if (auto y = qso_statistics::nextAvailableYear(m_stats.years, m_stats.year))
                Q_EMIT yearRequested(*y);
        });
        connect(m_share, &QToolButton::clicked, this, &QsoStatisticsCard::shareRequested);
        // Spacing as wide as the share button on the leading side balances the button on the
        // trailing side, so the title and arrows stay centred between the two stretches.
        header->addSpacing(m_share->sizeHint().width());
        header->addStretch(1);
        header->addWidget(m_previous);
        header->addWidget(m_title);
        header->addWidget(m_next);
        header->addStretch(1);
        header->addWidget(m_share);
    } else {
        header->addWidget(m_title, 1);
    }
    v->addLayout(header);

    // The single divider goes above the three figures in the exported kind and below them in the
    // visible one; it is added to the layout in exactly one of the two places.
    auto *divider = new QFrame();
    divider->setFrameShape(QFrame::HLine);
    if (kind == Kind::exported)
        v->addWidget(divider);
    auto *cells = new QHBoxLayout();
    const QString captions[3] = {QStringLiteral("Unique Stations"), QStringLiteral("Unique Grids"),
                                 QStringLiteral("Furthest Grid")};
    for (int i = 0; i < 3; ++i)
        cells->addWidget(buildStatItem(i, captions[i]), 1);
    v->addLayout(cells);
    if (kind == Kind::visible)
        v->addWidget(divider);

    auto *chartBox = new QFrame();
    chartBox->setObjectName(QStringLiteral("statsChartBox"));
    auto *cv = new QVBoxLayout(chartBox);
    m_chart = new QsoMonthlyChart();
    cv->addWidget(m_chart);
    m_total = new QLabel();
    m_total->setObjectName(QStringLiteral("statsTotal"));
    m_total->setAlignment(Qt::AlignCenter);
    cv->addWidget(m_total);
    if (kind == Kind::exported)
        chartBox->setFixedHeight(200);
    v->addWidget(chartBox);

    if (kind == Kind::visible) {
        v->addSpacing(85);
        m_footer = new QLabel();
        m_footer->setObjectName(QStringLiteral("statsFooter"));
        m_footer->setAlignment(Qt::AlignCenter);
        v->addWidget(m_footer);
    } else {
        m_watermark = new QLabel(QStringLiteral("🛰 <i>Generated by Pelorin</i>"));
        m_watermark->setObjectName(QStringLiteral("statsWatermark"));
        m_watermark->setAlignment(Qt::AlignCenter);
        v->addWidget(m_watermark);
    }
    restyle();
}

void QsoStatisticsCard::pointArrows()
{
    // Only the visible kind has arrow buttons; the exported card returns here.
    if (!m_previous)
        return;
    // Outward from the year, the previous one on the leading side. The layout
    // mirrors the buttons' places but a button's text is not mirrored with them.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Example: in a right-to-left layout, previous sits on the right and shows "›", pointing away
    // from the year.
    m_previous->setText(rtl ? QStringLiteral("›") : QStringLiteral("‹"));
    m_next->setText(rtl ? QStringLiteral("‹") : QStringLiteral("›"));
}

void QsoStatisticsCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        pointArrows();
    QFrame::changeEvent(event);
}

QWidget *QsoStatisticsCard::buildStatItem(int index, const QString &caption)
{
    auto *cell = new QWidget();
    auto *v = new QVBoxLayout(cell);
    v->setContentsMargins(2, 2, 2, 2);
    m_captions[index] = new QLabel(caption);
    m_captions[index]->setAlignment(Qt::AlignCenter);
    m_values[index] = new QLabel();
    m_values[index]->setObjectName(QStringLiteral("statValue%1").arg(index));
    m_values[index]->setAlignment(Qt::AlignCenter);
    v->addWidget(m_captions[index]);
    v->addWidget(m_values[index]);
    return cell;
}

QString QsoStatisticsCard::cellValue(int cell) const
{
    // An index outside 0 to 2 gives an empty string rather than reading past m_values.
    return cell >= 0 && cell < 3 ? m_values[cell]->text() : QString();
}

void QsoStatisticsCard::restyle()
{
    const QString text = textColour().name();
    const QString muted = mutedColour().name();
    const QString background = ThemeColors::cardBackgroundColor().name(QColor::HexArgb);
    // The four placeholders are filled in order: object name, background with alpha, a 2 px muted
    // border only for the exported kind, and the label colour.
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; %3 } QLabel { color: %4; }")
                      .arg(objectName(), background,
                           m_kind == Kind::exported ? QStringLiteral("border: 2px solid %1;").arg(muted) : QString(), text));
    m_title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(m_kind == Kind::exported ? 22 : 16));
    for (int i = 0; i < 3; ++i) {
        m_captions[i]->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 600; color: %1;").arg(muted));
        m_values[i]->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    }
    m_total->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600;"));
    if (m_footer)
        m_footer->setStyleSheet(QStringLiteral("font-weight: bold;"));
    if (m_watermark)
        m_watermark->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    // The chart box has no member pointer, so it is found by its object name, which only the
    // constructor sets.
    if (m_kind == Kind::exported)
        findChild<QFrame *>(QStringLiteral("statsChartBox"))
            ->setStyleSheet(QStringLiteral("QFrame#statsChartBox { border: 1px solid %1; border-radius: 8px; }").arg(muted));
}

void QsoStatisticsCard::rebuild()
{
    // The card and the chart's texts change colours together, so they never
    // stand light on light or dark on dark.
    restyle();
    m_chart->update();
}

void QsoStatisticsCard::setStatistics(const QsoStatistics &stats, const QDate &today, bool exporting)
{
    m_stats = stats;
    // Restyling on every update picks up a theme change that happened since the last call.
    restyle();
    m_title->setText(QStringLiteral("QSO Statistics ") + QString::number(stats.year));
    m_values[0]->setText(QString::number(stats.uniqueCallsigns));
    m_values[1]->setText(QString::number(stats.uniqueGrids));
    m_values[2]->setText(qso_statistics::furthestText(stats));
    m_chart->setStatistics(stats, today);
    m_total->setText(QStringLiteral("Total QSO's This Year: ") + QString::number(stats.yearTotal));
    if (m_footer)
        m_footer->setText(QStringLiteral("Statistics by UTC date\nCurrent year: ") + QString::number(today.year()));
    if (m_kind == Kind::visible) {
        // Each arrow is enabled and styled blue only when a year exists on its side of the shown
        // year; otherwise it is grey and disabled.
        const bool hasPrevious = qso_statistics::previousAvailableYear(stats.years, stats.year).has_value();
        const bool hasNext = qso_statistics::nextAvailableYear(stats.years, stats.year).has_value();
        m_previous->setEnabled(hasPrevious);
        m_next->setEnabled(hasNext);
        m_previous->setToolTip(globallables::tr(LabelKey::homeTooltipPrevYear));
        m_next->setToolTip(globallables::tr(LabelKey::homeTooltipNextYear));
        m_share->setToolTip(globallables::tr(LabelKey::homeTooltipExportImage));
        // The share button stays disabled while the caller reports an export in progress.
        m_share->setEnabled(!exporting);
        const QString on = QStringLiteral("color: #2196F3; font-size: 20px; font-weight: bold;");
        const QString off = QStringLiteral("color: #9e9e9e; font-size: 20px;");
        m_previous->setStyleSheet(hasPrevious ? on : off);
        m_next->setStyleSheet(hasNext ? on : off);
    }
    // The exported card has a fixed width but no fixed height, so it is resized to its layout's
    // preferred height for the new texts.
    if (m_kind == Kind::exported)
        adjustSize();
}

#include "moc_qso_statistics_card.cpp"
