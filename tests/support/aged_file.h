#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

// Writes a small file whose modification time is the given one, for sweeps
// that go by a file's age. False when it cannot be written or dated.
inline bool writeFileModifiedAt(const QString &path, const QDateTime &modified, const QByteArray &bytes = "x")
{
    QFile file(path);
    // Flushed before it is dated: a later flush would move the time again.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
           && file.setFileTime(modified, QFileDevice::FileModificationTime);
}
