/*
 * Shows a satellite's reported activity as a grid of days by twelve two-hour slots for each mode,
 * with the reports of a tapped slot, a freshness footer and an optional source note. It also
 * builds a fixed-size card of the same data to be shared as an image. The dialog keeps only its
 * selection, the source toggle and the sharing state. rebuild() replaces the whole scroll content
 * using the service's current snapshot; it runs on each service change until the dialog closes,
 * and on each selection or toggle. Every tap and click inside the content therefore queues its
 * work.
 */
#include "widgets/amsat_status_dialog.h"

#include "globaldata.h"
#include "globallables.h"
#include "platform/async_util.h"
#include "platform/clock.h"
#include "platform/share_sheet.h"
#include "services/amsat_status_service.h"
#include "services/image_export_helper.h"
#include "utils/error_sanitizer.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"
#include "widgets/app_snackbar.h"
#include "widgets/dialog_text.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace amsat_status_dialog_detail {

// Code points in the icon font from material_icons::font; each one is drawn as a one-character
// string.
constexpr char16_t iconRefresh = 0xE5D5;
constexpr char16_t iconShare = 0xE80D;
constexpr char16_t iconClose = 0xE5CD;
constexpr char16_t iconCheck = 0xE86C;  // check_circle
constexpr char16_t iconClock = 0xE8B5;  // schedule
constexpr char16_t iconCollapse = 0xE5CE; // expand_less

// Shown in place of a missing or invalid fetch time.
const QString dash = QStringLiteral("—");

QFont textFont(double size, QFont::Weight weight, bool italic = false)
{
    QFont f = FontConstants::tarn_GlobalFontStyle().withSize(size).withWeight(weight).font();
    f.setItalic(italic);
    return f;
}

QLabel *label(const QString &text, double size, QFont::Weight weight, const QColor &color, bool italic = false,
              QWidget *parent = nullptr)
{
    auto *l = new QLabel(text, parent);
    // Plain text, so report or mode text that contains markup characters is shown literally. The
    // colour is set through the palette, which a style sheet on an enclosing button overrides (see
    // buildFooter).
    l->setTextFormat(Qt::PlainText);
    l->setFont(textFont(size, weight, italic));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QLabel *iconLabel(char16_t glyph, int size, const QColor &color, QWidget *parent = nullptr)
{
    auto *l = new QLabel(QString(QChar(glyph)), parent);
    l->setFont(material_icons::font(size));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    // The box is fixed at size × size and the glyph is centred in it, so icons of the same size
    // line up in a row.
    l->setFixedSize(size, size);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QColor primaryText() { return QColor(dialog_text::primary()); }
// These colours read the dark-mode flag on every call, so each rebuild uses the current theme.
QColor strongText() { return GlobalData::darkModeEnabled ? QColor(Qt::white) : QColor(0x0A, 0x23, 0x5A); }
QColor actionIconColor() { return GlobalData::darkModeEnabled ? QColor(0x64, 0x96, 0xC8) : QColor(0x27, 0x38, 0x71); }

// Underscores become spaces: "A_B" is shown as "A B".
QString modeText(QString tag) { return tag.replace(QLatin1Char('_'), QLatin1Char(' ')); }

QString fetchedText(const std::optional<QDateTime> &at)
{
    if (!at || !at->isValid())
        return dash;
    // Always shown in UTC with the zone written out, whatever the local time zone is.
    return at->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

// A panel with a translucent fill, optional border and rounded corners.
class Panel : public QWidget {
public:
    Panel(QColor fill, std::optional<QColor> border, double radius, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(fill), m_border(border), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(m_border ? QPen(*m_border, 1) : QPen(Qt::NoPen));
        p.setBrush(m_fill);
        // The rectangle is inset by half a pixel so the 1 px border lands on whole pixels and is
        // not clipped at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    QColor m_fill;
    std::optional<QColor> m_border;
    double m_radius;
};

// A small indeterminate progress mark in place of a busy button's icon.
class ProgressCircle : public QWidget {
public:
    ProgressCircle(int size, QColor color, QWidget *parent = nullptr) : QWidget(parent), m_color(color)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap));
        // QPainter angles are in sixteenths of a degree. The arc starts at twelve o'clock and runs
        // 270° counter-clockwise: a circle with one quarter left open.
        p.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
    }

private:
    QColor m_color;
};

QToolButton *iconButton(char16_t glyph, const QColor &color, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(QString(QChar(glyph)));
    b->setFont(material_icons::font(18));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    // 28 × 28 is also the size of the busy placeholders in the header, so swapping a button for
    // its spinner does not move its neighbours.
    b->setMinimumSize(28, 28);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
                         .arg(color.name()));
    return b;
}

// The label of a day column of the grid.
void paintGridHeader(QPainter &p, const QList<QDateTime> &days, const QColor &color, int height, int labelWidth,
                     const std::function<QRectF(QRectF)> &place)
{
    p.setFont(textFont(9, QFont::Bold));
    p.setPen(color);
    // The time is read once for all columns, so every day label is judged against the same moment.
    const QDateTime now = Clock::instance().nowUtc();
    for (int d = 0; d < days.size(); ++d) {
        // Column d starts after the row labels and their gap, plus one day width and one day gap
        // for each earlier day. place() mirrors the box in right-to-left layouts.
        const QRectF box(labelWidth + AmsatGridBody::labelGap
                             + d * (AmsatGridBody::dayWidth + AmsatGridBody::dayGap),
                         0, AmsatGridBody::dayWidth, height);
        p.drawText(place(box), Qt::AlignCenter, amsat_status_dialog::dayLabel(days.at(d), now));
    }
}

} // namespace amsat_status_dialog_detail



// ---------------------------------------------------------------------------

AmsatReportLine::AmsatReportLine(const AmsatReport &report, double fontSize, const QColor &color, bool withUtc,
                                 QWidget *parent)
    : QLabel(parent)
{
    // Rich text lets a corrected report be struck through. Word wrap lets long reports break
    // inside the panel width.
    setTextFormat(Qt::RichText);
    setFont(amsat_status_dialog_detail::textFont(fontSize, QFont::Normal));
    setWordWrap(true);
    // The text is escaped before it goes into the HTML, so report text cannot add markup.
    // white-space:pre keeps its runs of spaces.
    const QString body = amsat_status_dialog::reportText(report, withUtc).toHtmlEscaped();
    QString html;
    // A corrected report is struck through in grey, with a note, instead of using the given
    // colour. The given colour is written with its alpha as #AARRGGBB.
    if (report.corrected)
        html = QStringLiteral("<span style=\"white-space:pre; color:#999999; text-decoration:line-through;\">%1</span>"
                              "<span style=\"white-space:pre; color:#999999; font-style:italic;\">  corrected by a "
                              "later report</span>")
                   .arg(body);
    else
        html = QStringLiteral("<span style=\"white-space:pre; color:%1;\">%2</span>")
                   .arg(color.name(QColor::HexArgb), body);
    setText(html);
    // The object name tells corrected report lines from plain ones when they are looked up by
    // name.
    setObjectName(report.corrected ? QStringLiteral("correctedReport") : QStringLiteral("report"));
}

// ---------------------------------------------------------------------------

AmsatGridBody::AmsatGridBody(QList<QDateTime> days, QList<Entry> entries, std::optional<AmsatDayCell> selected,
                             std::optional<QString> selectedRowId, TapCallback onTap, QColor textColor,
                             int rowLabelWidth, QWidget *parent)
    : QWidget(parent), m_days(std::move(days)), m_entries(std::move(entries)), m_selected(std::move(selected)),
      m_selectedRowId(std::move(selectedRowId)), m_onTap(std::move(onTap)), m_textColor(textColor),
      m_labelWidth(rowLabelWidth)
{
    // With a fixed size policy the grid is exactly its sizeHint. Mirroring and hit-testing depend
    // on that, because both work from sizeHint rather than the current width.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The share card passes no callback. Its grid is then only a picture: there is no hand cursor,
    // and taps are ignored.
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

int AmsatGridBody::headerHeight() const
{
    // Uses the same bold 9 pt font that paintGridHeader draws with, rounded up so the labels are
    // never clipped.
    return qCeil(QFontMetricsF(amsat_status_dialog_detail::textFont(9, QFont::Bold)).height());
}

QSize AmsatGridBody::sizeHint() const
{
    const int n = int(m_days.size());
    // The width is the label column, the gap, n day columns and n − 1 gaps between them. The
    // height is the header, 4 px, and one cell height plus one row gap per entry, so the last row
    // also carries a trailing gap.
    const int w = m_labelWidth + labelGap + n * dayWidth + qMax(0, n - 1) * dayGap;
    const int h = headerHeight() + 4 + int(m_entries.size()) * (cellHeight + rowGap);
    return QSize(w, h);
}

QRectF AmsatGridBody::mirrored(QRectF r) const
{
    // Right to left dialogs read the grid from the right, as the rest of their layout.
    if (layoutDirection() == Qt::RightToLeft)
        r.moveLeft(sizeHint().width() - r.right());
    return r;
}

QRectF AmsatGridBody::cellRect(int row, int day, int slot) const
{
    // Each of a day's 12 slots is a cell plus padding on both sides, and the cell sits one pad in
    // from its slot's edge. Slot s of day d starts s slot widths after the day's left edge.
    const double x = m_labelWidth + labelGap + day * (dayWidth + dayGap) + slot * (cellWidth + 2 * cellPad) + cellPad;
    const double y = headerHeight() + 4 + row * (cellHeight + rowGap);
    return mirrored(QRectF(x, y, cellWidth, cellHeight));
}

std::optional<AmsatDayCell> AmsatGridBody::cellAt(int row, int day, int slot) const
{
    // A row or day out of range, or a slot with no cell, gives nullopt, which is painted as an
    // empty slot.
    if (row < 0 || row >= m_entries.size() || day < 0 || day >= m_days.size())
        return std::nullopt;
    std::optional<AmsatDayCell> found;
    for (const AmsatDayCell &c : m_entries.at(row).cells)
        if (c.dayUtc == m_days.at(day) && c.slotIndex == slot)
            found = c; // the last one of a slot wins
    return found;
}

bool AmsatGridBody::isSelected(int row, int day, int slot) const
{
    // The outline needs both a selected cell and a selected row id, and this row must carry that
    // id. An equal cell in another row is not outlined.
    if (!m_selected || !m_selectedRowId || row < 0 || row >= m_entries.size()
        || m_entries.at(row).row.amsatId != *m_selectedRowId)
        return false;
    const std::optional<AmsatDayCell> cell = cellAt(row, day, slot);
    return cell && *cell == *m_selected;
}

void AmsatGridBody::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    amsat_status_dialog_detail::paintGridHeader(p, m_days, m_textColor, headerHeight(), m_labelWidth, [this](QRectF r) { return mirrored(r); });
    const QFont labelFont = amsat_status_dialog_detail::textFont(10, QFont::Bold);
    const QFontMetricsF fm(labelFont);
    for (int r = 0; r < m_entries.size(); ++r) {
        const double y = headerHeight() + 4 + r * (cellHeight + rowGap);
        p.setFont(labelFont);
        p.setPen(m_textColor);
        // The mode tag is elided to the label column and drawn toward the cells: right-aligned
        // left to right, left-aligned once mirrored.
        const QString tag = fm.elidedText(amsat_status_dialog_detail::modeText(m_entries.at(r).row.modeTag), Qt::ElideRight, m_labelWidth);
        const Qt::Alignment align = layoutDirection() == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight;
        p.drawText(mirrored(QRectF(0, y - 2, m_labelWidth, cellHeight + 4)), align | Qt::AlignVCenter, tag);
        for (int d = 0; d < m_days.size(); ++d) {
            for (int s = 0; s < 12; ++s) {
                // cellAt scans all of the row's cells for every slot, so one paint makes rows ×
                // days × 12 such scans.
                const std::optional<AmsatDayCell> cell = cellAt(r, d, s);
                const QRectF rect = cellRect(r, d, s);
                p.setPen(Qt::NoPen);
                // A slot without a cell gets the colour cellColor gives for no kind.
                p.setBrush(amsat_status_dialog::cellColor(cell ? std::optional(cell->kind) : std::nullopt));
                p.drawRoundedRect(rect, 1, 1);
                // The outline is drawn over the fill with no brush, so the slot's colour stays
                // visible inside it.
                if (isSelected(r, d, s)) {
                    p.setBrush(Qt::NoBrush);
                    p.setPen(QPen(Qt::white, 1.5));
                    p.drawRoundedRect(rect, 1, 1);
                }
            }
        }
    }
}

void AmsatGridBody::mouseReleaseEvent(QMouseEvent *e)
{
    // Only a left-button release counts, and only when a callback was given.
    if (!m_onTap || e->button() != Qt::LeftButton)
        return;
    for (int r = 0; r < m_entries.size(); ++r)
        for (int d = 0; d < m_days.size(); ++d)
            for (int s = 0; s < 12; ++s) {
                // The whole 9 px slot, padding included, answers the tap.
                if (!cellRect(r, d, s).adjusted(-cellPad, 0, cellPad, 0).contains(e->position()))
                    continue;
                const std::optional<AmsatDayCell> cell = cellAt(r, d, s);
                // A slot with no cell, or a cell without reports, ends the search without a
                // callback. Otherwise the first slot hit decides.
                if (cell && !cell->reports.isEmpty())
                    m_onTap(m_entries.at(r).row, *cell);
                return;
            }
}

// ---------------------------------------------------------------------------

namespace amsat_status_dialog_detail {

QWidget *shareCellDetail(const std::optional<QString> &mode, const AmsatDayCell &cell)
{
    // The share card's version of the detail: white text on the card's gradient, with report lines
    // that drop the UTC suffix.
    auto *panel = new Panel(QColor::fromRgbF(1, 1, 1, 0.12), std::nullopt, 6);
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(6, 6, 6, 6);
    col->setSpacing(0);
    QString title;
    if (mode)
        title = modeText(*mode) + QStringLiteral("  •  ");
    // Day and month names come from the C locale, so they are in English whatever the interface
    // language is.
    title += QLocale::c().toString(cell.dayUtc.toUTC().date(), QStringLiteral("ddd, MMM d")) + QStringLiteral("  •  ")
        + amsat_status_dialog::amsatCellTimeLabel(cell);
    col->addWidget(label(title, 9, QFont::Bold, Qt::white));
    col->addSpacing(2);
    if (cell.reports.isEmpty())
        col->addWidget(label(QStringLiteral("No reports in this 2-hour window."), 8, QFont::Normal,
                             QColor::fromRgbF(1, 1, 1, 0.7), true));
    for (const AmsatReport &r : cell.reports)
        col->addWidget(new AmsatReportLine(r, 8, Qt::white, false));
    return panel;
}

} // namespace amsat_status_dialog_detail

namespace amsat_status_dialog_detail {
// Two days of cells with the usual 56 px labels are 2 px wider than the card's
// 280 px inside; the picture's labels give up those 2 px.
constexpr int shareLabelWidth = 54;
} // namespace amsat_status_dialog_detail

AmsatShareCard::AmsatShareCard(Content content, QWidget *parent) : QWidget(parent), m_content(std::move(content))
{
    // Always left to right: the shared picture does not follow the interface language.
    setLayoutDirection(Qt::LeftToRight);
    setFixedWidth(cardWidth);
    const QColor muted = QColor::fromRgbF(1, 1, 1, 0.7);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(0);

    auto *head = new QHBoxLayout();
    head->setSpacing(0);
    head->addWidget(amsat_status_dialog_detail::iconLabel(material_icons::satellite, 16, Qt::white));
    head->addSpacing(6);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(0);
    titles->addWidget(amsat_status_dialog_detail::label(QStringLiteral("AMSAT activity"), 11, QFont::Medium, muted));
    auto *name = amsat_status_dialog_detail::label(QString(), 13, QFont::Bold, Qt::white);
    // The 42 px are what the title column loses: a 10 px margin on each side, the 16 px icon and 6
    // px of spacing.
    name->setText(QFontMetricsF(name->font()).elidedText(m_content.satellite, Qt::ElideRight, cardWidth - 42));
    titles->addWidget(name);
    head->addLayout(titles, 1);
    col->addLayout(head);

    QList<AmsatGridBody::Entry> entries;
    // Each mode tag becomes a row of its own. The grid gets no tap callback, so it only paints.
    for (const auto &[tag, cells] : m_content.cellsByMode.entries)
        entries.append({AmsatRow{tag, QString(), tag, {}}, cells});
    col->addSpacing(6);
    col->addWidget(new AmsatGridBody(m_content.days, entries,
                                     m_content.outlineSelected ? m_content.selectedCell : std::nullopt,
                                     m_content.selectedMode, {}, Qt::white, amsat_status_dialog_detail::shareLabelWidth));

    if (!m_content.modesWithoutReports.isEmpty()) {
        QStringList modes;
        for (const QString &m : m_content.modesWithoutReports)
            modes.append(amsat_status_dialog_detail::modeText(m));
        col->addSpacing(6);
        auto *l = amsat_status_dialog_detail::label(QStringLiteral("No reports in last 6 days: ") + modes.join(QStringLiteral(", ")), 9,
                        QFont::Normal, muted, true);
        l->setWordWrap(true);
        col->addWidget(l);
    }
    if (m_content.selectedCell) {
        col->addSpacing(6);
        col->addWidget(amsat_status_dialog_detail::shareCellDetail(m_content.selectedMode, *m_content.selectedCell));
    }

    col->addSpacing(6);
    auto *source = new amsat_status_dialog_detail::Panel(QColor::fromRgbF(0, 0, 0, 0.25), std::nullopt, 6);
    auto *sourceCol = new QVBoxLayout(source);
    sourceCol->setContentsMargins(6, 4, 6, 4);
    auto *sourceText = amsat_status_dialog_detail::label(QStringLiteral("Satellite status data: AMSAT, ") + AmsatStatusService::statusUrl().toString()
                                 + QStringLiteral("  •  As of ") + amsat_status_dialog_detail::fetchedText(m_content.fetchedAt),
                             8, QFont::Normal, Qt::white);
    sourceText->setWordWrap(true);
    sourceCol->addWidget(sourceText);
    col->addWidget(source);

    col->addSpacing(6);
    auto *footer = new QHBoxLayout();
    footer->setSpacing(0);
    footer->addStretch(1);
    footer->addWidget(amsat_status_dialog_detail::iconLabel(material_icons::satellite, 10, muted));
    footer->addSpacing(4);
    footer->addWidget(amsat_status_dialog_detail::label(QStringLiteral("Generated by Pelorin"), 9, QFont::Normal, muted, true));
    footer->addStretch(1);
    col->addLayout(footer);
    // The natural height for the fixed width: the capture takes the card's own size.
    col->activate();
    // Word-wrapped labels make the layout height-for-width. Activating the layout first means the
    // height counts all the widgets just added.
    setFixedHeight(col->hasHeightForWidth() ? col->heightForWidth(cardWidth) : col->sizeHint().height());
}

void AmsatShareCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = GlobalData::darkModeEnabled;
    // A diagonal gradient from the top-left to the bottom-right corner; the theme is read at paint
    // time.
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, dark ? QColor(0x0A, 0x19, 0x2F) : QColor(0x21, 0x96, 0xF3));
    g.setColorAt(1, dark ? QColor(0x14, 0x23, 0x32) : QColor(0xC4, 0xF1, 0xED));
    p.setBrush(g);
    p.setPen(QPen(dark ? QColor(0x3C, 0x5A, 0x78) : QColor(0x64, 0xB5, 0xF6), 2));
    // The 2 px border is inset by 1 px so the whole stroke lies inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

// ---------------------------------------------------------------------------

AmsatStatusDialog::AmsatStatusDialog(QString satellite, std::optional<QString> mode, QWidget *parent)
    : QDialog(parent), m_satellite(std::move(satellite)), m_mode(std::move(mode))
{
    setModal(true);
    // Frameless and translucent: the rounded frame and its fill come only from paintEvent, so the
    // corners outside the rounded rectangle stay see-through.
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The width is fixed at 360 here and again in rebuild(); only the height follows the content.
    setFixedWidth(360);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 12, 10, 12);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the content are see-through so the dialog's painted
    // background shows.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(m_scroll);
    // While m_listening is set, each change notice from the service rebuilds the dialog.
    connect(&AmsatStatusService::instance(), &ChangeNotifier::changed, this, [this] {
        if (m_listening)
            rebuild();
    });
    rebuild();
}

AmsatStatusDialog::~AmsatStatusDialog() = default;

void AmsatStatusDialog::done(int r)
{
    // A closed dialog no longer follows the service.
    m_listening = false;
    disconnect(&AmsatStatusService::instance(), nullptr, this, nullptr);
    QDialog::done(r);
}

void AmsatStatusDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = GlobalData::darkModeEnabled;
    // Dark mode uses a flat fill and light mode a diagonal gradient. The border is inset the same
    // way as the share card's.
    if (dark) {
        p.setBrush(QColor(0x1E, 0x2D, 0x3C));
    } else {
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, QColor(0x21, 0x96, 0xF3));
        g.setColorAt(1, QColor(0xC4, 0xF1, 0xED));
        p.setBrush(g);
    }
    p.setPen(QPen(dark ? QColor(0x3C, 0x5A, 0x78) : QColor(0x64, 0xB5, 0xF6), 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

void AmsatStatusDialog::rebuild()
{
    // The direction is set on every rebuild, so a change of language takes effect on the next one.
    const bool rtl = globallables::isRtlLang(GlobalData::languageCode);
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // Saved before the content is replaced and restored at the end, so a rebuild does not jump
    // back to the top.
    const int scrollPos = m_scroll->verticalScrollBar()->value();

    const AmsatStatusService &svc = AmsatStatusService::instance();
    const auto snapshot = svc.snapshot();
    // m_mode decides the order of the rows through orderedRows.
    const QList<AmsatRow> rows = amsat_status_dialog::orderedRows(svc.rowsFor(m_satellite), m_mode);

    auto *content = new QWidget();
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(buildHeader());
    col->addSpacing(6);
    // m_grid stays null in the loading and untracked states.
    m_grid = nullptr;
    // With no snapshot, the loading message is shown. With a snapshot but no rows for this
    // satellite, the untracked message is shown.
    if (!snapshot) {
        col->addWidget(buildEmpty(QStringLiteral("Loading AMSAT activity… please check back shortly.")));
    } else if (rows.isEmpty()) {
        col->addWidget(buildEmpty(QStringLiteral(
            "AMSAT does not currently track this satellite. Activity reports are not collected for it.")));
    } else {
        QList<AmsatGridBody::Entry> entries;
        for (const AmsatRow &r : rows)
            entries.append({r, amsat_status_dialog::last48hCells(r)});
        // Cells of another snapshot are other objects: the detail stays, the outline goes.
        const bool live = m_selectedIn && m_selectedIn == snapshot;
        // The QPointer lets the queued selection be dropped if the dialog is deleted first.
        QPointer<AmsatStatusDialog> self(this);
        m_grid = new AmsatGridBody(
            amsat_status_dialog::visibleDays(rows), entries, live ? m_selectedCell : std::nullopt, m_selectedRow,
            [self](const AmsatRow &row, const AmsatDayCell &cell) {
                // Deferred: the tap comes from inside the grid that the rebuild replaces.
                QMetaObject::invokeMethod(self, [self, row, cell] {
                    if (self)
                        self->selectCell(row, cell);
                }, Qt::QueuedConnection);
            },
            amsat_status_dialog_detail::primaryText());
        auto *gridRow = new QHBoxLayout();
        gridRow->addWidget(m_grid);
        // The stretch keeps the fixed-size grid at its own width at the start of the row.
        gridRow->addStretch(1);
        col->addLayout(gridRow);
    }
    // The detail panel depends only on m_selectedCell. It stays in the loading and untracked
    // states, and after a new snapshot has removed the outline.
    if (m_selectedCell) {
        col->addSpacing(6);
        col->addWidget(buildCellDetail());
    }
    // The list of modes without reports needs both a snapshot and tracked rows.
    if (snapshot && !rows.isEmpty()) {
        const QStringList modes = snapshot->dropdownOnlyModesFor(m_satellite);
        if (!modes.isEmpty()) {
            col->addSpacing(6);
            col->addWidget(buildNoReportsFooter(modes));
        }
    }
    col->addSpacing(8);
    col->addWidget(buildFooter());
    if (m_sourceShown) {
        col->addSpacing(6);
        col->addWidget(buildSourceInfo());
    }
    col->addStretch(1);

    // The old content, with its grid and buttons, is deleted here at once. This is why every
    // handler inside it only queues its work.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(content);
    m_content = content;
    content->adjustSize();
    // The 24 px are the outer layout's top and bottom margins. The height is kept between 120 and
    // 640: content of 500 px gives a dialog 524 px high, and content taller than 616 px scrolls.
    const int wanted = content->sizeHint().height() + 24;
    resize(360, qBound(120, wanted, 640));
    m_scroll->verticalScrollBar()->setValue(scrollPos);
    update();
}

QWidget *AmsatStatusDialog::buildHeader()
{
    const QColor text = amsat_status_dialog_detail::primaryText();
    auto *w = new QWidget();
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(amsat_status_dialog_detail::iconLabel(material_icons::satellite, 18, ThemeColors::infoIconColor()));
    auto *titles = new QVBoxLayout();
    titles->setSpacing(0);
    titles->addWidget(amsat_status_dialog_detail::label(QStringLiteral("AMSAT activity"), 13, QFont::Medium, text));
    auto *name = amsat_status_dialog_detail::label(QString(), 14, QFont::Bold, text);
    name->setObjectName(QStringLiteral("satelliteName"));
    // Elided to 200 px, with the full name in the tooltip.
    name->setText(QFontMetricsF(name->font()).elidedText(m_satellite, Qt::ElideRight, 200));
    name->setToolTip(m_satellite);
    titles->addWidget(name);
    row->addLayout(titles, 1);

    const AmsatStatusService &svc = AmsatStatusService::instance();
    // The holder is 28 × 28, the buttons' minimum size, so the header keeps its layout while a
    // spinner stands in for a button.
    auto busy = [](QWidget *parent) {
        auto *holder = new QWidget(parent);
        holder->setFixedSize(28, 28);
        auto *l = new QHBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new amsat_status_dialog_detail::ProgressCircle(14, amsat_status_dialog_detail::actionIconColor()), 0, Qt::AlignCenter);
        return holder;
    };
    // While the service refreshes, a spinner replaces the button. The rebuild triggered by the
    // service's next change notice brings the button back.
    if (svc.isRefreshing()) {
        auto *b = busy(w);
        b->setObjectName(QStringLiteral("refreshBusy"));
        b->setToolTip(globallables::tr(LabelKey::btnRefresh));
        row->addWidget(b);
    } else {
        auto *b = amsat_status_dialog_detail::iconButton(amsat_status_dialog_detail::iconRefresh, amsat_status_dialog_detail::actionIconColor(), globallables::tr(LabelKey::btnRefresh), w);
        b->setObjectName(QStringLiteral("refreshButton"));
        // The refresh runs detached from the dialog, and the empty handler drops its errors.
        connect(b, &QToolButton::clicked, this, [] {
            // The service notifies at the start and the end; the rebuilds show both.
            async_util::detach([] { return AmsatStatusService::instance().refresh(); }, [](const QString &) {});
        });
        row->addWidget(b);
    }
    auto *share = amsat_status_dialog_detail::iconButton(amsat_status_dialog_detail::iconShare, amsat_status_dialog_detail::actionIconColor(), globallables::tr(LabelKey::btnShare), w);
    share->setObjectName(QStringLiteral("shareButton"));
    // Kept so that the running share has a widget to anchor to. A new button replaces it on each
    // rebuild.
    m_shareButton = share;
    if (m_sharing) {
        // Kept as the anchor of the running share, but shown as busy.
        share->setEnabled(false);
        // The glyph text is cleared, and a progress circle is laid out inside the button in its
        // place.
        share->setText(QString());
        auto *l = new QHBoxLayout(share);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new amsat_status_dialog_detail::ProgressCircle(14, amsat_status_dialog_detail::actionIconColor()), 0, Qt::AlignCenter);
    } else {
        QPointer<AmsatStatusDialog> self(this);
        // The coroutine is detached, so it can outlive the click. The QPointer is checked before
        // share() is awaited, and errors are dropped.
        connect(share, &QToolButton::clicked, this, [self] {
            async_util::detach(
                [self]() -> QCoro::Task<> {
                    if (self)
                        co_await self->share();
                },
                [](const QString &) {});
        });
    }
    row->addWidget(share);
    auto *close = amsat_status_dialog_detail::iconButton(amsat_status_dialog_detail::iconClose, GlobalData::darkModeEnabled ? QColor(Qt::white) : QColor(0x0A, 0x23, 0x5A),
                             globallables::tr(LabelKey::btnClose), w);
    close->setObjectName(QStringLiteral("closeButton"));
    // reject() goes through done(), which stops the dialog listening to the service.
    connect(close, &QToolButton::clicked, this, [this] { reject(); });
    row->addWidget(close);
    return w;
}

QWidget *AmsatStatusDialog::buildEmpty(const QString &text)
{
    auto *w = new QWidget();
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 18, 0, 18);
    // Italic and word-wrapped, for the loading and untracked messages.
    auto *l = amsat_status_dialog_detail::label(text, 12, QFont::Normal,
                    GlobalData::darkModeEnabled ? QColor::fromRgbF(1, 1, 1, 0.7) : QColor(0x1E, 0x46, 0x96), true);
    l->setObjectName(QStringLiteral("emptyMessage"));
    l->setWordWrap(true);
    col->addWidget(l);
    return w;
}

QWidget *AmsatStatusDialog::buildCellDetail()
{
    const bool dark = GlobalData::darkModeEnabled;
    auto *panel = new amsat_status_dialog_detail::Panel(QColor::fromRgbF(1, 1, 1, dark ? 0.06 : 0.5),
                            dark ? std::optional(QColor(0x3C, 0x5A, 0x78)) : std::nullopt, 8);
    panel->setObjectName(QStringLiteral("cellDetail"));
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(1);
    // Precondition: m_selectedCell holds a cell. rebuild() calls this method only in that case.
    const AmsatDayCell &cell = *m_selectedCell;
    auto *titleRow = new QHBoxLayout();
    auto *title = amsat_status_dialog_detail::label(QLocale::c().toString(cell.dayUtc.toUTC().date(), QStringLiteral("ddd, MMM d"))
                            + QStringLiteral("  •  ") + amsat_status_dialog::amsatCellTimeLabel(cell),
                        11, QFont::Bold, amsat_status_dialog_detail::strongText());
    title->setObjectName(QStringLiteral("cellTitle"));
    titleRow->addWidget(title, 1);
    auto *close = amsat_status_dialog_detail::iconButton(amsat_status_dialog_detail::iconClose, amsat_status_dialog_detail::strongText(), globallables::tr(LabelKey::btnClose), panel);
    close->setFont(material_icons::font(14));
    close->setMinimumSize(14, 14);
    close->setObjectName(QStringLiteral("clearSelection"));
    // Queued because the button lives in the content that clearSelection()'s rebuild deletes.
    connect(close, &QToolButton::clicked, this, [this] {
        QMetaObject::invokeMethod(this, [this] { clearSelection(); }, Qt::QueuedConnection);
    });
    titleRow->addWidget(close);
    col->addLayout(titleRow);
    col->addSpacing(3);
    if (cell.reports.isEmpty())
        col->addWidget(amsat_status_dialog_detail::label(QStringLiteral("No reports in this 2-hour window."), 10, QFont::Normal, amsat_status_dialog_detail::strongText(), true));
    for (const AmsatReport &r : cell.reports)
        col->addWidget(new AmsatReportLine(r, 10, amsat_status_dialog_detail::strongText(), true));
    return panel;
}

QWidget *AmsatStatusDialog::buildNoReportsFooter(const QStringList &modes)
{
    auto *panel = new amsat_status_dialog_detail::Panel(QColor::fromRgbF(1, 1, 1, GlobalData::darkModeEnabled ? 0.04 : 0.4), std::nullopt, 8);
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(8, 6, 8, 6);
    QStringList shown;
    for (const QString &m : modes)
        shown.append(amsat_status_dialog_detail::modeText(m));
    auto *l = amsat_status_dialog_detail::label(QStringLiteral("No reports in last 6 days for: ") + shown.join(QStringLiteral(", ")), 10,
                    QFont::Normal, amsat_status_dialog_detail::primaryText(), true);
    l->setObjectName(QStringLiteral("noReports"));
    l->setWordWrap(true);
    col->addWidget(l);
    return panel;
}

QWidget *AmsatStatusDialog::buildFooter()
{
    const AmsatStatusService &svc = AmsatStatusService::instance();
    const bool fresh = svc.isFresh();
    auto *w = new QWidget();
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A fresh snapshot gets the check icon in green; a stale one gets the clock icon in grey, and
    // "(stale)" is added after the time.
    auto *icon = amsat_status_dialog_detail::iconLabel(fresh ? amsat_status_dialog_detail::iconCheck : amsat_status_dialog_detail::iconClock, 12, fresh ? QColor(0x38, 0x8E, 0x3C) : QColor(0x75, 0x75, 0x75));
    icon->setObjectName(fresh ? QStringLiteral("freshIcon") : QStringLiteral("staleIcon"));
    row->addWidget(icon);
    row->addSpacing(4);
    const auto snapshot = svc.snapshot();
    QString text = QStringLiteral("As of ")
        + amsat_status_dialog_detail::fetchedText(snapshot ? std::optional(snapshot->fetchedAtUtc) : std::nullopt);
    if (!fresh)
        text += QStringLiteral("  (stale)");
    auto *asOf = amsat_status_dialog_detail::label(text, 9, QFont::Normal, amsat_status_dialog_detail::primaryText());
    asOf->setObjectName(QStringLiteral("asOf"));
    row->addWidget(asOf, 1);
    auto *source = new QToolButton(w);
    source->setObjectName(QStringLiteral("sourceToggle"));
    source->setAutoRaise(true);
    source->setCursor(Qt::PointingHandCursor);
    source->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    auto *srow = new QHBoxLayout(source);
    srow->setContentsMargins(0, 0, 0, 0);
    srow->setSpacing(2);
    // While the source note is open the icon is the collapse glyph; while it is closed it is the
    // info glyph.
    auto *sicon = amsat_status_dialog_detail::iconLabel(m_sourceShown ? amsat_status_dialog_detail::iconCollapse : material_icons::info, 12, ThemeColors::infoIconColor());
    // The button's style sheet replaces its children's palettes: give the colours there too.
    sicon->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeColors::infoIconColor().name(QColor::HexArgb)));
    srow->addWidget(sicon);
    auto *sl = amsat_status_dialog_detail::label(QStringLiteral("Source"), 9, QFont::Normal, amsat_status_dialog_detail::primaryText());
    sl->setStyleSheet(QStringLiteral("color: %1;").arg(amsat_status_dialog_detail::primaryText().name(QColor::HexArgb)));
    srow->addWidget(sl);
    // A QToolButton does not size itself to widgets laid out inside it, so its minimum size is
    // taken from that layout's hint.
    source->setMinimumSize(srow->sizeHint());
    connect(source, &QToolButton::clicked, this, [this] {
        // Queued like the other buttons in the content, since toggleSource() rebuilds and deletes
        // this button.
        QMetaObject::invokeMethod(this, [this] { toggleSource(); }, Qt::QueuedConnection);
    });
    row->addWidget(source);
    return w;
}

QWidget *AmsatStatusDialog::buildSourceInfo()
{
    auto *panel = new amsat_status_dialog_detail::Panel(QColor::fromRgbF(1, 1, 1, GlobalData::darkModeEnabled ? 0.06 : 0.5), std::nullopt, 8);
    panel->setObjectName(QStringLiteral("sourceInfo"));
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(4);
    auto *a = amsat_status_dialog_detail::label(globallables::tr(LabelKey::amsatDialogActivityBody), 10, QFont::Normal, amsat_status_dialog_detail::primaryText());
    a->setWordWrap(true);
    auto *b = amsat_status_dialog_detail::label(globallables::tr(LabelKey::amsatDialogIndicatorBody), 10, QFont::Normal, amsat_status_dialog_detail::primaryText(), true);
    b->setWordWrap(true);
    col->addWidget(a);
    col->addWidget(b);
    return panel;
}

void AmsatStatusDialog::selectCell(const AmsatRow &row, const AmsatDayCell &cell)
{
    // The snapshot at the time of selection is kept so rebuild() can tell whether the cell still
    // belongs to the current data. The three fields are always set and cleared together.
    m_selectedCell = cell;
    m_selectedRow = row.amsatId;
    m_selectedIn = AmsatStatusService::instance().snapshot();
    rebuild();
}

void AmsatStatusDialog::clearSelection()
{
    // Resetting all three fields removes both the outline and the detail panel.
    m_selectedCell.reset();
    m_selectedRow.reset();
    m_selectedIn.reset();
    rebuild();
}

void AmsatStatusDialog::toggleSource()
{
    // Flips the source note; the footer's icon follows on the rebuild.
    m_sourceShown = !m_sourceShown;
    rebuild();
}

#include "moc_amsat_status_dialog.cpp"
