/*
 * Shows a filtered log as one QListView of painted cards. QsoCardModel maps each row to a position
 * in the filter's full record list, and QsoCardDelegate paints each card straight onto the
 * painter. The delegate also turns a left-button release on a card's QSL, edit or delete button
 * into a signal carrying the row. QsoCardDelegate::buttonRect is the one place button geometry
 * comes from: paint, editorEvent, helpEvent and the view's buttonRect all use it, so what is
 * hit-tested is what is drawn. Until reset() gives the model a filter, the view has no rows.
 */
#include "widgets/qso_card_list.h"

#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "utils/maidenhead_grid_formatter.h"
#include "utils/theme_colors.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

namespace {

constexpr int kMargin = 10;   // inside the card
constexpr int kGap = 6;       // between cards
constexpr int kChipHeight = 22;
constexpr int kButton = 26;
constexpr int kLine = 20;     // one detail row
// The left column always has this many rows, and sizeHint relies on that to give every card one
// height.
constexpr int kDetailLines = 4;

// QStyle::visualRect flips r horizontally inside outer when dir is RightToLeft and returns it
// unchanged otherwise, so all layout below is worked out left to right and then mirrored.
QRect mirrored(const QRect &outer, Qt::LayoutDirection dir, const QRect &r)
{
    return QStyle::visualRect(dir, outer, r);
}

// The bottom kGap pixels of each row stay unpainted and form the space between cards; sizeHint
// adds kGap so the card keeps its full height.
QRect cardRect(const QRect &row) { return row.adjusted(0, 0, 0, -kGap); }

// Leaves the painter's pen set to fg; every caller sets its own pen before drawing again.
void drawChip(QPainter *p, const QRect &r, const QString &text, const QColor &bg, const QColor &fg)
{
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    p->fillPath(path, bg);
    p->setPen(fg);
    p->drawText(r, Qt::AlignCenter, text);
}

} // namespace

// The filter is only pointed to, not owned. filtered holds indexes into filter->all(). The
// begin/end pair makes attached views drop every cached row.
void QsoCardModel::reset(const QsoListFilter *filter, QList<int> filtered)
{
    beginResetModel();
    m_filter = filter;
    m_filtered = std::move(filtered);
    endResetModel();
}

int QsoCardModel::rowCount(const QModelIndex &parent) const
{
    // With no filter the model has no rows, so the view never reaches record() before the first
    // reset.
    return parent.isValid() || !m_filter ? 0 : static_cast<int>(m_filtered.size());
}

// row must be below rowCount(); the position it maps to is used directly as an index into
// filter->all().
const QsoRecord &QsoCardModel::record(int row) const { return m_filter->all()[m_filtered[row]]; }

// Display and accessible text are the same one-line summary; any other role gives an empty
// QVariant.
QVariant QsoCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QsoRecord &r = record(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QStringLiteral("%1 %2 %3 %4").arg(r.callsign, r.satellite, r.getFormattedDate(), r.getFormattedTime());
    return {};
}

// The height is 2×10 + 26 + 6 + 4×20 + 6 = 138 pixels: margins, button row, spacing, four detail
// rows and the gap left by cardRect.
QSize QsoCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every card has the same height (the left column always has four rows),
    // so the view can place rows without asking each one.
    // A list view stretches rows to its own width; this is only the least one.
    return QSize(240, kMargin * 2 + kButton + 6 + kDetailLines * kLine + kGap);
}

// Returns an empty string only for a value outside the three enumerators.
QString QsoCardDelegate::buttonGlyph(Button button)
{
    switch (button) {
    case Button::qsl: return QStringLiteral("✉");
    case Button::edit: return QStringLiteral("✎");
    case Button::remove: return QStringLiteral("🗑");
    }
    return {};
}

// Buttons are placed from the card's right edge in left-to-right terms: remove in slot 0, edit in
// slot 1, QSL in slot 2, each 4 px apart. For a row 400 wide at x 0, right is 389, so remove
// starts at 364, edit at 334 and QSL at 304, all 10 px below the top. Right to left, the same
// rects are mirrored to the left end.
QRect QsoCardDelegate::buttonRect(const QRect &rect, Qt::LayoutDirection direction, Button button)
{
    const QRect card = cardRect(rect);
    const int right = card.right() - kMargin;
    const int slot = button == Button::remove ? 0 : button == Button::edit ? 1 : 2;
    const int x = right - kButton + 1 - slot * (kButton + 4);
    return mirrored(card, direction, QRect(x, card.top() + kMargin, kButton, kButton));
}

void QsoCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const QsoCardModel *>(index.model());
    if (!model)
        return;
    const QsoRecord &r = model->record(index.row());
    const Qt::LayoutDirection dir = option.direction;
    const QRect card = cardRect(option.rect);
    // Colours follow the global dark-mode flag as it is when the row is painted.
    const bool dark = GlobalData::darkModeEnabled;
    const QColor text = dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x1a, 0x1a, 0x1a);
    const QColor muted = dark ? QColor(0xb0, 0xb0, 0xb0) : QColor(0x5f, 0x63, 0x68);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The texts are Latin whatever the page's language: they keep their own
    // order and only their places are mirrored.
    const Qt::Alignment leading = Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    QPainterPath bg;
    bg.addRoundedRect(card, 8, 8);
    p->fillPath(bg, ThemeColors::cardBackgroundColor());

    // Top row: three chips, then the buttons at the far end.
    QFont base = option.font;
    p->setFont(base);
    const QFontMetrics fm = p->fontMetrics();
    int x = card.left() + kMargin;
    const int chipTop = card.top() + kMargin + (kButton - kChipHeight) / 2;
    // Measured left to right because the chip positions below are also computed left to right and
    // mirrored only when drawn; chips stop 6 px before the QSL button.
    const int chipsEnd = buttonRect(option.rect, Qt::LeftToRight, Button::qsl).left() - 6;
    const struct {
        QString text;
        QColor bg, fg;
    } chips[] = {
        {r.callsign, QColor(0x3A, 0x88, 0xC8), Qt::white},
        {r.satellite, QColor(0xC8, 0xE6, 0xC9), QColor(0x1B, 0x5E, 0x20)},
        {QStringLiteral("Added: ") + r.timestamp.toUTC().toString(QStringLiteral("dd-MM-yyyy")), QColor(0xBB, 0xDE, 0xFB),
         QColor(0x0D, 0x47, 0xA1)},
    };
    // A chip takes its text width plus 18 px, or whatever room is left. With 60 px left for an 80
    // px text, it gets 60 px and the text is elided to 44 px. If 18 px or less remains, this chip
    // and every later one are skipped.
    for (const auto &chip : chips) {
        const int natural = fm.horizontalAdvance(chip.text) + 18;
        const int w = std::min(natural, chipsEnd - x);
        if (w <= 18)
            break;
        const QRect at = mirrored(card, dir, QRect(x, chipTop, w, kChipHeight));
        drawChip(p, at, w < natural ? fm.elidedText(chip.text, Qt::ElideRight, w - 16) : chip.text, chip.bg, chip.fg);
        x += w + 6;
    }
    for (Button b : {Button::qsl, Button::edit, Button::remove}) {
        const QRect at = buttonRect(option.rect, dir, b);
        p->setPen(QPen(muted, 1));
        p->setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1 px outline on whole pixels.
        p->drawRoundedRect(QRectF(at).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        p->setPen(b == Button::remove ? QColor(0xd3, 0x2f, 0x2f) : text);
        p->drawText(at, Qt::AlignCenter, buttonGlyph(b));
    }

    // Details: two columns of label and value.
    const QString tx = r.txBand.isEmpty() && r.txFreq.isEmpty() ? QStringLiteral("—") : r.txBand + QStringLiteral(" / ") + r.txFreq;
    QList<std::pair<QString, QString>> left{{QStringLiteral("Grid:"), MaidenheadGridFormatter::format(r.grid)},
                                            {QStringLiteral("Date:"), r.getFormattedDate()},
                                            {QStringLiteral("Time:"), r.getFormattedTime()},
                                            {QStringLiteral("Mode:"), r.mode}};
    QList<std::pair<QString, QString>> right{{QStringLiteral("TX:"), tx},
                                             {QStringLiteral("RX:"), r.rxBand + QStringLiteral(" / ") + r.rxFreq}};
    // The right column gets these rows only when the fields are set, so it has two to four rows
    // and never more than kDetailLines.
    if (!r.myCallsign.isEmpty())
        right.append({QStringLiteral("My Call:"), r.myCallsign});
    if (!r.myGrid.isEmpty())
        right.append({QStringLiteral("My Grid:"), MaidenheadGridFormatter::format(r.myGrid)});
    QFont small = base;
    small.setPointSizeF(base.pointSizeF() * 0.85);
    QFont bold = base;
    bold.setBold(true);
    // Details begin below the button row and a 6 px space, as sizeHint counts them.
    const int top = card.top() + kMargin + kButton + 6;
    // For a card 400 wide, each column is 190 px, the label 70 px and the value 190 − 70 − 4 = 116
    // px.
    const int columnWidth = (card.width() - 2 * kMargin) / 2;
    const int labelWidth = std::min(70, columnWidth / 2);
    auto column = [&](const QList<std::pair<QString, QString>> &rows, int left) {
        for (int i = 0; i < rows.size(); ++i) {
            const QRect label(left, top + i * kLine, labelWidth, kLine);
            const QRect value(left + labelWidth, top + i * kLine, columnWidth - labelWidth - 4, kLine);
            p->setFont(small);
            p->setPen(muted);
            // The rect is already mirrored, so the absolute alignment keeps Qt from flipping the
            // text's side a second time.
            p->drawText(mirrored(card, dir, label), Qt::AlignVCenter | leading, rows[i].first);
            p->setFont(bold);
            p->setPen(text);
            const QFontMetrics bm = p->fontMetrics();
            p->drawText(mirrored(card, dir, value), Qt::AlignVCenter | leading,
                        bm.elidedText(rows[i].second, Qt::ElideRight, value.width()));
        }
    };
    column(left, card.left() + kMargin);
    column(right, card.left() + kMargin + columnWidth);
    p->restore();
}

// Acts only on a left-button release; presses go to the view, which selects nothing. Each signal
// carries the view row, and the caller maps it back through the filtered list. Returning true
// consumes the click.
bool QsoCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    if (buttonRect(option.rect, option.direction, Button::qsl).contains(at)) {
        Q_EMIT qslRequested(index.row());
        return true;
    }
    if (buttonRect(option.rect, option.direction, Button::edit).contains(at)) {
        Q_EMIT editRequested(index.row());
        return true;
    }
    if (buttonRect(option.rect, option.direction, Button::remove).contains(at)) {
        Q_EMIT deleteRequested(index.row());
        return true;
    }
    return false;
}

// Over a button, shows that button's localized tooltip. Anywhere else, the base class handles the
// event.
bool QsoCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip) {
        for (auto [button, key] : {std::pair{Button::qsl, LabelKey::qsoListShareQslCardTooltip},
                                   std::pair{Button::edit, LabelKey::qsoListEditQsoTooltip},
                                   std::pair{Button::remove, LabelKey::qsoListDeleteQsoTooltip}}) {
            if (buttonRect(option.rect, option.direction, button).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), globallables::tr(key), view);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// The model and delegate are children of the view. Uniform item sizes hold because sizeHint never
// varies.
QsoCardListView::QsoCardListView(QWidget *parent)
    : QListView(parent), m_model(new QsoCardModel(this)), m_delegate(new QsoCardDelegate(this))
{
    setObjectName(QStringLiteral("qsoFlatList"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    qso_card_list::setUpCardListView(this);
}

// Shared with the grouped list view.
void qso_card_list::setUpCardListView(QListView *view)
{
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setMouseTracking(true);
    // The cards draw their own background on the page's.
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->viewport()->setAutoFillBackground(false);
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// Scrolls first because visualRect of a row outside the viewport does not lie inside it. The row's
// mirroring follows the view's own layout direction.
QRect QsoCardListView::buttonRect(int row, QsoCardDelegate::Button button)
{
    const QModelIndex index = m_model->index(row);
    scrollTo(index);
    return QsoCardDelegate::buttonRect(visualRect(index), layoutDirection(), button);
}

#include "moc_qso_card_list.cpp"
