// The log store with odd things at the names it uses beside the log: pipes at
// the temporary file and the backups, a folder or a link at the lock file, a
// lock file left by another user, and a disk with no room left. Every
// operation answers without waiting, and a change that fails says why.

#include "services/qso_storage_manager.h"

#include "platform/file_lock.h"
#include "platform/folders.h"
#include "support/odd_files.h"
#include "support/qso_store_files.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qso_store_odd_paths_tests {

using qso_store_files::QsoStoreFixture;
using qso_store_files::callsIn;
using qso_store_files::callsOnDisk;
using qso_store_files::contact;
using qso_store_files::readAll;
using Problem = QsoStorageManager::WriteProblem;

// The kind of entry at path, links not followed: "file", "pipe", "link", "folder", "none" or "other".
std::string kindAt(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "none";
    if (S_ISREG(st.st_mode))
        return "file";
    if (S_ISFIFO(st.st_mode))
        return "pipe";
    if (S_ISLNK(st.st_mode))
        return "link";
    if (S_ISDIR(st.st_mode))
        return "folder";
    return "other";
}

class QsoStoreOddPaths : public QsoStoreFixture {
protected:
    // The folder is there before each test puts odd things in it.
    void SetUp() override
    {
        QsoStoreFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(dir));
    }
    void clearFolder() const
    {
        for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (info.isDir() && !info.isSymLink())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
    }
    // A save that must answer within a bound: a store waiting on a pipe fails the test instead of hanging it.
    std::optional<bool> saveWithin(const QString &call, const QString &date)
    {
        TaskProbe<bool> saving(store().saveQso(contact(call, date)));
        if (!saving.wait(5000))
            return std::nullopt;
        return saving.value();
    }
    // The calls a load within a bound gives, "(none)" for none.
    std::string loadWithin()
    {
        TaskProbe<std::optional<QList<QsoRecord>>> loading(store().tryLoadQsos());
        if (!loading.wait(5000))
            return "(the load waited)";
        return callsIn(loading.value()).toStdString();
    }
    static std::string notice() { return store().lastWriteProblemNotice().value_or(QString()).toStdString(); }
};

// A pipe at the temporary file's name or at any backup's: three saves in a
// row each complete at once (a pipe passed down the backups would stall the
// save that reaches it), the backups go on holding the versions before, and
// no pipe is moved to another name.
TEST_F(QsoStoreOddPaths, APipeAtTheTemporaryFileOrABackupNeitherHoldsASaveNorIsPassedDown)
{
    for (const char *side : {".tmp", ".bak1", ".bak2", ".bak3"}) {
        SCOPED_TRACE(side);
        clearFolder();
        for (int i = 1; i <= 4; ++i)
            ASSERT_EQ(saveWithin(QStringLiteral("OLD%1").arg(i), QStringLiteral("2024010%1").arg(i)), true);
        const QString sideFile = main + QLatin1String(side);
        QFile::remove(sideFile);
        // A pipe passed down the backups is let go wherever it ended up.
        const auto release = qScopeGuard([this] {
            for (const char *name : {"", ".tmp", ".bak1", ".bak2", ".bak3"})
                FifoInPlace::releaseWaiters(main + QLatin1String(name));
        });
        FifoInPlace pipe(sideFile);
        ASSERT_TRUE(pipe.made());

        QByteArray before;
        for (int i = 1; i <= 3; ++i) {
            before = readAll(main);
            const std::optional<bool> saved = saveWithin(QStringLiteral("NEW%1").arg(i), QStringLiteral("2024020%1").arg(i));
            ASSERT_TRUE(saved.has_value()) << "save " << i << " waited on the pipe";
            EXPECT_TRUE(*saved) << "save " << i;
        }
        EXPECT_EQ(loadWithin(), "NEW3 NEW2 NEW1 OLD4 OLD3 OLD2 OLD1");
        EXPECT_EQ(readAll(main + ".bak1"), before);
        for (const char *other : {"", ".tmp", ".bak1", ".bak2", ".bak3"}) {
            if (QLatin1String(other) != QLatin1String(side))
                EXPECT_NE(kindAt(main + QLatin1String(other)), "pipe") << "passed down to " << other;
        }
        // A pipe where the temporary file is made holds nothing and is replaced.
        if (QLatin1String(side) == QLatin1String(".tmp"))
            EXPECT_EQ(kindAt(sideFile), "none");
    }
}

// A pipe at the temporary file's or a backup's name and no log beside it:
// it holds no contacts, so the log reads as empty (not as unreadable) and the
// first save starts it, with nothing to set aside.
TEST_F(QsoStoreOddPaths, APipeAloneBesideNoLogIsNoLogAtAll)
{
    for (const char *side : {".tmp", ".bak2"}) {
        SCOPED_TRACE(side);
        clearFolder();
        FifoInPlace pipe(main + QLatin1String(side));
        ASSERT_TRUE(pipe.made());
        EXPECT_EQ(loadWithin(), "");
        EXPECT_EQ(saveWithin("FIRST1", "20240101"), true);
        EXPECT_FALSE(store().lastLoadFailed);
        EXPECT_FALSE(store().lastQuarantinedFile);
        EXPECT_EQ(callsOnDisk(main), "FIRST1");
    }
}

// What stands at the lock file's name: a folder is not removed, yet the log
// is shown as it is and a change is refused naming it; a link or a pipe there
// is replaced by the lock file, and what a link points to is left alone.
TEST_F(QsoStoreOddPaths, SomethingAtTheLockFilesNameNeitherHidesTheLogNorLocksItOut)
{
    const QString lock = main + ".lock";
    const QString elsewhere = root.path() + "/elsewhere.txt";
    enum class Thing { folder, link, danglingLink, pipe };
    for (const Thing thing : {Thing::folder, Thing::link, Thing::danglingLink, Thing::pipe}) {
        SCOPED_TRACE(int(thing));
        clearFolder();
        ASSERT_EQ(saveWithin("FIRST1", "20240101"), true);
        std::optional<FifoInPlace> pipe;
        switch (thing) {
        case Thing::folder:
            ASSERT_TRUE(QDir().mkdir(lock));
            break;
        case Thing::link: {
            QFile target(elsewhere);
            ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            target.write("not the lock");
            target.close();
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(lock).constData()), 0);
            break;
        }
        case Thing::danglingLink:
            ASSERT_EQ(::symlink("/nonexistent/lock", QFile::encodeName(lock).constData()), 0);
            break;
        case Thing::pipe:
            pipe.emplace(lock);
            ASSERT_TRUE(pipe->made());
            break;
        }

        EXPECT_EQ(loadWithin(), "FIRST1");
        const std::optional<bool> saved = saveWithin("SECOND", "20240102");
        ASSERT_TRUE(saved.has_value());
        if (thing == Thing::folder) {
            EXPECT_FALSE(*saved);
            EXPECT_EQ(store().lastWriteProblem, Problem::inTheWay);
            EXPECT_EQ(notice(), "Nothing was changed: qso_log.json.lock beside your QSO log is in the way and "
                                "cannot be replaced. Move it away and try again.");
            EXPECT_EQ(callsOnDisk(main), "FIRST1");
            EXPECT_EQ(kindAt(lock), "folder");
        } else {
            EXPECT_TRUE(*saved);
            EXPECT_EQ(store().lastWriteProblem, Problem::none);
            EXPECT_EQ(callsOnDisk(main), "SECOND FIRST1");
        }
        if (thing == Thing::link)
            EXPECT_EQ(readAll(elsewhere), "not the lock");
    }
}

// A temporary file's name held by a folder: the save fails at once, the
// folder and the log stay as they were, and the words name what is in the way.
TEST_F(QsoStoreOddPaths, AFolderAtTheTemporaryFilesNameIsNamedAndNothingChanges)
{
    ASSERT_EQ(saveWithin("FIRST1", "20240101"), true);
    ASSERT_TRUE(QDir().mkdir(main + ".tmp"));
    const QMap<QString, QByteArray> before = folderNow();
    EXPECT_EQ(saveWithin("REFUSED", "20240102"), false);
    EXPECT_EQ(store().lastWriteProblem, Problem::inTheWay);
    EXPECT_EQ(store().lastWriteProblemFile.toStdString(), "qso_log.json.tmp");
    EXPECT_EQ(folderNow(), before);
    ASSERT_TRUE(QDir().rmdir(main + ".tmp"));
    EXPECT_EQ(saveWithin("SECOND", "20240103"), true);
    EXPECT_EQ(store().lastWriteProblem, Problem::none);
}

// A disk with no room left: every change fails, leaves every file as it
// was, and says that the disk is full; with room made the next save goes in.
TEST_F(QsoStoreOddPaths, AFullDiskIsNamedAndLeavesEveryFileAsItWas)
{
    SmallDisk disk(dir, QStringLiteral("64k"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    ASSERT_EQ(saveWithin("FIRST1", "20240101"), true);
    ASSERT_EQ(saveWithin("SECOND", "20240102"), true);
    const auto shown = runTask(store().tryLoadQsos());
    ASSERT_TRUE(shown);
    ASSERT_TRUE(disk.fill());
    const QMap<QString, QByteArray> before = folderNow();

    EXPECT_EQ(saveWithin("REFUSED", "20240103"), false);
    EXPECT_EQ(store().lastWriteProblem, Problem::diskFull);
    EXPECT_EQ(notice(), "Nothing was changed: the disk of your QSO log is full. Free some space and try again.");
    EXPECT_FALSE(store().lastFolderNotWritable);
    EXPECT_FALSE(runTask(store().updateQso(0, (*shown)[0], contact("EDITED", "20240102"))));
    EXPECT_EQ(store().lastWriteProblem, Problem::diskFull);
    EXPECT_TRUE(runTask(store().importQsos({contact("IMPORT", "20240104")})).failed);
    EXPECT_EQ(store().lastWriteProblem, Problem::diskFull);
    EXPECT_EQ(folderNow(), before);

    disk.makeRoom();
    EXPECT_EQ(saveWithin("THIRD1", "20240105"), true);
    EXPECT_EQ(store().lastWriteProblem, Problem::none);
    EXPECT_EQ(callsOnDisk(main), "THIRD1 SECOND FIRST1");
}

// ---- A lock file left by a run as another user ----------------------------

constexpr char kChildDirEnv[] = "PELORIN_QSO_OTHER_USER_DIR";
constexpr char kChildActEnv[] = "PELORIN_QSO_OTHER_USER_ACT";
constexpr uid_t kOperator = 65534;

// Run as the operator (not root, who may write anything): a save, or a bare
// lock taken for half a second. Prints what it found on one line.
[[noreturn]] void runAsOperator(const QString &dir, const QString &act)
{
    folders::setRootForTests(dir);
    if (act == QLatin1String("lock")) {
        FileLock lock(QsoStorageManager::logPath() + QStringLiteral(".lock"));
        const bool took = lock.tryLock(500);
        std::printf("RESULT %d %d\n", took ? 1 : 0, int(lock.failure()));
    } else {
        QsoStorageManager &store = QsoStorageManager::instance();
        const bool saved = runTask(store.saveQso(contact("OPERATOR", "20240301")), 30000);
        std::printf("RESULT %d %d %s\n", saved ? 1 : 0, int(store.lastWriteProblem),
                    qPrintable(store.lastWriteProblemNotice().value_or(QStringLiteral("-"))));
    }
    std::fflush(stdout);
    std::_Exit(0);
}

// Starts this test in a child that runs as the operator; its RESULT line.
QByteArray runChildAsOperator(const QString &dir, const char *act)
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildDirEnv), dir);
    env.insert(QString::fromLatin1(kChildActEnv), QString::fromLatin1(act));
    env.insert(QStringLiteral("HOME"), dir);
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    child.setProcessEnvironment(env);
    child.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOperator) != 0 || ::setuid(kOperator) != 0)
            ::_exit(126);
    });
    child.start(QCoreApplication::applicationFilePath(), {filter});
    if (!child.waitForStarted() || !child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return "did not finish";
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("RESULT "))
            return line.mid(7);
    return "no result, exit " + QByteArray::number(child.exitCode()) + ": " + child.readAllStandardError().right(400);
}

void chownTree(const QString &path, uid_t owner)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), owner, owner), 0) << path.toStdString();
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        for (const QString &name : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            chownTree(path + QLatin1Char('/') + name, owner);
}

// The store's folders under root, with log as the log's bytes, all the
// operator's; the log's path.
QString operatorsLogIn(const QString &root, const QByteArray &log)
{
    folders::setRootForTests(root);
    const QString main = QsoStorageManager::logPath();
    [&] {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(main).absolutePath()));
        QFile f(main);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(log);
        f.close();
        chownTree(root, kOperator);
    }();
    return main;
}

// A lock file that root left behind (0600, or readable by all) in the
// operator's own folder does not stop the operator's save; with a folder the
// operator cannot write, a left lock file (root's, or the operator's own)
// gives the folder's words, not a generic error; and a lock root still holds
// is waited for, not taken away.
TEST_F(QsoStoreOddPaths, ALockFileLeftByAnotherUserNeitherLocksTheOperatorOutNorGivesFalseWords)
{
    const QString childDir = qEnvironmentVariable(kChildDirEnv);
    if (!childDir.isEmpty())
        runAsOperator(childDir, qEnvironmentVariable(kChildActEnv));
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a file of another user needs root";

    const QByteArray log = QsoStorageManager::encode({contact("FIRST1", "20240101")});
    const QString folderNotWritable = QString::fromUtf8(QsoStorageManager::folderNotWritableNotice);
    const struct Case {
        const char *name;
        mode_t lockMode;
        bool lockIsOperators;
        bool folderWritable;
        const char *expected; // the child's RESULT line
        const char *onDisk;
    } cases[] = {
        {"root's 0600 lock, writable folder", 0600, false, true, "1 0 -", "OPERATOR FIRST1"},
        {"root's 0644 lock, writable folder", 0644, false, true, "1 0 -", "OPERATOR FIRST1"},
        {"root's 0600 lock, folder not writable", 0600, false, false, "0 1 ", "FIRST1"},
        {"the operator's own lock, folder not writable", 0600, true, false, "0 1 ", "FIRST1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        ASSERT_TRUE(own.isValid());
        const QString ownMain = operatorsLogIn(own.path(), log);
        const QString ownDir = QFileInfo(ownMain).absolutePath();
        if (HasFatalFailure())
            return;
        const QString ownLock = ownMain + ".lock";
        {
            QFile f(ownLock);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(ownLock).constData(), c.lockMode), 0);
        if (c.lockIsOperators)
            ASSERT_EQ(::chown(QFile::encodeName(ownLock).constData(), kOperator, kOperator), 0);
        if (!c.folderWritable)
            ASSERT_EQ(::chmod(QFile::encodeName(ownDir).constData(), 0555), 0);

        QByteArray expected = c.expected;
        if (!c.folderWritable)
            expected += folderNotWritable.toUtf8();
        EXPECT_EQ(runChildAsOperator(own.path(), "save").toStdString(), expected.toStdString());
        EXPECT_EQ(callsOnDisk(ownMain), c.onDisk);
        ::chmod(QFile::encodeName(ownDir).constData(), 0700);
    }

    {
        SCOPED_TRACE("root's lock, still held");
        QTemporaryDir own;
        ASSERT_TRUE(own.isValid());
        folders::setRootForTests(own.path());
        const QString ownLock = QsoStorageManager::logPath() + ".lock";
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ownLock).absolutePath()));
        chownTree(own.path(), kOperator);
        FileLock held(ownLock);
        ASSERT_TRUE(held.tryLock(0));
        const struct stat before = [&] {
            struct stat st {};
            ::lstat(QFile::encodeName(ownLock).constData(), &st);
            return st;
        }();
        EXPECT_EQ(runChildAsOperator(own.path(), "lock").toStdString(), "0 " + std::to_string(int(FileLock::Failure::held)));
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(ownLock).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the held lock file was replaced";
        held.unlock();
    }
    folders::setRootForTests(root.path());
}

// Another user's log in a folder that lets only a file's owner replace it
// (the sticky bit, as a shared folder has): the save is refused before
// anything changes, in words that say so, not that the file is marked
// unchangeable or mounted over.
TEST_F(QsoStoreOddPaths, AnotherUsersLogInAStickyFolderIsNamedAsSuch)
{
    const QString childDir = qEnvironmentVariable(kChildDirEnv);
    if (!childDir.isEmpty())
        runAsOperator(childDir, qEnvironmentVariable(kChildActEnv));
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a file of another user needs root";

    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    const QString ownMain = operatorsLogIn(own.path(), QsoStorageManager::encode({contact("FIRST1", "20240101")}));
    const QString ownDir = QFileInfo(ownMain).absolutePath();
    if (HasFatalFailure())
        return;
    // The folder is root's, open to all with the sticky bit; the log another user's.
    constexpr uid_t kSomeoneElse = kOperator - 1;
    ASSERT_EQ(::chown(QFile::encodeName(ownDir).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ownDir).constData(), 01777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(ownMain).constData(), kSomeoneElse, kSomeoneElse), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ownMain).constData(), 0644), 0);

    const QString words = QString::fromUtf8(QsoStorageManager::ownedByAnotherUserNotice).replace("{file}", "qso_log.json");
    EXPECT_EQ(runChildAsOperator(own.path(), "save").toStdString(),
              "0 " + std::to_string(int(Problem::ownedByAnotherUser)) + " " + words.toStdString());
    EXPECT_EQ(callsOnDisk(ownMain), "FIRST1");
    EXPECT_EQ(QDir(ownDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"qso_log.json"});
    folders::setRootForTests(root.path());
}

} // namespace qso_store_odd_paths_tests
