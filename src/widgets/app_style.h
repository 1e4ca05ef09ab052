#pragma once

#include <QProxyStyle>

// The application's style: the platform's own, with the stock arrow icons (the
// date picker's month arrows among them) drawn as glyphs in the theme's colours,
// check boxes outlined in the theme's colour, a focus ring on buttons with
// words that reads on their fill, an edge on a focused drop-down list, check
// box, slider handle and field (typed or picked), and the date picker's
// title-bar buttons darkened, not whitened, under the mouse; entries of a
// right-to-left menu read from the right.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    // Check boxes not ticked get a 2-pixel outline in the theme's check-box
    // side colour: the platform's own edge is nearly black on the dark page.
    // Buttons with words get a ring in their text colour while they hold the
    // keyboard focus; the date picker's title-bar buttons a darker patch of
    // the bar under the mouse.
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    // A drop-down list reached with the keyboard gets a 2-pixel edge in its
    // text colour: the platform's thin tinted edge hardly shows.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    // A menu's entries start on the menu's own leading side.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

    // Puts the style on the application once; later calls do nothing.
    static void install();
};
