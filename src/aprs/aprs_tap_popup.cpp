/*
 * Provides the aprs_tap_popup formatting helpers and the AprsTapPopup card that shows one
 * station's details. The helpers cover age text and colour, compass names, great-circle distance
 * and bearing, motion text and export file names. setContent stores the station, observer, caption
 * and accent, then build() throws away the current inner card and lays out a fresh one from those
 * fields; each clock tick repeats the build with a new time. Sharing goes through exportPng. It
 * rebuilds the card in export form, captures it to PNG, hands it to the share service, then
 * rebuilds the normal card. QPointer checks guard every step after an await.
 */
#include "aprs/aprs_tap_popup.h"

#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "platform/async_util.h"
#include "services/export_handover.h"
#include "services/image_export_helper.h"
#include "services/save_instead_of_share.h"
#include "utils/error_sanitizer.h"
#include "utils/share_popover_origin.h"
#include "widgets/app_snackbar.h"
#include "widgets/leading_edge.h"
#include "widgets/material_icons.h"

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace aprs_tap_popup {

namespace {
// Halves away from zero.
long long roundAway(double v) { return std::llround(v); }

// This factor converts degrees to radians for the distance and bearing formulas.
constexpr double kRad = M_PI / 180.0;
} // namespace

// Negative ages, where the time stamp is ahead of the clock, read "just now". For example, 45
// gives "45 sec ago", 120 gives "2 min ago" and 125 gives "2 min 5s ago".
QString ageLabel(qint64 s)
{
    if (s < 1)
        return QStringLiteral("just now");
    if (s < 60)
        return QString::number(s) + QStringLiteral(" sec ago");
    const qint64 m = s / 60;
    if (m < 60) {
        const qint64 r = s % 60;
        if (r == 0)
            return QString::number(m) + QStringLiteral(" min ago");
        return QString::number(m) + QStringLiteral(" min ") + QString::number(r) + QStringLiteral("s ago");
    }
    // From one hour up, the text shows whole hours, then the leftover minutes, with seconds
    // dropped. For example, 3725 s gives m = 62 and so "1h 2m ago".
    return QString::number(s / 3600) + QStringLiteral("h ") + QString::number(m % 60) + QStringLiteral("m ago");
}

// Four bands by age in seconds: under one minute, under ten minutes, under thirty minutes, and
// older.
QColor ageColor(qint64 s)
{
    if (s < 60)
        return QColor::fromRgba(0xFF4CAF50);
    if (s < 600)
        return QColor::fromRgba(0xFF8BC34A);
    if (s < 1800)
        return QColor::fromRgba(0xFFFFC107);
    return QColor::fromRgba(0xFFFF5722);
}

QString cardinal(double degrees)
{
    static const char *const names[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    // Shifting by 22.5 centres each 45-degree sector on its direction. So 350 becomes 12.5 and
    // reads N, and 100 becomes 122.5 and reads E.
    double m = std::fmod(degrees + 22.5, 360.0);
    // fmod keeps the sign of a negative input, so -30 gives -7.5, which is moved up to 352.5 and
    // reads NW.
    if (m < 0)
        m += 360.0;
    // The clamp keeps the index inside the eight names whatever floating-point rounding does near
    // 360.
    const int i = std::clamp(int(std::floor(m / 45.0)), 0, 7);
    return QString::fromLatin1(names[i]);
}

// Haversine great-circle distance on a sphere of radius 6371 km, from the observer to the given
// point.
double distanceKm(const LatLng &o, double lat, double lon)
{
    const double p1 = o.latitude * kRad, p2 = lat * kRad;
    const double dp = (lat - o.latitude) * kRad, dl = (lon - o.longitude) * kRad;
    const double h = std::pow(std::sin(dp / 2), 2) + std::cos(p1) * std::cos(p2) * std::pow(std::sin(dl / 2), 2);
    return 2 * 6371.0 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

// Initial great-circle bearing from the observer to the point, measured clockwise from north.
double bearingDeg(const LatLng &o, double lat, double lon)
{
    const double p1 = o.latitude * kRad, p2 = lat * kRad, dl = (lon - o.longitude) * kRad;
    const double theta = std::atan2(std::sin(dl) * std::cos(p2), std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
    // atan2 gives -180..180; adding 360 and taking fmod maps that to 0..360, so -90 becomes 270.
    return std::fmod(theta / kRad + 360.0, 360.0);
}

// Joins the course, speed and altitude parts that are present with " · ", and returns none when
// all three are absent.
std::optional<QString> motionText(const AprsStation &s)
{
    QStringList parts;
    if (s.courseDeg)
        parts << QString::number(*s.courseDeg) + QStringLiteral("° ") + cardinal(*s.courseDeg);
    if (s.speedKt) {
        const int kt = *s.speedKt;
        // For example, 10 kt gives 11.5078, rounded to 12 mph, and 18.52, rounded to 19 km/h: "10
        // kt (12 mph / 19 km/h)".
        parts << QString::number(kt) + QStringLiteral(" kt (") + QString::number(roundAway(kt * 1.15078))
                     + QStringLiteral(" mph / ") + QString::number(roundAway(kt * 1.852)) + QStringLiteral(" km/h)");
    }
    if (s.altitudeFt) {
        const int ft = *s.altitudeFt;
        // For example, 1000 ft gives 304.8, rounded to 305: "Alt 1000 ft (305 m)".
        parts << QStringLiteral("Alt ") + QString::number(ft) + QStringLiteral(" ft (")
                     + QString::number(roundAway(ft * 0.3048)) + QStringLiteral(" m)");
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QString exportFileName(const QString &callsign, const QDateTime &nowUtc)
{
    QString safe = callsign;
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        // Anything outside A–Z, a–z, 0–9, underscore and dash becomes an underscore, so "A/B C"
        // becomes "A_B_C".
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!ok)
            c = u'_';
    }
    // Milliseconds always; the clock holds no finer time.
    QString stamp = nowUtc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
    // Colons and the dot become dashes, so the stamp holds only characters allowed in file names
    // on common systems.
    stamp.replace(u':', u'-').replace(u'.', u'-');
    // The name has the form pelorin_aprs_<call>_yyyy-MM-ddTHH-mm-ss-zzzZ.png.
    return QStringLiteral("pelorin_aprs_") + safe + u'_' + stamp + QStringLiteral(".png");
}

} // namespace aprs_tap_popup

using namespace aprs_tap_popup;

namespace {

// Produces style-sheet colour text, with every channel, alpha included, as an integer from 0 to
// 255.
QString css(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QLabel *textLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Plain text format, so any markup in station data such as a comment is shown literally.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    return l;
}

QLabel *iconLabel(char16_t glyph, const QColor &color, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(material_icons::icon(glyph, color, size).pixmap(size, size));
    l->setFixedSize(size, size);
    return l;
}

constexpr char16_t kTower = 0xEBBA;   // cell_tower
constexpr char16_t kShare = 0xE80D;   // share
constexpr char16_t kGrid = 0xE55B;    // map
constexpr char16_t kClock = 0xE8B5;   // schedule
constexpr char16_t kRuler = 0xE55D;   // navigation
constexpr char16_t kCompass = 0xE87A; // explore
constexpr char16_t kSpeed = 0xE9E4;   // speed
constexpr char16_t kCloud = 0xE2BD;   // cloud
constexpr char16_t kAntenna = 0xE8BF; // settings_input_antenna
constexpr char16_t kBubble = 0xE0CA;  // chat_bubble
constexpr char16_t kComment = 0xE0B9; // comment
constexpr char16_t kBroadcast = 0xE1E2; // wifi_tethering

} // namespace

// m_station starts as an empty placeholder with an invalid time until setContent supplies a real
// station.
AprsTapPopup::AprsTapPopup(QWidget *parent)
    : QFrame(parent), m_station(QString(), QString(), QDateTime(), 0, 0)
{
    setObjectName(QStringLiteral("aprsTapPopup"));
    // The clock is read here so the first build, before any tick, has a time to measure age from.
    m_nowUtc = Clock::instance().nowUtc();
    // Each tick reads the clock again and rebuilds the card, so the Heard row's text and colour
    // keep up.
    m_clockTimer.start(tickMs, true, [this] {
        m_nowUtc = Clock::instance().nowUtc();
        build();
    });
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);
    auto *outer = new QVBoxLayout(this);
    // Only the card made by build() goes into this zero-margin column, so the popup's size follows
    // the card.
    outer->setContentsMargins(0, 0, 0, 0);
}

AprsTapPopup::~AprsTapPopup() = default;

void AprsTapPopup::setContent(const AprsStation &station, const std::optional<LatLng> &observer,
                              const std::optional<QString> &caption, const std::optional<QColor> &accentColor)
{
    // The station is stored as a copy, so later changes to the caller's object show only after
    // setContent runs again.
    m_station = station;
    m_observer = observer;
    m_caption = caption;
    m_accent = accentColor;
    build();
}

// The card takes every tap: none reaches the map under it.
void AprsTapPopup::mousePressEvent(QMouseEvent *event) { event->accept(); }
void AprsTapPopup::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

QColor AprsTapPopup::primary() const
{
    // Text colour follows GlobalData::darkModeEnabled as it stands at each build.
    return GlobalData::darkModeEnabled ? QColor(Qt::white) : QColor::fromRgba(0xFF0A1A33);
}

QColor AprsTapPopup::secondary() const
{
    QColor c = primary();
    // Secondary ink is the primary colour at 70 % opacity.
    c.setAlphaF(0.7);
    return c;
}

void AprsTapPopup::build()
{
    if (m_card) {
        // Out of the tree at once; deleted later, as its share button may be the caller.
        m_card->hide();
        // Detaching at once removes the old card from this widget's layout, so only the new card
        // is laid out.
        m_card->setParent(nullptr);
        m_card->deleteLater();
    }
    // The old share button goes with the old card; buildHeader makes a new one unless an export is
    // in progress.
    m_share = nullptr;
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("aprsCard"));
    m_card->setLayoutDirection(layoutDirection());
    // Opaque, live as in a picture: trails and markers under a see-through
    // card would cross its text.
    const QColor bg = QColor::fromRgba(GlobalData::darkModeEnabled ? 0xFF121E30 : 0xFFF5FAFF);
    QColor border = purple;
    border.setAlphaF(0.6);
    m_card->setStyleSheet(QStringLiteral("QFrame#aprsCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                              .arg(css(bg), css(border)));
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(4);
    buildHeader(column);
    buildCoreRows(column);
    buildMotionSection(column);
    // Optional sections appear in this fixed order, and each appears only when its data is present
    // and not empty.
    if (m_station.weather && !m_station.weather->isEmpty())
        buildSection(column, kCloud, QStringLiteral("Weather"), *m_station.weather, QColor(0x21, 0x96, 0xF3));
    if (m_station.phg && !m_station.phg->isEmpty())
        buildSection(column, kAntenna, QStringLiteral("Antenna"), *m_station.phg, QColor(0x00, 0x96, 0x88));
    if (m_station.status && !m_station.status->isEmpty())
        buildTextSection(column, kBubble, QStringLiteral("Status"), *m_station.status, QColor(0x3F, 0x51, 0xB5));
    buildBulletinSection(column);
    if (m_station.comment && !m_station.comment->isEmpty())
        row(column, kComment, QStringLiteral("Comment"), *m_station.comment);
    buildHeardBySection(column);
    buildFooter(column);
    // layout() is the outer column made in the constructor.
    layout()->addWidget(m_card);
}

void AprsTapPopup::buildHeader(QVBoxLayout *column)
{
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    // The tower icon takes the accent colour given to setContent, or purple when none was given.
    line->addWidget(iconLabel(kTower, m_accent.value_or(purple), 22, m_card), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *call = textLabel(m_station.callsign, QStringLiteral("color: %1; font-weight: bold; font-size: 17px;").arg(css(primary())), m_card);
    call->setObjectName(QStringLiteral("aprsCardCall"));
    names->addWidget(call);
    if (m_station.stationType) {
        auto *type = textLabel(*m_station.stationType, QStringLiteral("color: %1; font-style: italic; font-size: 11px;").arg(css(secondary())), m_card);
        type->setObjectName(QStringLiteral("aprsCardType"));
        names->addWidget(type);
    }
    line->addLayout(names, 1);
    // The card built for export has no share button, so the button does not appear in the picture.
    if (!m_exporting) {
        m_share = new QToolButton(m_card);
        m_share->setObjectName(QStringLiteral("aprsCardShare"));
        m_share->setAutoRaise(true);
        m_share->setIcon(material_icons::icon(kShare, primary(), 20));
        m_share->setToolTip(QStringLiteral("Share"));
        // The popup may be destroyed before the detached task runs, so self is checked on click
        // and again inside the task.
        QPointer<AprsTapPopup> self(this);
        connect(m_share, &QToolButton::clicked, this, [self] {
            if (self)
                async_util::detach([self]() -> QCoro::Task<> {
                    if (self)
                        co_await self->exportPng();
                }, [](const QString &) {});
        });
        line->addWidget(m_share, 0, Qt::AlignTop);
    }
    column->addLayout(line);
}

void AprsTapPopup::row(QVBoxLayout *column, char16_t icon, const QString &label, const QString &value,
                       const std::optional<QColor> &valueColor)
{
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(iconLabel(icon, secondary(), 14, m_card));
    auto *name = textLabel(label, QStringLiteral("color: %1; font-size: 12px;").arg(css(secondary())), m_card);
    // At least 52 pixels, and wide enough for the longest caption in the font in use.
    QFont small = name->font();
    small.setPixelSize(12);
    const QFontMetrics fm(small);
    // Every caption gets the same width: the widest of these four at 12 px, plus 4, but never
    // under 52. This keeps the values lined up in one column.
    int captionWidth = 52;
    for (const char *caption : {"Distance", "Comment", "Bearing", "Moving"})
        captionWidth = std::max(captionWidth, fm.horizontalAdvance(QString::fromLatin1(caption)) + 4);
    name->setFixedWidth(captionWidth);
    line->addWidget(name);
    auto *v = textLabel(value, QStringLiteral("color: %1; font-weight: 600; font-size: 12px;").arg(css(valueColor.value_or(primary()))), m_card);
    // Value labels are named after their caption, such as aprsCardValue_Grid.
    v->setObjectName(QStringLiteral("aprsCardValue_") + label);
    v->setWordWrap(true);
    v->setAlignment(leading_edge::alignment(this) | Qt::AlignVCenter);
    line->addWidget(v, 1);
    column->addLayout(line);
}

void AprsTapPopup::buildCoreRows(QVBoxLayout *column)
{
    // Grid and Heard are always shown; Distance and Bearing only when an observer position is
    // known.
    row(column, kGrid, QStringLiteral("Grid"), m_station.grid6);
    // Age is measured against m_nowUtc, the time of the last build or tick; the clock is not read
    // again here.
    const qint64 age = m_station.ageSeconds(m_nowUtc);
    row(column, kClock, QStringLiteral("Heard"), ageLabel(age), ageColor(age));
    if (m_observer) {
        const double km = distanceKm(*m_observer, m_station.lat, m_station.lon);
        const double deg = bearingDeg(*m_observer, m_station.lat, m_station.lon);
        // Values are rounded to whole units, so 12.6 km shows as "13 km" and 90.4° shows as "90°
        // E".
        row(column, kRuler, QStringLiteral("Distance"), QString::number(km, 'f', 0) + QStringLiteral(" km"));
        row(column, kCompass, QStringLiteral("Bearing"), QString::number(deg, 'f', 0) + QStringLiteral("° ") + cardinal(deg));
    }
}

void AprsTapPopup::buildMotionSection(QVBoxLayout *column)
{
    // There is no Moving row when the station has no course, speed or altitude.
    if (const auto text = motionText(m_station))
        row(column, kSpeed, QStringLiteral("Moving"), *text);
}

namespace {
// Builds a tinted, rounded box with an icon and title. Its inner column is passed back through
// body for the caller to fill.
QFrame *sectionBox(QWidget *parent, char16_t icon, const QString &title, const QColor &accent, const QColor &ink,
                   QVBoxLayout **body)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("aprsCardSection"));
    QColor fill = accent, edge = accent;
    // The fill uses the accent colour at 10 % opacity and the edge at 40 %.
    fill.setAlphaF(0.1);
    edge.setAlphaF(0.4);
    box->setStyleSheet(QStringLiteral("QFrame#aprsCardSection { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(css(fill), css(edge)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 4, 8, 6);
    column->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->addWidget(iconLabel(icon, accent, 14, box));
    auto *t = textLabel(title, QStringLiteral("color: %1; font-weight: bold; font-size: 12px; border: none; background: transparent;").arg(css(ink)), box);
    t->setObjectName(QStringLiteral("aprsCardSectionTitle"));
    head->addWidget(t, 1);
    column->addLayout(head);
    *body = column;
    return box;
}
} // namespace

void AprsTapPopup::buildSection(QVBoxLayout *column, char16_t icon, const QString &title, const AprsOrderedMap &values,
                                const QColor &accent)
{
    QVBoxLayout *body = nullptr;
    QFrame *box = sectionBox(m_card, icon, title, accent, primary(), &body);
    QStringList parts;
    // Label and value are HTML-escaped before they go into rich text, so a "<" in station data
    // prints as it is.
    for (const auto &[label, value] : values)
        parts << QStringLiteral("<span style=\"color:%1\">%2: </span><span style=\"font-weight:600\">%3</span>")
                     .arg(css(secondary()), label.toHtmlEscaped(), value.toHtmlEscaped());
    // Pairs are joined with two non-breaking spaces and a normal space, which keeps a visible gap
    // between pairs.
    auto *flow = new QLabel(parts.join(QStringLiteral("&nbsp;&nbsp; ")), box);
    flow->setTextFormat(Qt::RichText);
    flow->setWordWrap(true);
    flow->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; border: none; background: transparent;").arg(css(primary())));
    body->addWidget(flow);
    column->addWidget(box);
}

void AprsTapPopup::buildTextSection(QVBoxLayout *column, char16_t icon, const QString &title, const QString &text,
                                    const QColor &accent)
{
    QVBoxLayout *body = nullptr;
    QFrame *box = sectionBox(m_card, icon, title, accent, primary(), &body);
    auto *l = textLabel(text, QStringLiteral("color: %1; font-size: 12px; border: none; background: transparent;").arg(css(primary())), box);
    l->setWordWrap(true);
    body->addWidget(l);
    column->addWidget(box);
}

void AprsTapPopup::buildBulletinSection(QVBoxLayout *column)
{
    if (!m_station.bulletins || m_station.bulletins->isEmpty())
        return;
    AprsOrderedMap sorted = *m_station.bulletins;
    // Sorting works on a copy, so the station's own order is untouched. The sort is stable, so
    // equal ids keep their order. QString comparison puts "10" before "9".
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QVBoxLayout *body = nullptr;
    QFrame *box = sectionBox(m_card, 0xEF49, QStringLiteral("Bulletins"), QColor(0xFF, 0x57, 0x22), primary(), &body);
    for (const auto &[id, text] : sorted) {
        auto *l = new QLabel(QStringLiteral("<span style=\"color:%1; font-weight:bold\">%2: </span>%3")
                                 .arg(css(secondary()), id.toHtmlEscaped(), text.toHtmlEscaped()), box);
        l->setTextFormat(Qt::RichText);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; border: none; background: transparent;").arg(css(primary())));
        body->addWidget(l);
    }
    column->addWidget(box);
}

void AprsTapPopup::buildHeardBySection(QVBoxLayout *column)
{
    if (m_station.rfHeardBy.isEmpty())
        return;
    // The relaying calls are joined with spaced bullets into one wrapped text block.
    buildTextSection(column, kBroadcast, QStringLiteral("RF heard by"), m_station.rfHeardBy.join(QStringLiteral("  •  ")),
                     QColor::fromRgba(0xFF4A148C));
}

void AprsTapPopup::buildFooter(QVBoxLayout *column)
{
    // The footer uses the caption from setContent, or "via APRS-IS" when none was given; the
    // exported picture also carries the app name.
    QString text = m_caption.value_or(QStringLiteral("via APRS-IS"));
    if (m_exporting)
        text += QStringLiteral("  ·  Pelorin");
    auto *footer = textLabel(text, QStringLiteral("color: %1; font-style: italic; font-size: 10px;").arg(css(secondary())), m_card);
    footer->setObjectName(QStringLiteral("aprsCardFooter"));
    // Forced left-to-right and absolutely right-aligned, so the footer sits at the right edge even
    // in a right-to-left layout.
    footer->setLayoutDirection(Qt::LeftToRight);
    footer->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(footer);
}

QCoro::Task<> AprsTapPopup::exportPng()
{
    QPointer<AprsTapPopup> self(this);
    // Export mode changes what build() makes: no share button, and the app name in the footer.
    m_exporting = true;
    build();
    try {
        // The end of the frame: the new card is laid out before it is captured.
        QCoreApplication::processEvents();
        // The card is captured at a factor of 3.0. A missing card or a failed capture gives none,
        // which leads to the failure snackbar.
        const std::optional<QByteArray> png = m_card ? image_export_helper::captureBoundaryToPng(m_card, 3.0) : std::nullopt;
        if (!png) {
            AppSnackBar::warn(this, globallables::tr(LabelKey::snackOpFailed));
        } else {
            export_handover::Export exported;
            exported.name = exportFileName(m_station.callsign, Clock::instance().nowUtc());
            exported.bytes = *png;
            exported.subject = QStringLiteral("APRS info");
            exported.removal = export_handover::neverRemove;
            // The share popover is anchored at the card, or at the popup itself when there is no
            // card.
            const std::optional<QRect> origin = share_popover_origin::sharePopoverOrigin(m_card ? m_card : this);
            const ShareResult result = co_await export_handover::handOver(std::move(exported), QPointer<QObject>(this), origin);
            // The popup may have been destroyed while the share was awaited; in that case nothing
            // more is touched.
            if (!self)
                co_return;
            // Success shows a confirmation, a dismissed share shows nothing, and any other status
            // warns that sharing is not available.
            if (result.status == ShareStatus::success)
                AppSnackBar::success(this, save_instead_of_share::shareSuccessText(result, globallables::tr(LabelKey::snackImageShared)));
            else if (result.status != ShareStatus::dismissed)
                AppSnackBar::warn(this, globallables::tr(LabelKey::snackSharingNotAvailable));
        }
    } catch (const std::exception &e) {
        // The error text goes through the sanitiser before it is shown.
        if (self)
            AppSnackBar::warn(this, globallables::tr(LabelKey::lblError) + QStringLiteral(": ")
                                        + error_sanitizer::sanitiseError(QString::fromUtf8(e.what())));
    } catch (...) {
        // Whatever a share sheet throws, the card must come back and say it failed.
        if (self)
            AppSnackBar::warn(this, globallables::tr(LabelKey::snackOpFailed));
    }
    // Leaving export mode and rebuilding restores the share button, after success and after any
    // failure alike.
    if (self) {
        m_exporting = false;
        build();
    }
}

#include "moc_aprs_tap_popup.cpp"
