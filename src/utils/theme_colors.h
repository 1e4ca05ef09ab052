#pragma once

#include <QColor>
#include <QPalette>

#include <array>

// The shared palette. Every getter reads GlobalData::darkModeEnabled when it is
// called, so a view that rebuilds after the dark-mode switch gets the new colours.
class ThemeColors {
public:
    ThemeColors() = delete;

    static QColor appBarColor();
    static QColor bottomNavBarColor();
    static QColor cardBackgroundColor();
    static QColor panelBackgroundColor();
    static QColor panelHeaderColor();
    static QColor inputBackgroundColor();
    static QColor dialogBorderColor();
    // Two colours for a linear gradient behind dialogs.
    static std::array<QColor, 2> dialogGradient();
    static QColor infoIconColor();
    static QColor checkboxSideColor();

    // The page background gradient, first colour at the top-left corner.
    static std::array<QColor, 2> backgroundGradient();

    // The palette of the whole application: every stock dialog, picker, menu,
    // check box and scroll bar takes its colours from it. The light one keeps the
    // given stock palette with the page background as window colour.
    static QPalette applicationPalette(const QPalette &stock);

    // rgba with its opacity replaced by the given fraction.
    static QColor withOpacity(QRgb rgba, double opacity);
};
