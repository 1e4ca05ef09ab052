#pragma once

#include <QColor>
#include <QPalette>

#include <array>
#include <initializer_list>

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

    // The contrast ratio of two opaque colours (1 to 21), from their relative luminance.
    static double contrastRatio(const QColor &a, const QColor &b);
    // colour, made darker or lighter in its own hue until it reaches ratio
    // against every one of the backgrounds (4.5 for text, 3 for large text).
    static QColor readableOn(const QColor &colour, std::initializer_list<QColor> backgrounds, double ratio = 4.5);

    // What a translucent fill shows laid over an opaque colour.
    static QColor over(const QColor &fill, const QColor &under);

    // rgba with its opacity replaced by the given fraction.
    static QColor withOpacity(QRgb rgba, double opacity);
};
