// The log store with odd or damaged files in its folder: a damaged log beside
// its backups, a save refused half-way, a pipe in the log's place, a folder
// that cannot be written, and a log rewritten the moment it appears.

#include "services/qso_storage_manager.h"

#include "platform/folders.h"
#include "support/odd_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qso_store_damage_tests {

using qso_storage_manager::FileSystem;

QsoRecord contact(const QString &call, const QString &date)
{
    return QsoRecord(call, "ISS", date, "12:00", "FM", "JO62", "2M", "145.990", "70CM", "437.800", "G0XYZ", "IO91wm",
                     QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString callsIn(const std::optional<QList<QsoRecord>> &list)
{
    if (!list)
        return QStringLiteral("(none)");
    QStringList calls;
    for (const auto &r : *list)
        calls << r.callsign;
    return calls.join(QLatin1Char(' '));
}

std::string callsOnDisk(const QString &path)
{
    return callsIn(QsoStorageManager::decode(readAll(path))).toStdString();
}

// Writes bytes as a new file that replaces path, as another program's save does.
void replaceWith(const QString &path, const QByteArray &bytes)
{
    QFile f(path + QStringLiteral(".other"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(std::rename(QFile::encodeName(path + ".other").constData(), QFile::encodeName(path).constData()), 0);
}

class QsoStoreDamage : public ::testing::Test {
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
    // Every entry of the folder with what it holds ("<folder>" for a folder).
    QMap<QString, QByteArray> folderNow() const
    {
        QMap<QString, QByteArray> entries;
        for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
            entries.insert(info.fileName(), info.isDir() ? QByteArray("<folder>") : readAll(info.filePath()));
        return entries;
    }

    QTemporaryDir root;
    QString main;
    QString dir;
};

// Three confirmed saves, then the main file cut short: the backup's content is
// shown and written on, and the damaged file, the only one holding the newest
// contact, is kept aside under the name the notice gives, never turned into a
// backup nor dropped by later saves.
TEST_F(QsoStoreDamage, ADamagedLogBesideBackupsIsKeptAsideAndNamedInTheNotice)
{
    ASSERT_TRUE(save("OLDER001", "20240101"));
    ASSERT_TRUE(save("OLDER002", "20240102"));
    ASSERT_TRUE(save("NEWEST01", "20240103"));
    const QByteArray damaged = readAll(main).chopped(3);
    {
        QFile f(main);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(damaged.size()));
    }

    EXPECT_EQ(callsIn(load()), "OLDER002 OLDER001");
    const QString said = QStringLiteral("Main QSO log was unreadable. Recovered from backup (qso_log.json.bak1). "
                                        "Older copies retained. The unreadable log is kept as qso_log.json.unreadable_");
    ASSERT_TRUE(store().lastRecoveryNotice);
    ASSERT_TRUE(store().lastRecoveryNotice->startsWith(said)) << store().lastRecoveryNotice->toStdString();
    const qsizetype nameAt = said.size() - QStringLiteral("qso_log.json.unreadable_").size();
    const QString kept = store().lastRecoveryNotice->mid(nameAt, store().lastRecoveryNotice->indexOf(QStringLiteral(". "), nameAt) - nameAt);
    EXPECT_EQ(readAll(dir + "/" + kept), damaged);
    // The operator learns where the copy is and how its newest contacts come back.
    const QString whereAndHow = QStringLiteral(" It is in the folder ") + QDir::toNativeSeparators(dir)
        + QStringLiteral("; Import JSON on the QSO list page can read it.");
    EXPECT_EQ(*store().lastRecoveryNotice, said.chopped(QStringLiteral("qso_log.json.unreadable_").size()) + kept + "." + whereAndHow);

    ASSERT_TRUE(save("AFTER001", "20240104"));
    EXPECT_EQ(callsOnDisk(main), "AFTER001 OLDER002 OLDER001");
    // The saves' own reading names the same copy rather than making another.
    ASSERT_TRUE(store().lastRecoveryNotice);
    EXPECT_TRUE(store().lastRecoveryNotice->endsWith(kept + QLatin1Char('.') + whereAndHow));
    EXPECT_EQ(callsOnDisk(main + ".bak1"), "OLDER002 OLDER001") << "the damaged file is no backup";

    for (const char *call : {"AFTER002", "AFTER003", "AFTER004"})
        ASSERT_TRUE(save(call, "20240105"));
    EXPECT_EQ(store().lastRecoveryNotice, std::nullopt);
    EXPECT_EQ(readAll(dir + "/" + kept), damaged);
    QStringList holdingNewest;
    for (auto [name, bytes] : folderNow().asKeyValueRange())
        if (bytes.contains("NEWEST01"))
            holdingNewest << name;
    EXPECT_EQ(holdingNewest, QStringList{kept});
}

// Fails one chosen step; the rest go to the real file system.
class RefusingFileSystem : public FileSystem {
public:
    bool refuseFinalRename = false;
    bool rename(const QString &from, const QString &to) override
    {
        if (refuseFinalRename && from.endsWith(".tmp"))
            return false;
        return FileSystem::rename(from, to);
    }
};

// A save or clear answered "failed" leaves every file as it was, and no
// temporary file that a later read would take for an interrupted save: the
// contact the operator was told was not saved never turns up, and the last
// confirmed one is still there.
TEST_F(QsoStoreDamage, AFailedSaveLeavesTheFolderAsItFoundIt)
{
    ASSERT_TRUE(save("FIRST1", "20240101"));
    ASSERT_TRUE(save("SECOND", "20240102"));

    {
        SCOPED_TRACE("a folder in the log's place");
        ASSERT_EQ(std::rename(QFile::encodeName(main).constData(), QFile::encodeName(dir + "/moved.json").constData()), 0);
        ASSERT_TRUE(QDir().mkdir(main));
        const QMap<QString, QByteArray> before = folderNow();
        EXPECT_FALSE(save("REFUSED", "20240103"));
        EXPECT_EQ(folderNow(), before);
        EXPECT_FALSE(runTask(store().clearAll()));
        EXPECT_EQ(folderNow(), before);
        // The operator takes the folder away: the next read shows what was confirmed.
        ASSERT_TRUE(QDir().rmdir(main));
        EXPECT_EQ(callsIn(load()), "FIRST1");
        ASSERT_EQ(std::rename(QFile::encodeName(dir + "/moved.json").constData(), QFile::encodeName(main).constData()), 0);
    }
    {
        SCOPED_TRACE("the last rename refused");
        auto fs = std::make_shared<RefusingFileSystem>();
        fs->refuseFinalRename = true;
        store().setFileSystemForTests(fs);
        const QByteArray confirmed = readAll(main);
        EXPECT_FALSE(save("REFUSED", "20240103"));
        EXPECT_FALSE(QFile::exists(main + ".tmp"));
        EXPECT_EQ(readAll(main), confirmed);
        store().setFileSystemForTests(nullptr);
        // Damaged later by someone else: the refused contact does not come back.
        replaceWith(main, "[{\"callsign\"");
        const auto list = load();
        EXPECT_FALSE(callsIn(list).contains("REFUSED")) << callsIn(list).toStdString();
    }
}

// A pipe in the log's place, with and without backups: every operation
// answers at once instead of waiting on it, and the store goes on working.
TEST_F(QsoStoreDamage, APipeInTheLogsPlaceIsRefusedWithoutWaiting)
{
    for (const bool withBackup : {false, true}) {
        SCOPED_TRACE(withBackup ? "with a backup" : "alone");
        for (const QString &name : QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            QFile::remove(dir + "/" + name);
        if (withBackup) {
            QFile f(main + ".bak1");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QsoStorageManager::encode({contact("BACKUP", "20240101")}));
        }
        FifoInPlace pipe(main);
        ASSERT_TRUE(pipe.made());

        TaskProbe<std::optional<QList<QsoRecord>>> loading(store().tryLoadQsos());
        ASSERT_TRUE(loading.wait(5000)) << "a load waited on the pipe";
        EXPECT_EQ(callsIn(loading.value()), withBackup ? "BACKUP" : "(none)");

        TaskProbe<bool> saving(store().saveQso(contact("NEW", "20240102")));
        ASSERT_TRUE(saving.wait(5000)) << "a save waited on the pipe";
        // The pipe can be neither read nor kept aside, so nothing is written over it.
        EXPECT_FALSE(saving.value());
        EXPECT_TRUE(store().lastLoadFailed);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(main).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));

        ASSERT_TRUE(QFile::remove(main));
        EXPECT_TRUE(save("AFTER", "20240103"));
        EXPECT_EQ(callsIn(load()), withBackup ? "AFTER BACKUP" : "AFTER");
    }
}

// A folder mounted read-only (the lock file cannot be made there, whether or
// not one was left by a killed process): the log is read and shown as it is,
// and every change is refused with the reason.
TEST_F(QsoStoreDamage, AReadOnlyFolderStillShowsTheLogAndRefusesChanges)
{
    const QByteArray log = QsoStorageManager::encode({contact("SECOND", "20240102"), contact("FIRST1", "20240101")});
    for (const bool lockLeft : {false, true}) {
        SCOPED_TRACE(lockLeft ? "a lock file left behind" : "no lock file");
        for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dir + "/" + name);
        replaceWith(main, log);
        if (lockLeft) {
            QFile lock(main + ".lock");
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        }
        const QMap<QString, QByteArray> before = folderNow();
        ReadOnlyView readOnly(dir);
        if (!readOnly.unavailable().isEmpty())
            GTEST_SKIP() << readOnly.unavailable().toStdString();

        TaskProbe<std::optional<QList<QsoRecord>>> loading(store().tryLoadQsos());
        ASSERT_TRUE(loading.wait(5000));
        EXPECT_EQ(callsIn(loading.value()), "SECOND FIRST1");
        ASSERT_TRUE(loading.value());
        const QList<QsoRecord> shown = *loading.value();

        EXPECT_FALSE(save("REFUSED", "20240103"));
        EXPECT_TRUE(store().lastFolderNotWritable);
        EXPECT_FALSE(store().lastLoadFailed);
        EXPECT_FALSE(runTask(store().updateQso(0, shown[0], contact("EDITED", "20240102"))));
        EXPECT_TRUE(store().lastFolderNotWritable);
        EXPECT_FALSE(runTask(store().deleteQso(0, shown[0])));
        EXPECT_FALSE(runTask(store().clearAll()));
        EXPECT_TRUE(runTask(store().importQsos({contact("IMPORT", "20240104")})).failed);
        EXPECT_TRUE(store().lastFolderNotWritable);
        EXPECT_EQ(folderNow(), before);

        readOnly.release();
        EXPECT_TRUE(save("THIRD1", "20240105"));
        EXPECT_FALSE(store().lastFolderNotWritable);
        EXPECT_EQ(callsOnDisk(main), "THIRD1 SECOND FIRST1");
    }
}

// Rewrites the log in place the moment the store's rename puts it there, with
// the same length and its times restored, as a watcher or sync tool might.
class RewritingFileSystem : public FileSystem {
public:
    QByteArray from, to;
    bool rename(const QString &source, const QString &target) override
    {
        if (!FileSystem::rename(source, target))
            return false;
        if (!source.endsWith(".tmp") || from.isEmpty())
            return true;
        const QByteArray bytes = readAll(target);
        const qsizetype at = bytes.indexOf(from);
        const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CLOEXEC);
        struct stat st {};
        if (at < 0 || fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            return true;
        }
        rewrote = ::pwrite(fd, to.constData(), size_t(to.size()), at) == to.size();
        const timespec times[2] = {st.st_atim, st.st_mtim};
        rewrote = ::futimens(fd, times) == 0 && rewrote;
        ::close(fd);
        from.clear();
        return true;
    }
    bool rewrote = false;
};

TEST_F(QsoStoreDamage, AnEditTheMomentTheLogIsWrittenIsSeenAndKept)
{
    auto fs = std::make_shared<RewritingFileSystem>();
    store().setFileSystemForTests(fs);
    ASSERT_TRUE(save("T0ZZZZ", "20231231"));
    fs->from = "T1AAAA";
    fs->to = "T1CCCC";
    ASSERT_TRUE(save("T1AAAA", "20240101"));
    ASSERT_TRUE(fs->rewrote);
    ASSERT_EQ(callsOnDisk(main), "T1CCCC T0ZZZZ");

    EXPECT_EQ(callsIn(load()), "T1CCCC T0ZZZZ");
    ASSERT_TRUE(save("T2BBBB", "20240102"));
    EXPECT_EQ(callsOnDisk(main), "T2BBBB T1CCCC T0ZZZZ");
}

} // namespace qso_store_damage_tests
