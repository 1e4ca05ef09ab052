#pragma once

#include "globaldata.h"
#include "globallables.h"
#include "pass_readers.h"
#include "utils/theme_colors.h"
#include "widgets/material_icons.h"

#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QString>

#include <optional>

// Drawing helpers the pass page's view and its card builders share.
namespace homepage_detail {

inline QString css(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

inline QIcon glyphIcon(char16_t glyph, const QColor &color, int size)
{
    return material_icons::icon(glyph, color, size);
}

// The look the pass pages share: their input fields, the request button and
// the small actions of the summary block.
inline QString inputFieldCss(const QColor &text)
{
    // A picked field has no caret: a 2-pixel edge in the text colour shows its focus.
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                          " padding: 6px 8px; }"
                          "QLineEdit:read-only:focus { border: 2px solid %2; padding: 5px 7px; }")
        .arg(css(ThemeColors::inputBackgroundColor()), css(text), css(ThemeColors::dialogBorderColor()));
}

inline QString requestButtonCss()
{
    return QStringLiteral("QPushButton { background: #FF1976D2; color: white; border: none; border-radius: 8px; }"
                          "QPushButton:disabled { background: #FF90A4AE; }");
}

inline QString smallActionCss(const QString &background)
{
    return QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: 6px;"
                          " padding: 3px 8px; }"
                          "QToolButton:disabled { background: #FF90A4AE; }")
        .arg(background);
}

// An AOS or LOS text as a local date-time; invalid when absent or unreadable.
inline QDateTime localTime(const std::optional<QString> &text)
{
    if (!text)
        return QDateTime();
    const QDateTime t = pass_readers::parseIso(*text);
    return t.isValid() ? t.toLocalTime() : QDateTime();
}

// A request button's text followed by " (≥x.x°)" when a minimum elevation is set.
inline QString withMinAngleSuffix(QString text, double minPassAngle)
{
    if (minPassAngle > 0) {
        const QString angle = QStringLiteral("(≥") + QString::number(minPassAngle, 'f', 1) + QStringLiteral("°)");
        // Isolated left to right in Arabic, or the mirrored sign would read "≤".
        text += QLatin1Char(' ')
            + (globallables::isRtlLang(GlobalData::languageCode) ? QChar(0x2066) + angle + QChar(0x2069) : angle);
    }
    return text;
}

} // namespace homepage_detail
