// Contacts saved by a process that dies at random moments: the test runs its
// own executable as a child that saves in a loop and prints each contact whose
// save answered true; the parent kills it with SIGKILL, by timer or from inside
// a write step, and a fresh store must still list every printed contact.

#include "services/qso_storage_manager.h"

#include "platform/file_lock.h"
#include "platform/folders.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace qso_crash_tests {

constexpr char kDirEnv[] = "PELORIN_QSO_CRASH_DIR";
constexpr char kRoundEnv[] = "PELORIN_QSO_CRASH_ROUND";
constexpr char kStepEnv[] = "PELORIN_QSO_CRASH_STEP";
constexpr char kLockDirEnv[] = "PELORIN_QSO_LOCK_DIR";

// Dies at the n-th file-system step: half-way through a write, or just before
// or just after a rename or link.
class DyingFileSystem : public qso_storage_manager::FileSystem {
public:
    explicit DyingFileSystem(int step) : m_step(step) {}
    bool writeFlushed(const QString &path, const QByteArray &bytes) override
    {
        if (++m_count == m_step) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                f.write(bytes.left(bytes.size() / 2));
                f.flush();
            }
            die();
        }
        return FileSystem::writeFlushed(path, bytes);
    }
    bool rename(const QString &from, const QString &to) override
    {
        return around([&] { return FileSystem::rename(from, to); });
    }
    bool linkOrCopy(const QString &from, const QString &to) override
    {
        return around([&] { return FileSystem::linkOrCopy(from, to); });
    }

private:
    template <typename Fn>
    bool around(Fn fn)
    {
        const bool mine = ++m_count == m_step;
        if (mine && m_step % 2 == 0)
            die();
        const bool ok = fn();
        if (mine)
            die();
        return ok;
    }
    [[noreturn]] static void die()
    {
        ::kill(::getpid(), SIGKILL);
        for (;;)
            ::pause();
    }
    int m_step;
    int m_count = 0;
};

[[noreturn]] void runChild(const QString &dir)
{
    folders::setRootForTests(dir);
    const int step = qEnvironmentVariableIntValue(kStepEnv);
    if (step > 0)
        QsoStorageManager::instance().setFileSystemForTests(std::make_shared<DyingFileSystem>(step));
    const QString round = qEnvironmentVariable(kRoundEnv);
    for (int i = 0;; ++i) {
        const QString call = QStringLiteral("R%1N%2").arg(round).arg(i);
        QsoRecord r(call, "ISS", "20240501", QStringLiteral("%1:%2").arg(i / 60 % 24, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')),
                    "FM", "JO62", "2M", "145.990", "70CM", "437.800", "G0XYZ", "IO91wm", QDateTime::currentDateTimeUtc());
        if (runTask(QsoStorageManager::instance().saveQso(r))) {
            std::printf("SAVED %s\n", qPrintable(call));
            std::fflush(stdout);
        }
    }
}

// The argument that runs the current test alone, for a child of this executable.
QString thisTestOnly()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()));
}

// An empty log file at path, in a folder made for it.
void emptyLogAt(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("[]");
}

TEST(QsoStoreCrash, EveryContactReportedSavedSurvivesAKill)
{
    const QString childDir = qEnvironmentVariable(kDirEnv);
    if (!childDir.isEmpty())
        runChild(childDir);
    // The log in its folder, and the log a link to a file elsewhere (whose
    // folder then holds the temporary file and the backups).
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "the log a link" : "the log in its folder");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        if (linked) {
            ASSERT_TRUE(QDir().mkpath(dir.path() + "/documents"));
            emptyLogAt(dir.path() + "/synced/log.json");
            ASSERT_TRUE(QFile::link(dir.path() + "/synced/log.json", dir.path() + "/documents/qso_log.json"));
        }

        QSet<QString> printed;
        // Rounds 1-12 die inside a chosen write step; the others at a random moment.
        for (int round = 1; round <= 20; ++round) {
            SCOPED_TRACE(round);
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kDirEnv), dir.path());
            env.insert(QString::fromLatin1(kRoundEnv), QString::number(round));
            env.insert(QString::fromLatin1(kStepEnv), QString::number(round <= 12 ? round + 3 : 0));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {thisTestOnly()});
            ASSERT_TRUE(child.waitForStarted());
            if (round > 12) {
                QThread::msleep(150 + QRandomGenerator::global()->bounded(400));
                ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            }
            ASSERT_TRUE(child.waitForFinished(60000));
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
            for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
                if (line.startsWith("SAVED "))
                    printed.insert(QString::fromLatin1(line.mid(6)));
        }
        ASSERT_FALSE(printed.isEmpty());

        folders::setRootForTests(dir.path());
        QsoStorageManager::instance().resetForTests();
        // A busy machine can take a while to read what twenty killed runs left behind.
        const auto list = runTask(QsoStorageManager::instance().tryLoadQsos(), 60000);
        folders::setRootForTests(QString());
        ASSERT_TRUE(list);
        QSet<QString> found;
        for (const auto &r : *list)
            found.insert(r.callsign);
        for (const QString &call : printed)
            EXPECT_TRUE(found.contains(call)) << call.toStdString();
        if (linked)
            EXPECT_TRUE(QFileInfo(dir.path() + "/documents/qso_log.json").isSymLink());
    }
}

// Holds the log's lock inside the write of its one save until a line arrives
// on its input.
class PausingFileSystem : public qso_storage_manager::FileSystem {
public:
    bool writeFlushed(const QString &path, const QByteArray &bytes) override
    {
        std::printf("HOLDING\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            std::_Exit(2);
        return FileSystem::writeFlushed(path, bytes);
    }
};

QsoRecord lockContact(const char *call, const char *date)
{
    return QsoRecord(call, "ISS", date, "12:00", "FM", "JO62", "2M", "145.990", "70CM", "437.800", "G0XYZ", "IO91wm",
                     QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

[[noreturn]] void runLockHolder(const QString &dir)
{
    folders::setRootForTests(dir);
    QsoStorageManager::instance().setFileSystemForTests(std::make_shared<PausingFileSystem>());
    const bool saved = runTask(QsoStorageManager::instance().saveQso(lockContact("CHILD", "20240101")), 60000);
    std::fflush(stdout);
    std::_Exit(saved ? 0 : 1);
}

// Starts this test as a child that saves in the folder dir and holds the
// log's lock inside that save until a line arrives on its input.
void startLockHolder(QProcess &child, const QString &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kLockDirEnv), dir);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {thisTestOnly()});
    ASSERT_TRUE(child.waitForStarted());
    // The test framework's own lines come first.
    for (QByteArray line; line != "HOLDING";) {
        while (!child.canReadLine())
            ASSERT_TRUE(child.waitForReadyRead(30000));
        line = child.readLine().trimmed();
    }
}

TEST(QsoStoreLock, ALockLeftByAKilledProcessIsTakenAtOnceAndALiveHolderIsWaitedFor)
{
    const QString childDir = qEnvironmentVariable(kLockDirEnv);
    if (!childDir.isEmpty())
        runLockHolder(childDir);

    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "holder killed" : "holder alive");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QProcess child;
        startLockHolder(child, dir.path());
        if (HasFatalFailure())
            return;

        folders::setRootForTests(dir.path());
        QsoStorageManager &store = QsoStorageManager::instance();
        store.resetForTests();
        const QString main = QsoStorageManager::logPath();
        FileLock probe(main + QStringLiteral(".lock"));
        EXPECT_FALSE(probe.tryLock(0)) << "the child holds the lock";
        QStringList expected{"PARENT"};
        if (killed) {
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            ASSERT_TRUE(child.waitForFinished(30000));
            // No waiting: the lock went with its holder.
            EXPECT_TRUE(probe.tryLock(0));
            probe.unlock();
            EXPECT_TRUE(runTask(store.saveQso(lockContact("PARENT", "20250101"))));
        } else {
            TaskProbe<bool> saving(store.saveQso(lockContact("PARENT", "20250101")));
            EXPECT_FALSE(saving.wait(300)) << "a save while another process holds the lock waits for it";
            EXPECT_FALSE(QFile::exists(main));
            child.write("go\n");
            ASSERT_TRUE(child.waitForFinished(30000));
            EXPECT_EQ(child.exitCode(), 0);
            ASSERT_TRUE(saving.wait(30000));
            EXPECT_TRUE(saving.value());
            expected << "CHILD";
        }
        const auto list = runTask(store.tryLoadQsos());
        folders::setRootForTests(QString());
        ASSERT_TRUE(list);
        QStringList calls;
        for (const auto &r : *list)
            calls << r.callsign;
        EXPECT_EQ(calls, expected);
    }
}

// Two running copies whose log names lead to one file (both links, or one
// the file itself): the lock lies beside that file, so the save of one waits
// while the other's save holds it, and both saves are in the file.
TEST(QsoStoreLock, CopiesWhoseLogsLeadToOneFileWaitForEachOther)
{
    const QString childDir = qEnvironmentVariable(kLockDirEnv);
    if (!childDir.isEmpty())
        runLockHolder(childDir);

    for (const bool childLinked : {true, false}) {
        SCOPED_TRACE(childLinked ? "both logs links to a synced file" : "one log the file, the other a link to it");
        QTemporaryDir top;
        ASSERT_TRUE(top.isValid());
        const QString childDocuments = top.path() + "/child/documents";
        const QString parentDocuments = top.path() + "/parent/documents";
        ASSERT_TRUE(QDir().mkpath(childDocuments));
        ASSERT_TRUE(QDir().mkpath(parentDocuments));
        const QString file = childLinked ? top.path() + "/synced/log.json" : childDocuments + "/qso_log.json";
        emptyLogAt(file);
        if (childLinked)
            ASSERT_TRUE(QFile::link(file, childDocuments + "/qso_log.json"));
        ASSERT_TRUE(QFile::link(file, parentDocuments + "/qso_log.json"));

        QProcess child;
        startLockHolder(child, top.path() + "/child");
        if (HasFatalFailure())
            return;

        folders::setRootForTests(top.path() + "/parent");
        QsoStorageManager &store = QsoStorageManager::instance();
        store.resetForTests();
        TaskProbe<bool> saving(store.saveQso(lockContact("PARENT", "20250101")));
        EXPECT_FALSE(saving.wait(300)) << "a save while the other copy holds the lock waits for it";
        child.write("go\n");
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitCode(), 0);
        ASSERT_TRUE(saving.wait(30000));
        EXPECT_TRUE(saving.value());
        folders::setRootForTests(QString());

        const auto onDisk = QsoStorageManager::decode([&file] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }());
        ASSERT_TRUE(onDisk);
        QStringList calls;
        for (const auto &r : *onDisk)
            calls << r.callsign;
        EXPECT_EQ(calls, (QStringList{"PARENT", "CHILD"}));
        EXPECT_TRUE(QFileInfo(parentDocuments + "/qso_log.json").isSymLink());
    }
}

} // namespace
