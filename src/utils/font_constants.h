#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// A text style: family, size in logical pixels before the operator's font
// scale, weight and colour. Views derive theirs from the shared base style.
struct TextStyle {
    QString family;
    double size = 14.0;
    QFont::Weight weight = QFont::Bold;
    QColor color = Qt::white;

    TextStyle withSize(double s) const { TextStyle t = *this; t.size = s; return t; }
    TextStyle withWeight(QFont::Weight w) const { TextStyle t = *this; t.weight = w; return t; }
    TextStyle withColor(const QColor &c) const { TextStyle t = *this; t.color = c; return t; }

    // The font at size × GlobalData::fontScale, read now.
    QFont font() const;
};

class FontConstants {
public:
    FontConstants() = delete;

    // The application's own family name; it resolves to the bundled Noto faces
    // (with Arabic and CJK fallbacks), else to the toolkit's default face.
    static const QString &familyName();

    // White, 14, bold, in the application family; created once.
    static const TextStyle &tarn_GlobalFontStyle();

    // The operator's font scale, read now (1 when unset).
    static double scale();
    // A text size at that scale: whole logical pixels (at least 1), for fonts
    // and for style sheets that set a size.
    static int scaledPixels(double size);
};
