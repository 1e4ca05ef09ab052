#include "utils/theme_colors.h"

#include "globaldata.h"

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
