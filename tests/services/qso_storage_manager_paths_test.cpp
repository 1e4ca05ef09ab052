// The log store where its names lead somewhere odd: a main file that cannot
// be replaced (marked unchangeable, another file mounted in its place, a
// rename refused), a log that is a link, and damaged files a failing write
// meets again and again.

#include "services/qso_storage_manager.h"

#include "platform/folders.h"
#include "support/odd_files.h"
#include "support/qso_store_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qso_store_paths_tests {

using qso_store_files::QsoStoreFixture;
using qso_store_files::Links;
using qso_store_files::callsIn;
using qso_store_files::callsOnDisk;
using qso_store_files::contact;
using qso_store_files::entriesIn;
using qso_store_files::isLink;
using qso_store_files::readAll;
using qso_store_files::writeFile;
using qso_storage_manager::FileSystem;

// Refuses every rename from the temporary file onto the log, as a system does
// for reasons nobody can see beforehand.
class RefusingFileSystem : public FileSystem {
public:
    bool rename(const QString &from, const QString &to) override
    {
        if (from.endsWith(".tmp"))
            return false;
        return FileSystem::rename(from, to);
    }
};

// Refuses to write the temporary file.
class NoWriteFileSystem : public FileSystem {
public:
    bool writeFlushed(const QString &path, const QByteArray &bytes) override
    {
        if (path.endsWith(".tmp"))
            return false;
        return FileSystem::writeFlushed(path, bytes);
    }
};

class QsoStorePaths : public QsoStoreFixture {
protected:
    // Every entry of a folder with what it holds ("<folder>" for a folder,
    // "-> target" for a link).
    static QMap<QString, QByteArray> folderNow(const QString &folder) { return entriesIn(folder, Links::ShownAsTarget); }
    QStringList named(const QString &pattern) const { return QDir(dir).entryList({pattern}, QDir::Files | QDir::Hidden); }
};

// One way a main file cannot be replaced; block() makes it so (an empty text)
// or says why it cannot here. The store names the cause as problem.
struct Blocker {
    const char *name;
    std::function<QString(QsoStorePaths &, std::unique_ptr<UnchangeableFile> &, std::unique_ptr<FileMountedInPlace> &)> block;
    QsoStorageManager::WriteProblem problem;
};

const std::vector<Blocker> &blockers()
{
    using Problem = QsoStorageManager::WriteProblem;
    static const std::vector<Blocker> all{
        {"the main file marked unchangeable",
         [](QsoStorePaths &, auto &fixed, auto &) {
             fixed = std::make_unique<UnchangeableFile>(QsoStorageManager::logPath());
             return fixed->unavailable();
         },
         Problem::notReplaceable},
        {"a file mounted in the main file's place",
         [](QsoStorePaths &, auto &, auto &mounted) {
             mounted = std::make_unique<FileMountedInPlace>(QsoStorageManager::logPath(), QsoStorageManager::logPath());
             return mounted->unavailable();
         },
         Problem::notReplaceable},
        {"the log's folder marked append-only",
         [](QsoStorePaths &, auto &fixed, auto &) {
             fixed = std::make_unique<UnchangeableFile>(QFileInfo(QsoStorageManager::logPath()).absolutePath(), 'a');
             return fixed->unavailable();
         },
         Problem::folderUnchangeable},
        {"every rename onto the main file refused",
         [](QsoStorePaths &, auto &, auto &) {
             QsoStorageManager::instance().setFileSystemForTests(std::make_shared<RefusingFileSystem>());
             return QString();
         },
         Problem::replaceRefused},
    };
    return all;
}

// As after a crash: .tmp holds the newest save and the main file is damaged,
// and the main file cannot be replaced. What the load showed as recovered
// stays in a file no failed save writes over or removes, and becomes the log
// once the main file can be replaced.
TEST_F(QsoStorePaths, ARecoveredSaveThatCannotBePutInPlaceIsNeverWrittenOver)
{
    for (const Blocker &blocker : blockers()) {
        SCOPED_TRACE(blocker.name);
        for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dir + "/" + name);
        ASSERT_TRUE(save("OLDER1", "20240101"));
        ASSERT_TRUE(save("OLDER2", "20240102"));
        writeFile(main + ".tmp", QsoStorageManager::encode({contact("NEWEST", "20240103"), contact("OLDER2", "20240102"),
                                                            contact("OLDER1", "20240101")}));
        writeFile(main, "[{\"callsign\":\"OLD");
        std::unique_ptr<UnchangeableFile> fixed;
        std::unique_ptr<FileMountedInPlace> mounted;
        if (const QString why = blocker.block(*this, fixed, mounted); !why.isEmpty()) {
            std::cout << "skipped " << blocker.name << ": " << why.toStdString() << '\n';
            continue;
        }

        EXPECT_EQ(callsIn(load()), "NEWEST OLDER2 OLDER1");
        ASSERT_TRUE(store().lastRecoveryNotice);
        EXPECT_TRUE(store().lastRecoveryNotice->startsWith("Recovered your most recent save after an unexpected shutdown. No data lost."));
        for (const char *call : {"REFUSED1", "REFUSED2"}) {
            EXPECT_FALSE(save(call, "20240104"));
            EXPECT_EQ(store().lastWriteProblem, blocker.problem);
            EXPECT_FALSE(runTask(store().clearAll()));
            EXPECT_EQ(callsIn(load()), "NEWEST OLDER2 OLDER1") << "after a failed save";
        }

        fixed.reset();
        mounted.reset();
        store().setFileSystemForTests(nullptr);
        EXPECT_TRUE(save("AFTER1", "20240105"));
        EXPECT_EQ(store().lastWriteProblem, QsoStorageManager::WriteProblem::none);
        EXPECT_EQ(callsOnDisk(main), "AFTER1 NEWEST OLDER2 OLDER1");
        EXPECT_FALSE(QFile::exists(main + ".tmp"));
    }
}

// Four confirmed saves, then saves the main file refuses: every backup, and
// every other file, is as it was; once the main file can be replaced the
// chain turns on from there.
TEST_F(QsoStorePaths, ASaveTheMainFileRefusesLeavesEveryBackupAsItWas)
{
    for (const Blocker &blocker : blockers()) {
        SCOPED_TRACE(blocker.name);
        for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dir + "/" + name);
        for (const char *call : {"FIRST1", "SECOND", "THIRD1", "FOURTH"})
            ASSERT_TRUE(save(call, "20240101"));
        const QMap<QString, QByteArray> before = folderNow(dir);
        std::unique_ptr<UnchangeableFile> fixed;
        std::unique_ptr<FileMountedInPlace> mounted;
        if (const QString why = blocker.block(*this, fixed, mounted); !why.isEmpty()) {
            std::cout << "skipped " << blocker.name << ": " << why.toStdString() << '\n';
            continue;
        }

        for (const char *call : {"REFUSED1", "REFUSED2", "REFUSED3"}) {
            EXPECT_FALSE(save(call, "20240102"));
            EXPECT_EQ(store().lastWriteProblem, blocker.problem);
        }
        EXPECT_FALSE(runTask(store().clearAll()));
        QMap<QString, QByteArray> after = folderNow(dir);
        after.remove("qso_log.json.lock"); // an append-only folder keeps it: it holds nothing of the log
        EXPECT_EQ(after, before);

        fixed.reset();
        mounted.reset();
        store().setFileSystemForTests(nullptr);
        ASSERT_TRUE(save("FIFTH1", "20240103"));
        EXPECT_EQ(callsOnDisk(main), "FIFTH1 FOURTH THIRD1 SECOND FIRST1");
        EXPECT_EQ(callsOnDisk(main + ".bak1"), "FOURTH THIRD1 SECOND FIRST1");
        EXPECT_EQ(callsOnDisk(main + ".bak2"), "THIRD1 SECOND FIRST1");
        EXPECT_EQ(callsOnDisk(main + ".bak3"), "SECOND FIRST1");
        EXPECT_EQ(named("*.bak4"), QStringList());
    }
}

// The log's name a link to a file elsewhere (absolutely, relatively, through a
// second link), or the whole folder a link: every change goes to the file the
// link leads to, with its backups beside it, and the link stays.
TEST_F(QsoStorePaths, ALinkedLogStaysLinkedAndItsFileHoldsTheLog)
{
    struct Case {
        const char *name;
        // Makes the link; answers where the log's file is.
        std::function<QString(const QString &documents, const QString &elsewhere)> link;
        const char *linkName;
    };
    const std::vector<Case> cases{
        {"a link to a file by its whole path",
         [](const QString &documents, const QString &elsewhere) {
             QFile::link(elsewhere + "/synced.json", documents + "/qso_log.json");
             return elsewhere + "/synced.json";
         },
         "documents/qso_log.json"},
        {"a link to a file by a relative path",
         [](const QString &documents, const QString &elsewhere) {
             ::symlink("../elsewhere/synced.json", QFile::encodeName(documents + "/qso_log.json").constData());
             return elsewhere + "/synced.json";
         },
         "documents/qso_log.json"},
        {"a link to a link to a file",
         [](const QString &documents, const QString &elsewhere) {
             QFile::link(elsewhere + "/synced.json", elsewhere + "/alias.json");
             QFile::link(elsewhere + "/alias.json", documents + "/qso_log.json");
             return elsewhere + "/synced.json";
         },
         "documents/qso_log.json"},
        {"the whole folder a link",
         [](const QString &documents, const QString &elsewhere) {
             QDir(documents).removeRecursively();
             QFile::link(elsewhere, documents);
             return elsewhere + "/qso_log.json";
         },
         "documents"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir fresh;
        ASSERT_TRUE(fresh.isValid());
        folders::setRootForTests(fresh.path());
        const QString documents = fresh.path() + "/documents";
        const QString elsewhere = fresh.path() + "/elsewhere";
        ASSERT_TRUE(QDir().mkpath(documents));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString file = c.link(documents, elsewhere);
        writeFile(file, QsoStorageManager::encode({contact("BEFORE", "20240101")}));
        const QString linkPath = fresh.path() + "/" + c.linkName;
        ASSERT_TRUE(isLink(linkPath));
        const QByteArray linkTarget = QFile::encodeName(QFileInfo(linkPath).symLinkTarget());

        EXPECT_EQ(callsIn(load()), "BEFORE");
        for (const auto &[call, date] : {std::pair{"SAVED1", "20240102"}, std::pair{"SAVED2", "20240103"},
                                         std::pair{"SAVED3", "20240104"}, std::pair{"SAVED4", "20240105"}})
            ASSERT_TRUE(save(call, date));
        const auto shown = load();
        ASSERT_EQ(callsIn(shown), "SAVED4 SAVED3 SAVED2 SAVED1 BEFORE");
        ASSERT_TRUE(runTask(store().deleteQso(4, shown->at(4))));

        EXPECT_TRUE(isLink(linkPath));
        EXPECT_EQ(QFile::encodeName(QFileInfo(linkPath).symLinkTarget()), linkTarget);
        EXPECT_EQ(callsOnDisk(file), "SAVED4 SAVED3 SAVED2 SAVED1");
        EXPECT_EQ(callsOnDisk(file + ".bak1"), "SAVED4 SAVED3 SAVED2 SAVED1 BEFORE");
        EXPECT_EQ(callsOnDisk(file + ".bak3"), "SAVED2 SAVED1 BEFORE");
        EXPECT_EQ(callsIn(load()), "SAVED4 SAVED3 SAVED2 SAVED1");
    }
    folders::setRootForTests(root.path());
}

// A link whose file cannot be found (its disk not mounted now): the load says
// so instead of showing an empty log, and nothing is written, neither over
// the link nor in the file's place; once the file is back it is the log.
TEST_F(QsoStorePaths, ADanglingLinkIsAnUnreadableLogAndNothingIsWrittenOverIt)
{
    const QString gone = root.path() + "/disk/qso_log.json";
    ASSERT_TRUE(QFile::link(gone, main));

    EXPECT_EQ(load(), std::nullopt);
    const QMap<QString, QByteArray> before = folderNow(dir);
    EXPECT_TRUE(store().lastLinkTargetMissing);
    ASSERT_TRUE(store().lastRecoveryNotice);
    EXPECT_EQ(*store().lastRecoveryNotice, QString::fromUtf8(QsoStorageManager::linkTargetMissingNotice).replace("{file}", gone));
    EXPECT_EQ(runTask(store().loadQsos()), QList<QsoRecord>());

    EXPECT_FALSE(save("REFUSED", "20240102"));
    EXPECT_TRUE(store().lastLinkTargetMissing);
    EXPECT_FALSE(store().lastLoadFailed) << "no copy was tried: there is nothing to copy";
    EXPECT_FALSE(runTask(store().clearAll()));
    EXPECT_TRUE(store().lastLinkTargetMissing);
    EXPECT_TRUE(runTask(store().importQsos({contact("IMPORT", "20240103")})).failed);
    EXPECT_EQ(folderNow(dir), before);
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/disk"));

    ASSERT_TRUE(QDir().mkpath(root.path() + "/disk"));
    writeFile(gone, QsoStorageManager::encode({contact("ONDISK", "20240101")}));
    EXPECT_EQ(callsIn(load()), "ONDISK");
    EXPECT_FALSE(store().lastLinkTargetMissing);
    EXPECT_TRUE(save("AFTER1", "20240104"));
    EXPECT_TRUE(isLink(main));
    EXPECT_EQ(callsOnDisk(gone), "AFTER1 ONDISK");
}

// Every copy unreadable and the write failing each time: each damaged file is
// copied aside once, however often the save is tried, and the store does not
// claim that a copy could not be kept.
TEST_F(QsoStorePaths, ADamagedFileIsCopiedAsideOnceHoweverOftenTheWriteFails)
{
    struct Case {
        const char *name;
        bool folderAtTmp;
    };
    for (const Case &c : {Case{"a folder at the temporary file's name", true}, Case{"the temporary file refused", false}}) {
        SCOPED_TRACE(c.name);
        QDir(main + ".tmp").removeRecursively();
        for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dir + "/" + name);
        writeFile(main, "[{\"callsign\":\"DAMAGED");
        writeFile(main + ".bak1", "[{\"callsign\":\"ALSO");
        if (c.folderAtTmp)
            ASSERT_TRUE(QDir().mkdir(main + ".tmp"));
        else
            store().setFileSystemForTests(std::make_shared<NoWriteFileSystem>());

        std::optional<QString> firstKept;
        for (int attempt = 0; attempt < 4; ++attempt) {
            EXPECT_FALSE(save("TRIED", "20240101"));
            EXPECT_FALSE(store().lastLoadFailed) << "the copies are there";
            ASSERT_TRUE(store().lastQuarantinedFile);
            if (!firstKept)
                firstKept = store().lastQuarantinedFile;
            EXPECT_EQ(store().lastQuarantinedFile, firstKept) << "the same copy each time";
            QThread::msleep(2); // a new copy would take a new name
        }
        const QStringList mainCopies = named("qso_log.json.unreadable_*");
        const QStringList backupCopies = named("qso_log.json.bak1.unreadable_*");
        ASSERT_EQ(mainCopies.size(), 1);
        ASSERT_EQ(backupCopies.size(), 1);
        EXPECT_EQ(mainCopies.front(), *firstKept);
        EXPECT_EQ(readAll(dir + "/" + mainCopies.front()), "[{\"callsign\":\"DAMAGED");
        EXPECT_EQ(readAll(dir + "/" + backupCopies.front()), "[{\"callsign\":\"ALSO");
        store().setFileSystemForTests(nullptr);
    }
}

} // namespace qso_store_paths_tests
