#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

// The operator's own QSL card background: any picture, cover-cropped once to
// the card's 1200 × 520 and kept as qsl_background.png in the documents folder.
// Nothing here fails to its caller: a failure is a false or a none.
class QslBackground {
public:
    static constexpr int cardWidth = 1200;
    static constexpr int cardHeight = 520;
    // Larger files are refused without decoding them.
    static constexpr qint64 maxBytes = 41943040;

    // The stored picture's path (it may not exist).
    static QString filePath();

    // Whether a background is stored; false also when asking fails.
    static bool exists();
    // Deletes the stored background when there is one; failures are ignored.
    static void clear();

    // Reads the file (at most maxBytes) and stores it as setFromBytes does.
    static QCoro::Task<bool> setFromPath(QString path);
    // Cover-crops the picture, encodes it as PNG and writes it through a
    // flushed temporary file and a rename. True when stored.
    static QCoro::Task<bool> setFromBytes(QByteArray bytes);
    // The stored background decoded, or none when absent, unreadable or
    // longer than maxBytes (such a file is not read whole).
    static QCoro::Task<std::optional<QImage>> load();

    // The picture in bytes scaled to cover 1200 × 520 and cropped about its
    // centre; none for data that is not a picture. Decodes straight to the
    // size it needs, so a large photo is never held at full size. Pure; safe
    // on a worker thread.
    static std::optional<QImage> coverCrop(const QByteArray &bytes);

    // The same steps run where the caller is (worker threads, tests).
    static bool setFromPathNow(const QString &path);
    static bool setFromBytesNow(const QByteArray &bytes);
    static std::optional<QImage> loadNow();
};
