// Whole-file writes where something other than a file stands at the name,
// and reads with a bound.

#include "platform/atomic_file.h"

#include "support/odd_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace atomic_file_tests {

bool isFifo(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A pipe at the name, with or without a reader on it: the write is refused at
// once, nothing reaches the reader, and the pipe stays (it is not the
// writer's to remove). Without the bound a regression fails, not hangs.
TEST(AtomicFileWrite, APipeAtTheNameIsRefusedWithoutWaitingAndLeftAlone)
{
    for (const bool withReader : {false, true}) {
        SCOPED_TRACE(withReader ? "a reader waits on it" : "no reader");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("state.json.tmp");
        std::future<bool> writing;
        FifoInPlace pipe(path);
        ASSERT_TRUE(pipe.made());
        int reader = -1;
        if (withReader) {
            reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
        }
        writing = std::async(std::launch::async, [path] { return atomic_file::writeFlushed(path, "[1,2,3]"); });
        ASSERT_EQ(writing.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the write waited on the pipe";
        EXPECT_FALSE(writing.get());
        EXPECT_TRUE(isFifo(path));
        if (reader >= 0) {
            char got[16];
            EXPECT_LE(::read(reader, got, sizeof got), 0) << "bytes went into the pipe";
            ::close(reader);
        }
    }
}

// A device node at the name (here one that swallows every byte): refused, not
// written to, and left in place.
TEST(AtomicFileWrite, ADeviceAtTheNameIsRefusedAndLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a device node needs root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("state.json.tmp");
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    EXPECT_FALSE(atomic_file::writeFlushed(path, "[1,2,3]"));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

} // namespace atomic_file_tests

namespace {

constexpr qint64 kLimit = 1 << 20;

// A caller with a limit asks for one byte more than it takes: the answer is
// the whole file up to the limit itself, and a longer one means too large,
// however large the file is (a hole costs no disk, but would cost memory).
TEST(AtomicFileRead, ABoundedReadStopsOneBytePastTheLimitSoTooLargeIsToldApartFromTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct Case {
        const char *name;
        qint64 size;
        qint64 answered;
    } cases[] = {
        {"empty", 0, 0},
        {"one byte under the limit", kLimit - 1, kLimit - 1},
        {"exactly the limit", kLimit, kLimit},
        {"one byte past the limit", kLimit + 1, kLimit + 1},
        {"three gigabytes", qint64(3) << 30, kLimit + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(sparseFile(path, c.size));
        const std::optional<qint64> before = bytesReadSoFar();
        const std::optional<QByteArray> bytes = atomic_file::readRegular(path, nullptr, kLimit + 1);
        const std::optional<qint64> after = bytesReadSoFar();
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->size(), c.answered);
        EXPECT_EQ(bytes->count('\0'), c.answered);
        if (before && after)
            EXPECT_LE(*after - *before, kLimit + 1 + 64 * 1024) << "read further than asked";
        QFile::remove(path);
    }
}

} // namespace
