/*
 * Shows one pass as a card. The top row holds chips that wrap and round action buttons; the body
 * holds a compass, AOS, LOS and date/duration columns; a named satellite also gets a transponder
 * row and a service-frequency row. The constructor creates every widget once and ends with
 * rebuild(), which sets all fonts, colours and style sheets. Calling rebuild() again restyles the
 * same widgets in place for a new theme or text scale, and it recreates only the service row.
 * Button clicks and a compass tap become the card's signals, and connectActions turns these into
 * callbacks that receive a copy of the pass.
 */
#include "widgets/pass_card.h"

#include "globaldata.h"
#include "pass_readers.h"
#include "platform/clock.h"
#include "satellite_defaults.h"
#include "satellite_service_freqs.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"
#include "widgets/amsat_status_dot.h"
#include "widgets/azimuth_compass.h"
#include "widgets/material_icons.h"
#include "widgets/service_freq_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace pass_card_detail {

// Material Icons glyphs of the card's buttons.
constexpr char16_t bellFilled = 0xE7F4;   // notifications
constexpr char16_t bellOutlined = 0xE7F5; // notifications_none
constexpr char16_t eventGlyph = 0xE878; // event
constexpr char16_t shareGlyph = 0xE80D;
constexpr char16_t myLocationGlyph = 0xE55C; // my_location

// The side of every round button; styleRoundButton uses half of it as the corner radius, which
// makes the buttons circles.
constexpr int buttonSide = 28;

QString css(const QColor &c)
{
    // HexArgb gives #AARRGGBB, which Qt style sheets read together with its alpha, unlike the
    // default #RRGGBB.
    return c.name(QColor::HexArgb);
}

// Only creates and centres the label; its font and colours come from styleChip, so rebuild can
// restyle it later.
QLabel *chip(QWidget *parent, const QString &objectName)
{
    auto *l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

void styleChip(QLabel *chip, const QColor &background, const QColor &text)
{
    chip->setFont(FontConstants::tarn_GlobalFontStyle().withSize(11).withWeight(QFont::DemiBold).font());
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 7px; }")
                            .arg(css(background), css(text)));
}

QToolButton *roundButton(QWidget *parent, const QString &objectName, char16_t glyph)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setText(QString(QChar(glyph)));
    b->setFixedSize(buttonSide, buttonSide);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

void styleRoundButton(QToolButton *b, const QColor &background, const QColor &glyph)
{
    b->setFont(material_icons::font(17));
    // The pressed state uses the same background made darker by a factor of 1.2.
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: %3px; }"
                                    "QToolButton:pressed { background: %4; }")
                         .arg(css(background), css(glyph))
                         .arg(buttonSide / 2)
                         .arg(css(background.darker(120))));
}

// Lays the header's chips out in lines, wrapping when the card is too narrow
// for all of them (long names, large font scales, narrow windows).
class ChipFlowLayout : public QLayout {
public:
    explicit ChipFlowLayout(int spacing)
    {
        // Zero margins keep the chips flush with the header's edges.
        setContentsMargins(0, 0, 0, 0);
        setSpacing(spacing);
    }
    ~ChipFlowLayout() override
    {
        // Empties the list through takeAt until it returns null. Deleting a widget item does not
        // delete its widget, which stays owned by its parent.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int i) const override { return i >= 0 && i < m_items.size() ? m_items.at(i) : nullptr; }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
    // Asks for no extra space; the header hands it the leftover width through its stretch factor
    // instead.
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Only measures: with apply false, arrange returns the wrapped height for this width and moves
    // nothing.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // Preferred size is all chips on one line: widths summed with spacing between them and the
    // tallest height. Hidden items are skipped.
    QSize sizeHint() const override
    {
        int w = 0, h = 0, n = 0;
        for (QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            w += item->sizeHint().width() + (n++ ? spacing() : 0);
            h = std::max(h, item->sizeHint().height());
        }
        return {w, h};
    }
    // The least width is the widest single chip, because every other chip can wrap onto a line of
    // its own.
    QSize minimumSize() const override
    {
        QSize s;
        for (QLayoutItem *item : m_items)
            if (!item->isEmpty())
                s = s.expandedTo(item->sizeHint());
        return s;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Places the items line by line (each line centred vertically); answers the height used.
    int arrange(const QRect &rect, bool apply) const
    {
        // In right-to-left layouts, visualRect later mirrors each placed rect inside rect, so the
        // first chip sits at the right edge.
        const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
        QList<QList<QLayoutItem *>> lines(1);
        int x = 0;
        for (QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            const int w = item->sizeHint().width();
            // A line always takes its first item, even one wider than rect, so an over-wide chip
            // gets a line of its own instead of starting empty lines. For example, at width 200
            // with chips 80, 70 and 60 wide and spacing 6, x reaches 162 after two chips and the
            // third starts a new line.
            if (!lines.last().isEmpty() && x + w > rect.width()) {
                lines.append(QList<QLayoutItem *>());
                x = 0;
            }
            lines.last().append(item);
            x += w + spacing();
        }
        int used = 0;
        for (const QList<QLayoutItem *> &line : std::as_const(lines)) {
            int lineHeight = 0;
            for (QLayoutItem *item : line)
                lineHeight = std::max(lineHeight, item->sizeHint().height());
            used += lineHeight + (used ? spacing() : 0);
        }
        // Centred against the taller buttons beside the chips.
        int y = rect.y() + (apply ? std::max(0, (rect.height() - used) / 2) : 0);
        const int top = y;
        for (const QList<QLayoutItem *> &line : std::as_const(lines)) {
            int lineHeight = 0;
            for (QLayoutItem *item : line)
                lineHeight = std::max(lineHeight, item->sizeHint().height());
            int lx = rect.x();
            for (QLayoutItem *item : line) {
                const QSize sz = item->sizeHint();
                if (apply) {
                    // Each item is centred vertically within its own line's height.
                    const QRect r(QPoint(lx, y + (lineHeight - sz.height()) / 2), sz);
                    item->setGeometry(QStyle::visualRect(direction, rect, r));
                }
                lx += sz.width() + spacing();
            }
            // A line is empty only when there are no visible items at all; it then adds no
            // spacing.
            y += lineHeight + (line.isEmpty() ? 0 : spacing());
        }
        // Takes off the spacing added after the last line: 20 + 6 + 20 + 6 − 6 = 46, which matches
        // used. With no items the result is 0.
        return std::max(0, y - top - spacing());
    }

    QList<QLayoutItem *> m_items;
};

// "01:23:45\n311.2° NW": one end of the pass.
QString endValue(const std::optional<QString> &time, std::optional<double> azimuth)
{
    using namespace pass_readers;
    // One decimal place; a missing azimuth is shown as N/A.
    const QString az = azimuth ? QString::number(*azimuth, 'f', 1) : QStringLiteral("N/A");
    return formatTime(time) + QLatin1Char('\n') + az + QStringLiteral("° ") + azimuthToDirection(azimuth);
}

} // namespace pass_card_detail

QColor PassCard::valueColor()
{
    // Reads the theme flag on each call, so rebuild picks up the current theme through this and
    // labelColor.
    return GlobalData::darkModeEnabled ? QColor::fromRgba(0xFFF0F8FF) : QColor::fromRgba(0xFF0D2B45);
}

QColor PassCard::labelColor()
{
    return GlobalData::darkModeEnabled ? QColor::fromRgba(0xFFB0BEC5) : QColor::fromRgba(0xFF455A64);
}

QWidget *PassCard::buildLabeledValue(const QString &label, const QString &value, QWidget *parent)
{
    // The two labels are named "label" and "value", so the constructor and rebuild can find them
    // again with findChild.
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("labeledValue"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *l = new QLabel(label, box);
    l->setObjectName(QStringLiteral("label"));
    l->setAlignment(Qt::AlignCenter);
    auto *v = new QLabel(value, box);
    v->setObjectName(QStringLiteral("value"));
    v->setAlignment(Qt::AlignCenter);
    const TextStyle base = FontConstants::tarn_GlobalFontStyle();
    l->setFont(base.withSize(12).withWeight(QFont::Bold).font());
    v->setFont(base.withSize(12).withWeight(QFont::Normal).font());
    column->addWidget(l);
    column->addWidget(v);
    return box;
}

PassCard::PassCard(PassRecord pass, int index, QString satelliteFieldText, bool alertSet, QWidget *parent, Kind kind)
    : QWidget(parent), m_pass(std::move(pass)), m_index(index), m_kind(kind), m_alertSet(alertSet)
{
    using namespace pass_card_detail;
    using namespace pass_readers;
    setObjectName(QStringLiteral("passCard"));
    m_name = getSatelliteName(m_pass);
    const std::optional<double> maxEl = getMaxElevation(m_pass);
    // The grade decides the grade chip's colours and, in paintEvent, the card's border colour.
    m_grade = passQualityGrade(maxEl);
    const auto [aosAz, losAz] = getAosLosAzimuth(m_pass);
    const std::optional<QString> aos = aosText(m_pass);
    const std::optional<QString> los = losText(m_pass);

    auto *column = new QVBoxLayout(this);
    // Kept so that addFooter can append widgets below everything built here.
    m_column = column;
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    // Header: what the pass is on the leading side, what to do with it on the trailing side.
    auto *header = new QHBoxLayout();
    header->setSpacing(6);
    auto *chips = new ChipFlowLayout(6);
    m_number = new QLabel(numberText(), this);
    m_number->setObjectName(QStringLiteral("passNumber"));
    chips->addWidget(m_number);
    // The name and max chips exist only when their data does, so these pointers may stay null;
    // rebuild checks them before use.
    if (!m_name.isEmpty()) {
        m_nameChip = chip(this, QStringLiteral("nameChip"));
        m_nameChip->setText(m_name);
        chips->addWidget(m_nameChip);
    }
    if (maxEl) {
        m_maxChip = chip(this, QStringLiteral("maxChip"));
        m_maxChip->setText(QStringLiteral("Max: ") + formatElevation(*maxEl));
        chips->addWidget(m_maxChip);
    }
    m_gradeChip = chip(this, QStringLiteral("gradeChip"));
    m_gradeChip->setText(m_grade);
    chips->addWidget(m_gradeChip);
    // Left without text here; rebuild fills it through refreshCountdown.
    m_countdownChip = chip(this, QStringLiteral("countdownChip"));
    chips->addWidget(m_countdownChip);
    // Stretch 1 gives the chips whatever width the buttons leave.
    header->addLayout(chips, 1);

    m_bell = roundButton(this, QStringLiteral("alertBell"), bellOutlined);
    const SatelliteDefaults *defaults = SatelliteDefaultsData::getDefaults(m_name);
    // With no satellite name, the dot uses the trimmed satellite field text instead. A mode is
    // passed only when defaults exist for the name.
    const QString dotName = m_name.isEmpty() ? satelliteFieldText.trimmed() : m_name;
    m_dot = new AmsatStatusDot(dotName, defaults ? std::optional<QString>(defaults->mode()) : std::nullopt, this);
    m_calendar = roundButton(this, QStringLiteral("calendarButton"), eventGlyph);
    m_share = roundButton(this, QStringLiteral("shareButton"), shareGlyph);
    header->addWidget(m_bell);
    header->addWidget(m_dot);
    header->addWidget(m_calendar);
    header->addWidget(m_share);
    // Only Kind::pass gets a track button; for other kinds m_track is not set here, and rebuild
    // checks it before styling.
    if (m_kind == Kind::pass) {
        m_track = roundButton(this, QStringLiteral("trackButton"), myLocationGlyph);
        header->addWidget(m_track);
        connect(m_track, &QToolButton::clicked, this, &PassCard::trackTapped);
    }
    connect(m_bell, &QToolButton::clicked, this, &PassCard::bellTapped);
    connect(m_calendar, &QToolButton::clicked, this, &PassCard::calendarTapped);
    connect(m_share, &QToolButton::clicked, this, &PassCard::shareTapped);
    column->addLayout(header);

    // Body: four columns spread across the card.
    auto *body = new QHBoxLayout();
    body->setSpacing(8);
    auto *path = new QVBoxLayout();
    path->setSpacing(2);
    m_pathLabel = new QLabel(QStringLiteral("Path"), this);
    m_pathLabel->setAlignment(Qt::AlignCenter);
    m_compass = new AzimuthCompass(aosAz, losAz, 30, this);
    m_compass->setCursor(Qt::PointingHandCursor);
    // Mouse events on the compass pass through eventFilter, which turns a left click into
    // compassTapped.
    m_compass->installEventFilter(this);
    path->addWidget(m_pathLabel, 0, Qt::AlignHCenter);
    path->addWidget(m_compass, 0, Qt::AlignHCenter);

    QWidget *aosBox = buildLabeledValue(QStringLiteral("AOS"), endValue(aos, aosAz), this);
    QWidget *losBox = buildLabeledValue(QStringLiteral("LOS"), endValue(los, losAz), this);
    m_aosValue = aosBox->findChild<QLabel *>(QStringLiteral("value"));
    m_losValue = losBox->findChild<QLabel *>(QStringLiteral("value"));

    auto *when = new QVBoxLayout();
    when->setSpacing(2);
    m_dateValue = new QLabel(formatDate(aos), this);
    m_dateValue->setObjectName(QStringLiteral("dateValue"));
    m_dateValue->setAlignment(Qt::AlignCenter);
    QWidget *durationBox = buildLabeledValue(QStringLiteral("Duration"), getPassDuration(m_pass), this);
    m_durationValue = durationBox->findChild<QLabel *>(QStringLiteral("value"));
    when->addWidget(m_dateValue);
    when->addWidget(durationBox);
    // Kept so that rebuild can set the fonts and colours of these boxes' labels again.
    m_labeledValues = {aosBox, losBox, durationBox};

    // The stretches 1, 2, 2, 2, 1 give each outer edge half the space that lies between two
    // columns.
    body->addStretch(1);
    body->addLayout(path);
    body->addStretch(2);
    body->addWidget(aosBox);
    body->addStretch(2);
    body->addWidget(losBox);
    body->addStretch(2);
    body->addLayout(when);
    body->addStretch(1);
    column->addLayout(body);

    if (!m_name.isEmpty())
        buildTransponderRow(column);
    rebuild();
}

void PassCard::buildTransponderRow(QVBoxLayout *column)
{
    const SatelliteDefaults *d = SatelliteDefaultsData::getDefaults(m_name);
    // The services check does not depend on the defaults, so either row may exist without the
    // other.
    m_hasServices = SatelliteServiceFreqs::hasAnyService(m_name);
    if (d) {
        m_transponder = new QWidget(this);
        m_transponder->setObjectName(QStringLiteral("transponderRow"));
        auto *cells = new QHBoxLayout(m_transponder);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(4);
        const std::pair<const char *, QString> values[] = {
            {"TX: ", d->txFreq()}, {"RX: ", d->rxFreq()}, {"Mode: ", d->mode()}, {"Tone: ", d->tone()}};
        for (const auto &[label, value] : values) {
            auto *cell = new QLabel(m_transponder);
            cell->setTextFormat(Qt::RichText);
            // Both parts are escaped because the cell renders rich text; only the label part is
            // bold.
            cell->setText(QStringLiteral("<b>") + QString::fromLatin1(label).toHtmlEscaped() + QStringLiteral("</b>")
                          + value.toHtmlEscaped());
            cell->setAlignment(Qt::AlignCenter);
            // Equal stretch makes the four cells share the row's width equally.
            cells->addWidget(cell, 1);
            m_transponderCells.append(cell);
        }
        column->addWidget(m_transponder);
    }
    if (m_hasServices) {
        // Built in rebuild(): the row takes its colours when it is made.
        m_serviceHolder = new QWidget(this);
        m_serviceLayout = new QVBoxLayout(m_serviceHolder);
        m_serviceLayout->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_serviceHolder);
    }
}

void PassCard::rebuildServiceRow()
{
    // Without services no holder was built, and there is nothing to rebuild.
    if (!m_serviceLayout)
        return;
    // The old row, if any, is deleted so that repeated rebuilds leave a single row. The new row
    // takes the label and value colours as they are now.
    delete m_serviceRow;
    m_serviceRow = new ServiceFreqRow(m_name, labelColor(), valueColor(), 10, false,
                                      FontConstants::tarn_GlobalFontStyle(), m_serviceHolder);
    m_serviceRow->setObjectName(QStringLiteral("serviceRow"));
    m_serviceLayout->addWidget(m_serviceRow);
}

void PassCard::setAlertSet(bool alertSet)
{
    // An unchanged state returns early and skips restyling the bell.
    if (m_alertSet == alertSet)
        return;
    m_alertSet = alertSet;
    styleBell();
}

void PassCard::styleBell()
{
    using namespace pass_card_detail;
    m_bell->setText(QString(QChar(m_alertSet ? bellFilled : bellOutlined)));
    // A set alert uses the same colours in both themes; the outlined bell's colours depend on the
    // theme.
    if (m_alertSet)
        styleRoundButton(m_bell, QColor::fromRgba(0xFFFF9800), Qt::white);
    else if (GlobalData::darkModeEnabled)
        styleRoundButton(m_bell, QColor::fromRgba(0xFF546E7A), QColor::fromRgba(0xFFECEFF1));
    else
        styleRoundButton(m_bell, QColor::fromRgba(0xFFE0E0E0), QColor::fromRgba(0xFF616161));
}

QString PassCard::numberText() const
{
    // The index is zero-based: index 0 is shown as "Pass #1", or "Match #1" for Kind::match.
    return (m_kind == Kind::match ? QStringLiteral("Match #") : QStringLiteral("Pass #")) + QString::number(m_index + 1);
}

void PassCard::setIndex(int index)
{
    m_index = index;
    // Only the number label changes. The share handler reads m_index when it is clicked, so it
    // sees the new index.
    m_number->setText(numberText());
}

void PassCard::connectActions(QObject *receiver, const Actions &actions)
{
    // Connects only when a handler is set. The receiver is the connection's context object, so the
    // connection ends when the receiver is destroyed.
    const auto on = [this, receiver](auto signal, const std::function<void(const PassRecord &)> &handler) {
        if (handler)
            connect(this, signal, receiver, [this, handler] {
                const PassRecord pass = m_pass; // the handler may rebuild the list and drop this card
                handler(pass);
            });
    };
    on(&PassCard::compassTapped, actions.compass);
    on(&PassCard::bellTapped, actions.bell);
    on(&PassCard::calendarTapped, actions.calendar);
    on(&PassCard::trackTapped, actions.track);
    if (actions.share)
        connect(this, &PassCard::shareTapped, receiver, [this, handler = actions.share] {
            const PassRecord pass = m_pass;
            handler(pass, m_index);
        });
}

void PassCard::addFooter(QWidget *footer)
{
    // Reparented to the card and placed at the bottom of its column, below the body and any rows.
    footer->setParent(this);
    m_column->addWidget(footer);
}

void PassCard::refreshCountdown()
{
    // Called every second; the text changes about once a minute, and only then is the chip laid out and drawn again.
    const QString text = pass_readers::getTimeUntilPass(pass_readers::aosText(m_pass), Clock::instance().nowLocal());
    if (m_countdownChip->text() != text)
        m_countdownChip->setText(text);
}

void PassCard::rebuild()
{
    using namespace pass_card_detail;
    // The base style is read on each call, so a new text scale reaches every label restyled below.
    const TextStyle base = FontConstants::tarn_GlobalFontStyle();
    const QString valueCss = QStringLiteral("QLabel { color: %1; background: transparent; }").arg(css(valueColor()));
    const QString labelCss = QStringLiteral("QLabel { color: %1; background: transparent; }").arg(css(labelColor()));

    m_number->setFont(base.withSize(14).withWeight(QFont::Bold).font());
    m_number->setStyleSheet(valueCss);
    if (m_nameChip)
        styleChip(m_nameChip, QColor::fromRgba(0xFFBBDEFB), QColor::fromRgba(0xFF1565C0));
    if (m_maxChip)
        styleChip(m_maxChip, QColor::fromRgba(0xFFEDE7F6), QColor::fromRgba(0xFF5E35B1));
    // The grade chip takes both its background and its text colour from the grade.
    styleChip(m_gradeChip, pass_readers::getQualityColor(m_grade), pass_readers::getQualityTextColor(m_grade));
    styleChip(m_countdownChip, QColor::fromRgba(0xFFE8F5E9), QColor::fromRgba(0xFF2E7D32));
    // Fills the countdown chip when the card is first built; after that, refreshCountdown runs on
    // its own schedule.
    refreshCountdown();

    // Goes through styleBell so the bell's glyph and colours agree with m_alertSet.
    styleBell();
    styleRoundButton(m_calendar, QColor::fromRgba(0xFF43A047), Qt::white);
    styleRoundButton(m_share, QColor::fromRgba(0xFF1E88E5), Qt::white);
    if (m_track)
        styleRoundButton(m_track, QColor::fromRgba(0xFFF57C00), Qt::white);

    m_pathLabel->setFont(base.withSize(12).withWeight(QFont::Bold).font());
    m_pathLabel->setStyleSheet(labelCss);
    // Fonts are read again here, so the times and azimuths follow a new text scale as the rest does.
    for (QWidget *box : std::as_const(m_labeledValues)) {
        if (auto *l = box->findChild<QLabel *>(QStringLiteral("label"))) {
            l->setFont(base.withSize(12).withWeight(QFont::Bold).font());
            l->setStyleSheet(labelCss);
        }
        if (auto *v = box->findChild<QLabel *>(QStringLiteral("value"))) {
            v->setFont(base.withSize(12).withWeight(QFont::Normal).font());
            v->setStyleSheet(valueCss);
        }
    }
    m_dateValue->setFont(base.withSize(12).withWeight(QFont::DemiBold).font());
    m_dateValue->setStyleSheet(valueCss);
    for (QLabel *cell : std::as_const(m_transponderCells)) {
        cell->setFont(base.withSize(11).withWeight(QFont::Normal).font());
        cell->setStyleSheet(valueCss);
    }
    // The service row is recreated instead of restyled, so that it picks up the current colours.
    rebuildServiceRow();
    // Repaints the card's own background and border in the current theme.
    update();
}

bool PassCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_compass && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Counts only a left-button release that lands inside the compass, so pressing and
        // dragging off it does nothing. A counted tap is consumed.
        if (mouse->button() == Qt::LeftButton && m_compass->rect().contains(mouse->position().toPoint())) {
            Q_EMIT compassTapped();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PassCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel, so almost all of the 1.2-wide stroke lies inside the widget instead
    // of being cut at its edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, ThemeColors::cardBackgroundColor());
    // The border takes the grade's text colour, so the card's outline shows the pass quality.
    p.setPen(QPen(pass_readers::getQualityTextColor(m_grade), 1.2));
    p.drawPath(path);
}

#include "moc_pass_card.cpp"
