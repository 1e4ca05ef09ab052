/*
 * Checks the contact import path from file bytes to the stored log. qso_import::parse turns bytes
 * into accepted records, per-reason rejection counts and a refusal. readFile adds the size,
 * existence and pipe checks, and summary and refusalMessage turn those results into a message
 * text, tone and duration. The fixture tests pass accepted records to
 * QsoStorageManager::importQsos under a temporary folder root, covering duplicates by dedupKey,
 * newest-first order, untouched files when nothing is added, and write failures. Every parse gets
 * the same fixed day and clock, so two-digit years and missing timestamps resolve alike on each
 * run.
 */
#include "services/qso_import.h"

#include "platform/folders.h"
#include "services/qso_export.h"
#include "services/qso_storage_manager.h"
#include "support/odd_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>

namespace qso_import_test_detail {

// Fixed import day. A two-digit-year date falling after it is rejected rather than read as 20yy:
// 01/01/99 gives 2099 and is refused. 10/01/26, which is this very day, is accepted.
const QDate kImportToday(2026, 1, 10);
// Import clock handed to parse. Accepted records whose timestamp is absent or not a string take
// this value, and the timestamp cases compare against it.
const QDateTime kImportNow(kImportToday, QTime(8, 0), QTimeZone::utc());

// Binds parse to the fixed day and clock, so results do not depend on when the tests run.
qso_import::Parsed parse(const char *json) { return qso_import::parse(QByteArray(json), kImportToday, kImportNow); }

// Builds a record in which only call, satellite, date and time vary. Two contacts made here differ
// only where a case wants them to.
QsoRecord importContact(const QString &call, const QString &sat, const QString &date, const QString &time)
{
    // The timestamp carries 123 ms, so the later equality checks on kept and decoded records
    // include sub-second precision.
    return QsoRecord(call, sat, date, time, "FM", "JO62qm", "2M", "145.990", "70CM", "437.800", "G0XYZ", "IO91wm",
                     QDateTime(QDate(2025, 3, 14), QTime(7, 16, 0, 123), QTimeZone::utc()));
}

QByteArray readAll(const QString &path)
{
    // Returns an empty array when the file cannot be opened. A missing log then compares as empty
    // instead of stopping the test.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file beside the log, by name, with its bytes.
QMap<QString, QByteArray> logFolder()
{
    // Snapshot of the log folder, used to prove that an import which adds nothing rewrites no
    // file.
    QMap<QString, QByteArray> out;
    // The folder comes from logPath, so it follows whichever root setRootForTests set last.
    const QDir dir = QFileInfo(QsoStorageManager::logPath()).absoluteDir();
    // Hidden files are listed too, so any extra file written beside the log shows up in the
    // comparison. Lock files are left out of the snapshot.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        if (!name.endsWith(".lock"))
            out.insert(name, readAll(dir.filePath(name)));
    return out;
}

// A file system whose flushed writes all report failure. It is installed with
// setFileSystemForTests to make an import's write fail after the log was already saved normally.
class FailingWrites : public qso_storage_manager::FileSystem {
public:
    bool writeFlushed(const QString &, const QByteArray &) override { return false; }
};

} // namespace qso_import_test_detail

namespace {

using namespace qso_import_test_detail;

TEST(QsoImport, EntriesAreRepairedOrRejectedForTheirReason)
{
    // One entry per case, with either the stored date and time it must yield or the rejection
    // counter it must raise.
    const struct Case {
        const char *name;
        const char *entry;
        // Accepted: the date and time stored; rejected: the reason counted.
        const char *date = nullptr;
        const char *time = nullptr;
        // Member pointer into Rejections naming the counter expected to reach 1. It stays null for
        // accepted cases.
        int qso_import::Rejections::*reason = nullptr;
    } cases[] = {
        {"ISO date and four digits", R"({"callsign":"dl1aa","sat_name":"SO-50","qso_date":"2024-03-07","time_on":"1234"})",
         "20240307", "12:34"},
        {"older keys, dd/MM/yy and HH.MM", R"({"callsign":"DL1AA","satellite":"SO-50","qsoDate":"07/03/24","timeOn":"12.34"})",
         "20240307", "12:34"},
        {"dd/MM/yyyy and six digits", R"({"callsign":"DL1AA","sat_name":"SO-50","qso_date":"07/03/2024","time_on":"123456"})",
         "20240307", "12:34:56"},
        {"an ISO date-time keeps its date", R"({"callsign":"DL1AA","sat_name":"SO-50","qso_date":"2024-03-07T10:00:00Z","time_on":"12:34"})",
         "20240307", "12:34"},
        {"a trailing Z", R"({"callsign":"DL1AA","sat_name":"SO-50","qso_date":"20240307","time_on":"12:34:56Z"})",
         "20240307", "12:34:56"},
        {"a zero offset", R"({"callsign":"DL1AA","sat_name":"SO-50","qso_date":"20240307","time_on":"12:34:56+00:00"})",
         "20240307", "12:34:56"},
        {"another zone is bad", R"({"callsign":"DL1AA","sat_name":"SO-50","qso_date":"20240307","time_on":"12:34:56+02:00"})",
         nullptr, nullptr, &qso_import::Rejections::badDateTime},
        {"a two-digit year after today is bad, not 20yy", R"({"callsign":"DL1AA","sat_name":"SO-50","qso_date":"01/01/99","time_on":"12:00"})",
         nullptr, nullptr, &qso_import::Rejections::badDateTime},
        {"a two-digit year of today is fine", R"({"callsign":"DL1AA","sat_name":"SO-50","qso_date":"10/01/26","time_on":"12:00"})",
         "20260110", "12:00"},
        {"hour 24 is bad", R"({"callsign":"DL1AA","sat_name":"SO-50","qso_date":"20240307","time_on":"24:00"})",
         nullptr, nullptr, &qso_import::Rejections::badDateTime},
        {"31 February is bad", R"({"callsign":"DL1AA","sat_name":"SO-50","qso_date":"20240231","time_on":"12:00"})",
         nullptr, nullptr, &qso_import::Rejections::badDateTime},
        {"an array call sign", R"({"callsign":["DL1AA"],"sat_name":"SO-50","qso_date":"20240307","time_on":"12:00"})",
         nullptr, nullptr, &qso_import::Rejections::unreadable},
        {"a 65-character call sign", R"({"callsign":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","sat_name":"SO-50","qso_date":"20240307","time_on":"12:00"})",
         nullptr, nullptr, &qso_import::Rejections::unreadable},
        {"an object as mode", R"({"callsign":"DL1AA","sat_name":"SO-50","qso_date":"20240307","time_on":"12:00","mode":{"a":1}})",
         nullptr, nullptr, &qso_import::Rejections::unreadable},
        {"an empty call sign", R"({"callsign":"","sat_name":"SO-50","qso_date":"20240307","time_on":"12:00"})",
         nullptr, nullptr, &qso_import::Rejections::missing},
        {"no satellite at all", R"({"callsign":"DL1AA","qso_date":"20240307","time_on":"12:00"})",
         nullptr, nullptr, &qso_import::Rejections::missing},
        {"a number", R"(42)", nullptr, nullptr, &qso_import::Rejections::notRecord},
    };
    // SCOPED_TRACE tags each failure with the case name, since every case runs the same
    // assertions.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each entry is wrapped in a one-element array because parse reads a whole file. A top
        // level that is not an array would be refused rather than counted.
        const qso_import::Parsed parsed = parse((QByteArray("[") + c.entry + "]").constData());
        // None of these entry faults refuses the file; each ends as an accepted record or one
        // counted rejection.
        ASSERT_EQ(parsed.refusal, qso_import::Refusal::none);
        // A set date marks an accepted case; its time is always set alongside it.
        if (c.date) {
            ASSERT_EQ(parsed.accepted.size(), 1);
            EXPECT_EQ(parsed.accepted[0].qsoDate, c.date);
            EXPECT_EQ(parsed.accepted[0].timeOn, c.time);
            // Every accepted case uses a call that reads DL1AA once upper-cased, including the
            // lower-case first case.
            EXPECT_EQ(parsed.accepted[0].callsign, "DL1AA");
            EXPECT_EQ(parsed.rejected.total(), 0);
        } else {
            EXPECT_TRUE(parsed.accepted.isEmpty());
            EXPECT_EQ(parsed.rejected.total(), 1);
            // Read through the member pointer. For example, the +02:00 case must raise badDateTime
            // to 1, and a total of 1 shows that no other counter moved.
            EXPECT_EQ(parsed.rejected.*c.reason, 1);
        }
    }
}

TEST(QsoImport, ValuesAreCleanedAndNumbersKeepTheirShortestText)
{
    // One entry exercising each cleaning step. The call loses its padding and control character
    // and is upper-cased, ariss maps to ISS, and the grid becomes upper-case letters then
    // lower-case. The numeric frequencies become text, and a null band becomes empty.
    const qso_import::Parsed parsed = parse(
        R"([{"callsign":" dl1aa\u0007 ","sat_name":"ariss","qso_date":"20240307","time_on":"12:00","mode":"fm",
             "grid":"jo62QM","rxFreq":437.8,"freq":145.99,"band":null,"my_callsign":"g0xyz","timestamp":"2024-03-07T12:00:05.000Z"}])");
    ASSERT_EQ(parsed.accepted.size(), 1);
    const QsoRecord &r = parsed.accepted[0];
    // The blanks and the BEL character around the call are gone, not just the case changed.
    EXPECT_EQ(r.callsign, "DL1AA");
    EXPECT_EQ(r.satellite, "ISS");
    EXPECT_EQ(r.mode, "FM");
    // Grid cleaning fixes the case per pair: jo62QM becomes JO62qm.
    EXPECT_EQ(r.grid, "JO62qm");
    // freq fills txFreq. The JSON number 145.99 keeps its shortest text rather than gaining
    // padding digits.
    EXPECT_EQ(r.txFreq, "145.99");
    EXPECT_EQ(r.rxFreq, "437.8");
    EXPECT_EQ(r.txBand, "");
    EXPECT_EQ(r.myCallsign, "G0XYZ");
    // The millisecond-bearing ISO timestamp is read as UTC.
    EXPECT_EQ(r.timestamp, QDateTime(QDate(2024, 3, 7), QTime(12, 0, 5), QTimeZone::utc()));
    // An entry with no timestamp key takes the import clock; single-letter call and satellite are
    // still accepted.
    const qso_import::Parsed unstamped = parse(R"([{"callsign":"A","sat_name":"B","qso_date":"20240307","time_on":"12:00"}])");
    EXPECT_EQ(unstamped.accepted.at(0).timestamp, kImportNow);
}

TEST(QsoImport, EachKeyIsReadAsTheFileMeansIt)
{
    // Fields shared by every case. Each case appends its own keys after them inside the same
    // object.
    const char *base = R"("callsign":"DL1AA","qso_date":"20240307","time_on":"12:00")";
    const QDateTime stamped(QDate(2024, 3, 7), QTime(12, 0, 5), QTimeZone::utc());
    // Rules shown by the cases below. The last of a repeated key wins. For the satellite, a null
    // sat_name falls back to satellite, and satellite is ignored when sat_name is present. For the
    // band, a null band gives empty without falling back to txBand, yet a list under either band
    // key spoils the entry. A number reads as its text. A timestamp that is not a string becomes
    // the import time.
    const struct Case {
        const char *name;
        const char *rest;
        // Accepted: the satellite, band and timestamp stored; else rejected as unreadable.
        const char *satellite = nullptr;
        const char *band = "";
        // Defaults for the common accepted case: empty band and the import clock. A null satellite
        // marks a case that must be rejected as unreadable.
        QDateTime timestamp = kImportNow;
    } cases[] = {
        {"a key given twice takes its last value", R"("sat_name":"AO-91","mode":"FM","sat_name":"SO-50")", "SO-50"},
        {"a null newer key gives way to the older", R"("sat_name":null,"satellite":"AO-91")", "AO-91"},
        {"the older satellite key is not read beside the newer", R"("sat_name":"SO-50","satellite":[1])", "SO-50"},
        {"a null newer band is empty, not the older", R"("sat_name":"SO-50","band":null,"txBand":"2m")", "SO-50"},
        {"an older band that is a list spoils the entry", R"("sat_name":"SO-50","band":"2m","txBand":[])"},
        {"a list the last time spoils the entry", R"("sat_name":"SO-50","band":"2m","band":["2m"])"},
        {"a number band reads as its text", R"("sat_name":"SO-50","txBand":2)", "SO-50", "2"},
        {"nested values under other keys are skipped",
         R"("sat_name":"SO-50","notes":{"callsign":[],"band":{"x":null}},"band":"70cm")", "SO-50", "70CM"},
        {"a timestamp is read", R"("sat_name":"SO-50","timestamp":"2024-03-07T12:00:05.000Z")", "SO-50", "", stamped},
        {"a timestamp that is a list is the import time", R"("sat_name":"SO-50","timestamp":["2024-03-07T12:00:05.000Z"])",
         "SO-50"},
        {"a number timestamp is the import time", R"("sat_name":"SO-50","timestamp":20240307)", "SO-50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qso_import::Parsed parsed =
            parse((QByteArray("[{") + base + "," + c.rest + "}]").constData());
        ASSERT_EQ(parsed.refusal, qso_import::Refusal::none);
        // Cases with no satellite expect exactly one unreadable rejection and nothing accepted.
        if (!c.satellite) {
            EXPECT_TRUE(parsed.accepted.isEmpty());
            EXPECT_EQ(parsed.rejected.unreadable, 1);
            continue;
        }
        ASSERT_EQ(parsed.accepted.size(), 1);
        EXPECT_EQ(parsed.accepted[0].satellite, c.satellite);
        EXPECT_EQ(parsed.accepted[0].txBand, c.band);
        EXPECT_EQ(parsed.accepted[0].timestamp, c.timestamp);
    }
}

// A file exactly as the log writes it and the same entries laid out another
// way are read alike: every repair, cleaning and rejection, in file order.
TEST(QsoImport, TheWrittenFormAndTheSameFileReindentedImportAlike)
{
    QList<QsoRecord> written;
    // Mode and grid default to the already clean forms, so only the rows that pass other values
    // test their cleaning.
    auto add = [&written](const QString &call, const QString &sat, const QString &date, const QString &time,
                          const QString &mode = "FM", const QString &grid = "JO62qm") {
        QsoRecord r = importContact(call, sat, date, time);
        r.mode = mode;
        r.grid = grid;
        written.append(r);
    };
    // Seven rows: three needing repair, three rejected for different reasons, and one CW row with
    // a trailing Z. That gives four accepted and three rejected.
    add("dl1aa", "ariss", "2024-03-07", "1234", "fm", "jo62QM");
    add("DL1AB", "SO-50", "20240307", "12:35", "fm", "jo62QM");
    add(QString::fromUtf8("ÖZ1AC"), " AO-91 ", "07/03/24", "12.36");
    add("DL1AD", "SO-50", "20240231", "12:37");            // bad date
    add("", "SO-50", "20240307", "12:38");                 // missing call sign
    add("DL1AF", "SO-50", "20240307", QString(65, 'A'));   // unreadable time
    add("DL1AG", "RS-44", "20240308", "23:59:59Z", "cw", "");
    // encode yields the exact bytes the log itself writes, so the first parse reads that layout
    // unchanged.
    const QByteArray bytes = QsoStorageManager::encode(written);
    QByteArray reindented = bytes;
    // Inserts a newline and indent between entries and a blank after commas between string values.
    // Only whitespace differs from the written form.
    reindented.replace("},{", "},\n  {").replace("\",\"", "\", \"");
    // Guards that the replacements matched, since otherwise the two parses would agree trivially.
    ASSERT_NE(reindented, bytes);

    const qso_import::Parsed fromWritten = qso_import::parse(bytes, kImportToday, kImportNow);
    const qso_import::Parsed fromOther = qso_import::parse(reindented, kImportToday, kImportNow);
    ASSERT_EQ(fromWritten.refusal, qso_import::Refusal::none);
    ASSERT_EQ(fromOther.refusal, qso_import::Refusal::none);
    // The four accepted records are the three repaired rows and the CW row. The index after them
    // is therefore the last row, whose Z is dropped from the time.
    ASSERT_EQ(fromWritten.accepted.size(), 4);
    EXPECT_EQ(fromWritten.accepted[0].callsign, "DL1AA");
    EXPECT_EQ(fromWritten.accepted[0].satellite, "ISS");
    EXPECT_EQ(fromWritten.accepted[0].grid, "JO62qm");
    // A non-ASCII letter survives cleaning unchanged, since it is already upper-case.
    EXPECT_EQ(fromWritten.accepted[2].callsign, QString::fromUtf8("ÖZ1AC"));
    EXPECT_EQ(fromWritten.accepted[3].timeOn, "23:59:59");
    EXPECT_EQ(fromWritten.accepted, fromOther.accepted);
    // Each reason counter must match, not just the total.
    for (const auto reason : {&qso_import::Rejections::missing, &qso_import::Rejections::badDateTime,
                              &qso_import::Rejections::unreadable, &qso_import::Rejections::notRecord})
        EXPECT_EQ(fromWritten.rejected.*reason, fromOther.rejected.*reason);
    EXPECT_EQ(fromWritten.rejected.total(), 3);
}

TEST(QsoImport, HostileFilesEndInARefusalNotACrash)
{
    const QByteArray kGood = R"({"callsign":"DL1AA","sat_name":"SO-50","qso_date":"20240307","time_on":"12:00"})";
    // A good entry (depth 2 inside the file's array) with a value nested to depth levels in all.
    auto nestedTo = [&](int depth) {
        QByteArray entry = kGood;
        entry.chop(1);
        // Adds depth minus two bracket pairs, because the array and the entry object already give
        // two levels. For example, depth 5 adds three [ and three ].
        return "[" + entry + R"(,"notes":)" + QByteArray(depth - 2, '[') + QByteArray(depth - 2, ']') + "}]";
    };
    // 100000 nested arrays as a single entry. It must end as one rejection, with no refusal.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    // An 8 MiB string as the file's only entry; it counts as one rejection.
    QByteArray huge = "[\"" + QByteArray(8 * 1024 * 1024, 'x') + "\"]";
    // 2000 objects whose four key fields all have the wrong type, then a trailing null. That makes
    // 2001 rejections.
    QByteArray wrongTypes = "[";
    for (int i = 0; i < 2000; ++i)
        wrongTypes += R"({"callsign":1,"sat_name":[],"qso_date":{},"time_on":true},)";
    wrongTypes += "null]";
    // Expected result per input. A refusal comes only when the start cannot be read (readFailed),
    // the top level is not an array (notJsonArray) or the array is empty (noQsos). The other
    // damage cases end as counted rejections, and good entries before a fault are still accepted.
    const struct Case {
        const char *name;
        QByteArray bytes;
        qso_import::Refusal refusal;
        int rejected;
        // Accepted count, zero unless a case keeps good entries.
        qsizetype accepted = 0;
    } cases[] = {
        {"deep nesting", deep, qso_import::Refusal::none, 1},
        {"a huge string", huge, qso_import::Refusal::none, 1},
        {"wrong types everywhere", wrongTypes, qso_import::Refusal::none, 2001},
        {"invalid UTF-8 in an entry", QByteArray("[{\"callsign\":\"\xff\xfe\"}]"), qso_import::Refusal::none, 1},
        {"invalid UTF-8 and no array", QByteArray("\xff\xfe[\0{\0"), qso_import::Refusal::readFailed, 0},
        {"an object at the top", QByteArray("{\"callsign\":\"DL1AA\"}"), qso_import::Refusal::notJsonArray, 0},
        {"not JSON", QByteArray("callsign,date\n"), qso_import::Refusal::notJsonArray, 0},
        {"truncated", QByteArray("[{\"callsign\":\"DL"), qso_import::Refusal::none, 1},
        {"an empty array", QByteArray(" [ ] "), qso_import::Refusal::noQsos, 0},
        {"a fault after good entries keeps them", QByteArray("[") + kGood + "," + kGood + ",", qso_import::Refusal::none, 1, 2},
        {"text after the array", QByteArray("[") + kGood + "] " + kGood, qso_import::Refusal::none, 1, 1},
        {"a brace after every comma", "[" + QByteArray(",{").repeated(100000), qso_import::Refusal::none, 1},
        {"an entry start after every entry's fault", "[" + QByteArray(R"({"a":1,)").repeated(100000), qso_import::Refusal::none, 1},
        {"no separator between any two entries", "[" + QByteArray("{}").repeated(100000) + "]", qso_import::Refusal::none, 100000},
        {"a brace in place of every entry's comma", "[" + QByteArray(R"({"a":1}"b":2})").repeated(100000) + "]",
         qso_import::Refusal::none, 1},
        {"an entry nested to the limit", nestedTo(qso_import::maxNesting), qso_import::Refusal::none, 0, 1},
        {"an entry nested past the limit", nestedTo(qso_import::maxNesting + 1), qso_import::Refusal::none, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qso_import::Parsed parsed = qso_import::parse(c.bytes, kImportToday, kImportNow);
        // Refusal, accepted count and rejection total are all checked, so a case cannot pass by
        // refusing what it should only count.
        EXPECT_EQ(parsed.refusal, c.refusal);
        EXPECT_EQ(parsed.accepted.size(), c.accepted);
        EXPECT_EQ(parsed.rejected.total(), c.rejected);
    }
}

// A log cut short or damaged in places: every whole entry outside the damage
// is read, and each damaged stretch (the broken end of an array counts as
// one) is counted as an entry that could not be read. An entry is whole only
// where it ends as an entry ends, so a brace in place of one of its commas
// does not make its first part a contact.
TEST(QsoImport, AnArrayThatBreaksOffOrHoldsADamagedEntryGivesEveryEntryThatCanBeRead)
{
    // Four entries, the last with a nested notes value, so cuts can land inside a string, between
    // entries or inside nesting.
    const QByteArray log = R"([
  {"callsign":"DL1AA","sat_name":"SO-50","qso_date":"20240301","time_on":"12:00"},
  {"callsign":"K1BB","sat_name":"AO-91","qso_date":"20240302","time_on":"13:00"},
  {"callsign":"G0CC","sat_name":"ISS","qso_date":"20240303","time_on":"14:00"},
  {"callsign":"F5DD","sat_name":"RS-44","qso_date":"20240304","time_on":"15:00","notes":{"rig":["IC-705",{"watts":5}]}}
]
)";
    // The log up to (and with) the first text of mark, and what is left after cutting there.
    const auto cutAfter = [&](const char *mark) {
        const qsizetype at = log.indexOf(mark);
        // A mark absent from the log is reported here, so a typo in a case is not mistaken for a
        // cut.
        EXPECT_GE(at, 0) << mark;
        // The cut keeps the mark itself. For example, the mark ending in G0 leaves the third entry
        // open inside its call string.
        return log.left(at + qsizetype(std::strlen(mark)));
    };
    const auto replaced = [&](const char *what, const QByteArray &with) {
        // Each replaced text must occur exactly once, so a case damages only the place it names.
        EXPECT_EQ(log.count(what), 1) << what;
        return QByteArray(log).replace(what, with);
    };
    // reasonsText output for a single unreadable stretch, compared in full including the em dash.
    // A case with nothing rejected expects an empty string.
    const QString once = QString::fromUtf8(" \u2014 1 could not be read");
    const QStringList all = {"DL1AA", "K1BB", "G0CC", "F5DD"};
    const struct Case {
        const char *name;
        QByteArray bytes;
        QStringList calls;
        // Expected reasonsText for the result, empty when nothing was rejected.
        QString reasons;
    } cases[] = {
        {"whole", log, all, QString()},
        {"cut inside a string", cutAfter(R"("callsign":"G0)"), {"DL1AA", "K1BB"}, once},
        {"cut after a comma", cutAfter(R"("time_on":"13:00"},)"), {"DL1AA", "K1BB"}, once},
        {"cut between entries", cutAfter(R"("time_on":"14:00"})"), {"DL1AA", "K1BB", "G0CC"}, once},
        {"cut inside a nested value", cutAfter(R"({"watts":)"), {"DL1AA", "K1BB", "G0CC"}, once},
        {"cut before the closing bracket", log.left(log.lastIndexOf(']')), {"DL1AA", "K1BB", "G0CC", "F5DD"}, once},
        {"cut right after the opening bracket", log.left(1), {}, once},
        {"an entry damaged in the middle", replaced(R"("qso_date":"20240302")", QByteArray(21, '\0')),
         {"DL1AA", "G0CC", "F5DD"}, once},
        {"an entry with bytes that are not UTF-8", replaced("K1BB", "K1\xff\xfe"), {"DL1AA", "G0CC", "F5DD"}, once},
        {"an entry whose last closing quote is lost", replaced(R"("13:00"})", R"("13:00})"),
         {"DL1AA", "G0CC", "F5DD"}, once},
        {"an entry that lost its closing brace", replaced(R"("13:00"})", R"("13:00")"), {"DL1AA", "G0CC", "F5DD"}, once},
        {"damaged and cut short", replaced(R"("qso_date":"20240302")", QByteArray(21, '\0')).left(log.indexOf(R"({"watts")")),
         {"DL1AA", "G0CC"}, QString::fromUtf8(" \u2014 2 could not be read")},
        // A separator lost between two whole entries loses neither.
        {"the comma between two entries lost", replaced(R"("13:00"},)", R"("13:00"})"), all, QString()},
        {"the comma between two entries turned into a blank", replaced(R"("13:00"},)", R"("13:00"} )"), all, QString()},
        {"the comma between two entries turned into a NUL", replaced(R"("13:00"},)", QByteArray("\"13:00\"}\0", 9)), all,
         QString()},
        {"the comma between two entries turned into a brace", replaced(R"("13:00"},)", R"("13:00"}})"), all, QString()},
        {"two entries run together", replaced("\"13:00\"},\n  {", R"("13:00"}{)"), all, QString()},
        {"every comma between entries lost", QByteArray(log).replace("},\n", "}\n"), all, QString()},
        {"a zeroed stretch between two entries", replaced("\"13:00\"},\n", QByteArray("\"13:00\"}\0\0\0\0", 11)), all, once},
        {"a damaged entry run together with the next", replaced(R"("qso_date":"20240302")", QByteArray(21, '\0')).replace("\"13:00\"},\n  {", "\"13:00\"}{"),
         {"DL1AA", "G0CC", "F5DD"}, once},
        // A comma in an entry turned into a brace: the part before it is no contact.
        {"a comma inside an entry turned into a brace", replaced(R"("sat_name":"AO-91",)", R"("sat_name":"AO-91"})"),
         {"DL1AA", "G0CC", "F5DD"}, once},
        {"a comma inside the first entry turned into a brace", replaced(R"("sat_name":"SO-50",)", R"("sat_name":"SO-50"})"),
         {"K1BB", "G0CC", "F5DD"}, once},
        {"the same and cut right after it", cutAfter(R"("sat_name":"ISS",)").chopped(1) + "}\"", {"DL1AA", "K1BB"}, once},
        {"the same in an entry run together with both its neighbours",
         replaced(R"("sat_name":"ISS",)", R"("sat_name":"ISS"})")
             .replace("\"13:00\"},\n  {", "\"13:00\"}{")
             .replace("\"14:00\"},\n  {", "\"14:00\"}{"),
         {"DL1AA", "K1BB", "F5DD"}, once},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qso_import::Parsed parsed = qso_import::parse(c.bytes, kImportToday, kImportNow);
        // None of the damage here refuses the file; it only costs the entries it touches.
        EXPECT_EQ(parsed.refusal, qso_import::Refusal::none);
        QStringList calls;
        for (const QsoRecord &r : parsed.accepted)
            calls << r.callsign;
        // Call signs in the order accepted, so a recovered entry in the wrong place also fails.
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(qso_import::reasonsText(parsed.rejected), c.reasons);
    }
}

TEST(QsoImport, TheSizeLimitHoldsOnBothSides)
{
    QTemporaryDir dir;
    // Exactly maxFileBytes must be read and one byte more refused, covering both sides of the
    // limit.
    for (const qint64 size : {qso_import::maxFileBytes, qso_import::maxFileBytes + 1}) {
        SCOPED_TRACE(size);
        // One valid contact padded with blanks to the size.
        QByteArray bytes = R"([{"callsign":"DL1AA","sat_name":"SO-50","qso_date":"20240307","time_on":"12:00"}])";
        // Trailing blanks keep the JSON valid, so only the size decides the outcome.
        bytes += QByteArray(size - bytes.size(), ' ');
        const QString path = dir.filePath("big.json");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // readFile checks the size of the file on disk, unlike parse, which is given bytes.
        const qso_import::Parsed parsed = qso_import::readFile(path, kImportToday, kImportNow);
        if (size == qso_import::maxFileBytes) {
            EXPECT_EQ(parsed.refusal, qso_import::Refusal::none);
            EXPECT_EQ(parsed.accepted.size(), 1);
        } else {
            EXPECT_EQ(parsed.refusal, qso_import::Refusal::tooLarge);
        }
    }
    // A path that does not exist is refused as notFound rather than readFailed.
    EXPECT_EQ(qso_import::readFile(dir.filePath("gone.json"), kImportToday, kImportNow).refusal, qso_import::Refusal::notFound);
}

// A named pipe picked in the dialog is refused at once, not waited on: the
// import reads on a worker that nothing else could then use.
TEST(QsoImport, APipePickedForImportIsRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("pipe.json");
    FifoInPlace pipe(path);
    ASSERT_TRUE(pipe.made());
    // Reading on another thread lets the test fail after five seconds instead of hanging if
    // readFile blocks on the pipe.
    auto reading = std::async(std::launch::async, [path] { return qso_import::readFile(path, kImportToday, kImportNow); });
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the import waited on the pipe";
    // A pipe is refused as readFailed.
    EXPECT_EQ(reading.get().refusal, qso_import::Refusal::readFailed);
}

TEST(QsoImport, TheSummarySaysWhatHappened)
{
    using O = QsoStorageManager::ImportOutcome;
    // Builds a Parsed with that many default records and the given rejection counts; the cases
    // vary only these numbers.
    auto parsedWith = [](int accepted, qso_import::Rejections r) {
        qso_import::Parsed p;
        for (int i = 0; i < accepted; ++i)
            p.accepted << QsoRecord();
        p.rejected = r;
        return p;
    };
    // ImportOutcome is {added, failed}, and duplicates are accepted minus added: 3 accepted with 1
    // added reads "2 duplicates ignored". Rejections braces run missing, badDateTime, unreadable,
    // notRecord, as the texts show. Any skip gives warn for 6000 ms. A failed write gives plain
    // for 2000 ms and never counts as duplicates. An unreadable log gives warn for 10000 ms.
    const struct Case {
        const char *name;
        qso_import::Parsed parsed;
        O outcome;
        bool loadFailed;
        std::optional<QString> quarantined;
        const char *text;
        qso_import::Tone tone;
        qint64 ms;
    } cases[] = {
        {"all new", parsedWith(3, {}), {3, false}, false, {}, "3 QSOs imported", qso_import::Tone::success, 3000},
        {"one new, duplicates", parsedWith(3, {}), {1, false}, false, {}, "1 QSO imported, 2 duplicates ignored",
         qso_import::Tone::success, 3000},
        {"only duplicates", parsedWith(5, {}), {0, false}, false, {}, "No new QSOs imported (5 duplicates)",
         qso_import::Tone::info, 3000},
        {"duplicates and rejections", parsedWith(1, {2, 0, 0, 1}), {0, false}, false, {},
         "No new QSOs imported (1 duplicate), 3 skipped \u2014 2 missing callsign/satellite/date/time, 1 not a QSO record",
         qso_import::Tone::warn, 6000},
        {"new with rejections", parsedWith(2, {0, 1, 1, 0}), {2, false}, false, {},
         "2 QSOs imported, 2 skipped \u2014 1 bad date or time, 1 unreadable value", qso_import::Tone::warn, 6000},
        {"a failed write is no duplicate", parsedWith(2, {}), {0, true}, false, {}, "Could not import file.",
         qso_import::Tone::plain, 2000},
        {"an unreadable log that could not be kept", parsedWith(2, {}), {0, true}, true, {},
         "Not saved: your QSO log could not be read, and a copy of it could not be kept \u2014 nothing was written over it.",
         qso_import::Tone::warn, 10000},
        {"an unreadable log kept aside", parsedWith(2, {}), {2, false}, false, QStringLiteral("qso_log.json.unreadable_1"),
         "Your QSO log could not be read. It is kept unchanged as qso_log.json.unreadable_1, and the log starts again "
         "from here. 2 QSOs imported",
         qso_import::Tone::warn, 10000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // loadFailed and quarantined describe the state of the existing log; only the last three
        // cases set them.
        const qso_import::Message m = qso_import::summary(c.parsed, c.outcome, c.loadFailed, c.quarantined);
        EXPECT_EQ(m.text, QString::fromUtf8(c.text));
        EXPECT_EQ(m.tone, c.tone);
        EXPECT_EQ(m.durationMs, c.ms);
    }
    // [1,2,3] accepts nothing and rejects three non-objects, which refusalMessage words as all
    // rows rejected.
    const qso_import::Message none = qso_import::refusalMessage(parse("[1,2,3]"));
    EXPECT_EQ(none.text, QString::fromUtf8("Nothing imported: all 3 rows rejected \u2014 3 not a QSO record"));
    EXPECT_EQ(none.durationMs, 6000);
}

class QsoImportStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the folders at a fresh temporary root, so each test starts with its own empty
        // log.
        folders::setRootForTests(root.path());
        // The store is a singleton, so state left by an earlier test is cleared before each one.
        QsoStorageManager::instance().resetForTests();
    }
    void TearDown() override
    {
        // Removes any FileSystem a test installed, since the singleton outlives the test.
        QsoStorageManager::instance().setFileSystemForTests(nullptr);
        folders::setRootForTests(QString());
    }
    QTemporaryDir root;
};

TEST_F(QsoImportStoreTest, AJsonExportImportedAgainIsAllDuplicatesAndLeavesTheLogFilesAlone)
{
    QsoStorageManager &store = QsoStorageManager::instance();
    // Five contacts saved one by one; one has a lower-case call that import will upper-case.
    for (const QsoRecord &r : {importContact("DL1AA", "ISS", "20250314", "14:25"), importContact("K1BB", "SO-50", "20250301", "09:05:30"),
                               importContact("G0ABC", "AO-91", "20250201", "23:59"), importContact("dl2cc", "IO-117", "20250101", "00:00:59"),
                               importContact("EA1X", "RS-44", "20241231", "12:00")})
        ASSERT_TRUE(runTask(store.saveQso(r)));
    const QList<QsoRecord> log = runTask(store.loadQsos());

    // Exports the log as JSON and parses it back, as a user re-importing their own export would.
    const qso_import::Parsed parsed = qso_import::parse(qso_export::generateJsonContent(log), kImportToday, kImportNow);
    ASSERT_EQ(parsed.accepted.size(), 5);
    // Import upper-cases dl2cc to DL2CC. The key compares case, so that record is new and exactly
    // one is added.
    const QsoStorageManager::ImportOutcome outcome = runTask(store.importQsos(parsed.accepted));
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.added, 1) << "the lower-case call sign in the log is not equal to its upper-cased import";
    const QList<QsoRecord> others = {log[0], log[1], log[2], log[4]};
    ASSERT_EQ(log[3].callsign, "dl2cc");
    // Without the re-cased record, the other four duplicate the log. DL2CC now does too after the
    // first import, so nothing is added.
    QList<QsoRecord> fresh = parsed.accepted;
    fresh.removeAt(3);
    EXPECT_EQ(runTask(store.importQsos(fresh)).added, 0);

    // A log of upper-case calls: the round trip changes no byte of any file.
    QTemporaryDir second;
    // A second root gives a log that holds only upper-case calls, so the round trip must add
    // nothing.
    folders::setRootForTests(second.path());
    for (const QsoRecord &r : others)
        ASSERT_TRUE(runTask(store.saveQso(r)));
    // Snapshot taken before the import, so any rewrite of the log or a file beside it shows as a
    // difference.
    const QMap<QString, QByteArray> files = logFolder();
    const qso_import::Parsed again =
        qso_import::parse(qso_export::generateJsonContent(runTask(store.loadQsos())), kImportToday, kImportNow);
    const QsoStorageManager::ImportOutcome none = runTask(store.importQsos(again.accepted));
    EXPECT_EQ(none.added, 0);
    EXPECT_FALSE(none.failed);
    // An import adding nothing must leave every file in the folder byte for byte as it was.
    EXPECT_EQ(logFolder(), files);
}

TEST_F(QsoImportStoreTest, DuplicatesWithinTheFileAndByMinuteAreDropped)
{
    QsoStorageManager &store = QsoStorageManager::instance();
    ASSERT_TRUE(runTask(store.saveQso(importContact("DL1AA", "ISS", "20250314", "14:25"))));
    const QList<QsoRecord> incoming{importContact("DL1AA", "ARISS", "20250314", "14:25:40"),  // same minute, ARISS is ISS
                                    importContact("K1BB", "SO-50", "20250314", "12:34:10"),
                                    importContact("K1BB", "SO-50", "20250314", "12:34:50"),   // seconds do not count
                                    importContact("K1BB", "SO-50", "20250315", "08:00")};
    QList<QsoRecord> normalised;
    // Satellite names are normalised here as parse would do. normalizeSatName maps ARISS to ISS,
    // so the first incoming record meets the logged ISS contact.
    for (QsoRecord r : incoming) {
        r.satellite = QsoRecord::normalizeSatName(r.satellite);
        normalised << r;
    }
    const QsoStorageManager::ImportOutcome outcome = runTask(store.importQsos(normalised));
    // Two added. ARISS at 14:25:40 duplicates the log by minute, and the second K1BB at 12:34
    // duplicates the first within the file; the 15 March contact is new.
    EXPECT_EQ(outcome.added, 2);
    const QList<QsoRecord> log = runTask(store.loadQsos());
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].qsoDate, "20250315") << "newest first";
    EXPECT_EQ(log[1].callsign, "DL1AA");
    // Of the two K1BB at 12:34, the first in the file, at :10 seconds, is the one kept.
    EXPECT_EQ(log[2].timeOn, "12:34:10");
}

TEST_F(QsoImportStoreTest, TheLogIsWrittenNewestFirstAndReadsBackAsItWasKept)
{
    struct ImportCase {
        const char *why;
        QList<QsoRecord> inLog;
        QList<QsoRecord> incoming;
        const char *order; // call signs of the log afterwards, newest first
    };
    const QsoRecord a = importContact("A", "SO-50", "20250314", "12:00");
    const QsoRecord b = importContact("B", "SO-50", "20250314", "12:00:30"); // same time as A to the minute, another call
    const QsoRecord c = importContact("C", "AO-91", "20250315", "08:00");
    const QsoRecord d = importContact("D", "RS-44", "20250101", "23:59");
    // Expected final order per case. A and B share a minute, and B stays above A whether it
    // arrives in the file or meets A in the log. The repeated D in the third case is added once.
    const ImportCase cases[] = {
        {"first import already newest first", {}, {c, a, d}, "CAD"},
        {"first import oldest first, equal times in file order", {}, {d, a, c, b}, "CBAD"},
        {"first import with a duplicate inside", {}, {d, c, d, a}, "CAD"},
        {"import into a log that has contacts", {a}, {d, c, b}, "CBAD"},
    };
    QsoStorageManager &store = QsoStorageManager::instance();
    for (const auto &tc : cases) {
        QTemporaryDir folder;
        folders::setRootForTests(folder.path());
        for (const QsoRecord &r : tc.inLog)
            ASSERT_TRUE(runTask(store.saveQso(r))) << tc.why;
        const QList<QsoRecord> incoming = tc.incoming;
        const QsoStorageManager::ImportOutcome outcome = runTask(store.importQsos(incoming));
        EXPECT_FALSE(outcome.failed) << tc.why;
        // The caller's list must come back unchanged even though the stored order differs.
        EXPECT_EQ(incoming, tc.incoming) << tc.why << ": the caller's list is left as it was";

        const QList<QsoRecord> kept = runTask(store.loadQsos());
        QString order;
        for (const QsoRecord &r : kept)
            order += r.callsign;
        EXPECT_EQ(order, QString::fromLatin1(tc.order)) << tc.why;
        // added is the final log length minus the contacts saved before; for example, CBAD with A
        // already saved gives 3.
        EXPECT_EQ(outcome.added, qsizetype(std::strlen(tc.order)) - tc.inLog.size()) << tc.why;
        const QByteArray bytes = readAll(QsoStorageManager::logPath());
        // The file on disk equals encode of the loaded list, so the file itself is kept newest
        // first.
        EXPECT_EQ(bytes, QsoStorageManager::encode(kept)) << tc.why;
        // Decoding the file gives back the same records, so nothing is lost between storing and
        // loading.
        EXPECT_EQ(QsoStorageManager::decode(bytes), std::optional<QList<QsoRecord>>(kept)) << tc.why;
    }
}

TEST_F(QsoImportStoreTest, ADuplicateIsARecordWithTheSameKeyText)
{
    struct KeyCase {
        const char *why;
        QsoRecord first, second;
        bool duplicate;
    };
    // The character the separator cases treat as the key's field divider. A field holding it can
    // shift the same text across fields and still give an equal key.
    const QChar sep(0x0001);
    // Only call, satellite, date and the time to the minute make the key. Case and blanks count
    // everywhere except in an ISS or ARISS satellite name, which compare as ISS.
    const KeyCase cases[] = {
        {"same minute, other seconds", importContact("DL1AA", "SO-50", "20250314", "14:25:10"),
         importContact("DL1AA", "SO-50", "20250314", "14:25"), true},
        {"other minute", importContact("DL1AA", "SO-50", "20250314", "14:25"), importContact("DL1AA", "SO-50", "20250314", "14:26"), false},
        {"case counts", importContact("DL1AA", "SO-50", "20250314", "14:25"), importContact("dl1aa", "SO-50", "20250314", "14:25"), false},
        {"blanks count", importContact("DL1AA", "SO-50", "20250314", "14:25"), importContact("DL1AA ", "SO-50", "20250314", "14:25"), false},
        {"ARISS in any case is ISS", importContact("DL1AA", " ariss", "20250314", "14:25"), importContact("DL1AA", "ISS", "20250314", "14:25"), true},
        {"iss in the log is the ISS its export brings back", importContact("DL1AA", "iss", "20250314", "14:25"),
         importContact("DL1AA", "ISS", "20250314", "14:25"), true},
        {"so is ISS with blanks", importContact("DL1AA", " Iss ", "20250314", "14:25"), importContact("DL1AA", "ISS", "20250314", "14:25"), true},
        {"a longer name holding ISS is not the station", importContact("DL1AA", "ISS-2", "20250314", "14:25"),
         importContact("DL1AA", "ISS", "20250314", "14:25"), false},
        {"the same ARISS twice", importContact("DL1AA", "ARISS", "20250314", "14:25"), importContact("DL1AA", "ARISS", "20250314", "14:25"), true},
        {"other satellite", importContact("DL1AA", "SO-50", "20250314", "14:25"), importContact("DL1AA", "AO-91", "20250314", "14:25"), false},
        {"everything empty", importContact("", "", "", ""), importContact("", "", "", ""), true},
        {"empty time against a short one", importContact("A", "S", "D", ""), importContact("A", "S", "D", "1"), false},
        {"the separator inside a field moves the same text across fields",
         importContact(QString("A") + sep + "B", "S", "C", "T"), importContact("A", "S", QString("B") + sep + "C", "T"), true},
        {"the separator inside a field with other text", importContact(QString("A") + sep + "B", "S", "C", "T"),
         importContact("A", "S", QString("B") + sep + "D", "T"), false},
        {"other fields do not count", importContact("DL1AA", "SO-50", "20250314", "14:25"),
         QsoRecord("DL1AA", "SO-50", "20250314", "14:25", "CW", "", "", "", "", "", "", "", QDateTime()), true},
    };
    QsoStorageManager &store = QsoStorageManager::instance();
    for (const auto &c : cases) {
        // Compares the keys directly first; both import paths below must then agree with that
        // result.
        ASSERT_EQ(QsoStorageManager::dedupKey(c.first) == QsoStorageManager::dedupKey(c.second), c.duplicate) << c.why;
        // Both within one file, and a file's record against the log.
        for (const bool inLog : {false, true}) {
            QTemporaryDir folder;
            folders::setRootForTests(folder.path());
            if (inLog)
                ASSERT_EQ(runTask(store.importQsos({c.first})).added, 1) << c.why;
            const QList<QsoRecord> incoming = inLog ? QList<QsoRecord>{c.second} : QList<QsoRecord>{c.first, c.second};
            const QsoStorageManager::ImportOutcome outcome = runTask(store.importQsos(incoming));
            // A duplicate means one fewer added: two in one file give 1, and one against the log
            // gives 0.
            EXPECT_EQ(outcome.added, c.duplicate ? incoming.size() - 1 : incoming.size()) << c.why << (inLog ? " (in the log)" : "");
            EXPECT_EQ(runTask(store.loadQsos()).size(), c.duplicate ? 1 : 2) << c.why;
        }
    }
}

TEST_F(QsoImportStoreTest, AFailedWriteIsToldApartFromDuplicates)
{
    QsoStorageManager &store = QsoStorageManager::instance();
    ASSERT_TRUE(runTask(store.saveQso(importContact("DL1AA", "ISS", "20250314", "14:25"))));
    const QByteArray before = readAll(QsoStorageManager::logPath());
    // Installed after the save, so the log already exists and only the import's write fails.
    store.setFileSystemForTests(std::make_shared<FailingWrites>());
    const QsoStorageManager::ImportOutcome outcome = runTask(store.importQsos({importContact("K1BB", "SO-50", "20250314", "12:00")}));
    // failed true with 0 added keeps a write failure apart from an import of only duplicates,
    // where failed is false.
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.added, 0);
    // The failed import must leave the log's bytes as they were before it.
    EXPECT_EQ(readAll(QsoStorageManager::logPath()), before);
}

} // namespace
