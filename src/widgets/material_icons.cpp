#include "widgets/material_icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

namespace material_icons {

QFont font(int pixelSize)
{
    static const QString family = [] {
        // The font database is filled first: a font added before that loses to the
        // system's own copies of the family, one of them compressed and slow to open.
        // (Listing the families fills it without running the alias rules.)
        (void)QFontDatabase::families();
        const QString path = QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
        if (QFile::exists(path)) {
            const int id = QFontDatabase::addApplicationFont(path);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                return families.first();
        }
        return QStringLiteral("Material Icons");
    }();
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QIcon icon(char16_t glyph, const QColor &color, int size)
{
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(font(size));
    p.setPen(color);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(glyph)));
    return QIcon(pm);
}

} // namespace material_icons
