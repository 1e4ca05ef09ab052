#include "utils/font_constants.h"

#include "globaldata.h"

#include <QStringList>

#include <cmath>

const QString &FontConstants::familyName()
{
    static const QString name = [] {
        const QString family = QStringLiteral("TarnFontStyleMaster");
        // The family is not a real face: map it onto the Noto faces, which cover
        // all ten interface languages.
        QFont::insertSubstitutions(family, {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"),
                                            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP"),
                                            QStringLiteral("Noto Sans CJK KR"), QStringLiteral("DejaVu Sans")});
        return family;
    }();
    return name;
}

const TextStyle &FontConstants::tarn_GlobalFontStyle()
{
    static const TextStyle style{familyName(), 14.0, QFont::Bold, QColor(Qt::white)};
    return style;
}

QFont TextStyle::font() const
{
    QFont f(family.isEmpty() ? FontConstants::familyName() : family);
    const double scale = GlobalData::fontScale > 0 ? GlobalData::fontScale : 1.0;
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size * scale))));
    f.setWeight(weight);
    return f;
}
