#include "platform/atomic_file.h"

#include "support/odd_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
