#pragma once

#include <QString>

class QLabel;
class QWidget;

// The tile source's credit in the map's bottom-left corner, in the theme's colours.
namespace map_attribution {

QString attributionText(bool dark);
QLabel *mapAttributionLayer(bool dark, QWidget *parent);
// Re-reads text and colours after a theme change.
void applyTheme(QLabel *label, bool dark);

} // namespace map_attribution
