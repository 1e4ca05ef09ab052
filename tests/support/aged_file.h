#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

// Writes a small file whose modification time is the given one, for sweeps
// that go by a file's age. False when it cannot be written or dated.
inline bool writeFileModifiedAt(const QString &path, const QDateTime &modified, const QByteArray &bytes = "x")
{
    QFile file(path);
    // Flushed before it is dated: a later flush would move the time again.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
           && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// A file a sweep of the temporary folder meets: its name, its age, and whether
// the sweep is to remove it.
struct SweptFile {
    const char *name;
    qint64 ageMs;
    bool removed;
};

// Writes files into dir, aged from now, and beside them a link called linkName
// to an old file elsewhere; runs sweep; then checks that exactly the files
// marked removed went and that neither the link nor what it points to did.
inline void expectSweep(const QString &dir, const QDateTime &now, std::initializer_list<SweptFile> files,
                        const QString &linkName, const std::function<void()> &sweep)
{
    for (const SweptFile &f : files)
        ASSERT_TRUE(writeFileModifiedAt(dir + QLatin1Char('/') + QLatin1String(f.name), now.addMSecs(-f.ageMs))) << f.name;
    QTemporaryDir outside;
    const QString target = outside.filePath(linkName);
    ASSERT_TRUE(writeFileModifiedAt(target, now.addSecs(-2 * 3600)));
    const QString link = dir + QLatin1Char('/') + linkName;
    ASSERT_TRUE(QFile::link(target, link));

    sweep();
    for (const SweptFile &f : files)
        EXPECT_EQ(QFile::exists(dir + QLatin1Char('/') + QLatin1String(f.name)), !f.removed) << f.name;
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
}
