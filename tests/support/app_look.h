#pragma once

// The application's own look for one test: its style and, for a theme, the
// palette the root window gives every dialog and picker. The plain ones again
// after it, so the tests that follow see what they always saw.

#include "globaldata.h"
#include "utils/theme_colors.h"
#include "widgets/app_style.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <optional>

class ScopedAppStyle {
public:
    ScopedAppStyle() : m_was(QApplication::style()->name())
    {
        QApplication::setStyle(new AppStyle(QStyleFactory::create(m_was)));
    }
    ~ScopedAppStyle() { QApplication::setStyle(QStyleFactory::create(m_was)); }
    ScopedAppStyle(const ScopedAppStyle &) = delete;
    ScopedAppStyle &operator=(const ScopedAppStyle &) = delete;

private:
    QString m_was;
};

// The style, with the light or dark theme's palette as the running program has it.
class ScopedAppLook {
public:
    explicit ScopedAppLook(bool dark) : m_palette(QApplication::palette()), m_dark(GlobalData::darkModeEnabled)
    {
        m_style.emplace();
        setTheme(dark);
    }
    ~ScopedAppLook()
    {
        m_style.reset();
        QApplication::setPalette(m_palette);
        GlobalData::darkModeEnabled = m_dark;
    }
    ScopedAppLook(const ScopedAppLook &) = delete;
    ScopedAppLook &operator=(const ScopedAppLook &) = delete;

    // As the root window does on a change of theme.
    void setTheme(bool dark)
    {
        GlobalData::darkModeEnabled = dark;
        QApplication::setPalette(ThemeColors::applicationPalette(m_palette));
    }

private:
    std::optional<ScopedAppStyle> m_style;
    QPalette m_palette;
    bool m_dark;
};
