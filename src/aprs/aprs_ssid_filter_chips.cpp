/*
 * Builds a horizontal strip of five flat push buttons, one per AprsSsidFilter value, on a rounded
 * translucent dark pill, and highlights the button whose filter equals m_current. Each button is
 * made by chip(), which records it with its filter in m_chips; restyle() and chipFor() then walk
 * that list. A tap only hands the chip's filter to the onChanged callback. The highlight moves
 * only when the owner then calls setCurrent(), so the owner decides what is selected.
 */
#include "aprs/aprs_ssid_filter_chips.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

AprsSsidFilterChips::AprsSsidFilterChips(AprsSsidFilter current, std::function<void(AprsSsidFilter)> onChanged,
                                         QWidget *parent)
    : QWidget(parent), m_current(current), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("aprsSsidFilterChips"));
    // Lets the area outside the rounded pill that paintEvent draws show whatever lies beneath the
    // widget.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    row->addWidget(chip(QStringLiteral("All"), AprsSsidFilter::all));
    row->addWidget(chip(QStringLiteral("-9"), AprsSsidFilter::ssid9, QStringLiteral("Mobile")));
    row->addWidget(chip(QStringLiteral("-13"), AprsSsidFilter::ssid13, QStringLiteral("Weather")));
    row->addWidget(chip(QStringLiteral("-11"), AprsSsidFilter::ssid11, QStringLiteral("Aircraft / Balloon")));
    row->addWidget(chip(QStringLiteral("Other"), AprsSsidFilter::other));
    // The first highlight is applied only once every chip is in m_chips, since restyle() walks
    // that list.
    restyle();
}

QPushButton *AprsSsidFilterChips::chip(const QString &label, AprsSsidFilter filter, const std::optional<QString> &tooltip)
{
    auto *b = new QPushButton(label, this);
    // Each chip gets a name built from its filter's stored form, such as aprsChip_9 for ssid9, so
    // it can be found by name.
    b->setObjectName(QStringLiteral("aprsChip_") + AprsSsidFilterUtil::storedForm(filter));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    if (tooltip)
        b->setToolTip(*tooltip);
    // The filter is captured by value, so each chip reports its own filter; nothing here changes
    // m_current or the styles.
    connect(b, &QPushButton::clicked, this, [this, filter] {
        if (m_onChanged)
            m_onChanged(filter);
    });
    // The order of m_chips is the order of creation, which is also the order the chips appear in
    // the row.
    m_chips.append({filter, b});
    return b;
}

// Linear search over m_chips; returns null for a filter that has no chip.
QPushButton *AprsSsidFilterChips::chipFor(AprsSsidFilter filter) const
{
    for (const auto &[f, b] : m_chips)
        if (f == filter)
            return b;
    return nullptr;
}

void AprsSsidFilterChips::setCurrent(AprsSsidFilter current)
{
    // A repeat of the current filter skips the restyle.
    if (current == m_current)
        return;
    m_current = current;
    restyle();
}

void AprsSsidFilterChips::restyle()
{
    for (const auto &[f, b] : m_chips) {
        // Exactly the chip whose filter equals m_current gets the filled, bold style; all others
        // get the transparent one.
        const bool on = f == m_current;
        b->setStyleSheet(on ? QStringLiteral("QPushButton { color: white; font-size: 11px; font-weight: bold;"
                                             " background: rgba(156,39,176,217); border: none; border-radius: 10px;"
                                             " padding: 3px 10px; }")
                            : QStringLiteral("QPushButton { color: white; font-size: 11px; font-weight: normal;"
                                             " background: transparent; border: none; border-radius: 10px;"
                                             " padding: 3px 10px; }"));
    }
}

void AprsSsidFilterChips::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel keeps the 1-pixel outline inside the widget instead of clipped at
    // its edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(QColor(0, 0, 0, 140));
    p.setPen(QPen(QColor(255, 255, 255, 64), 1.0));
    // A corner radius of half the height makes both ends fully round.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

#include "moc_aprs_ssid_filter_chips.cpp"
