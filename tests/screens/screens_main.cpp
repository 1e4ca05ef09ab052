/*
 * Renders every registered screen into PNG files. Each Registrar object adds its Screen to one
 * shared registry while static objects are being built, before main runs. main strips the --size
 * option, switches to an offscreen display and in-memory stores, and then works through each
 * screen that matches the filter and each variant in turn. For each pair it sets the global theme
 * and language, builds the view, sizes it, shows it, optionally raises the text scale, renders it
 * at twice the pixel density, saves it, and deletes it. The exit status is 0 only when nothing
 * failed and at least one picture was written.
 */
#include "screens.h"

#include "globaldata.h"
#include "platform/background_work.h"
#include "platform/folders.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "support/loopback_endpoints.h"
#include "support/memory_secure_store.h"
#include "theme_notifier.h"
#include "utils/rebuild_all_descendants.h"
#include "utils/theme_colors.h"
#include "widgets/app_style.h"
#include "widgets/desktop_file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace screens {

std::vector<Screen> &registry()
{
    // A function-local static is built on first use, so a Registrar in another file that runs
    // during static initialisation always finds the vector ready, whatever order the files are
    // initialised in.
    static std::vector<Screen> r;
    return r;
}

void add(Screen screen)
{
    // Names are not checked for duplicates; two screens with one name write to the same files, and
    // the later one wins.
    registry().push_back(std::move(screen));
}

} // namespace screens

namespace {

struct Variant {
    const char *suffix;
    bool dark;
    const char *language;
};

// Five passes let posted work, such as layout requests and zero-delay timers, run before the next
// step; this does not wait for any length of time.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Usage: pelorin_screens [--size=WxH] <output folder> [name filter] [all-languages]
// With all-languages each screen is rendered in every interface language (light) instead.
// With --size every screen is rendered at that size, as in a small laptop window
// (the files get the size in their names).
int main(int argc, char **argv)
{
    // A default QSize is invalid, so the screens keep their own sizes unless --size is given.
    QSize forcedSize;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--size=")) {
            // "--size=" is 7 characters, so "--size=800x560" splits into "800" and "560", giving
            // QSize(800, 560).
            const QList<QByteArray> wh = arg.mid(7).split('x');
            if (wh.size() == 2)
                forcedSize = QSize(wh[0].toInt(), wh[1].toInt());
            // The option is dropped from args even when it is malformed, so the output folder,
            // filter and mode stay at positions 1, 2 and 3.
            continue;
        }
        args.push_back(argv[i]);
    }
    // QApplication and the positional reads below see only the remaining arguments; the pointers
    // still point into the original argv.
    argc = int(args.size());
    argv = args.data();
    // A platform chosen in the environment is kept; otherwise the offscreen platform lets this run
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Test mode moves the standard locations to test folders, away from the user's own data.
    QStandardPaths::setTestModeEnabled(true);
    pointEndpointsAtLoopback();
    QApplication app(argc, argv);
    desktop_file_dialogs::install();
    AppStyle::install();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out);

    QTemporaryDir root;
    folders::setRootForTests(root.path());
    PreferenceStore::setInstanceForTests(std::make_shared<MemoryPreferenceStore>());
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());

    std::vector<Variant> variants = {{"light", false, "en"}, {"dark", true, "en"}, {"arabic", false, "ar"}};
    if (argc > 3 && QByteArray(argv[3]) == "all-languages") {
        static const char *codes[] = {"en", "ar", "es", "fr", "de", "ja", "zh", "pt", "ru", "it"};
        variants.clear();
        for (const char *code : codes)
            variants.push_back({code, false, code});
    }
    int written = 0;
    int failed = 0;
    for (const auto &screen : screens::registry()) {
        if (!filter.isEmpty() && !screen.name.contains(filter))
            continue;
        for (const auto &v : variants) {
            GlobalData::darkModeEnabled = v.dark;
            GlobalData::languageCode = QString::fromLatin1(v.language);
            // As the root window does, so stock dialogs, pickers and menus follow the theme.
            static const QPalette stock = QApplication::palette();
            QApplication::setPalette(ThemeColors::applicationPalette(stock));
            QWidget *w = screen.build();
            if (!w) {
                ++failed;
                continue;
            }
            const QSize wanted = forcedSize.isValid() ? forcedSize : screen.size;
            // A screen height of 0 keeps the height the widget already has, for example a dialog's
            // own height.
            w->resize(wanted.width(), wanted.height() > 0 ? wanted.height() : w->height());
            w->setAttribute(Qt::WA_DontShowOnScreen);
            w->show();
            settle();
            // The plain font is kept so that it can be restored after a scaled screen.
            const QFont plainFont = QApplication::font();
            if (screen.fontScale != 1.0) {
                GlobalData::fontScale = screen.fontScale;
                QFont scaled = plainFont;
                scaled.setPointSizeF(plainFont.pointSizeF() * screen.fontScale);
                QApplication::setFont(scaled);
                // The root and all its descendants are rebuilt so that widgets built under the old
                // font pick up the scaled one.
                if (auto *own = dynamic_cast<Rebuildable *>(w))
                    own->rebuild();
                rebuild_all_descendants::rebuildAllDescendants(w);
                settle();
            }
            const QSize size = w->size();
            // The buffer is twice the logical size with a pixel ratio of 2, so a 720x1500 view
            // becomes a 1440x3000 image that is still painted in logical coordinates.
            QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            // A transparent fill keeps any unpainted areas, such as rounded corners, see-through
            // in the PNG.
            image.fill(Qt::transparent);
            w->render(&image);
            // The tag uses the size the widget actually took, e.g.
            // "settings_page_800x560_dark.png".
            const QString sizeTag = forcedSize.isValid() ? QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()) : QString();
            const QString file = QStringLiteral("%1/%2%3_%4.png").arg(out, screen.name, sizeTag, QLatin1String(v.suffix));
            if (image.save(file))
                ++written;
            else
                ++failed;
            // Deleting the widget and restoring the font and scale before the next variant stops
            // one render from leaking into the next.
            delete w;
            GlobalData::fontScale = 1.0;
            QApplication::setFont(plainFont);
            settle();
        }
    }
    GlobalData::resetToDefaults();
    std::printf("%d pictures written to %s, %d failed\n", written, qPrintable(out), failed);
    background_work::finish();
    // Returns 1 on any failure, or when the filter matched nothing and no picture was written.
    return failed == 0 && written > 0 ? 0 : 1;
}
