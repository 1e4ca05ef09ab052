/*
 * Builds the small AMSAT status mark shown beside a satellite. visualFor reads the status service
 * and chooses a DotVisual: fill, border, halo, glyph, optional badge and tooltip. paintMark draws
 * it as a rounded halo, a circular core from DotCore and an optional OverlayBadge. AmsatStatusDot
 * recomputes its visual whenever the service reports a change and opens an AmsatStatusDialog on a
 * completed left tap. AmsatStatusDotStatic computes its visual once, drops the tooltip and handles
 * no input.
 */
#include "widgets/amsat_status_dot.h"

#include "services/amsat_status_service.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"
#include "widgets/amsat_status_dialog.h"

#include <QDialog>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace amsat_status_dot_detail {

DotVisual kindVisual(AmsatStatusKind kind)
{
    const QColor white = QColor::fromRgba(0xFFFFFFFF);
    // The halo is the fill colour at 15% opacity. The badge fields are left empty here; visualFor
    // sets them later.
    auto tinted = [](QRgb fill, QRgb border, const char *glyph, QColor glyphColor, const char *tip) {
        return DotVisual{QColor::fromRgba(fill), QColor::fromRgba(border), ThemeColors::withOpacity(fill, 0.15),
                         QString::fromUtf8(glyph), glyphColor, std::nullopt, QColor(), QString::fromUtf8(tip)};
    };
    switch (kind) {
    case AmsatStatusKind::active:
        return tinted(0xFF648FFF, 0xFF3B5FC9, "✓", white, "AMSAT — active in 24h");
    case AmsatStatusKind::crewActive:
        return tinted(0xFF785EF0, 0xFF4F3FC0, "✓", white, "AMSAT — ISS crew voice active");
    case AmsatStatusKind::telemetry:
        return tinted(0xFFFFB000, 0xFFB07700, "~", QColor::fromRgba(0xDD000000), "AMSAT — telemetry/beacon only");
    case AmsatStatusKind::conflict:
        return tinted(0xFFFE6100, 0xFFB04500, "~", white, "AMSAT — conflicting reports");
    case AmsatStatusKind::noSignal:
        return tinted(0xFFDC267F, 0xFFA01A60, "·", white, "AMSAT — no signal reported");
    case AmsatStatusKind::empty:
        break;
    }
    // The empty kind ends up here, and so does any value the switch does not list.
    return DotVisual{QColor::fromRgba(0xFFC0C0C0), QColor::fromRgba(0xFF757575), QColor::fromRgba(0xFFF5F5F5),
                     QStringLiteral("·"), QColor::fromRgba(0x8A000000), std::nullopt, QColor(),
                     QStringLiteral("AMSAT — no reports")};
}

QFont boldFont(double pixelSize)
{
    QFont f(FontConstants::familyName());
    // The size is rounded and kept at least 1, because setPixelSize needs a positive size.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(QFont::Bold);
    return f;
}

} // namespace amsat_status_dot_detail

namespace amsat_status_dot {

DotVisual visualFor(const QString &satellite)
{
    const AmsatStatusService &svc = AmsatStatusService::instance();
    // The checks run in order: no snapshot yet, then no rows for this satellite, then the
    // satellite's kind.
    if (!svc.snapshot())
        return DotVisual{QColor::fromRgba(0xFFBDBDBD), QColor::fromRgba(0xFF9E9E9E), QColor::fromRgba(0xFFF5F5F5),
                         QStringLiteral("·"), QColor::fromRgba(0xFF616161), std::nullopt, QColor(),
                         QStringLiteral("AMSAT — loading")};
    // A transparent fill with an empty glyph draws only the border ring, since DotCore skips text
    // for an empty glyph.
    if (svc.rowsFor(satellite).isEmpty())
        return DotVisual{Qt::transparent, QColor::fromRgba(0xFF9E9E9E), QColor::fromRgba(0xFFF5F5F5), QString(),
                         QColor::fromRgba(0xFF9E9E9E), std::nullopt, QColor(),
                         QStringLiteral("Not tracked by AMSAT")};
    DotVisual v = amsat_status_dot_detail::kindVisual(svc.dotKindFor(satellite).value_or(AmsatStatusKind::empty));
    const bool fresh = svc.isFresh();
    // The conflict badge takes the slot over the stale badge. A stale snapshot still adds "
    // (stale)" to the tooltip in either case.
    if (svc.hasConflictIn24h(satellite)) {
        v.badgeText = QStringLiteral("?");
        v.badgeColor = QColor::fromRgba(0xFF7E57C2);
    } else if (!fresh) {
        v.badgeText = QStringLiteral("!");
        v.badgeColor = QColor::fromRgba(0xFF616161);
    }
    if (!fresh)
        v.tooltip += QStringLiteral(" (stale)");
    return v;
}

void paintMark(QPainter &p, const DotVisual &v, double innerSide, double coreDiameter)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The outer square is the inner square plus the margin on each side, which matches the
    // widgets' fixed size.
    const QRectF outer(0, 0, innerSide + 2 * margin, innerSide + 2 * margin);
    p.setPen(Qt::NoPen);
    p.setBrush(v.halo);
    p.drawRoundedRect(outer, 6, 6);
    const QRectF inner(margin, margin, innerSide, innerSide);
    DotCore{coreDiameter, v.fill, v.border, v.glyph, v.glyphColor}.paint(p, inner.center());
    if (v.badgeText) {
        const double d = OverlayBadge::diameter;
        // The badge sits on the inner square's top-right corner and sticks out 2 px beyond its
        // right and top edges.
        OverlayBadge{*v.badgeText, v.badgeColor}.paint(p, QRectF(inner.right() + 2 - d, inner.top() - 2, d, d));
    }
    p.restore();
}

} // namespace amsat_status_dot

void DotCore::paint(QPainter &p, QPointF centre) const
{
    p.save();
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    const double r = diameter / 2.0;
    // Shrinking the radius by half a pixel keeps the 1 px pen inside the diameter square.
    p.drawEllipse(centre, r - 0.5, r - 0.5);
    if (!glyph.isEmpty()) {
        p.setFont(amsat_status_dot_detail::boldFont(0.7 * diameter));
        p.setPen(glyphColor);
        // TextDontClip lets a glyph wider than the core draw past its box.
        p.drawText(QRectF(centre.x() - r, centre.y() - r, diameter, diameter), Qt::AlignCenter | Qt::TextDontClip,
                   glyph);
    }
    p.restore();
}

void OverlayBadge::paint(QPainter &p, QRectF box) const
{
    p.save();
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(color);
    // The half-pixel inset keeps the 1 px white ring inside the badge box.
    p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setFont(amsat_status_dot_detail::boldFont(8));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
    p.restore();
}

AmsatStatusDot::AmsatStatusDot(QString satellite, std::optional<QString> mode, QWidget *parent)
    : QWidget(parent), m_satellite(std::move(satellite)), m_mode(std::move(mode))
{
    // The same side as paintMark's outer rectangle, so the halo fills the widget.
    const int side = innerSide + 2 * amsat_status_dot::margin;
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    // Using this as context means the connection ends when the mark is destroyed.
    connect(&AmsatStatusService::instance(), &ChangeNotifier::changed, this, [this] {
        // Only while on a page: a mark that was taken off its page stays as it was.
        if (parentWidget() || isVisible())
            rebuild();
    });
    rebuild();
}

void AmsatStatusDot::rebuild()
{
    m_visual = amsat_status_dot::visualFor(m_satellite);
    update();
}

void AmsatStatusDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    amsat_status_dot::paintMark(p, m_visual, innerSide, coreDiameter);
}

bool AmsatStatusDot::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        // Below the mark, so the finger or pointer does not cover it.
        QToolTip::showText(mapToGlobal(QPoint(0, height() + 2)), m_visual.tooltip, this);
        // Returning true consumes the event, so Qt's default tooltip is not shown as well.
        return true;
    }
    return QWidget::event(e);
}

bool AmsatStatusDot::hitsBox(QPointF pos) const
{
    QPainterPath box;
    // Only the rounded box counts as a hit, so taps on its corners are ignored. The radius matches
    // the drawn halo.
    box.addRoundedRect(QRectF(rect()), 6, 6);
    return box.contains(pos);
}

void AmsatStatusDot::mousePressEvent(QMouseEvent *e)
{
    // A tap needs both the press and the release to be left-button and inside the box. The press
    // result is remembered here until the release.
    m_pressed = e->button() == Qt::LeftButton && hitsBox(e->position());
    e->accept();
}

void AmsatStatusDot::mouseReleaseEvent(QMouseEvent *e)
{
    const bool tap = m_pressed && e->button() == Qt::LeftButton && hitsBox(e->position());
    m_pressed = false;
    e->accept();
    if (!tap)
        return;
    // The dialog is parented to the window and deletes itself on close. open shows it window-modal
    // and returns at once, so dialogOpened is emitted while the dialog is showing.
    auto *dialog = new AmsatStatusDialog(m_satellite, m_mode, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    Q_EMIT dialogOpened(dialog);
}

AmsatStatusDotStatic::AmsatStatusDotStatic(QString satellite, QWidget *parent)
    : QWidget(parent), m_visual(amsat_status_dot::visualFor(satellite))
{
    // The static mark shows no tooltip and never updates after construction.
    m_visual.tooltip.clear();
    const int side = innerSide + 2 * amsat_status_dot::margin;
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void AmsatStatusDotStatic::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    amsat_status_dot::paintMark(p, m_visual, innerSide, coreDiameter);
}

#include "moc_amsat_status_dot.cpp"
