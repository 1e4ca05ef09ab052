// The log store where a link stands on the way to its files: a link or a
// folder link that leads nowhere now or round in a circle, a link at the
// temporary file's name, and the backups' names taken by what a rotation
// cannot move, or a .bak4 that a cut-short save left behind.

#include "services/qso_storage_manager.h"

#include "platform/folders.h"
#include "support/qso_store_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace qso_store_links_tests {

using qso_store_files::QsoStoreFixture;
using qso_store_files::Links;
using qso_store_files::callsIn;
using qso_store_files::callsOnDisk;
using qso_store_files::contact;
using qso_store_files::entriesIn;
using qso_store_files::isLink;
using qso_store_files::readAll;
using qso_store_files::writeFile;
using Problem = QsoStorageManager::WriteProblem;

// Every entry below top, links shown as where they lead and not followed.
QMap<QString, QByteArray> everythingBelow(const QString &top)
{
    QMap<QString, QByteArray> all;
    QStringList folders{top};
    while (!folders.isEmpty()) {
        const QString folder = folders.takeFirst();
        const QMap<QString, QByteArray> here = entriesIn(folder, Links::ShownAsTarget);
        for (auto it = here.begin(); it != here.end(); ++it) {
            const QString path = folder + QLatin1Char('/') + it.key();
            all.insert(path, it.value());
            if (it.value() == "<folder>")
                folders << path;
        }
    }
    return all;
}

using QsoStoreLinks = QsoStoreFixture;

// The log cannot be reached through a link: its folder one that leads to a
// place that cannot be found now, or its name or folder one that leads round
// in a circle (a link at its name to a file not there has a test of its own). The load says which instead of showing an empty or damaged log,
// every change is refused with the same words, and nothing is written or
// made anywhere: not over the link, not in the link's place, not where it
// leads. Once the place is back, the log is read and written through the link.
TEST_F(QsoStoreLinks, ALogOutOfReachThroughALinkIsNamedAndNothingIsWrittenOrMade)
{
    struct Case {
        const char *name;
        // Makes the link in the test's root; answers the expected {file}.
        std::function<QString(const QString &root, const QString &documents)> make;
        Problem problem;
        const char *notice;
        // Puts the place back with a log in it; answers the log's file.
        std::function<QString(const QString &root, const QString &documents)> repair;
    };
    const std::vector<Case> cases{
        {"the log's folder a link to a disk that is not mounted",
         [](const QString &r, const QString &documents) {
             QFile::link(r + "/disk/Pelorin", documents);
             return r + "/disk/Pelorin";
         },
         Problem::folderLinkTargetMissing, QsoStorageManager::folderLinkTargetMissingNotice,
         [](const QString &r, const QString &) {
             QDir().mkpath(r + "/disk/Pelorin");
             return r + "/disk/Pelorin/qso_log.json";
         }},
        {"the log's name a link round in a circle",
         [](const QString &r, const QString &documents) {
             QDir().mkpath(documents);
             QFile::link(documents + "/b", documents + "/qso_log.json");
             QFile::link(documents + "/qso_log.json", documents + "/b");
             return documents + "/qso_log.json";
         },
         Problem::linkLoop, QsoStorageManager::linkLoopNotice,
         [](const QString &, const QString &documents) {
             QFile::remove(documents + "/b");
             return documents + "/b";
         }},
        {"the log's folder a link round in a circle",
         [](const QString &r, const QString &documents) {
             QFile::link(r + "/other", documents);
             QFile::link(documents, r + "/other");
             return documents;
         },
         Problem::linkLoop, QsoStorageManager::linkLoopNotice,
         [](const QString &r, const QString &) {
             QFile::remove(r + "/other");
             QDir().mkpath(r + "/other");
             return r + "/other/qso_log.json";
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir fresh;
        ASSERT_TRUE(fresh.isValid());
        folders::setRootForTests(fresh.path());
        const QString documents = fresh.path() + "/documents";
        const QString where = c.make(fresh.path(), documents);
        const QString words = QString::fromUtf8(c.notice).replace("{file}", where);
        const QMap<QString, QByteArray> before = everythingBelow(fresh.path());

        EXPECT_EQ(load(), std::nullopt);
        EXPECT_TRUE(store().lastLinkTargetMissing);
        EXPECT_EQ(store().lastRecoveryNotice.value_or("(none)"), words);
        EXPECT_FALSE(save("REFUSED", "20240102"));
        EXPECT_EQ(store().lastWriteProblem, c.problem);
        EXPECT_EQ(store().lastWriteProblemNotice().value_or("(none)"), words);
        EXPECT_FALSE(store().lastLoadFailed) << "no copy was tried: there is nothing to copy";
        EXPECT_FALSE(runTask(store().clearAll()));
        EXPECT_EQ(store().lastWriteProblem, c.problem);
        EXPECT_TRUE(runTask(store().importQsos({contact("IMPORT", "20240103")})).failed);
        EXPECT_EQ(store().lastWriteProblem, c.problem);
        EXPECT_EQ(everythingBelow(fresh.path()), before) << "something was written or made";

        const QString file = c.repair(fresh.path(), documents);
        writeFile(file, QsoStorageManager::encode({contact("ONDISK", "20240101")}));
        EXPECT_EQ(callsIn(load()), "ONDISK");
        EXPECT_FALSE(store().lastLinkTargetMissing);
        EXPECT_TRUE(save("AFTER1", "20240104"));
        EXPECT_EQ(callsOnDisk(file), "AFTER1 ONDISK");
        EXPECT_TRUE(isLink(documents) || isLink(documents + "/qso_log.json")) << "the link stays";
    }
    folders::setRootForTests(root.path());
}

// A link at the temporary file's name is no save of this program, wherever
// it leads: it is never read as one nor put in the log's place, never written
// through, and a save removes it and goes on. What it leads to is left alone.
TEST_F(QsoStoreLinks, ALinkAtTheTemporaryFilesNameIsNeverTakenForASave)
{
    const QString elsewhere = root.path() + "/elsewhere.json";
    const QByteArray otherLog = QsoStorageManager::encode({contact("OTHER1", "20240301")});
    struct Case {
        const char *name;
        const char *leadsTo; // "" for a link that leads nowhere
        bool mainDamaged;
        const char *loaded; // what the load shows
    };
    const Case cases[] = {
        {"a link to nowhere beside a sound log", "", false, "SECOND FIRST1"},
        {"a link to another log beside a sound log", "elsewhere", false, "SECOND FIRST1"},
        {"a link to another log beside a damaged log", "elsewhere", true, "FIRST1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir).removeRecursively();
        ASSERT_TRUE(save("FIRST1", "20240101"));
        ASSERT_TRUE(save("SECOND", "20240102"));
        writeFile(elsewhere, otherLog);
        if (c.mainDamaged)
            writeFile(main, "[{\"callsign\":\"SECO");
        ASSERT_TRUE(QFile::link(*c.leadsTo ? elsewhere : root.path() + "/gone.json", main + ".tmp"));

        EXPECT_EQ(callsIn(load()), c.loaded);
        EXPECT_FALSE(isLink(main)) << "the link was put in the log's place";
        EXPECT_TRUE(save("THIRD1", "20240103"));
        EXPECT_EQ(store().lastWriteProblemNotice(), std::nullopt);
        EXPECT_EQ(callsOnDisk(main), std::string("THIRD1 ") + c.loaded);
        EXPECT_FALSE(isLink(main));
        EXPECT_FALSE(QFileInfo::exists(main + ".tmp") || isLink(main + ".tmp"));
        EXPECT_EQ(readAll(elsewhere), otherLog) << "written through the link";
    }
}

// Something a rotation cannot move (a folder) at a backup's name: the save is
// refused before anything changes, naming it, so no backup is lost to it.
// Once it is moved away the chain turns on from there.
TEST_F(QsoStoreLinks, AFolderAtABackupsNameLosesNoBackup)
{
    for (const char *side : {".bak1", ".bak2", ".bak3", ".bak4"}) {
        SCOPED_TRACE(side);
        QDir(dir).removeRecursively();
        for (const char *call : {"FIRST1", "SECOND", "THIRD1", "FOURTH"})
            ASSERT_TRUE(save(call, "20240101"));
        // What was at the name waits aside, so the chain is whole again once the folder goes.
        const QString taken = main + QLatin1String(side);
        const bool held = QFile::rename(taken, taken + ".aside");
        ASSERT_TRUE(QDir().mkpath(taken + "/inside"));
        const QMap<QString, QByteArray> before = entriesIn(dir, Links::ShownAsTarget);

        EXPECT_FALSE(save("REFUSED", "20240102"));
        EXPECT_EQ(store().lastWriteProblem, Problem::inTheWay);
        EXPECT_EQ(store().lastWriteProblemNotice().value_or("(none)"),
                  QString::fromUtf8(QsoStorageManager::inTheWayNotice).replace("{file}", QFileInfo(taken).fileName()));
        EXPECT_EQ(entriesIn(dir, Links::ShownAsTarget), before);

        ASSERT_TRUE(QDir(taken).removeRecursively());
        if (held)
            ASSERT_TRUE(QFile::rename(taken + ".aside", taken));
        ASSERT_TRUE(save("FIFTH1", "20240103"));
        EXPECT_EQ(callsOnDisk(main + ".bak1"), "FOURTH THIRD1 SECOND FIRST1");
        EXPECT_EQ(callsOnDisk(main + ".bak2"), "THIRD1 SECOND FIRST1");
        EXPECT_EQ(callsOnDisk(main + ".bak3"), "SECOND FIRST1");
    }
}

// A save cut short while the oldest backup stood aside leaves it as .bak4.
// With every newer copy damaged it is what the log is read from, and the next
// save keeps its contacts; nothing deletes it before that.
TEST_F(QsoStoreLinks, ABak4LeftByACutShortSaveIsReadAsTheOldestBackup)
{
    ASSERT_TRUE(QDir().mkpath(dir));
    writeFile(main, "[{\"callsign\":\"NEWE");
    writeFile(main + ".bak1", "[{\"callsign\":\"NEW");
    writeFile(main + ".bak2", "");
    writeFile(main + ".bak4", QsoStorageManager::encode({contact("OLDER2", "20240102"), contact("OLDER1", "20240101")}));

    EXPECT_EQ(callsIn(load()), "OLDER2 OLDER1");
    ASSERT_TRUE(store().lastRecoveryNotice);
    EXPECT_TRUE(store().lastRecoveryNotice->contains("(qso_log.json.bak4)")) << store().lastRecoveryNotice->toStdString();
    ASSERT_TRUE(save("NEWONE", "20240103"));
    EXPECT_EQ(callsOnDisk(main), "NEWONE OLDER2 OLDER1");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(save(QStringLiteral("MORE%1").arg(i), "20240104"));
    EXPECT_EQ(callsOnDisk(main), "MORE3 MORE2 MORE1 MORE0 NEWONE OLDER2 OLDER1");
}

} // namespace qso_store_links_tests
