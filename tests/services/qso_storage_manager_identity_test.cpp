// Edits the store's own record of the log cannot see from the file's times and
// size. The store runs in child processes (this executable again, driven line
// by line on its input) as the program would; the test edits the file between
// their operations as another program would, or runs two copies side by side.

#include "services/qso_storage_manager.h"

#include "platform/folders.h"
#include "support/qso_store_files.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qso_identity_tests {

using qso_store_files::callsIn;
using qso_store_files::callsOnDisk;
using qso_store_files::contact;
using qso_store_files::readAll;

constexpr char kRunnerDirEnv[] = "PELORIN_QSO_STORE_RUNNER_DIR";

// The child's side: one store operation per input line, answered by a line
// starting "= ". "save CALL DATE"; "update INDEX CALL" (the record at INDEX
// of a fresh load, with the new call sign); "load".
[[noreturn]] void runStore(const QString &dir)
{
    folders::setRootForTests(dir);
    QsoStorageManager &store = QsoStorageManager::instance();
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        const QStringList words = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        QString answer = QStringLiteral("?");
        if (words.size() == 3 && words[0] == "save") {
            answer = runTask(store.saveQso(contact(words[1], words[2]))) ? "OK" : "FAIL";
        } else if (words.size() == 3 && words[0] == "update") {
            const auto list = runTask(store.tryLoadQsos());
            const int index = words[1].toInt();
            answer = "FAIL";
            if (list && index < list->size()) {
                QsoRecord edited = list->at(index);
                edited.callsign = words[2];
                if (runTask(store.updateQso(index, list->at(index), edited)))
                    answer = "OK";
            }
        } else if (words.size() == 1 && words[0] == "load") {
            const auto list = runTask(store.tryLoadQsos());
            answer = list ? callsIn(*list) : QStringLiteral("FAIL");
        }
        std::printf("= %s\n", qPrintable(answer));
        std::fflush(stdout);
    }
    std::_Exit(0);
}

// A running copy of the program, as a child process working on dir's log.
class StoreProcess {
public:
    explicit StoreProcess(const QString &dir)
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(info->test_suite_name()),
                                                                         QLatin1String(info->name()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRunnerDirEnv), dir);
        m_process.setProcessEnvironment(env);
        m_process.start(QCoreApplication::applicationFilePath(), {filter});
        m_process.waitForStarted();
    }
    ~StoreProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // Sends one command and answers the child's reply.
    QString ask(const QString &command)
    {
        m_process.write(command.toLatin1() + '\n');
        // The test framework's own lines come first.
        for (;;) {
            while (!m_process.canReadLine()) {
                if (!m_process.waitForReadyRead(30000))
                    return QStringLiteral("(no reply)");
            }
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("= "))
                return QString::fromLatin1(line.mid(2));
        }
    }

private:
    QProcess m_process;
};

// Runs the child's side when this process is one.
void runAsStoreWhenAsked()
{
    const QString dir = qEnvironmentVariable(kRunnerDirEnv);
    if (!dir.isEmpty())
        runStore(dir);
}

timespec modifiedOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

bool setModified(const QString &path, timespec when)
{
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Overwrites the first `from` in the file with `to` (same length) in place, as
// an editor that saves into the same file does.
bool editInPlace(const QString &path, const QByteArray &from, const QByteArray &to)
{
    const qsizetype at = readAll(path).indexOf(from);
    if (at < 0 || from.size() != to.size())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::pwrite(fd, to.constData(), size_t(to.size()), at) == to.size();
    ::close(fd);
    return ok;
}

// The edit of the first case, each way a user makes it: the log is
// dated back, the program loads it, the file is changed in place with the same
// length and dated back again to the time the program saw. The next save must
// keep the edit. Once at once (the change time still within the racy window)
// and once after it, where only the change time shows the edit.
void expectEditsWithTheirTimeSetBackAreKept(const QString &root)
{
    const struct Case {
        const char *why;
        bool afterRacyWindow;
        bool withCopyKeepingTime; // cp -p of an edited copy, else an editor and touch -d
    } cases[] = {
        {"editor and touch -d at once", false, false},
        {"editor and touch -d after the racy window", true, false},
        {"cp -p of an edited copy after the racy window", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir(root + QStringLiteral("/store-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        folders::setRootForTests(dir.path());
        const QString main = QsoStorageManager::logPath();
        folders::setRootForTests(QString());

        StoreProcess program(dir.path());
        ASSERT_EQ(program.ask("save T1AAAA 20240101"), "OK");
        ASSERT_TRUE(setModified(main, {1600000000, 123456789}));
        ASSERT_EQ(program.ask("load"), "T1AAAA");
        const timespec seen = modifiedOf(main);
        if (c.afterRacyWindow)
            QThread::msleep(2100);
        if (c.withCopyKeepingTime) {
            const QString edited = dir.filePath("edited.json");
            ASSERT_TRUE(QFile::copy(main, edited));
            ASSERT_TRUE(editInPlace(edited, "T1AAAA", "T1CCCC"));
            ASSERT_TRUE(setModified(edited, seen));
            ASSERT_EQ(QProcess::execute("cp", {"-p", edited, main}), 0);
        } else {
            ASSERT_TRUE(editInPlace(main, "T1AAAA", "T1CCCC"));
            ASSERT_TRUE(setModified(main, seen));
        }
        ASSERT_EQ(modifiedOf(main).tv_sec, seen.tv_sec);

        ASSERT_EQ(program.ask("save T2BBBB 20240102"), "OK");
        EXPECT_EQ(callsOnDisk(main, "(unreadable)"), "T2BBBB T1CCCC");
    }
}

TEST(QsoStoreIdentity, AnEditInPlaceWithItsTimeSetBackIsKeptByTheNextSave)
{
    runAsStoreWhenAsked();
    expectEditsWithTheirTimeSetBackAreKept(QDir::tempPath());
}

// A loop-mounted ext4 with 128-byte inodes, which keeps whole-second times;
// the reason why not when it cannot be made here.
class WholeSecondDisk {
public:
    WholeSecondDisk()
    {
        if (::geteuid() != 0) {
            m_unavailable = QStringLiteral("loop-mounting a whole-second file system needs root");
            return;
        }
        const QString mkfs = QStandardPaths::findExecutable("mkfs.ext4", {"/usr/sbin", "/sbin"});
        if (mkfs.isEmpty()) {
            m_unavailable = QStringLiteral("mkfs.ext4 is not installed");
            return;
        }
        const QString image = m_work.filePath("disk.img");
        m_mountPoint = m_work.filePath("mnt");
        QFile file(image);
        if (!m_work.isValid() || !QDir().mkpath(m_mountPoint) || !file.open(QIODevice::WriteOnly) || !file.resize(32 << 20)) {
            m_unavailable = QStringLiteral("cannot make the disk image");
            return;
        }
        file.close();
        QProcess run;
        run.start(mkfs, {"-q", "-F", "-I", "128", image});
        if (!run.waitForFinished(60000) || run.exitCode() != 0) {
            m_unavailable = QStringLiteral("mkfs.ext4 -I 128 failed: ") + QString::fromLocal8Bit(run.readAllStandardError());
            return;
        }
        run.start("mount", {"-o", "loop", image, m_mountPoint});
        if (!run.waitForFinished(60000) || run.exitCode() != 0) {
            m_unavailable = QStringLiteral("no loop device to mount on: ") + QString::fromLocal8Bit(run.readAllStandardError());
            return;
        }
        m_mounted = true;
        const QString probe = m_mountPoint + QStringLiteral("/probe");
        QFile(probe).open(QIODevice::WriteOnly);
        const timespec half{1600000000, 500000000};
        if (!setModified(probe, half) || modifiedOf(probe).tv_nsec != 0)
            m_unavailable = QStringLiteral("the loop-mounted ext4 keeps sub-second times");
    }
    ~WholeSecondDisk()
    {
        // Lazily: a child that is slow to exit must not keep the mount.
        if (m_mounted)
            QProcess::execute("umount", {"-l", m_mountPoint});
    }
    const QString &unavailable() const { return m_unavailable; }
    const QString &path() const { return m_mountPoint; }

private:
    QTemporaryDir m_work;
    QString m_mountPoint;
    QString m_unavailable;
    bool m_mounted = false;
};

TEST(QsoStoreIdentity, OnAWholeSecondDiskAnEditInPlaceWithItsTimeSetBackIsKept)
{
    runAsStoreWhenAsked();
    WholeSecondDisk disk;
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    expectEditsWithTheirTimeSetBackAreKept(disk.path());
}

quint64 inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Two running copies on one log: A saves; within the same second B makes
// same-length updates, which push A's file out past the oldest backup, so the
// system may give its inode number to B's next file, of the same size and the
// same whole-second times; A's next save must still see B's updates.
TEST(QsoStoreIdentity, OnAWholeSecondDiskASecondRunningCopysUpdatesAreNotWrittenOver)
{
    runAsStoreWhenAsked();
    WholeSecondDisk disk;
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();

    // Within one second the identities would match exactly: tried again, a
    // few times, when the sequence crossed into the next second.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        QTemporaryDir dir(disk.path() + QStringLiteral("/store-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        folders::setRootForTests(dir.path());
        const QString main = QsoStorageManager::logPath();
        folders::setRootForTests(QString());
        StoreProcess a(dir.path());
        StoreProcess b(dir.path());
        ASSERT_EQ(a.ask("save A0AAAA 20240101"), "OK");
        ASSERT_EQ(b.ask("load"), "A0AAAA");
        ASSERT_EQ(a.ask("load"), "A0AAAA");

        // Starts just after a second begins.
        timespec now{};
        do {
            QThread::msleep(5);
            ::clock_gettime(CLOCK_REALTIME, &now);
        } while (now.tv_nsec > 50'000'000);
        const time_t second = now.tv_sec;
        ASSERT_EQ(a.ask("save A1AAAA 20240102"), "OK");
        const quint64 ofA = inodeOf(main);
        // The system gives a freed number back soon; B updates until it may have.
        int updates = 0;
        while (updates < 8 && (updates < 5 || inodeOf(main) != ofA))
            ASSERT_EQ(b.ask(QStringLiteral("update 0 B%1BBBB").arg(++updates)), "OK");
        // A's remembered file is held, so its number is not given to B's.
        EXPECT_NE(inodeOf(main), ofA);
        ::clock_gettime(CLOCK_REALTIME, &now);
        const bool withinOneSecond = now.tv_sec == second;

        ASSERT_EQ(a.ask("save A2AAAA 20240103"), "OK");
        EXPECT_EQ(callsOnDisk(main, "(unreadable)"), QStringLiteral("A2AAAA B%1BBBB A0AAAA").arg(updates).toStdString());
        if (withinOneSecond || HasFailure())
            return;
    }
}

} // namespace qso_identity_tests
