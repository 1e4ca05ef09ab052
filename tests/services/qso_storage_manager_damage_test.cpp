// The log store with odd or damaged files in its folder: a damaged log beside
// its backups, a save refused half-way, a pipe in the log's place, a folder
// that cannot be written, and a log rewritten the moment it appears.

#include "services/qso_storage_manager.h"

#include "support/odd_files.h"
#include "support/qso_store_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qso_store_damage_tests {

using qso_store_files::QsoStoreFixture;
using qso_store_files::callsIn;
using qso_store_files::callsOnDisk;
using qso_store_files::contact;
using qso_store_files::readAll;
using qso_storage_manager::FileSystem;

// Writes bytes as a new file that replaces path, as another program's save does.
void replaceWith(const QString &path, const QByteArray &bytes)
{
    QFile f(path + QStringLiteral(".other"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(std::rename(QFile::encodeName(path + ".other").constData(), QFile::encodeName(path).constData()), 0);
}

using QsoStoreDamage = QsoStoreFixture;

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
