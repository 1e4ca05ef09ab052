#include "utils/font_constants.h"

#include "globaldata.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace font_constants_detail {

// The faces the application family stands for: the Noto faces, which cover all
// ten interface languages, then a wide fallback.
const QStringList &faces()
{
    static const QStringList list = {QStringLiteral("Noto Sans"),        QStringLiteral("Noto Sans Arabic"),
                                     QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP"),
                                     QStringLiteral("Noto Sans CJK KR"), QStringLiteral("DejaVu Sans")};
    return list;
}

} // namespace font_constants_detail

const QString &FontConstants::familyName()
{
    static const QString name = [] {
        const QString family = QStringLiteral("TarnFontStyleMaster");
        // The family is not a real face: a font asked for by this name gets the faces.
        QFont::insertSubstitutions(family, font_constants_detail::faces());
        return family;
    }();
    return name;
}

const TextStyle &FontConstants::tarn_GlobalFontStyle()
{
    static const TextStyle style{familyName(), 14.0, QFont::Bold, QColor(Qt::white)};
    return style;
}

double FontConstants::scale()
{
    return GlobalData::fontScale > 0 ? GlobalData::fontScale : 1.0;
}

int FontConstants::scaledPixels(double size)
{
    return std::max(1, static_cast<int>(std::lround(size * scale())));
}

QFont TextStyle::font() const
{
    QFont f;
    // The faces themselves, not the name that stands for them: asked for by a
    // name no installed font has, the toolkit would first ask the system for a
    // fallback list of its own for every style, before it tries the substitutes.
    if (family.isEmpty() || family == FontConstants::familyName())
        f.setFamilies(font_constants_detail::faces());
    else
        f.setFamily(family);
    f.setPixelSize(FontConstants::scaledPixels(size));
    f.setWeight(weight);
    return f;
}
