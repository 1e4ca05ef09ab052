/*
 * Builds the shared picture of a pass and runs the share itself. PassShareCard::build turns the
 * card's prepared texts into a fixed-width widget tree: a painted gradient frame, a wrapping row
 * of chips, an inner panel with the compass and key-value lines, and an optional watermark. It
 * then fixes the frame's height to what its layout needs. cardForPass fills a PassShareCard from a
 * PassRecord and the satellite catalogue. sharePassCardImage builds the card in an off-screen
 * overlay, lets it settle, captures it as PNG, hands it to the export handover and reports the
 * outcome in a snackbar. A flag for the whole file lets only one share run at a time, and
 * ShareCleanup resets that flag and deletes the overlay on every exit.
 */
#include "widgets/pass_share_card.h"

#include "globaldata.h"
#include "globallables.h"
#include "pass_readers.h"
#include "platform/clock.h"
#include "satellite_defaults.h"
#include "services/image_export_helper.h"
#include "services/picture_save.h"
#include "services/export_handover.h"
#include "utils/error_sanitizer.h"
#include "utils/font_constants.h"
#include "utils/share_popover_origin.h"
#include "widgets/app_snackbar.h"
#include "widgets/azimuth_compass.h"
#include "widgets/material_icons.h"
#include "widgets/service_freq_row.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QtMath>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace pass_share_card_detail {

// PassShareKv uses the entry size both to measure itself and to paint, so the two always agree.
constexpr double entryFontSize = 13;
constexpr double chipFontSize = 12;
constexpr double frameRadius = 16;
constexpr double panelRadius = 12;
constexpr int lineSpacing = 8;
// The text shown in a radio entry that has no value.
const QString dash = QStringLiteral("—");

// Built from the global font style so the picture matches the program's font; only the watermark
// asks for italic.
QFont textFont(double size, QFont::Weight weight, bool italic = false)
{
    QFont f = FontConstants::tarn_GlobalFontStyle().withSize(size).withWeight(weight).font();
    f.setItalic(italic);
    return f;
}

// Plain text, so a value containing markup characters is shown literally. The colour goes through
// the palette's WindowText role.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// The card's rounded frame with its diagonal gradient and thin border.
class CardFrame : public QWidget {
public:
    explicit CardFrame(const PassShareCard::Pal &pal, QWidget *parent) : QWidget(parent), m_pal(pal)
    {
        // Outside the rounded frame the picture stays transparent.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, m_pal.gradientStart);
        g.setColorAt(1, m_pal.gradientEnd);
        p.setBrush(g);
        p.setPen(QPen(m_pal.border, 1.5));
        // Insets the rect by half of the 1.5 pen width (0.75) so the border stroke stays inside
        // the widget and is not clipped at its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), frameRadius, frameRadius);
    }

private:
    PassShareCard::Pal m_pal;
};

// A borderless rounded fill that holds the compass and the lines.
class InnerPanel : public QWidget {
public:
    InnerPanel(QColor fill, QWidget *parent) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()), panelRadius, panelRadius);
    }

private:
    QColor m_fill;
};

class ChipLabel : public QLabel {
public:
    ChipLabel(const QString &text, QColor background, QColor foreground, QWidget *parent)
        : QLabel(text, parent), m_background(background)
    {
        setTextFormat(Qt::PlainText);
        setFont(textFont(chipFontSize, QFont::Bold));
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, foreground);
        setPalette(pal);
        // Pads the text 10 px at the sides and 4 px at the top and bottom, inside the painted
        // background.
        setContentsMargins(10, 4, 10, 4);
        // Keeps each chip at its text size; the flow layout places chips by their size hints.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_background);
            // Rounds up to a pill. A chip 24 px high gets radius 10; one 16 px high gets 8.
            const double r = qMin(10.0, height() / 2.0);
            p.drawRoundedRect(QRectF(rect()), r, r);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_background;
};

// Lays its widgets out left to right and starts a new row when the next one
// does not fit, so a long satellite name wraps instead of widening the card.
class ChipFlowLayout : public QLayout {
public:
    explicit ChipFlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_gap(spacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~ChipFlowLayout() override
    {
        // Deleting a widget item leaves its widget alone, so the chips stay with their parent
        // widget.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.push_back(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override
    {
        return index >= 0 && index < count() ? m_items[std::size_t(index)] : nullptr;
    }
    QLayoutItem *takeAt(int index) override
    {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem *item = m_items[std::size_t(index)];
        m_items.erase(m_items.begin() + index);
        return item;
    }
    // Chips keep their natural sizes; spare header width goes to the chips widget, not to the
    // items.
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Measures without moving anything: place ignores the rect's height and returns the height
    // that the rows need.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }
    // Only a floor. The real height comes from heightForWidth once the width is known.
    QSize sizeHint() const override { return minimumSize(); }
    // The widest chip and the tallest, each on its own row, so the header can shrink down to its
    // widest chip.
    QSize minimumSize() const override
    {
        QSize size;
        for (QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Places items left to right and returns the height they use. For example, with width 300, gap
    // 6 and chips 120, 100 and 90 wide: the first goes at 0 and the second at 126; the third would
    // end at 322, past 300, so it starts a new row at 0, one row height plus 6 lower. An empty
    // list returns 0.
    int place(const QRect &rect, bool apply) const
    {
        int x = rect.x();
        int y = rect.y();
        int rowHeight = 0;
        for (QLayoutItem *item : m_items) {
            QSize hint = item->sizeHint();
            // A chip wider than the whole row is cut rather than widening the card.
            hint.setWidth(qMin(hint.width(), qMax(0, rect.width())));
            // right() is x + width − 1, hence the +1. Because of the x > rect.x() test, the first
            // item of a row never wraps, so no row is left empty.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += rowHeight + m_gap;
                rowHeight = 0;
            }
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + m_gap;
            rowHeight = qMax(rowHeight, hint.height());
        }
        return y + rowHeight - rect.y();
    }

    std::vector<QLayoutItem *> m_items;
    int m_gap;
};

// Fills an equal share like an entry (horizontal policy Ignored) without drawing anything.
QWidget *emptyColumn()
{
    auto *w = new QWidget();
    w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return w;
}

// One line of entries sharing its width equally; nullptr entries are empty columns.
QHBoxLayout *line(const QList<QWidget *> &entries)
{
    // Each entry gets stretch 1 and its horizontal policy ignores its size hint, so the width
    // divides by stretch alone. For example, three entries in 300 px with two gaps of 8 get (300 −
    // 16) / 3 ≈ 94 px each.
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(lineSpacing);
    for (QWidget *e : entries)
        row->addWidget(e ? e : emptyColumn(), 1);
    return row;
}

// The width a line needs to show each of its entries whole in its equal share.
int widthAtEqualShares(const QList<QWidget *> &entries)
{
    // Every entry must be non-null here, unlike in line(). For example, the widest entry at 120 px
    // with four entries needs 4 × 120 + 3 × 8 = 504 px.
    int widest = 0;
    for (const QWidget *e : entries)
        widest = std::max(widest, e->sizeHint().width());
    return widest * int(entries.size()) + lineSpacing * int(entries.size() - 1);
}

QString orDash(const std::optional<QString> &text)
{
    return text ? *text : dash;
}

} // namespace pass_share_card_detail

// ---------------------------------------------------------------------------

const PassShareCard::Pal &PassShareCard::Pal::dark()
{
    // Built once on first use; the colours are positional, in the order Pal declares its fields.
    static const Pal pal{
        QColor::fromRgba(0xFF0B1A2E), QColor::fromRgba(0xFF16314F), QColor::fromRgba(0x1FFFFFFF),
        QColor::fromRgba(0xFF3C5A78), QColor::fromRgba(0xFF9DB4CC), QColor::fromRgba(0xFFFFFFFF),
        QColor::fromRgba(0xFF1E63B5), QColor::fromRgba(0xFF2E7D32), QColor::fromRgba(0xFF243B55),
        QColor::fromRgba(0xFFD6E4F0)};
    return pal;
}

const PassShareCard::Pal &PassShareCard::Pal::light()
{
    static const Pal pal{
        QColor::fromRgba(0xFFE3F2FD), QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xCCFFFFFF),
        QColor::fromRgba(0xFF90CAF9), QColor::fromRgba(0xFF4A6278), QColor::fromRgba(0xFF0D2B45),
        QColor::fromRgba(0xFF1976D2), QColor::fromRgba(0xFF2E7D32), QColor::fromRgba(0xFFE8EAF6),
        QColor::fromRgba(0xFF283593)};
    return pal;
}

const PassShareCard::Pal &PassShareCard::Pal::current()
{
    // Read on each call. A CardFrame keeps its own copy, so an existing card does not change with
    // the theme.
    return GlobalData::darkModeEnabled ? dark() : light();
}

QString PassShareCard::gridWithEl(const QString &grid, const std::optional<QString> &elevationText)
{
    // A missing or empty elevation leaves the grid alone; otherwise "AB12" with "40.0°" gives
    // "AB12 (40.0°)".
    if (!elevationText || elevationText->isEmpty())
        return grid;
    return grid + QStringLiteral(" (") + *elevationText + QLatin1Char(')');
}

QWidget *PassShareCard::chip(const QString &text, const QColor &background, const QColor &foreground, QWidget *parent)
{
    return new pass_share_card_detail::ChipLabel(text, background, foreground, parent);
}

QWidget *PassShareCard::kv(const QString &label, const QString &value, const Pal &pal, QWidget *parent)
{
    return new PassShareKv(label, value, pal.label, pal.value, parent);
}

// Takes the label colour of the current palette. Left-to-right order keeps the icon before the
// text, and the stretches on both sides centre the row.
QWidget *PassShareCard::buildWatermark(QWidget *parent)
{
    const QColor color = Pal::current().label;
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("passShareWatermark"));
    w->setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    auto *icon = pass_share_card_detail::plainLabel(QString(QChar(material_icons::satellite)), material_icons::font(13),
                                                    color);
    // Fixed to the 13 px icon font size so the glyph's own bounds cannot change the row's height.
    icon->setFixedSize(13, 13);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(pass_share_card_detail::plainLabel(QStringLiteral("Generated by Pelorin"),
                                                      pass_share_card_detail::textFont(12, QFont::Normal, true), color),
                   0, Qt::AlignVCenter);
    row->addStretch(1);
    return w;
}

QWidget *PassShareCard::build(QWidget *parent) const
{
    using namespace pass_share_card_detail;
    const Pal &pal = Pal::current();
    auto *card = new CardFrame(pal, parent);
    card->setObjectName(QStringLiteral("passShareCard"));
    // A picture reads the same in every interface language.
    card->setLayoutDirection(Qt::LeftToRight);
    // All wrapping and line splitting below is measured against this width.
    card->setFixedWidth(cardWidth);

    auto *col = new QVBoxLayout(card);
    // Compact cards use smaller margins and spacing throughout.
    const int outer = compact ? 12 : 16;
    col->setContentsMargins(outer, outer, outer, outer);
    col->setSpacing(compact ? 8 : 12);

    // Header: the chips at the left (wrapping), "UTC Time" at the right.
    auto *header = new QHBoxLayout();
    header->setSpacing(8);
    auto *chips = new QWidget();
    // Takes the header width left over beside the UTC chip; the chips wrap within it.
    chips->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *flow = new ChipFlowLayout(chips, 6);
    auto addChip = [&](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        flow->addWidget(w);
    };
    addChip(chip(passLabel, pal.passChip, Qt::white), "passLabelChip");
    // Without a satellite name there is no satellite chip, and no service row further down.
    if (!satellite.isEmpty())
        addChip(chip(satellite, pal.satelliteChip, Qt::white), "satelliteChip");
    addChip(chip(qualityLabel, qualityColor, qualityTextColor), "qualityChip");
    // Top alignment keeps the UTC chip level with the first row when the chips wrap.
    header->addWidget(chips, 1, Qt::AlignTop);
    QWidget *utc = chip(QStringLiteral("UTC Time"), pal.utcChipBackground, pal.utcChipText);
    utc->setObjectName(QStringLiteral("utcChip"));
    header->addWidget(utc, 0, Qt::AlignTop);
    col->addLayout(header);

    // The inner panel: compass at the left, the lines at the right.
    auto *panel = new InnerPanel(pal.panel, card);
    panel->setObjectName(QStringLiteral("passSharePanel"));
    auto *panelRow = new QHBoxLayout(panel);
    const int inner = compact ? 10 : 14;
    panelRow->setContentsMargins(inner, inner, inner, inner);
    panelRow->setSpacing(inner);

    auto *pathCol = new QVBoxLayout();
    pathCol->setSpacing(4);
    auto *path = plainLabel(QStringLiteral("Path"), textFont(entryFontSize, QFont::Bold), pal.label);
    path->setAlignment(Qt::AlignCenter);
    pathCol->addWidget(path, 0, Qt::AlignHCenter);
    pathCol->addWidget(new AzimuthCompass(compass.aosAz, compass.losAz, compass.size), 0, Qt::AlignHCenter);
    pathCol->addStretch(1);
    panelRow->addLayout(pathCol);

    auto *lines = new QVBoxLayout();
    lines->setSpacing(compact ? 3 : 6);
    // A missing maximum elevation is shown as "N/A".
    lines->addLayout(line({kv(QStringLiteral("Date"), dateText, pal), kv(QStringLiteral("Duration"), durationText, pal),
                           kv(QStringLiteral("Max Elev"), maxElevationText.value_or(QStringLiteral("N/A")), pal)}));
    // The null third entry keeps AOS and LOS in the same thirds as Date and Duration above them.
    lines->addLayout(line({kv(QStringLiteral("AOS UTC"), aosTimeUtc, pal), kv(QStringLiteral("LOS UTC"), losTimeUtc, pal),
                           nullptr}));
    lines->addLayout(line({kv(QStringLiteral("AOS Az"), aosAzimuthText, pal),
                           kv(QStringLiteral("LOS Az"), losAzimuthText, pal), nullptr}));
    // The radio entries appear when any one of the four values exists; a missing one shows the
    // dash.
    if (uplinkText || downlinkText || mode || tone) {
        const QList<QWidget *> radio = {kv(QStringLiteral("TX"), orDash(uplinkText), pal),
                                        kv(QStringLiteral("RX"), orDash(downlinkText), pal),
                                        kv(QStringLiteral("Mode"), orDash(mode), pal),
                                        kv(QStringLiteral("Tone"), orDash(tone), pal)};
        // Frequencies with their bands do not fit a quarter of the line each:
        // rather than cutting them, the four entries then take two lines.
        const int linesWidth = cardWidth - 2 * outer - 2 * inner - pathCol->sizeHint().width() - panelRow->spacing();
        if (widthAtEqualShares(radio) <= linesWidth) {
            lines->addLayout(line(radio));
        } else {
            lines->addLayout(line({radio[0], radio[1]}));
            lines->addLayout(line({radio[2], radio[3]}));
        }
    }
    if (!satellite.isEmpty()) {
        auto *service = new ServiceFreqRow(satellite, pal.label, pal.value, entryFontSize, true,
                                           FontConstants::tarn_GlobalFontStyle());
        // Without service frequencies the row is left out of the layout, gap included.
        service->setVisible(!service->entries().isEmpty());
        lines->addWidget(service);
    }
    if (matchStartText && matchEndText) {
        // The Match line needs both grids non-empty; each grid carries its own maximum elevation.
        if (homeGrid && destinationGrid && !homeGrid->isEmpty() && !destinationGrid->isEmpty())
            lines->addLayout(line({kv(QStringLiteral("Match"),
                                      gridWithEl(*homeGrid, maxElevationText) + QStringLiteral(" ⇄ ")
                                          + gridWithEl(*destinationGrid, destinationMaxElevationText),
                                      pal)}));
        // Without a duration the third slot becomes an empty column.
        QWidget *duration = matchDurationText && !matchDurationText->isEmpty()
            ? kv(QStringLiteral("Match Duration"), *matchDurationText, pal)
            : nullptr;
        lines->addLayout(line({kv(QStringLiteral("Match Start"), *matchStartText, pal),
                               kv(QStringLiteral("Match End"), *matchEndText, pal), duration}));
    }
    // Keeps the lines at the top when the compass column is taller.
    lines->addStretch(1);
    panelRow->addLayout(lines, 1);
    col->addWidget(panel);

    if (showWatermark)
        col->addWidget(buildWatermark());

    // The capture takes the card's own size: its natural height for the fixed width.
    col->activate();
    // Uses the full card width: heightForWidth is given cardWidth, the card's fixed width.
    card->setFixedHeight(col->hasHeightForWidth() ? col->heightForWidth(cardWidth) : col->sizeHint().height());
    return card;
}

// ---------------------------------------------------------------------------

PassShareKv::PassShareKv(QString label, QString value, QColor labelColor, QColor valueColor, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_value(std::move(value)), m_labelColor(labelColor),
      m_valueColor(valueColor)
{
    // Entries of a line share its width equally, whatever their text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// The bold label with ": " plus the plain value, as tall as the taller font. widthAtEqualShares
// reads this to decide between one radio line and two.
QSize PassShareKv::sizeHint() const
{
    const QFont lf = pass_share_card_detail::textFont(pass_share_card_detail::entryFontSize, QFont::Bold);
    const QFont vf = pass_share_card_detail::textFont(pass_share_card_detail::entryFontSize, QFont::Normal);
    const QFontMetricsF lm(lf);
    const QFontMetricsF vm(vf);
    return QSize(qCeil(lm.horizontalAdvance(m_label + QStringLiteral(": ")) + vm.horizontalAdvance(m_value)),
                 qCeil(qMax(lm.height(), vm.height())));
}

QSize PassShareKv::minimumSizeHint() const
{
    // Zero width lets a line squeeze the entry; paintEvent elides whatever does not fit.
    return QSize(0, sizeHint().height());
}

void PassShareKv::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont lf = pass_share_card_detail::textFont(pass_share_card_detail::entryFontSize, QFont::Bold);
    const QFont vf = pass_share_card_detail::textFont(pass_share_card_detail::entryFontSize, QFont::Normal);
    const QFontMetricsF lm(lf);
    const QFontMetricsF vm(vf);
    const double w = width();
    const QString head = m_label + QStringLiteral(": ");
    const double headWidth = lm.horizontalAdvance(head);
    p.setFont(lf);
    p.setPen(m_labelColor);
    // When even the label does not fit, it is cut with an ellipsis and the value is not drawn.
    if (headWidth >= w) {
        p.drawText(QRectF(0, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter, lm.elidedText(head, Qt::ElideRight, w));
        return;
    }
    p.drawText(QRectF(0, 0, headWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, head);
    p.setFont(vf);
    p.setPen(m_valueColor);
    // The value gets what the label leaves. For example, in 120 px with a 50 px label, the value
    // is elided to 70 px.
    const double rest = w - headWidth;
    p.drawText(QRectF(headWidth, 0, rest, height()), Qt::AlignLeft | Qt::AlignVCenter,
               vm.elidedText(m_value, Qt::ElideRight, rest));
}

// ---------------------------------------------------------------------------

namespace pass_card_share_detail {

// One card share at a time in the whole program.
bool shareRunning = false;
// How long the off-screen card stays shown before the capture.
constexpr qint64 settleDelayMs = 200;
// Passed to the capture as its pixel ratio.
constexpr double capturePixelRatio = 3.0;

// Clears the running mark and removes the off-screen entry on every way out.
class ShareCleanup {
public:
    // Constructed only after the running check, so an early return never clears another share's
    // flag.
    ShareCleanup() { shareRunning = true; }
    ~ShareCleanup()
    {
        // The QPointer is null if the overlay already went with its window; deleting null does
        // nothing. Deleting the overlay also deletes the card built in it.
        delete overlay.data();
        shareRunning = false;
    }
    ShareCleanup(const ShareCleanup &) = delete;
    ShareCleanup &operator=(const ShareCleanup &) = delete;

    // A QPointer, because the overlay is a child of the context's window and can be destroyed with
    // it while the share is suspended.
    QPointer<QWidget> overlay;
};

QString azimuthText(std::optional<double> az)
{
    // One decimal place, or "N/A" when the azimuth is missing, followed by the direction text. For
    // example, 90.0 gives "90.0° " plus the direction.
    return (az ? QString::number(*az, 'f', 1) : QStringLiteral("N/A")) + QStringLiteral("° ")
        + pass_readers::azimuthToDirection(az);
}

void warnFailure(const QPointer<QWidget> &context, const QString &error)
{
    // Shown only while the context widget still exists, with the error text passed through the
    // sanitiser.
    if (context)
        AppSnackBar::warn(context, globallables::tr(LabelKey::lblError) + QStringLiteral(": ")
                                       + error_sanitizer::sanitiseError(error));
}

} // namespace pass_card_share_detail

namespace pass_card_share {

bool isShareRunning()
{
    return pass_card_share_detail::shareRunning;
}

bool shareOpenedThePanel(ShareStatus status)
{
    // True only for ShareStatus::unavailable, the one status that sharePassCardImage ends without
    // a snackbar.
    return status == ShareStatus::unavailable;
}

PassShareCard cardForPass(const PassRecord &pass, int index, const QString &satelliteFieldText,
                          const std::optional<MatchWindow> &match, bool showWatermark)
{
    using namespace pass_readers;
    // The name in the record wins. Otherwise a pass uses the field text trimmed and upper-cased,
    // while a match uses it as typed.
    const QString named = getSatelliteName(pass);
    const QString fallback = match ? satelliteFieldText : satelliteFieldText.trimmed().toUpper();
    const QString sat = named.isEmpty() ? fallback : named;
    // A null row leaves all four radio values empty, so build shows no radio entries.
    const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(sat);
    const std::optional<double> maxEl = getMaxElevation(pass);
    const QString grade = passQualityGrade(maxEl);
    const auto [aosAz, losAz] = getAosLosAzimuth(pass);
    const std::optional<QString> aos = aosText(pass);
    const std::optional<QString> los = losText(pass);
    // Calls the row's getters through member pointers to form "<freq> MHz (<band>)".
    const auto fromRow = [row](auto freq, auto band) -> std::optional<QString> {
        if (!row)
            return std::nullopt;
        return (row->*freq)() + QStringLiteral(" MHz (") + (row->*band)() + QLatin1Char(')');
    };
    // The designated initialisers must follow the order in which PassShareCard declares its
    // fields. index counts from 0, so index 0 is shown as "#1".
    return PassShareCard{
        .passLabel = (match ? QStringLiteral("Match #") : QStringLiteral("Pass #")) + QString::number(index + 1),
        .satellite = sat,
        .maxElevationText = maxEl ? std::optional<QString>(formatElevation(*maxEl)) : std::nullopt,
        .qualityLabel = grade,
        .qualityColor = getQualityColor(grade),
        .qualityTextColor = getQualityTextColor(grade),
        .compass = PassShareCompass{aosAz, losAz, 56.0},
        .aosTimeUtc = formatTimeUtc(aos),
        .aosAzimuthText = pass_card_share_detail::azimuthText(aosAz),
        .losTimeUtc = formatTimeUtc(los),
        .losAzimuthText = pass_card_share_detail::azimuthText(losAz),
        .dateText = formatDateUtc(aos) + QStringLiteral(" UTC"),
        .durationText = getPassDuration(pass),
        .matchStartText = match ? std::optional<QString>(match->matchStartText) : std::nullopt,
        .matchEndText = match ? std::optional<QString>(match->matchEndText) : std::nullopt,
        .homeGrid = match ? std::optional<QString>(match->homeGrid) : std::nullopt,
        .destinationGrid = match ? std::optional<QString>(match->destinationGrid) : std::nullopt,
        .destinationMaxElevationText = match ? match->destinationMaxElevationText : std::nullopt,
        .matchDurationText = match ? std::optional<QString>(match->matchDurationText) : std::nullopt,
        .uplinkText = fromRow(&SatelliteDefaults::txFreq, &SatelliteDefaults::txBand),
        .downlinkText = fromRow(&SatelliteDefaults::rxFreq, &SatelliteDefaults::rxBand),
        .mode = row ? std::optional<QString>(row->mode()) : std::nullopt,
        .tone = row ? std::optional<QString>(row->tone()) : std::nullopt,
        .showWatermark = showWatermark,
        .compact = false,
    };
}

QCoro::Task<> sharePassCardImage(QPointer<QWidget> context, PassShareCard card, QString filePrefix)
{
    using namespace pass_card_share_detail;
    // A share already running is not queued; this call simply returns, as it does when the context
    // is gone.
    if (shareRunning || !context)
        co_return;
    ShareCleanup cleanup;
    try {
        // The card lives off screen in the context's window until the share sheet answers.
        cleanup.overlay = new QWidget(context->window());
        cleanup.overlay->setObjectName(QString::fromLatin1(image_export_helper::overlayObjectName));
        cleanup.overlay->setLayoutDirection(Qt::LeftToRight);
        // The card is a child of the overlay, so this pointer goes null if the overlay is
        // destroyed.
        QPointer<QWidget> boundary = card.build(cleanup.overlay);
        boundary->move(0, 0);
        cleanup.overlay->setGeometry(image_export_helper::offscreenPosition, image_export_helper::offscreenPosition,
                                     boundary->width(), boundary->height());
        cleanup.overlay->show();

        // Lets the card lay out and paint before the capture. The context or the card may be gone
        // when this resumes, hence the check.
        co_await Clock::instance().sleep(settleDelayMs);
        if (!context || !boundary)
            co_return;

        const std::optional<QByteArray> bytes = image_export_helper::captureBoundaryToPng(boundary, capturePixelRatio);
        // A failed capture ends the share silently; the cleanup still runs.
        if (!bytes || !context)
            co_return;

        // Fixed name per second: a second share within the same second replaces the first picture.
        export_handover::Export picture{.name = picture_save::safeFileNamePart(filePrefix) + QLatin1Char('_')
                                            + Clock::instance().nowLocal().toString(QStringLiteral("yyyyMMdd_HHmmss"))
                                            + QStringLiteral(".png"),
                                        .bytes = *bytes,
                                        .removal = export_handover::neverRemove};
        // The handover gets the context as the parent and the origin of the popover; the context
        // is checked again after it resumes.
        const ShareResult result = co_await export_handover::handOver(
            std::move(picture), context.data(), share_popover_origin::sharePopoverOrigin(context));
        if (!context)
            co_return;

        switch (result.status) {
        case ShareStatus::success:
            AppSnackBar::success(context, export_handover::outcomeText(
                                              result, globallables::tr(LabelKey::snackImageShared), QString()));
            break;
        case ShareStatus::dismissed:
            AppSnackBar::info(context, globallables::tr(LabelKey::snackShareCancelled));
            break;
        // No snackbar for this status.
        case ShareStatus::unavailable:
            break;
        }
    } catch (const std::exception &e) {
        warnFailure(context, QString::fromUtf8(e.what()));
    } catch (...) {
        warnFailure(context, QStringLiteral("Unknown error"));
    }
}

QCoro::Task<> sharePass(QPointer<QWidget> context, PassRecord pass, int index, QString satelliteFieldText)
{
    // Optional, so the card can be built inside the try and used after it.
    std::optional<PassShareCard> card;
    try {
        // Building the card first means a failure in cardForPass is reported here, before any
        // share starts.
        card.emplace(cardForPass(pass, index, satelliteFieldText));
    } catch (const std::exception &e) {
        pass_card_share_detail::warnFailure(context, QString::fromUtf8(e.what()));
        co_return;
    }
    // The card is copied into the share coroutine, which takes it by value.
    co_await sharePassCardImage(context, *card, QStringLiteral("pelorin_pass"));
}

} // namespace pass_card_share

#include "moc_pass_share_card.cpp"
