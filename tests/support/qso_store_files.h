#pragma once

// What the log store's tests share: a contact to save, the log's files read
// back as bytes or call signs, and a fixture giving each test the store alone
// in a fresh folder.

#include "services/qso_storage_manager.h"

#include "platform/folders.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>

// Named, so the test files of one unity batch share these rather than clash.
// Take them in name by name (using qso_store_files::readAll): a whole-namespace
// using meets other files' helpers of the same names in the batch.
namespace qso_store_files {

inline QsoRecord contact(const QString &call, const QString &date, const QString &time = QStringLiteral("12:00"))
{
    return QsoRecord(call, "ISS", date, time, "FM", "JO62", "2M", "145.990", "70CM", "437.800", "G0XYZ", "IO91wm",
                     QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

inline QString callsIn(const QList<QsoRecord> &list)
{
    QStringList calls;
    for (const auto &r : list)
        calls << r.callsign;
    return calls.join(QLatin1Char(' '));
}

// "(none)" for a load that gave nothing.
inline QString callsIn(const std::optional<QList<QsoRecord>> &list)
{
    return list ? callsIn(*list) : QStringLiteral("(none)");
}

// The calls in the file at path, or whenUnreadable for bytes that do not decode.
inline std::string callsOnDisk(const QString &path, const char *whenUnreadable = "(none)")
{
    const auto list = QsoStorageManager::decode(readAll(path));
    return list ? callsIn(*list).toStdString() : std::string(whenUnreadable);
}

// Whether a link stands at path (whatever it leads to).
inline bool isLink(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// How a folder's listing shows a link: as what it leads to, or by its target's name.
enum class Links { Followed, ShownAsTarget };

// Every entry of folder with what it holds: "<folder>" for a folder, and with
// ShownAsTarget "-> target" for a link.
inline QMap<QString, QByteArray> entriesIn(const QString &folder, Links links = Links::Followed)
{
    QMap<QString, QByteArray> entries;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QByteArray what = links == Links::ShownAsTarget && info.isSymLink() ? "-> " + QFile::encodeName(info.symLinkTarget())
                          : info.isDir()                                    ? QByteArray("<folder>")
                                                                            : readAll(info.filePath());
        entries.insert(info.fileName(), what);
    }
    return entries;
}

// The store alone with a fresh folder: main is the log's path, dir its folder
// (not made here).
class QsoStoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folders::setRootForTests(root.path());
        store().resetForTests();
        store().setFileSystemForTests(nullptr);
        main = QsoStorageManager::logPath();
        dir = QFileInfo(main).absolutePath();
    }
    void TearDown() override
    {
        store().setFileSystemForTests(nullptr);
        store().resetForTests();
        folders::setRootForTests(QString());
    }
    static QsoStorageManager &store() { return QsoStorageManager::instance(); }
    bool save(const QString &call, const QString &date) { return runTask(store().saveQso(contact(call, date))); }
    std::optional<QList<QsoRecord>> load() { return runTask(store().tryLoadQsos()); }
    // Every entry of the log's folder, links followed.
    QMap<QString, QByteArray> folderNow() const { return entriesIn(dir); }

    QTemporaryDir root;
    QString main;
    QString dir;
};

} // namespace qso_store_files
