/*
 * Shows one pass as a rounded card: a header row with title, grade badge, AMSAT status dot, alert
 * bell and countdown, then the AOS, LOS and details lines beside a compass, then a
 * service-frequency row. The constructor only builds widgets and layouts; rebuild() fills the
 * title, styles every label from the current dark-mode flag and theme, and replaces the service
 * row, so it runs at the end of construction and again when the theme changes. refreshCountdown()
 * rewrites only the countdown label, and paintEvent draws the background and a border coloured
 * from the grade.
 */
#include "widgets/pass_summary_card.h"

#include "globaldata.h"
#include "pass_readers.h"
#include "platform/clock.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"
#include "satellite_defaults.h"
#include "widgets/amsat_status_dot.h"
#include "widgets/azimuth_compass.h"
#include "widgets/material_icons.h"
#include "widgets/service_freq_row.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

PassSummaryCard::PassSummaryCard(PassRecord pass, int number, bool alertSet, QWidget *parent)
    : QWidget(parent), m_pass(std::move(pass)), m_number(number), m_alertSet(alertSet)
{
    setObjectName(QStringLiteral("passSummaryCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(4);

    auto *header = new QHBoxLayout();
    m_title = new QLabel(this);
    m_grade = new QLabel(gradeText(), this);
    m_grade->setObjectName(QStringLiteral("passGradeBadge"));
    m_alert = new QLabel(QString(QChar(material_icons::notifications)), this);
    m_countdown = new QLabel(this);
    m_countdown->setObjectName(QStringLiteral("passCountdown"));
    const QString satellite = pass_readers::getSatelliteName(m_pass);
    std::optional<QString> mode;
    // Only satellites with a defaults row get a mode; any other satellite passes std::nullopt to
    // the status dot.
    if (const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(satellite))
        mode = row->mode();
    header->addWidget(m_title);
    header->addWidget(m_grade);
    header->addWidget(new AmsatStatusDot(satellite, mode, this));
    header->addWidget(m_alert);
    header->addStretch(1);
    header->addWidget(m_countdown);
    column->addLayout(header);

    // The text lines beside the AOS/LOS compass, the service frequencies below.
    auto *body = new QHBoxLayout();
    auto *lines = new QVBoxLayout();
    lines->setSpacing(4);
    m_aos = new QLabel(aosLine(), this);
    m_los = new QLabel(losLine(), this);
    m_details = new QLabel(detailsLine(), this);
    lines->addWidget(m_aos);
    lines->addWidget(m_los);
    lines->addWidget(m_details);
    body->addLayout(lines, 1);
    // Either azimuth may be missing; aosLine() and losLine() read the same pair again for their
    // direction text.
    const auto [aosAz, losAz] = pass_readers::getAosLosAzimuth(m_pass);
    body->addWidget(new AzimuthCompass(aosAz, losAz, 56, this), 0, Qt::AlignVCenter);
    column->addLayout(body);
    m_services = new QWidget(this);
    m_servicesLayout = new QVBoxLayout(m_services);
    m_servicesLayout->setContentsMargins(0, 2, 0, 0);
    column->addWidget(m_services);
    // rebuild() dereferences every label and m_servicesLayout, so it must run only after all of
    // them exist.
    rebuild();
}

QString PassSummaryCard::gradeText() const
{
    return pass_readers::passQualityGrade(m_pass);
}

QString PassSummaryCard::countdownText() const
{
    // The countdown is worked out from the AOS text against the clock's local time at the moment
    // of the call, so the label only moves when refreshCountdown() runs again.
    return pass_readers::getTimeUntilPass(pass_readers::aosText(m_pass), Clock::instance().nowLocal());
}

namespace pass_summary_card_detail {
// "AOS  14-12-2026 16:35:35   (16:35:35 UTC)   311° NW" for one end of a pass.
QString endLine(const char *label, const std::optional<QString> &time, std::optional<double> azimuth)
{
    using namespace pass_readers;
    // An azimuth of 311.4 is rounded to "311", then "° " and the compass point follow; with no
    // azimuth only azimuthToDirection's text for an empty value is shown.
    const QString direction = azimuth ? QString::number(*azimuth, 'f', 0) + QStringLiteral("° ") + azimuthToDirection(azimuth)
                                      : azimuthToDirection(azimuth);
    // The same instant appears three ways: local date, local time and UTC time.
    return QStringLiteral("%1  %2 %3   (%4 UTC)   %5")
        .arg(QLatin1String(label), formatDate(time), formatTime(time), formatTimeUtc(time), direction);
}
} // namespace pass_summary_card_detail

QString PassSummaryCard::aosLine() const
{
    return pass_summary_card_detail::endLine("AOS", pass_readers::aosText(m_pass), pass_readers::getAosLosAzimuth(m_pass).first);
}

QString PassSummaryCard::losLine() const
{
    return pass_summary_card_detail::endLine("LOS", pass_readers::losText(m_pass), pass_readers::getAosLosAzimuth(m_pass).second);
}

QString PassSummaryCard::detailsLine() const
{
    using namespace pass_readers;
    const auto el = getMaxElevation(m_pass);
    // A missing maximum elevation prints "N/A" instead of a formatted value.
    return QStringLiteral("Max El %1   Duration %2")
        .arg(el ? formatElevation(*el) : QStringLiteral("N/A"), getPassDuration(m_pass));
}

void PassSummaryCard::refreshCountdown()
{
    m_countdown->setText(countdownText());
}

void PassSummaryCard::setAlertSet(bool alertSet)
{
    m_alertSet = alertSet;
    m_alert->setVisible(m_alertSet);
}

void PassSummaryCard::rebuild()
{
    const bool dark = GlobalData::darkModeEnabled;
    // The dark-mode flag is read on each rebuild, so a theme change shows only after rebuild()
    // runs.
    const QColor text = dark ? QColor::fromRgba(0xFFF0F8FF) : QColor::fromRgba(0xFF0D2B45);
    const auto css = [](const QColor &c) { return c.name(QColor::HexArgb); };
    const TextStyle base = FontConstants::tarn_GlobalFontStyle();
    const QString name = pass_readers::getSatelliteName(m_pass);
    m_title->setText(QStringLiteral("#%1  %2").arg(m_number).arg(name));
    m_title->setFont(base.withSize(15).font());
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(css(text)));
    const QString grade = gradeText();
    m_grade->setText(grade);
    m_grade->setFont(base.withSize(11).font());
    // Background and text colour of the badge both come from the grade string, the same string
    // paintEvent uses for the border colour.
    m_grade->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 2px 8px; }")
                               .arg(css(pass_readers::getQualityColor(grade)), css(pass_readers::getQualityTextColor(grade))));
    m_alert->setFont(material_icons::font(16));
    m_alert->setStyleSheet(QStringLiteral("color: #FFF57C00;"));
    m_alert->setVisible(m_alertSet);
    m_countdown->setFont(base.withSize(13).font());
    m_countdown->setStyleSheet(QStringLiteral("color: %1;").arg(css(ThemeColors::infoIconColor())));
    refreshCountdown();
    // The service row takes its colours when built: replace it on every rebuild.
    while (QLayoutItem *item = m_servicesLayout->takeAt(0)) {
        // takeAt() only detaches the item from the layout; the widget must be deleted as well, or
        // the old row would stay alive as a child of m_services.
        delete item->widget();
        delete item;
    }
    m_servicesLayout->addWidget(new ServiceFreqRow(name, ThemeColors::infoIconColor(), text, 11, true, std::nullopt, m_services));
    for (QLabel *l : {m_aos, m_los, m_details}) {
        l->setFont(base.withSize(12).withWeight(QFont::Normal).font());
        l->setStyleSheet(QStringLiteral("color: %1;").arg(css(text)));
    }
    // Schedules a repaint so the background and border pick up the current theme colours.
    update();
}

void PassSummaryCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the antialiased 1.2-pixel border inside the widget instead of
    // clipped at its edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, ThemeColors::cardBackgroundColor());
    p.setPen(QPen(pass_readers::getQualityTextColor(gradeText()), 1.2));
    p.drawPath(path);
}

#include "moc_pass_summary_card.cpp"
