/*
 * Works out whether a geostationary satellite can be worked from a position, and shows that on a
 * card. The free functions sort a look angle into one of three visibility cases and map each case
 * to a badge text, badge colours and a translated message. The card works out its case once, in
 * its constructor, and keeps it. The constructor builds the header badges, an azimuth, elevation
 * and range row, a message label and, unless the satellite is below the horizon, a track button,
 * and then calls rebuild. rebuild sets fonts, colours and the message for the current dark or
 * light setting. paintEvent draws the same ground that cardGround reports, so the badge ink chosen
 * in rebuild matches what is painted.
 */
#include "widgets/geo_look_card.h"

#include "globaldata.h"
#include "globallables.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace geo_look_card {

GeoVisibility geoVisibility(const GeoLookAngle &look, double minElevation)
{
    // The test is negated, so a NaN elevation also counts as below the horizon, because every
    // comparison with NaN is false. An elevation of exactly 0 counts as below the horizon too.
    if (!(look.elevationDeg() > 0.0))
        return GeoVisibility::belowHorizon;
    // For example, with a minimum of 10, an elevation of 12.3 gives inView and 5.0 gives
    // belowMinimum. When the minimum is 0 or less, every positive elevation is inView.
    return look.elevationDeg() >= minElevation ? GeoVisibility::inView : GeoVisibility::belowMinimum;
}

QString compassPoint(double azimuthDeg)
{
    static const char *const points[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    // NaN or infinity would carry through fmod as NaN, so such input gets the first point instead.
    if (!std::isfinite(azimuthDeg))
        return QStringLiteral("N");
    // fmod keeps the sign of its first argument, so -90 gives -90 here, which the next step shifts
    // to 270.
    double a = std::fmod(azimuthDeg, 360.0);
    if (a < 0)
        a += 360.0;
    // Adding half a sector centres each 45° sector on its point. For 350: (350 + 22.5) mod 360 =
    // 12.5, index 0, N. For 100: 122.5, index 2, E.
    double b = std::fmod(a + 22.5, 360.0);
    // The clamp keeps the index within the eight entries of points.
    const int index = std::clamp(static_cast<int>(std::floor(b / 45.0)), 0, 7);
    return QString::fromLatin1(points[index]);
}

QString badgeText(GeoVisibility visibility)
{
    switch (visibility) {
    case GeoVisibility::inView:
        return QStringLiteral("Always in view");
    case GeoVisibility::belowMinimum:
        return QStringLiteral("Below minimum");
    case GeoVisibility::belowHorizon:
        // belowHorizon breaks out to the final return, so that return also serves any value
        // outside the three enumerators. badgeFill, badgeTextColor and message follow the same
        // pattern.
        break;
    }
    return QStringLiteral("Not reachable");
}

QColor badgeFill(GeoVisibility visibility)
{
    switch (visibility) {
    case GeoVisibility::inView:
        return QColor::fromRgba(0xFFC8E6C9);
    case GeoVisibility::belowMinimum:
        return QColor::fromRgba(0xFFFFE0B2);
    case GeoVisibility::belowHorizon:
        break;
    }
    return QColor::fromRgba(0xFFFFCDD2);
}

QColor badgeTextColor(GeoVisibility visibility)
{
    switch (visibility) {
    case GeoVisibility::inView:
        return QColor::fromRgba(0xFF388E3C);
    case GeoVisibility::belowMinimum:
        return QColor::fromRgba(0xFFEF6C00);
    case GeoVisibility::belowHorizon:
        break;
    }
    return QColor::fromRgba(0xFFD32F2F);
}

QString message(GeoVisibility visibility, const QString &satellite, const QString &grid, double minElevation)
{
    switch (visibility) {
    case GeoVisibility::inView:
        return globallables::tr(LabelKey::geoAlwaysInView).replace(QStringLiteral("{grid}"), grid);
    case GeoVisibility::belowMinimum:
        // The minimum angle is printed with no decimals, so 7.6 shows as "8". Only the
        // below-horizon text also fills in {sat}.
        return globallables::tr(LabelKey::geoBelowMinAngle)
            .replace(QStringLiteral("{grid}"), grid)
            .replace(QStringLiteral("{angle}"), QString::number(minElevation, 'f', 0));
    case GeoVisibility::belowHorizon:
        break;
    }
    return globallables::tr(LabelKey::geoBelowHorizon)
        .replace(QStringLiteral("{sat}"), satellite)
        .replace(QStringLiteral("{grid}"), grid);
}

} // namespace geo_look_card

namespace geo_look_card_detail {

QString colorCss(const QColor &c)
{
    // HexArgb keeps the alpha channel in the style-sheet colour, so see-through fills stay
    // see-through.
    return c.name(QColor::HexArgb);
}

void styleBadge(QLabel *badge, const QColor &fill, const QColor &text, bool bold)
{
    // Badges share the application font at 8 points; only the visibility badge is bold.
    QFont f = FontConstants::tarn_GlobalFontStyle().withSize(8).withWeight(bold ? QFont::Bold : QFont::Normal).font();
    badge->setFont(f);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 2px 8px; }")
                             .arg(colorCss(fill), colorCss(text)));
}

// What the card shows at its two ends: its gradient in the light appearance,
// its almost opaque fill over the page's gradient in the dark one.
std::array<QColor, 2> cardGround(bool dark)
{
    if (!dark)
        return {QColor::fromRgba(0xFF2196F3), QColor::fromRgba(0xFFC4F1ED)};
    // In the dark appearance the card's fill is composited over each end of the page gradient,
    // giving the colour that actually shows at each end.
    const auto page = ThemeColors::backgroundGradient();
    return {ThemeColors::over(ThemeColors::cardBackgroundColor(), page[0]),
            ThemeColors::over(ThemeColors::cardBackgroundColor(), page[1])};
}

void styleText(QLabel *label, double size, bool bold, const QColor &color)
{
    label->setFont(FontConstants::tarn_GlobalFontStyle().withSize(size).withWeight(bold ? QFont::Bold : QFont::Normal).font());
    // The transparent background lets the gradient painted in paintEvent show through each label.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(colorCss(color)));
}

} // namespace geo_look_card_detail

// The visibility is worked out once, in the initializer list. rebuild does not work it out again,
// so the badge, message and track button stay fixed for the life of the card.
GeoLookCard::GeoLookCard(QString satelliteName, GeoLookAngle look, double minElevation, QString gridText,
                         std::function<void()> onTrack, QString trackLabel, QWidget *parent)
    : QWidget(parent), m_satellite(std::move(satelliteName)), m_look(look), m_minElevation(minElevation),
      m_grid(std::move(gridText)), m_visibility(geo_look_card::geoVisibility(look, minElevation))
{
    setObjectName(QStringLiteral("geoLookCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 10);
    column->setSpacing(10);

    auto *header = new QHBoxLayout();
    header->setSpacing(6);
    m_nameBadge = new QLabel(m_satellite, this);
    m_geoBadge = new QLabel(QStringLiteral("GEO"), this);
    m_visibilityBadge = new QLabel(geo_look_card::badgeText(m_visibility), this);
    m_visibilityBadge->setObjectName(QStringLiteral("geoVisibilityBadge"));
    header->addWidget(m_nameBadge);
    header->addWidget(m_geoBadge);
    header->addWidget(m_visibilityBadge);
    header->addStretch(1);
    column->addLayout(header);

    // The numbers read the same in every language, so this row stays left to right.
    auto *valuesRow = new QWidget(this);
    valuesRow->setLayoutDirection(Qt::LeftToRight);
    auto *values = new QHBoxLayout(valuesRow);
    values->setContentsMargins(0, 0, 0, 0);
    // Each call adds a stretch and then a centred label-over-value column, and writes the new
    // labels into the referenced members. The final stretch makes four equal stretches for the
    // three columns, which spreads them evenly.
    const auto block = [&](const QString &label, const QString &value, QLabel *&labelOut, QLabel *&valueOut) {
        auto *box = new QVBoxLayout();
        box->setSpacing(2);
        labelOut = new QLabel(label, valuesRow);
        valueOut = new QLabel(value, valuesRow);
        labelOut->setAlignment(Qt::AlignHCenter);
        valueOut->setAlignment(Qt::AlignHCenter);
        box->addWidget(labelOut);
        box->addWidget(valueOut);
        values->addStretch(1);
        values->addLayout(box);
    };
    // For example, an azimuth of 123.456 shows as "123.5° SE".
    block(QStringLiteral("Az"),
          QString::number(m_look.azimuthDeg(), 'f', 1) + QStringLiteral("° ") + geo_look_card::compassPoint(m_look.azimuthDeg()),
          m_azLabel, m_azValue);
    block(QStringLiteral("El"), QString::number(m_look.elevationDeg(), 'f', 1) + QStringLiteral("°"), m_elLabel, m_elValue);
    // The range is rounded to whole kilometres: 35786.4 shows as "35786 km".
    block(QStringLiteral("Range"), QString::number(std::llround(m_look.rangeKm())) + QStringLiteral(" km"), m_rangeLabel,
          m_rangeValue);
    values->addStretch(1);
    column->addWidget(valuesRow);

    // The text is set in rebuild, so a later rebuild also refreshes it.
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("geoMessage"));
    m_message->setWordWrap(true);
    column->addWidget(m_message);

    // Without this button m_track stays nullptr, which rebuild and trackButton rely on.
    if (m_visibility != GeoVisibility::belowHorizon) {
        m_track = new QToolButton(this);
        m_track->setObjectName(QStringLiteral("geoTrackButton"));
        m_track->setText(trackLabel);
        m_track->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_track->setAutoRaise(true);
        m_track->setCursor(Qt::PointingHandCursor);
        // The callback is moved into the lambda, and an empty callback makes a click do nothing.
        connect(m_track, &QToolButton::clicked, this, [onTrack = std::move(onTrack)] {
            if (onTrack)
                onTrack();
        });
        // AlignTrailing puts the button at the end of the line, which is the left side in a
        // right-to-left layout.
        column->addWidget(m_track, 0, Qt::AlignTrailing);
    }
    // rebuild dereferences every label, so it must run only after all of them exist.
    rebuild();
}

void GeoLookCard::rebuild()
{
    using namespace geo_look_card_detail;
    // The global flag is read on each call, so calling rebuild after a theme change restyles the
    // card.
    const bool dark = GlobalData::darkModeEnabled;
    styleBadge(m_nameBadge, ThemeColors::panelHeaderColor(), dark ? QColor::fromRgba(0xFFF0F8FF) : QColor(Qt::black),
               false);
    // The badge's fill is see-through: its text must read on that fill over
    // either end of the card's gradient.
    const QColor badgeFill = ThemeColors::panelHeaderColor();
    const auto ground = cardGround(dark);
    // The GEO ink is tested against the badge fill composited over both ends of the card's ground,
    // so it reads across the whole gradient.
    const QColor geoInk = ThemeColors::readableOn(ThemeColors::infoIconColor(),
                                                  {ThemeColors::over(badgeFill, ground[0]), ThemeColors::over(badgeFill, ground[1])});
    styleBadge(m_geoBadge, badgeFill, geoInk, false);
    styleBadge(m_visibilityBadge, geo_look_card::badgeFill(m_visibility), geo_look_card::badgeTextColor(m_visibility),
               true);
    const QColor labelColor = QColor::fromRgba(dark ? 0xFF307ADB : 0xFF174BBB);
    const QColor valueColor = dark ? QColor::fromRgba(0xFFF0F8FF) : QColor(Qt::black);
    for (QLabel *l : {m_azLabel, m_elLabel, m_rangeLabel})
        styleText(l, 11, true, labelColor);
    for (QLabel *v : {m_azValue, m_elValue, m_rangeValue})
        styleText(v, 12, false, valueColor);
    // Setting the message here, rather than in the constructor, means a rebuild also picks up
    // newly translated text.
    m_message->setText(geo_look_card::message(m_visibility, m_satellite, m_grid, m_minElevation));
    styleText(m_message, 11, false, valueColor);
    if (m_track) {
        const QColor orange = QColor::fromRgba(0xFFF57C00);
        m_track->setIcon(material_icons::icon(0xE1B3 /* gps_fixed */, orange, 18));
        m_track->setFont(FontConstants::tarn_GlobalFontStyle().withSize(13).font());
        m_track->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; padding: 4px 8px; }")
                                   .arg(colorCss(orange)));
    }
    // The repaint lets paintEvent draw the ground for the current appearance.
    update();
}

void GeoLookCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // The card colour is laid down first on the rounded path. In the light appearance the diagonal
    // gradient then covers the same path; in the dark appearance only this fill is drawn.
    p.fillPath(path, ThemeColors::cardBackgroundColor());
    if (!GlobalData::darkModeEnabled) {
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, geo_look_card_detail::cardGround(false)[0]);
        g.setColorAt(1, geo_look_card_detail::cardGround(false)[1]);
        p.fillPath(path, g);
    }
}

#include "moc_geo_look_card.cpp"
