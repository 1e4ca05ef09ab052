/*
 * Tests worked_grids_reader, which turns a JSON QSO log into worked four-character squares with
 * per-square QSO counts, full grids and call signs. Fixture files and inline bytes cover the
 * counting rules and damaged input, where the reader keeps what it had parsed before the fault.
 * Two file-level tests check the size bound and a named pipe in the log's place, which must give
 * an empty result without blocking.
 */
#include "grid_locator/worked_grids_reader.h"

#include "support/odd_files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace {

using worked_grids_reader::WorkedGrids;

// Reads a fixture from the test data folder. A failed open is reported, but whatever was read,
// possibly nothing, is still returned.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(PELORIN_TEST_DATA_DIR "/qso_log/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

TEST(WorkedGridsReader, CountsByTheRulesOfTheLog)
{
    const WorkedGrids g = worked_grids_reader::read(fixture("counting_rules.json"));
    // An empty "gridsquare" is present, so "grid" is not read; null counts as absent.
    // Grids are upper-cased but not trimmed; a leading blank makes its own key.
    EXPECT_EQ(g.squares, (QStringList{"JO22", "IO91", "JN18", " IN5"}));
    EXPECT_EQ(g.qsoCountBySquare.value("JO22"), 3);
    EXPECT_EQ(g.gridsBySquare.value("JO22"), (QStringList{"JO22AB", "JO22CD"}));
    EXPECT_EQ(g.callsignsBySquare.value("JO22"), (QStringList{"DL1ABC", "PA3XYZ"})) << "trimmed, without repeats";
    EXPECT_EQ(g.qsoCountBySquare.value("IO91"), 2);
    EXPECT_EQ(g.gridsBySquare.value("IO91"), (QStringList{"IO91WM", "IO91"}));
    EXPECT_EQ(g.callsignsBySquare.value("IO91"), (QStringList{"G4BBB", "G4CCC"}));
    EXPECT_EQ(g.qsoCountBySquare.value("JN18"), 2) << "a QSO without a call sign still counts";
    EXPECT_FALSE(g.callsignsBySquare.contains("JN18"));
    // The key is the first four characters, blank included: " IN53" becomes " IN5".
    EXPECT_EQ(g.gridsBySquare.value(" IN5"), (QStringList{" IN53"}));
    EXPECT_FALSE(g.qsoCountBySquare.contains("JN1"));
}

TEST(WorkedGridsReader, BrokenLogsKeepWhatWasReadBeforeTheFault)
{
    struct Case {
        const char *file;
        QStringList squares;
    };
    // Each broken fixture faults partway. The squares parsed before the fault are kept, while a
    // top level that is not a list gives nothing.
    const Case cases[] = {
        {"truncated.json", {"JO22", "JO33"}},
        {"not_an_object.json", {"JO22"}},
        {"wrong_type.json", {"JO22"}},
        {"not_a_list.json", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(worked_grids_reader::read(fixture(c.file)).squares, c.squares) << c.file;

    struct Inline {
        const char *name;
        QByteArray bytes;
        QStringList squares;
    };
    // Numbers and flags are turned into text and upper-cased, so true becomes "TRUE". A
    // wrong-typed grid or call sign, malformed UTF-8 or an inner list ends the reading at that
    // entry. Text after the closing bracket does not discard what was read.
    const Inline inlines[] = {
        {"empty file", "", {}},
        {"bare string", "\"JO22\"", {}},
        {"numbers and flags read as text", R"([{"gridsquare": 1234}, {"gridsquare": true}, {"gridsquare": 12.5}])", {"1234", "TRUE", "12.5"}},
        {"list where a grid belongs", R"([{"gridsquare": "JO22"}, {"grid": ["IO91"]}, {"gridsquare": "JO33"}])", {"JO22"}},
        {"call sign of the wrong type", R"([{"gridsquare": "JO22"}, {"gridsquare": "JO33", "callsign": {}}])", {"JO22"}},
        {"nested list of lists", R"([[{"gridsquare": "JO22"}]])", {}},
        {"malformed UTF-8 in a call sign", QByteArray("[{\"gridsquare\":\"JO22\"},{\"gridsquare\":\"JO33\",\"callsign\":\"\xff\xfe\"}]"), {"JO22"}},
        {"trailing garbage", R"([{"gridsquare": "JO22"}] xyz)", {"JO22"}},
    };
    for (const Inline &c : inlines)
        EXPECT_EQ(worked_grids_reader::read(c.bytes).squares, c.squares) << c.name;
}

TEST(WorkedGridsReader, AHugeLogIsReadUpToItsBound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qso_log.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One QSO, then a call sign far longer than the bound: the file is read
    // only that far and the reading ends with the QSO it had.
    f.write(R"([{"callsign":"DL1ABC","gridsquare":"JO22"},{"gridsquare":"JO33","callsign":")");
    // 1 MiB blocks are written until more than maxLogBytes follow the opening quote. The second
    // call sign therefore never closes within the bound.
    const QByteArray block(1 << 20, 'A');
    for (qint64 written = 0; written <= worked_grids_reader::maxLogBytes; written += block.size())
        f.write(block);
    f.write(R"("}])");
    f.close();
    const WorkedGrids g = worked_grids_reader::readFile(path);
    EXPECT_EQ(g.squares, QStringList{"JO22"});
    // A missing file reads as a default WorkedGrids.
    EXPECT_EQ(worked_grids_reader::readFile(dir.filePath(QStringLiteral("missing.json"))), WorkedGrids{});
}

// The map reads the log outside the store: a pipe in its place gives an empty
// reading at once instead of holding a worker thread for good.
TEST(WorkedGridsReader, APipeInTheLogsPlaceReadsAsNothingAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qso_log.json"));
    FifoInPlace pipe(path);
    ASSERT_TRUE(pipe.made());
    // The reading runs on a pool thread. If the open blocked on the pipe, the test would fail at
    // the 5 s poll limit instead of hanging.
    QFuture<WorkedGrids> reading = QtConcurrent::run([path] { return worked_grids_reader::readFile(path); });
    QElapsedTimer waited;
    waited.start();
    while (!reading.isFinished() && waited.elapsed() < 5000)
        QThread::msleep(10);
    ASSERT_TRUE(reading.isFinished()) << "the reading waited on the pipe";
    EXPECT_EQ(reading.result(), WorkedGrids{});
}

} // namespace
