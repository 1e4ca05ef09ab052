/*
 * Builds the map's credit label and restyles it by theme. mapAttributionLayer creates the label
 * once, and applyTheme sets its text, colours and size from the dark flag each time it is called.
 */
#include "widgets/map_attribution.h"

#include <QColor>
#include <QLabel>

namespace map_attribution {

QString attributionText(bool dark)
{
    // The dark text is longer than the light one, so applyTheme has to resize the label after
    // setting it.
    return dark ? QStringLiteral("Esri, HERE, Garmin · © OpenStreetMap contributors")
                : QStringLiteral("© OpenStreetMap contributors");
}

void applyTheme(QLabel *label, bool dark)
{
    const QColor text = QColor::fromRgba(dark ? 0xFFD6D6D6 : 0xFF37474F);
    const QColor back = QColor::fromRgba(dark ? 0xCC000000 : 0xCCFFFFFF);
    label->setText(attributionText(dark));
    // The background goes into the sheet as separate rgba() numbers because QColor::name() gives
    // only #RRGGBB and would drop its alpha.
    const QString styleSheet =
        QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); padding: 2px 4px; font-size: 10px; }")
            .arg(text.name())
            .arg(back.red())
            .arg(back.green())
            .arg(back.blue())
            .arg(back.alpha());
    // The same sheet again would only re-polish the label.
    if (label->styleSheet() != styleSheet)
        label->setStyleSheet(styleSheet);
    // Fits the label to the new text and padding; without it the label keeps the size it had for
    // the previous theme's text.
    label->adjustSize();
}

QLabel *mapAttributionLayer(bool dark, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("mapAttribution"));
    // The credit follows the tiles, not the reading direction.
    label->setLayoutDirection(Qt::LeftToRight);
    applyTheme(label, dark);
    return label;
}

} // namespace map_attribution
