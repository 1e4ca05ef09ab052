/*
 * Shows a filtered log as year and month headers with cards under open months, all in one
 * QListView. QsoGroupModel flattens the filter's grouping into header and card rows, depending on
 * which years and months are open. QsoGroupDelegate keeps three hidden template widgets: a
 * QsoCardWidget and two flat QPushButtons. It fills the matching one with a row, renders it to a
 * pixmap and caches that in QPixmapCache. Hover, press and keyboard focus live in the delegate as
 * Pointer values and are shown by setting widget states before rendering. The view sends Tab, keys
 * and pointer leaving into the delegate.
 */
#include "widgets/qso_group_list.h"

#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "utils/maidenhead_grid_formatter.h"
#include "utils/theme_colors.h"
#include "widgets/focus_ring.h"
#include "widgets/leading_edge.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Indexed by month − 1 after the month has been clamped to 1..12.
const char *const kGroupMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// The label is created without a parent; the layout it is added to adopts it.
QLabel *groupChip(const QString &bg, const QString &fg)
{
    auto *l = new QLabel();
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 8px;").arg(bg, fg));
    return l;
}

// Decided from the global language code, not from any widget's layout direction.
bool groupRightToLeft() { return globallables::isRtlLang(GlobalData::languageCode); }

// Headers start where the page's reading starts.
QString groupHeaderAlignment() { return groupRightToLeft() ? QStringLiteral("right") : QStringLiteral("left"); }

QString groupQsoPlural(int n) { return n == 1 ? QStringLiteral(" QSO") : QStringLiteral(" QSOs"); }

// The order here gives each button its slot in m_buttons, and button() finds a slot by searching
// this array.
constexpr QsoCardDelegate::Button kCardButtons[3] = {QsoCardDelegate::Button::qsl, QsoCardDelegate::Button::edit,
                                                 QsoCardDelegate::Button::remove};

} // namespace

// The style sheet selects this frame by its object name, so the rounded background does not spread
// to the child labels and buttons.
QsoCardWidget::QsoCardWidget(int index, bool withButtons, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("qsoCard_%1").arg(index));
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 8px; }")
                      .arg(objectName(), ThemeColors::cardBackgroundColor().name(QColor::HexArgb)));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    m_call = groupChip(QStringLiteral("#3A88C8"), QStringLiteral("white"));
    m_satellite = groupChip(QStringLiteral("#C8E6C9"), QStringLiteral("#1B5E20"));
    m_added = groupChip(QStringLiteral("#BBDEFB"), QStringLiteral("#0D47A1"));
    top->addWidget(m_call);
    top->addWidget(m_satellite);
    top->addWidget(m_added);
    top->addStretch(1);
    if (withButtons) {
        const struct {
            const char *name;
            QString glyph;
            LabelKey tooltip;
        } buttons[] = {
            {"qsl", QsoCardDelegate::buttonGlyph(QsoCardDelegate::Button::qsl), LabelKey::qsoListShareQslCardTooltip},
            {"edit", QStringLiteral("✎"), LabelKey::qsoListEditQsoTooltip},
            {"delete", QStringLiteral("🗑"), LabelKey::qsoListDeleteQsoTooltip},
        };
        // Slots 0, 1 and 2 are QSL, edit and delete, in the same order as kCardButtons; each
        // tooltip is translated once, here.
        for (int i = 0; i < 3; ++i) {
            auto *b = new QToolButton();
            b->setObjectName(QLatin1String(buttons[i].name));
            b->setText(buttons[i].glyph);
            b->setToolTip(globallables::tr(buttons[i].tooltip));
            top->addWidget(b);
            m_buttons[i] = b;
        }
    }
    v->addLayout(top);

    auto *details = new QGridLayout();
    auto row = [&](int col, int line, const QString &label) {
        auto *l = new QLabel(label);
        l->setStyleSheet(QStringLiteral("font-size: 11px;"));
        auto *val = new QLabel();
        val->setStyleSheet(QStringLiteral("font-weight: bold;"));
        // Caption and value start on the card's leading side, so mirrored they stay
        // side by side (the card shown is right to left in Arabic, its picture is not).
        leading_edge::follow(l);
        leading_edge::follow(val);
        details->addWidget(l, line, col * 2);
        details->addWidget(val, line, col * 2 + 1);
        return std::pair{l, val};
    };
    // The left column has four fixed rows. The right column has TX, RX and two spare rows that
    // setRecord fills with optional extras.
    m_values[0] = row(0, 0, QStringLiteral("Grid:")).second;
    m_values[1] = row(0, 1, QStringLiteral("Date:")).second;
    m_values[2] = row(0, 2, QStringLiteral("Time:")).second;
    m_values[3] = row(0, 3, QStringLiteral("Mode:")).second;
    m_tx = row(1, 0, QStringLiteral("TX:")).second;
    m_rx = row(1, 1, QStringLiteral("RX:")).second;
    // The spare rows start with empty captions; setRecord sets their text and whether they are
    // shown.
    for (int i = 0; i < 2; ++i)
        std::tie(m_extraLabels[i], m_extraValues[i]) = row(1, 2 + i, QString());
    // Each caption as wide as its column needs, its value right after it; the values take the rest.
    details->setColumnStretch(1, 1);
    details->setColumnStretch(3, 1);
    v->addLayout(details);
}

QToolButton *QsoCardWidget::button(QsoCardDelegate::Button button) const
{
    return m_buttons[std::find(std::begin(kCardButtons), std::end(kCardButtons), button) - std::begin(kCardButtons)];
}

// Only the labels' texts and visibility change, so one widget can show record after record.
void QsoCardWidget::setRecord(const QsoRecord &r)
{
    m_call->setText(r.callsign);
    m_satellite->setText(r.satellite);
    m_added->setText(QStringLiteral("Added: ") + r.timestamp.toUTC().toString(QStringLiteral("dd-MM-yyyy")));
    m_values[0]->setText(MaidenheadGridFormatter::format(r.grid));
    m_values[1]->setText(r.getFormattedDate());
    m_values[2]->setText(r.getFormattedTime());
    m_values[3]->setText(r.mode);
    m_tx->setText(r.txBand.isEmpty() && r.txFreq.isEmpty() ? QStringLiteral("—") : r.txBand + QStringLiteral(" / ") + r.txFreq);
    m_rx->setText(r.rxBand + QStringLiteral(" / ") + r.rxFreq);
    // My call and my grid each take the next free row, only when given.
    QList<std::pair<QString, QString>> extras;
    if (!r.myCallsign.isEmpty())
        extras.append({QStringLiteral("My Call:"), r.myCallsign});
    if (!r.myGrid.isEmpty())
        extras.append({QStringLiteral("My Grid:"), MaidenheadGridFormatter::format(r.myGrid)});
    // Unused spare rows are hidden. With only my grid set, row 2 shows "My Grid:" and row 3 is
    // hidden.
    for (int i = 0; i < 2; ++i) {
        const bool used = i < extras.size();
        m_extraLabels[i]->setText(used ? extras[i].first : QString());
        m_extraValues[i]->setText(used ? extras[i].second : QString());
        m_extraLabels[i]->setHidden(!used);
        m_extraValues[i]->setHidden(!used);
    }
}

// The model does not own the filter. Year rows always appear, month rows only under an open year,
// and card rows only under an open month. With year Y open and months 3 (open, two contacts) and 5
// (closed), the rows are: year, month 3, card, card, month 5. Header rows have index −1; card rows
// have count 0 and the contact's position in filter->all().
void QsoGroupModel::reset(const QsoListFilter *filter, QList<int> filtered, const QSet<int> &openYears,
                          const QSet<QString> &openMonths)
{
    beginResetModel();
    // Unique across every list, so pictures kept for another view's rows never show here.
    static quint64 resets = 0;
    // The counter is shared by every model instance. Cached row pictures are keyed by it, so none
    // survive a reset.
    m_generation = ++resets;
    m_filter = filter;
    m_filtered = std::move(filtered);
    m_rows.clear();
    // With no filter the model is left with no rows.
    if (m_filter) {
        for (const auto &year : m_filter->group(m_filtered)) {
            const bool yearOpen = openYears.contains(year.year);
            m_rows.append({Kind::year, year.year, 0, year.count, yearOpen, -1});
            if (!yearOpen)
                continue;
            for (const auto &month : year.months) {
                const bool monthOpen = openMonths.contains(QsoListFilter::monthKey(year.year, month.month));
                m_rows.append({Kind::month, year.year, month.month, static_cast<int>(month.positions.size()), monthOpen, -1});
                if (!monthOpen)
                    continue;
                for (int index : month.positions)
                    m_rows.append({Kind::card, year.year, month.month, 0, false, index});
            }
        }
    }
    endResetModel();
}

int QsoGroupModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

namespace {

// The expander leads its header: before the text, or after it where the
// page reads from the right (the text itself stays left to right), and a
// closed group's arrow points along the reading.
QString groupHeaderText(bool open, const QString &text, Qt::LayoutDirection direction)
{
    // Right to left, a closed group shows ◂ after the text; left to right, ▸ before it. An open
    // group shows ▾ either way.
    if (direction == Qt::RightToLeft)
        return text + QStringLiteral("  ") + (open ? QStringLiteral("▾") : QStringLiteral("◂"));
    return (open ? QStringLiteral("▾") : QStringLiteral("▸")) + QStringLiteral("  ") + text;
}

} // namespace

// A year with one contact reads "▸  <year>   1 QSO" when closed, left to right: year, three
// spaces, count and the singular or plural word.
QString QsoGroupModel::yearText(const Row &row, Qt::LayoutDirection direction)
{
    return groupHeaderText(row.open, QStringLiteral("%1   %2%3").arg(row.year).arg(row.count).arg(groupQsoPlural(row.count)),
                           direction);
}

QString QsoGroupModel::monthText(const Row &row, Qt::LayoutDirection direction)
{
    // The clamp keeps any month number in range; 0 gives January and 13 gives December.
    return groupHeaderText(row.open,
                           QStringLiteral("%1   %2")
                               .arg(QLatin1String(kGroupMonthNames[std::clamp(row.month, 1, 12) - 1]))
                               .arg(row.count),
                           direction);
}

QVariant QsoGroupModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    const Row &r = m_rows[index.row()];
    switch (r.kind) {
    case Kind::year: return yearText(r);
    case Kind::month: return monthText(r);
    case Kind::card: {
        const QsoRecord &q = record(r);
        return QStringLiteral("%1 %2 %3 %4").arg(q.callsign, q.satellite, q.getFormattedDate(), q.getFormattedTime());
    }
    }
    return {};
}

// Year rows have month 0, so month 0 finds a year's header. Card rows are skipped because they
// share their header's year and month.
int QsoGroupModel::rowOfHeader(int year, int month) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row &r = m_rows[i];
        if (r.kind != Kind::card && r.year == year && r.month == month)
            return i;
    }
    return -1;
}

// index is a position in filter->all(); the result is −1 when the contact's year or month is
// closed or filtered out.
int QsoGroupModel::rowOfCard(int index) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind == Kind::card && m_rows[i].index == index)
            return i;
    return -1;
}

QsoGroupDelegate::QsoGroupDelegate(QAbstractItemView *view) : QStyledItemDelegate(view), m_view(view) {}

void QsoGroupDelegate::ensureStamps() const
{
    // Asked for every row the view lays out: compared field by field, not as one text.
    const QFont font = m_view->font();
    // Reuses the templates unless the language, dark mode, font scale or view font has changed
    // since they were built.
    if (m_card && m_yearHeader && m_monthHeader && m_built.language == GlobalData::languageCode
        && m_built.dark == GlobalData::darkModeEnabled && m_built.scale == GlobalData::fontScale && m_built.font == font)
        return;
    m_built = {GlobalData::languageCode, GlobalData::darkModeEnabled, GlobalData::fontScale, font};
    // Unique across every delegate, as the model's generation is.
    static quint64 builds = 0;
    // Shared by every delegate. Cached pictures are keyed by it, so rebuilt templates never show
    // pictures made with the old ones.
    m_builds = ++builds;
    delete m_card;
    delete m_yearHeader;
    delete m_monthHeader;
    // Children of the view, never shown: they take its font, palette, style and
    // direction as widgets laid out in the page would.
    m_card = new QsoCardWidget(0, true, m_view);
    // Measured with every text present; an empty label may be shorter than a filled one.
    m_card->setRecord(QsoRecord(QStringLiteral("W1AW"), QStringLiteral("ISS"), QStringLiteral("20240101"),
                                QStringLiteral("12:00:00"), QStringLiteral("FM"), QStringLiteral("FN31pr"),
                                QStringLiteral("2M"), QStringLiteral("145.990"), QStringLiteral("70CM"),
                                QStringLiteral("437.800"), QStringLiteral("W1AW"), QStringLiteral("FN31pr"), QDateTime()));
    m_yearHeader = new QPushButton(m_view);
    m_yearHeader->setFlat(true);
    m_yearHeader->setStyleSheet(QStringLiteral("text-align: %1; font-weight: bold; padding: 6px;").arg(groupHeaderAlignment()));
    m_monthHeader = new QPushButton(m_view);
    m_monthHeader->setFlat(true);
    // Indented from the side the year header starts on: the style sheet's
    // padding, unlike its text-align, is mirrored with the layout.
    m_monthHeader->setStyleSheet(QStringLiteral("text-align: %1; padding: 4px 4px 4px 28px;").arg(groupHeaderAlignment()));
    // m_heights is indexed by a row kind's integer value, so this order (year header, month
    // header, card) must match Kind. Each widget and its children are polished and laid out first,
    // so style sheets count in the measured height. WA_DontShowOnScreen keeps the templates off
    // screen.
    int i = 0;
    for (QWidget *w : {static_cast<QWidget *>(m_yearHeader), static_cast<QWidget *>(m_monthHeader),
                       static_cast<QWidget *>(m_card)}) {
        w->hide();
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->ensurePolished();
        for (QWidget *child : w->findChildren<QWidget *>())
            child->ensurePolished();
        if (QLayout *l = w->layout())
            l->activate();
        m_heights[i++] = w->sizeHint().height();
    }
    // Measured again with sample header text, because an empty button's size hint can be shorter
    // than a labelled one.
    m_yearHeader->setText(QStringLiteral("▾  0000   0 QSOs"));
    m_monthHeader->setText(QStringLiteral("▾  January   0"));
    m_heights[0] = m_yearHeader->sizeHint().height();
    m_heights[1] = m_monthHeader->sizeHint().height();
}

// The width is only a minimum, since the list stretches rows. The height is the template height
// for the row's kind plus rowGap.
QSize QsoGroupDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    ensureStamps();
    const auto *model = qobject_cast<const QsoGroupModel *>(index.model());
    if (!model)
        return {};
    // Cards and headers of a kind all have one height, whatever their texts.
    return QSize(240, m_heights[static_cast<int>(model->row(index.row()).kind)] + rowGap);
}

// Returns the shared template for this kind, filled with this row and laid out at this width. The
// next call overwrites it, so it must be rendered before any other row is stamped.
QWidget *QsoGroupDelegate::stampFor(const QsoGroupModel &model, const QsoGroupModel::Row &row, int width) const
{
    ensureStamps();
    QWidget *w = nullptr;
    switch (row.kind) {
    case QsoGroupModel::Kind::year:
        m_yearHeader->setText(QsoGroupModel::yearText(row, m_yearHeader->layoutDirection()));
        w = m_yearHeader;
        break;
    case QsoGroupModel::Kind::month:
        m_monthHeader->setText(QsoGroupModel::monthText(row, m_monthHeader->layoutDirection()));
        w = m_monthHeader;
        break;
    case QsoGroupModel::Kind::card:
        m_card->setRecord(model.record(row));
        w = m_card;
        break;
    }
    w->resize(width, m_heights[static_cast<int>(row.kind)]);
    if (QLayout *l = w->layout()) {
        l->invalidate();
        l->activate();
    }
    return w;
}

void QsoGroupDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const QsoGroupModel *>(index.model());
    if (!model)
        return;
    ensureStamps();
    const QsoGroupModel::Row &row = model->row(index.row());
    // A row under the pointer or being pressed is rendered afresh each time and never cached, so
    // its state shows.
    const bool pointed = (m_hover.row == index.row() && m_hover.target != Target::none)
                         || (m_pressed.row == index.row() && m_pressed.target != Target::none);
    // Drawn once into a picture at the screen's density; a row not under the
    // pointer keeps its picture while it scrolls.
    const qreal dpr = std::max(p->device()->devicePixelRatioF(),
                               p->paintEngine() && p->paintEngine()->paintDevice()
                                   ? p->paintEngine()->paintDevice()->devicePixelRatioF()
                                   : 1.0);
    // The key covers everything that changes the picture: template build, model reset, row, width
    // and pixel density. An empty key means no caching.
    const QString key = pointed ? QString()
                                : QStringLiteral("qsoRow|%1|%2|%3|%4|%5")
                                      .arg(m_builds)
                                      .arg(model->generation())
                                      .arg(index.row())
                                      .arg(option.rect.width())
                                      .arg(dpr);
    QPixmap picture;
    if (key.isEmpty() || !QPixmapCache::find(key, &picture)) {
        QWidget *w = stampFor(*model, row, option.rect.width());
        // The pointer's place shows as it would over the widgets themselves.
        auto buttonAt = [&](Target target) -> QAbstractButton * {
            if (target == Target::header)
                return qobject_cast<QPushButton *>(w);
            auto *card = qobject_cast<QsoCardWidget *>(w);
            if (!card || target == Target::none)
                return nullptr;
            return card->button(target == Target::qsl ? QsoCardDelegate::Button::qsl
                                : target == Target::edit ? QsoCardDelegate::Button::edit
                                                         : QsoCardDelegate::Button::remove);
        };
        // The states are set only while rendering and cleared right after, so the shared template
        // stays neutral for the next row.
        QAbstractButton *hovered = m_hover.row == index.row() ? buttonAt(m_hover.target) : nullptr;
        QAbstractButton *pressed = m_pressed.row == index.row() ? buttonAt(m_pressed.target) : nullptr;
        if (hovered)
            hovered->setAttribute(Qt::WA_UnderMouse, true);
        if (pressed)
            pressed->setDown(true);
        picture = QPixmap(w->size() * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        w->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        if (hovered)
            hovered->setAttribute(Qt::WA_UnderMouse, false);
        if (pressed)
            pressed->setDown(false);
        if (!key.isEmpty())
            QPixmapCache::insert(key, picture);
    }
    p->drawPixmap(option.rect.topLeft(), picture);
    // The focus ring is painted over the picture, never cached, and only while the view itself has
    // focus.
    if (m_focus.row == index.row() && m_focus.target != Target::none && m_view->hasFocus()) {
        if (m_focus.target == Target::header) {
            // A header is a button with words: a 2-pixel ring just inside it, in its text colour.
            const QRectF header(option.rect.topLeft(), QSize(option.rect.width(), m_heights[static_cast<int>(row.kind)]));
            constexpr qreal edge = focus_ring::innerRingInset + focus_ring::innerRingWidth / 2.0;
            p->save();
            p->setRenderHint(QPainter::Antialiasing, true);
            p->setPen(QPen(m_view->palette().color(QPalette::ButtonText), focus_ring::innerRingWidth));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(header.adjusted(edge, edge, -edge, -edge), 5, 5);
            p->restore();
        } else {
            // The card's icon buttons show the focus as the window's icon buttons do.
            focus_ring::paintAround(*p, buttonRect(option.rect, m_focus.target == Target::qsl ? QsoCardDelegate::Button::qsl
                                                                : m_focus.target == Target::edit ? QsoCardDelegate::Button::edit
                                                                                                  : QsoCardDelegate::Button::remove));
        }
    }
}

// Lays out the card template at the row's width and reads the real button geometry, then moves it
// to the row's position. Hit tests therefore match the rendered picture, mirrored layouts
// included.
QRect QsoGroupDelegate::buttonRect(const QRect &rect, QsoCardDelegate::Button button) const
{
    ensureStamps();
    m_card->resize(rect.width(), m_heights[2]);
    m_card->layout()->activate();
    return m_card->button(button)->geometry().translated(rect.topLeft());
}

// On a header, the whole header area except the row gap is one target. On a card, only the three
// buttons are targets; anything else gives an empty Pointer.
QsoGroupDelegate::Pointer QsoGroupDelegate::targetAt(const QsoGroupModel &model, int row, const QRect &rect,
                                                     QPoint at) const
{
    ensureStamps();
    const QsoGroupModel::Row &r = model.row(row);
    if (r.kind != QsoGroupModel::Kind::card) {
        const QRect header(rect.topLeft(), QSize(rect.width(), m_heights[static_cast<int>(r.kind)]));
        return header.contains(at) ? Pointer{row, Target::header} : Pointer{};
    }
    for (auto [button, target] : {std::pair{QsoCardDelegate::Button::qsl, Target::qsl},
                                  std::pair{QsoCardDelegate::Button::edit, Target::edit},
                                  std::pair{QsoCardDelegate::Button::remove, Target::remove}})
        if (buttonRect(rect, button).contains(at))
            return {row, target};
    return {};
}

// Does nothing when neither pointer changes. Otherwise it repaints the old and new rows of both;
// the set removes duplicate rows, and −1 or stale rows fail the range check.
void QsoGroupDelegate::setPointer(Pointer hover, Pointer pressed)
{
    if (hover == m_hover && pressed == m_pressed)
        return;
    QSet<int> rows{m_hover.row, m_pressed.row, hover.row, pressed.row};
    m_hover = hover;
    m_pressed = pressed;
    for (int row : rows)
        if (row >= 0 && row < m_view->model()->rowCount())
            m_view->update(m_view->model()->index(row, 0));
}

void QsoGroupDelegate::clearPointer() { setPointer({}, {}); }

bool QsoGroupDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    const auto *groups = qobject_cast<const QsoGroupModel *>(model);
    if (!groups)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const Pointer at = targetAt(*groups, index.row(), option.rect, mouse->position().toPoint());
    // Moving keeps the press only while the pointer is still on the pressed target. Once it moves
    // off, the press is dropped and coming back does not restore it. Returning false lets the view
    // handle the move too.
    if (type == QEvent::MouseMove) {
        setPointer(at, m_pressed == at ? m_pressed : Pointer{});
        return false;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    // A press or double press marks the target as hovered and pressed. The event is consumed only
    // when it lands on a target.
    if (type != QEvent::MouseButtonRelease) {
        setPointer(at, at);
        return at.target != Target::none;
    }
    // As a button does: a click is a press and a release on the same target.
    const Pointer pressed = m_pressed;
    setPointer(at, {});
    if (at.target == Target::none || !(pressed == at))
        return false;
    activate(*groups, at);
    return true;
}

// Header clicks toggle their year or month. Button clicks emit the contact's position in
// filter->all(), not the view row.
void QsoGroupDelegate::activate(const QsoGroupModel &model, Pointer at)
{
    if (at.row < 0 || at.row >= model.rowCount())
        return;
    // A copy, so the row stays valid even if a receiver resets the model during the emit.
    const QsoGroupModel::Row row = model.row(at.row);
    switch (at.target) {
    case Target::header:
        if (row.kind == QsoGroupModel::Kind::year)
            Q_EMIT yearToggled(row.year);
        else
            Q_EMIT monthToggled(row.year, row.month);
        break;
    case Target::qsl: Q_EMIT qslRequested(row.index); break;
    case Target::edit: Q_EMIT editRequested(row.index); break;
    case Target::remove: Q_EMIT deleteRequested(row.index); break;
    case Target::none: break;
    }
}

// Tab order is each header, then each card's QSL, edit and delete buttons, row by row. With no
// current focus, Tab starts at row 0's first target and Shift+Tab at the last row's last target.
// Stepping past either end clears the focus and returns false, so Qt can move the focus out of the
// view.
bool QsoGroupDelegate::moveFocus(bool next)
{
    const auto *model = qobject_cast<const QsoGroupModel *>(m_view->model());
    if (!model)
        return false;
    // Headers and each card's three buttons, in reading order, as Tab met the widgets.
    auto targetsOf = [&](int row) {
        return model->row(row).kind == QsoGroupModel::Kind::card ? QList<Target>{Target::qsl, Target::edit, Target::remove}
                                                                 : QList<Target>{Target::header};
    };
    const int rows = model->rowCount();
    Pointer at = m_focus;
    if (at.row < 0 || at.row >= rows) {
        if (rows == 0)
            return false;
        at.row = next ? 0 : rows - 1;
        at.target = next ? targetsOf(at.row).first() : targetsOf(at.row).last();
    } else {
        const QList<Target> here = targetsOf(at.row);
        const qsizetype i = here.indexOf(at.target) + (next ? 1 : -1);
        if (i >= 0 && i < here.size()) {
            at.target = here[i];
        } else {
            at.row += next ? 1 : -1;
            if (at.row < 0 || at.row >= rows) {
                setFocusTarget({});
                return false;
            }
            at.target = next ? targetsOf(at.row).first() : targetsOf(at.row).last();
        }
    }
    setFocusTarget(at);
    return true;
}

// Repaints the rows losing and gaining the ring and scrolls the new row into view; an empty
// Pointer only clears the ring.
void QsoGroupDelegate::setFocusTarget(Pointer at)
{
    const int before = m_focus.row;
    m_focus = at;
    for (int row : {before, at.row})
        if (row >= 0 && row < m_view->model()->rowCount())
            m_view->update(m_view->model()->index(row, 0));
    if (at.row >= 0)
        m_view->scrollTo(m_view->model()->index(at.row, 0));
}

// Returns false when nothing is focused, so the key goes on to the list view.
bool QsoGroupDelegate::activateFocus()
{
    const auto *model = qobject_cast<const QsoGroupModel *>(m_view->model());
    if (!model || m_focus.target == Target::none)
        return false;
    activate(*model, m_focus);
    return true;
}

bool QsoGroupDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    const auto *groups = qobject_cast<const QsoGroupModel *>(index.model());
    // Button tooltips come from the card template's buttons, which were translated when built.
    // Elsewhere in a row, any tooltip is hidden and the event consumed, so headers show none.
    if (event->type() == QEvent::ToolTip && groups) {
        const Pointer at = targetAt(*groups, index.row(), option.rect, event->pos());
        if (at.target == Target::qsl || at.target == Target::edit || at.target == Target::remove) {
            const QsoCardDelegate::Button b = at.target == Target::qsl ? QsoCardDelegate::Button::qsl
                                              : at.target == Target::edit ? QsoCardDelegate::Button::edit
                                                                          : QsoCardDelegate::Button::remove;
            QToolTip::showText(event->globalPos(), m_card->button(b)->toolTip(), view);
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// Item sizes are not declared uniform here, because header and card rows differ in height.
QsoGroupListView::QsoGroupListView(QWidget *parent)
    : QListView(parent), m_model(new QsoGroupModel(this)), m_delegate(new QsoGroupDelegate(this))
{
    setObjectName(QStringLiteral("qsoGroupList"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    qso_card_list::setUpCardListView(this);
}

void QsoGroupListView::showRows(const QsoListFilter *filter, QList<int> filtered, const QSet<int> &openYears,
                            const QSet<QString> &openMonths)
{
    // A header opened or closed leaves the rows above it where they were.
    const int scrolled = verticalScrollBar()->value();
    // Row numbers change with the reset, so a hover or press kept from before would point at the
    // wrong row.
    m_delegate->clearPointer();
    m_model->reset(filter, std::move(filtered), openYears, openMonths);
    // A header toggled from the keyboard keeps the focus; rows above it did not move.
    if (m_delegate->focusRow() >= m_model->rowCount())
        m_delegate->setFocusTarget({});
    // Laying out now gives the scroll bar its new range before the old position is restored;
    // otherwise the value could be clamped to the old range.
    if (filter) {
        doItemsLayout();
        verticalScrollBar()->setValue(scrolled);
    }
}

// month 0 finds the year's header. The returned rect leaves out the row gap, and it is empty when
// the header is not shown.
QRect QsoGroupListView::headerRect(int year, int month)
{
    const int row = m_model->rowOfHeader(year, month);
    if (row < 0)
        return {};
    const QModelIndex index = m_model->index(row);
    scrollTo(index);
    const QRect r = visualRect(index);
    return r.adjusted(0, 0, 0, -QsoGroupDelegate::rowGap);
}

// index is a position in filter->all(); the rect is empty when that card's year or month is
// closed.
QRect QsoGroupListView::buttonRect(int index, QsoCardDelegate::Button button)
{
    const int row = m_model->rowOfCard(index);
    if (row < 0)
        return {};
    const QModelIndex at = m_model->index(row);
    scrollTo(at);
    return m_delegate->buttonRect(visualRect(at), button);
}

void QsoGroupListView::updateGeometries()
{
    // The step is set after the base call, so this value is the one that stays.
    QListView::updateGeometries();
    // The wheel moves the list as it moved the page's column of widgets, not a card at a time.
    verticalScrollBar()->setSingleStep(20);
}

bool QsoGroupListView::focusNextPrevChild(bool next)
{
    // While the view holds focus, Tab moves among headers and buttons. Only after the last one
    // does the base class move focus to the next widget.
    if (hasFocus() && m_delegate->moveFocus(next))
        return true;
    return QListView::focusNextPrevChild(next);
}

void QsoGroupListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // Entering by Tab starts at the first target and by Shift+Tab at the last. A click keeps
    // whatever focus target was there.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        m_delegate->setFocusTarget({});
        m_delegate->moveFocus(event->reason() == Qt::TabFocusReason);
    }
}

void QsoGroupListView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    // paint draws the ring only while the view has focus, so every row is repainted to remove it.
    viewport()->update();
}

void QsoGroupListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Space and Enter activate the focused header or button; with no focus target, the list view
    // gets the key.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && m_delegate->activateFocus()) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

bool QsoGroupListView::viewportEvent(QEvent *event)
{
    // Without this, the last row under the pointer would stay highlighted after the pointer leaves
    // the list.
    if (event->type() == QEvent::Leave)
        m_delegate->clearPointer();
    return QListView::viewportEvent(event);
}

#include "moc_qso_group_list.cpp"
