#pragma once

#include <QProxyStyle>

// The application's style: the platform's own, with the stock arrow icons (the
// date picker's month arrows among them) drawn as glyphs in the theme's colours.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

    // Puts the style on the application once; later calls do nothing.
    static void install();
};
