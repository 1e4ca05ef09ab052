#pragma once

#include <QProxyStyle>

// The application's style: the platform's own, with the stock arrow icons (the
// date picker's month arrows among them) drawn as glyphs in the theme's colours
// and check boxes outlined in the theme's colour.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    // Check boxes not ticked get a 2-pixel outline in the theme's check-box
    // side colour: the platform's own edge is nearly black on the dark page.
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // Puts the style on the application once; later calls do nothing.
    static void install();
};
