/*
 * Supplies the app's theme colours, each chosen from GlobalData::darkModeEnabled at the moment of
 * the call. The helpers work together: withOpacity sets alpha, over flattens a translucent colour
 * onto another, and contrastRatio feeds readableOn, which shifts a colour's lightness until it is
 * readable against given backgrounds. applicationPalette builds a full dark palette, or in light
 * mode changes only the stock window colour.
 */
#include "utils/theme_colors.h"

#include "globaldata.h"

#include <algorithm>
#include <cmath>

QColor ThemeColors::withOpacity(QRgb rgba, double opacity)
{
    QColor c = QColor::fromRgba(rgba);
    // Opacity is clamped to 0..1, scaled and rounded, and it replaces any alpha in rgba; 0.7 gives
    // 178.5, which rounds to 179.
    c.setAlpha(static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0)));
    return c;
}

QColor ThemeColors::over(const QColor &fill, const QColor &under)
{
    // Source-over blend that always returns an opaque colour and ignores under's alpha. For
    // example, red at alpha 0.5 over white gives (1, 0.5, 0.5).
    const float a = fill.alphaF();
    return QColor::fromRgbF(fill.redF() * a + under.redF() * (1 - a), fill.greenF() * a + under.greenF() * (1 - a),
                            fill.blueF() * a + under.blueF() * (1 - a));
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

QPalette ThemeColors::applicationPalette(const QPalette &stock)
{
    // The one-argument setColor applies to every colour group, so only Window changes and the rest
    // of the stock palette stays.
    if (!GlobalData::darkModeEnabled) {
        QPalette light = stock;
        light.setColor(QPalette::Window, QColor::fromRgba(0xFFC4F1ED));
        return light;
    }
    const QColor window = QColor::fromRgba(0xFF142332);
    const QColor base = QColor::fromRgba(0xFF0F1C2A);
    const QColor alternate = QColor::fromRgba(0xFF1A2C3E);
    const QColor button = QColor::fromRgba(0xFF1E3246);
    const QColor text = QColor::fromRgba(0xFFE8EEF4);
    const QColor muted = QColor::fromRgba(0xFF7F93A8);
    const QColor accent = QColor::fromRgba(0xFF64B4FF);
    // Starts from a default palette rather than stock, so roles not set below keep Qt's defaults.
    QPalette dark;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // In the disabled group, text roles use the muted colour and the highlight falls back to
        // the button colour.
        const bool off = group == QPalette::Disabled;
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, off ? muted : text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, alternate);
        dark.setColor(group, QPalette::ToolTipBase, button);
        dark.setColor(group, QPalette::ToolTipText, text);
        dark.setColor(group, QPalette::PlaceholderText, muted);
        dark.setColor(group, QPalette::Text, off ? muted : text);
        dark.setColor(group, QPalette::Button, button);
        dark.setColor(group, QPalette::ButtonText, off ? muted : text);
        dark.setColor(group, QPalette::BrightText, QColor::fromRgba(0xFFFF8A80));
        dark.setColor(group, QPalette::Light, button.lighter(150));
        dark.setColor(group, QPalette::Midlight, button.lighter(125));
        dark.setColor(group, QPalette::Mid, button.darker(130));
        dark.setColor(group, QPalette::Dark, base.darker(130));
        dark.setColor(group, QPalette::Shadow, QColor(Qt::black));
        dark.setColor(group, QPalette::Highlight, off ? button : QColor::fromRgba(0xFF2A6FB0));
        dark.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        dark.setColor(group, QPalette::Link, accent);
        dark.setColor(group, QPalette::LinkVisited, accent.darker(120));
    }
    return dark;
}

namespace {
double relativeLuminance(const QColor &c)
{
    // Converts an sRGB channel to linear light as in the WCAG relative luminance definition; white
    // gives 1.0 and black gives 0.
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
} // namespace

double ThemeColors::contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The ratio runs from 1, for equal luminance, to 21 for black on white (1.05 / 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ThemeColors::readableOn(const QColor &colour, std::initializer_list<QColor> backgrounds, double ratio)
{
    const auto worst = [&](const QColor &c) {
        // Starts at 21, the highest possible ratio, so an empty background list passes any
        // requested ratio up to 21.
        double w = 21.0;
        for (const QColor &bg : backgrounds)
            w = std::min(w, contrastRatio(c, bg));
        return w;
    };
    QColor c = colour.toRgb();
    // Alpha is forced to 255, so both the check and the returned colour ignore the input's
    // transparency.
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
    // Lightness moves 0.01 per step, with hue and saturation kept. A hundred steps reach 0 or 1
    // from any start. If the ratio is still not met, the last colour is returned as it is.
    for (int i = 0; i < 100 && worst(c) < ratio; ++i) {
        l = darken ? std::max(0.0f, l - 0.01f) : std::min(1.0f, l + 0.01f);
        c = QColor::fromHslF(h, s, l, 1.0f).toRgb();
    }
    return c;
}
