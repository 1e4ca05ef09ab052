#include "utils/theme_colors.h"

#include "globaldata.h"

#include <algorithm>
#include <cmath>

QColor ThemeColors::withOpacity(QRgb rgba, double opacity)
{
    QColor c = QColor::fromRgba(rgba);
    c.setAlpha(static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0)));
    return c;
}

QColor ThemeColors::appBarColor()
{
    return GlobalData::darkModeEnabled ? withOpacity(0xFF0F1E32, 0.9) : withOpacity(0xFF2196F3, 0.7);
}

QColor ThemeColors::bottomNavBarColor()
{
    return GlobalData::darkModeEnabled ? withOpacity(0xFF142332, 0.9) : withOpacity(0xFF9DEDF4, 0.7);
}

QColor ThemeColors::cardBackgroundColor()
{
    return GlobalData::darkModeEnabled ? withOpacity(0xFF1E2D3C, 0.9) : QColor::fromRgba(0xFFE3F2FD);
}

QColor ThemeColors::panelBackgroundColor()
{
    return GlobalData::darkModeEnabled ? withOpacity(0xFFFFFFFF, 0.1) : withOpacity(0xFFFFFFFF, 0.4);
}

QColor ThemeColors::panelHeaderColor()
{
    return GlobalData::darkModeEnabled ? withOpacity(0xFF192D46, 0.8) : withOpacity(0xFFBBDEFB, 0.7);
}

QColor ThemeColors::inputBackgroundColor()
{
    return GlobalData::darkModeEnabled ? withOpacity(0xFF14283C, 0.8) : withOpacity(0xFFFFFFFF, 0.7);
}

QColor ThemeColors::dialogBorderColor()
{
    return QColor::fromRgba(GlobalData::darkModeEnabled ? 0xFF3C5A78 : 0xFF64B5F6);
}

std::array<QColor, 2> ThemeColors::dialogGradient()
{
    if (GlobalData::darkModeEnabled)
        return {QColor::fromRgba(0xFF193250), QColor::fromRgba(0xFF23415F)};
    return {QColor::fromRgba(0xFF2196F3), QColor::fromRgba(0xFFC4F1ED)};
}

QColor ThemeColors::infoIconColor()
{
    return QColor::fromRgba(GlobalData::darkModeEnabled ? 0xFF64B4FF : 0xFF1976D2);
}

QColor ThemeColors::checkboxSideColor()
{
    return QColor::fromRgba(GlobalData::darkModeEnabled ? 0xFF96B4D2 : 0xFF616161);
}

std::array<QColor, 2> ThemeColors::backgroundGradient()
{
    if (GlobalData::darkModeEnabled)
        return {QColor::fromRgba(0xFF0A192F), QColor::fromRgba(0xFF142332)};
    return {QColor::fromRgba(0xFF2196F3), QColor::fromRgba(0xFFC4F1ED)};
}

namespace {
double relativeLuminance(const QColor &c)
{
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
} // namespace

double ThemeColors::contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ThemeColors::readableOn(const QColor &colour, std::initializer_list<QColor> backgrounds, double ratio)
{
    const auto worst = [&](const QColor &c) {
        double w = 21.0;
        for (const QColor &bg : backgrounds)
            w = std::min(w, contrastRatio(c, bg));
        return w;
    };
    QColor c = colour.toRgb();
    c.setAlpha(255);
    if (worst(c) >= ratio)
        return c;
    double light = 0;
    for (const QColor &bg : backgrounds)
        light = std::max(light, relativeLuminance(bg));
    // Away from the lightest background when it is light, towards white otherwise.
    const bool darken = light > 0.18;
    float h = 0, s = 0, l = 0, a = 0;
    c.getHslF(&h, &s, &l, &a);
    h = std::max(0.0f, h); // grey has no hue
    for (int i = 0; i < 100 && worst(c) < ratio; ++i) {
        l = darken ? std::max(0.0f, l - 0.01f) : std::min(1.0f, l + 0.01f);
        c = QColor::fromHslF(h, s, l, 1.0f).toRgb();
    }
    return c;
}
