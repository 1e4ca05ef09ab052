#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

enum class PictureSaveOutcome { savedToFile, cancelled };

// Saving a picture where the operator chooses, through the file-save dialog.
namespace picture_save {

// Asks for a path and writes the bytes there, flushed to disk. A cancelled
// dialog is an outcome; a failed write throws std::runtime_error.
QCoro::Task<PictureSaveOutcome> savePicture(QByteArray pngBytes, QString suggestedBaseName,
                                            QObject *context = nullptr);

// The suggested file name: the base name made safe, with ".png".
QString pictureFileName(const QString &baseName);

// What the operator is told afterwards, in the interface language.
QString pictureSaveMessage(PictureSaveOutcome outcome);

// A name part from anywhere (a satellite name, a caller's prefix) as a plain
// file name: every run of characters other than ASCII letters, digits, ".",
// "_" and "-" becomes one "_", and leading dots go, so it never names a
// folder, a hidden file or a path. Without any ASCII letter or digit left the
// fallback is used.
QString safeFileNamePart(const QString &text, const QString &fallback = QStringLiteral("pelorin"));

} // namespace picture_save
