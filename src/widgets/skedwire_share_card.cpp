/*
 * Builds the widgets that show one announced activation as a card, and all activations as a single
 * picture. The constructor lays out a gradient frame with a call-sign chip and the service label
 * on top. Below that is an inner panel holding the rows from buildRows, and a watermark only when
 * the card is standalone. buildRows is static so the same label and value rows can be placed
 * outside a card. buildAll stacks non-standalone cards and adds one shared watermark at the
 * bottom. Colours are read from PassShareCard::Pal::current() when each widget is built.
 */
#include "widgets/skedwire_share_card.h"

#include "globaldata.h"
#include "widgets/pass_share_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString callsignAndSatellite(const ActivationView &view, const QString &separator)
{
    // Plain concatenation, so with the card's separator a view gives call sign, " · ", satellite;
    // an empty field leaves the separator at that end.
    return view.callsign + separator + view.satellite;
}

// Puts two widgets side by side with equal stretch and reparents both into the row, so callers may
// create them without a parent. With a null right, a stretch of the same factor takes its place,
// so left still gets half the width.
QWidget *twoHalves(QWidget *left, QWidget *right, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    left->setParent(row);
    layout->addWidget(left, 1);
    if (right) {
        right->setParent(row);
        layout->addWidget(right, 1);
    } else {
        layout->addStretch(1);
    }
    return row;
}

} // namespace

QWidget *SkedwireShareCard::buildRows(const ActivationView &view, bool withNote, QWidget *parent)
{
    const PassShareCard::Pal &pal = PassShareCard::Pal::current();
    auto *box = new QWidget(parent);
    // Forcing left to right keeps each label before its value even when the application runs in a
    // right-to-left language.
    box->setLayoutDirection(Qt::LeftToRight);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(PassShareCard::kv(QStringLiteral("Grid"), view.grids, pal, box));
    layout->addWidget(twoHalves(PassShareCard::kv(QStringLiteral("AOS"), view.aosText, pal),
                                PassShareCard::kv(QStringLiteral("LOS"), view.losText, pal), box));
    // Mode and Freq share a row only when both are present; one alone gets a full-width row, and
    // neither adds no row.
    const bool hasMode = !view.mode.isEmpty();
    const bool hasFreq = !view.freq.isEmpty();
    if (hasMode && hasFreq)
        layout->addWidget(twoHalves(PassShareCard::kv(QStringLiteral("Mode"), view.mode, pal),
                                    PassShareCard::kv(QStringLiteral("Freq"), view.freq, pal), box));
    else if (hasMode)
        layout->addWidget(PassShareCard::kv(QStringLiteral("Mode"), view.mode, pal, box));
    else if (hasFreq)
        layout->addWidget(PassShareCard::kv(QStringLiteral("Freq"), view.freq, pal, box));
    // The note row needs both the caller's withNote and a non-empty comment.
    if (withNote && !view.comment.isEmpty())
        layout->addWidget(PassShareCard::kv(QStringLiteral("Note"), view.comment, pal, box));
    return box;
}

SkedwireShareCard::SkedwireShareCard(ActivationView view, bool standalone, QWidget *parent)
    : QFrame(parent), m_view(std::move(view)), m_standalone(standalone)
{
    const PassShareCard::Pal &pal = PassShareCard::Pal::current();
    setObjectName(QStringLiteral("skedwireShareCard"));
    setLayoutDirection(Qt::LeftToRight);
    // A fixed width lets the cards in buildAll line up, and leaves adjustSize at the end to settle
    // only the height.
    setFixedWidth(cardWidth);
    // The object-name selector keeps the gradient and radius on this frame only, not its children;
    // HexArgb keeps the palette's alpha in the style sheet.
    setStyleSheet(QStringLiteral("#skedwireShareCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, "
                                 "stop:1 %2); border-radius: 14px; }")
                      .arg(pal.gradientStart.name(QColor::HexArgb), pal.gradientEnd.name(QColor::HexArgb)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);

    auto *top = new QHBoxLayout();
    top->setSpacing(8);
    top->addWidget(PassShareCard::chip(callsignAndSatellite(m_view, QStringLiteral(" \u00b7 ")), pal.passChip,
                                       Qt::white, this));
    top->addStretch(1);
    auto *service = new QLabel(QStringLiteral("Skedwire"), this);
    QFont bold = service->font();
    bold.setBold(true);
    service->setFont(bold);
    service->setStyleSheet(QStringLiteral("color: %1;").arg(pal.label.name()));
    top->addWidget(service);
    layout->addLayout(top);

    auto *inner = new QFrame(this);
    inner->setObjectName(QStringLiteral("skedwireShareInner"));
    inner->setStyleSheet(QStringLiteral("#skedwireShareInner { background: %1; border: 1px solid %2; border-radius: 10px; }")
                             .arg(pal.panel.name(QColor::HexArgb), pal.border.name(QColor::HexArgb)));
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(12, 10, 12, 10);
    innerLayout->addWidget(buildRows(m_view, true, inner));
    layout->addWidget(inner);

    // Only a standalone card carries its own watermark; buildAll passes false and adds one
    // watermark for the whole picture.
    if (m_standalone)
        layout->addWidget(PassShareCard::buildWatermark(this));
    adjustSize();
}

QWidget *SkedwireShareCard::buildAll(const QList<ActivationView> &views, QWidget *parent)
{
    auto *picture = new QWidget(parent);
    picture->setObjectName(QStringLiteral("skedwireShareAll"));
    picture->setLayoutDirection(Qt::LeftToRight);
    // The background is filled through the palette, dark or white by the global setting, so the
    // picture has an opaque backdrop behind the rounded cards.
    picture->setAutoFillBackground(true);
    QPalette pal = picture->palette();
    pal.setColor(QPalette::Window, GlobalData::darkModeEnabled ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white));
    picture->setPalette(pal);
    auto *layout = new QVBoxLayout(picture);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    for (const ActivationView &view : views)
        layout->addWidget(new SkedwireShareCard(view, false, picture));
    layout->addSpacing(2); // 12 + 2: the gap before the watermark is 14
    layout->addWidget(PassShareCard::buildWatermark(picture));
    picture->adjustSize();
    return picture;
}
