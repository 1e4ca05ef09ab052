#include "services/qsl_background.h"

#include "platform/atomic_file.h"
#include "platform/folders.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// Guards ceil() against a product like 1200.0000000000002 from a scale that
// is not exact in binary.
int ceilDimension(double value)
{
    return std::max(1, static_cast<int>(std::ceil(value - 1e-9)));
}

QByteArray encodePng(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return png;
}

} // namespace

QString QslBackground::filePath()
{
    return QDir(folders::documentsDir()).filePath(QStringLiteral("qsl_background.png"));
}

bool QslBackground::exists()
{
    try {
        const QFileInfo info(filePath());
        return info.exists() && info.isFile();
    } catch (...) {
        return false;
    }
}

void QslBackground::clear()
{
    try {
        QFile::remove(filePath());
    } catch (...) {
    }
}

std::optional<QImage> QslBackground::coverCrop(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    // The size comes from the header alone; nothing is decoded yet.
    const QSize header = reader.size();
    if (header.width() < 1 || header.height() < 1)
        return std::nullopt;
    const double width = header.width();
    const double height = header.height();
    const double s = std::max(cardWidth / width, cardHeight / height);
    if (s < 1.0)
        reader.setScaledSize(QSize(ceilDimension(width * s), ceilDimension(height * s)));
    // Qt's allocation limit stays: a header claiming a giant picture fails here.
    QImage frame = reader.read();
    if (frame.isNull())
        return std::nullopt;

    const double w = frame.width();
    const double h = frame.height();
    const double e = std::max(cardWidth / w, cardHeight / h);
    const QRectF source((w - cardWidth / e) / 2.0, (h - cardHeight / e) / 2.0, cardWidth / e, cardHeight / e);

    QImage canvas(cardWidth, cardHeight, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(0, 0, cardWidth, cardHeight), frame, source);
    }
    return canvas;
}

bool QslBackground::setFromBytesNow(const QByteArray &bytes)
{
    try {
        if (bytes.isEmpty() || bytes.size() > maxBytes)
            return false;
        const QByteArray png = [&]() -> QByteArray {
            const std::optional<QImage> cropped = coverCrop(bytes);
            return cropped ? encodePng(*cropped) : QByteArray();
        }();
        if (png.isEmpty())
            return false;
        if (!atomic_file::ensurePrivateDir(folders::documentsDir()))
            return false;
        return atomic_file::writeWhole(filePath(), png);
    } catch (...) {
        return false;
    }
}

bool QslBackground::setFromPathNow(const QString &path)
{
    try {
        // Only a regular file, opened without waiting (a pipe cannot stall the
        // worker), and the read is bounded, so a file that grows meanwhile is
        // still refused.
        const std::optional<QByteArray> bytes = atomic_file::readRegular(path, nullptr, maxBytes + 1);
        if (!bytes || bytes->size() > maxBytes)
            return false;
        return setFromBytesNow(*bytes);
    } catch (...) {
        return false;
    }
}

std::optional<QImage> QslBackground::loadNow()
{
    try {
        // Read as bytes first: a pipe put in the picture's place is refused
        // rather than waited on. The read stops one byte past the limit: a
        // file grown beyond it is no stored card and is never held whole.
        const std::optional<QByteArray> bytes = atomic_file::readRegular(filePath(), nullptr, maxBytes + 1);
        if (!bytes || bytes->size() > maxBytes)
            return std::nullopt;
        QBuffer buffer;
        buffer.setData(*bytes);
        if (!buffer.open(QIODevice::ReadOnly))
            return std::nullopt;
        QImageReader reader(&buffer);
        QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        return image;
    } catch (...) {
        return std::nullopt;
    }
}

// Each future is a named variable: g++ 12 destroys a temporary of a co_await
// full-expression twice.
QCoro::Task<bool> QslBackground::setFromPath(QString path)
{
    QFuture<bool> storing = QtConcurrent::run([path] { return setFromPathNow(path); });
    const bool stored = co_await storing;
    co_return stored;
}

QCoro::Task<bool> QslBackground::setFromBytes(QByteArray bytes)
{
    QFuture<bool> storing = QtConcurrent::run([bytes = std::move(bytes)] { return setFromBytesNow(bytes); });
    const bool stored = co_await storing;
    co_return stored;
}

QCoro::Task<std::optional<QImage>> QslBackground::load()
{
    QFuture<std::optional<QImage>> loading = QtConcurrent::run([] { return loadNow(); });
    std::optional<QImage> image = co_await loading;
    co_return image;
}
