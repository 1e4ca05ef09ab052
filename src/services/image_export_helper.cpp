/*
 * Renders a widget into PNG bytes and writes export pictures into the temporary folder under a
 * name no existing file has. captureWidgetToPngFile parks a view built only for the export in a
 * holder widget inside the context's window, placed at offscreenPosition. It waits, then hands the
 * view to captureBoundaryToPng and the bytes to writeNewFile. Once the view is reparented the
 * holder owns it, so deleting the holder also deletes the view.
 */
#include "services/image_export_helper.h"

#include "platform/clock.h"
#include "platform/folders.h"
#include "services/picture_save.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace image_export_helper_detail {

// Creates the file exclusively so an export never replaces another one.
std::optional<QString> writeNewFile(const QString &dir, const QString &stem, const QByteArray &bytes)
{
    // Tries at most 100 names, then gives up with none. For stem "x" it tries "x.png", then
    // "x_2.png", and so on up to "x_100.png".
    for (int n = 1; n <= 100; ++n) {
        const QString path = dir + QLatin1Char('/') + stem
            + (n == 1 ? QString() : QStringLiteral("_") + QString::number(n)) + QStringLiteral(".png");
        QFile file(path);
        // NewOnly makes open fail when the path already exists, so checking and creating happen in
        // one step, and the file is readable and writable by its owner only.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            // A failed open with the file present means the name is taken, so the next name is
            // tried. Any other failure, such as a missing folder or no permission, ends the search
            // at once.
            if (file.exists())
                continue;
            return std::nullopt;
        }
        // A short write or a failed flush removes the partial file, so no truncated picture is
        // left behind.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            file.close();
            QFile::remove(path);
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

} // namespace image_export_helper_detail

namespace image_export_helper {

std::optional<QByteArray> captureBoundaryToPng(QWidget *boundary, double pixelRatio)
{
    // Held as a QPointer so a deletion of the view during processEvents is noticed.
    QPointer<QWidget> view(boundary);
    if (!view)
        return std::nullopt;
    // Pending layout and polish events first, or parts come out empty.
    QCoreApplication::processEvents();
    // The view may have been deleted while events ran. The !(> 0) form also rejects a NaN ratio.
    if (!view || view->width() <= 0 || view->height() <= 0 || !(pixelRatio > 0))
        return std::nullopt;
    QByteArray bytes;
    {
        // Widgets ignore a device pixel ratio below 1, so a smaller picture is
        // rendered at ratio 1 and scaled down afterwards.
        const double renderRatio = std::max(1.0, pixelRatio);
        // A 400 × 200 view at ratio 3 gives a 1200 × 600 image. At ratio 0.5 it renders at 400 ×
        // 200, and the scaling below brings it to 200 × 100.
        QImage image(view->size() * renderRatio, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return std::nullopt;
        image.setDevicePixelRatio(renderRatio);
        image.fill(Qt::transparent);
        view->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        if (pixelRatio < 1.0) {
            image = image.scaled((QSizeF(view->size()) * pixelRatio).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            image.setDevicePixelRatio(pixelRatio);
        }
        // The buffer appends into bytes. It closes at the end of the block, before bytes is
        // checked.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return std::nullopt;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QCoro::Task<std::optional<QString>> captureWidgetToPngFile(QWidget *context, QWidget *view, QString filePrefix,
                                                           double pixelRatio)
{
    QPointer<QWidget> page(context);
    QPointer<QWidget> content(view);
    // The view is deleted even when only the context is missing, so the view is gone on every
    // path.
    if (!page || !content) {
        delete content.data();
        co_return std::nullopt;
    }
    QPointer<QWidget> overlay;
    try {
        // The holder is a child of the window, and its layout direction is fixed, whatever the
        // application's direction.
        overlay = new QWidget(page->window());
        overlay->setObjectName(QString::fromLatin1(overlayObjectName));
        overlay->setLayoutDirection(Qt::LeftToRight);
        // WA_Resized is set once someone resized the view, so a size the caller chose is kept and
        // only an unsized view is fitted to its contents.
        if (!content->testAttribute(Qt::WA_Resized))
            content->adjustSize();
        content->setParent(overlay);
        content->move(0, 0);
        content->show();
        overlay->setGeometry(offscreenPosition, offscreenPosition, content->width(), content->height());
        overlay->show();

        // The page, holder or view may be deleted during this wait.
        co_await Clock::instance().sleep(captureDelayMs);

        std::optional<QString> file;
        // All three are checked again because any of them may have gone during the wait.
        if (page && overlay && content) {
            if (const std::optional<QByteArray> bytes = captureBoundaryToPng(content, pixelRatio)) {
                // For prefix "NOAA 19" the stem becomes "NOAA_19_" followed by the local
                // timestamp.
                const QString stem = picture_save::safeFileNamePart(filePrefix) + QLatin1Char('_')
                    + Clock::instance().nowLocal().toString(QStringLiteral("yyyyMMdd_HHmmss"));
                file = image_export_helper_detail::writeNewFile(folders::temporaryDir(), stem, *bytes);
            }
        }
        // Deleting the holder deletes the view with it.
        delete overlay.data();
        co_return file;
    } catch (...) {
        // The overlay owns the view once inserted; otherwise the view is still ours.
        if (overlay)
            delete overlay.data();
        else
            delete content.data();
        co_return std::nullopt;
    }
}

} // namespace image_export_helper
