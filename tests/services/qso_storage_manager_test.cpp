/*
 * Tests the QSO log store through its public tasks and the files it leaves in the fixture's
 * folder. The tests cover backup rotation, recovery from the temporary file or a backup, setting
 * unreadable files aside, write steps that fail, addressing records by index, queued saves, the
 * parsed copy it reuses, and the station grid locator. FileSystem subclasses installed with
 * setFileSystemForTests either make one chosen step fail or count reads. Every other step still
 * goes to the real disk. Each check reads the files back with readAll or decodes them separately,
 * so it does not depend on what the store says about itself.
 */
#include "services/qso_storage_manager.h"

#include "services/qso_log_codec.h"
#include "support/qso_store_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>

namespace qso_store_tests {

using qso_store_files::QsoStoreFixture;
using qso_store_files::contact;
using qso_store_files::readAll;
using qso_store_files::writeFile;
using qso_storage_manager::FileSystem;

// Keeps list order, so a single QStringList comparison checks both which records are present and
// the order they come in.
QStringList calls(const QList<QsoRecord> &list)
{
    QStringList out;
    for (const auto &r : list)
        out << r.callsign;
    return out;
}

// Makes one chosen step fail; the rest go to the real file system.
class FailingFileSystem : public FileSystem {
public:
    // The flags are read on every call, so a test can flip them between saves on the same shared
    // instance. failTmpWrite refuses every writeFlushed whatever the path. failFinalRename refuses
    // only renames whose source ends in .tmp, so backup rotation renames still go through.
    bool failCopy = false, failTmpWrite = false, failFinalRename = false;
    bool writeFlushed(const QString &path, const QByteArray &bytes) override
    {
        return failTmpWrite ? false : FileSystem::writeFlushed(path, bytes);
    }
    bool rename(const QString &from, const QString &to) override
    {
        if (failFinalRename && from.endsWith(".tmp"))
            return false;
        return FileSystem::rename(from, to);
    }
    // Used to stop an unreadable log from being copied aside before a new log starts.
    bool copy(const QString &from, const QString &to) override { return failCopy ? false : FileSystem::copy(from, to); }
};

class QsoStore : public QsoStoreFixture {
protected:
    // Saves a whole record, its time chosen by the test.
    bool save(const QsoRecord &r) { return runTask(store().saveQso(r)); }
    // Lists only plain, non-hidden files whose names start with qso_log.json, sorted by name. The
    // main file therefore comes first, then .bak1, .bak2 and .bak3 in order.
    QStringList companions() const { return QDir(dir).entryList({"qso_log.json*"}, QDir::Files, QDir::Name); }
};

TEST_F(QsoStore, SavesRotateThreeBackupsAndFileIsCompactOrderedStrings)
{
    ASSERT_EQ(load(), QList<QsoRecord>());
    QList<QsoRecord> seen;
    QsoRecord saved;
    // Records what the store reports as saved, so the test can check the hook fires with the saved
    // record.
    store().onSaved = [&](const QsoRecord &r) { saved = r; };
    ASSERT_TRUE(save(contact("A1", "20240101")));
    EXPECT_EQ(saved.callsign, "A1");
    EXPECT_EQ(companions(), QStringList{"qso_log.json"});

    // versions[0] always holds the current file, because each later version is prepended.
    // versions[1] is the version before that, and so on.
    QList<QByteArray> versions{readAll(main)};
    for (const char *call : {"A2", "A3", "A4", "A5"}) {
        ASSERT_TRUE(save(contact(call, "20240102")));
        versions.prepend(readAll(main));
    }
    // Five saves give v5 to v1. bak1 holds v4, bak2 holds v3 and bak3 holds v2. v1, with A1 alone,
    // is no longer kept, so rotation stops at three backups.
    EXPECT_EQ(companions(), (QStringList{"qso_log.json", "qso_log.json.bak1", "qso_log.json.bak2", "qso_log.json.bak3"}));
    EXPECT_EQ(readAll(main + ".bak1"), versions[1]);
    EXPECT_EQ(readAll(main + ".bak2"), versions[2]);
    EXPECT_EQ(readAll(main + ".bak3"), versions[3]);
    // Newest contact first; equal contact times keep the file's order.
    EXPECT_EQ(calls(*load()), (QStringList{"A5", "A4", "A3", "A2", "A1"}));

    // Needs python3 on PATH. The script fails if the file has a newline or ", ", or if any
    // record's keys differ from this exact order, or if any value is not a string. Otherwise it
    // prints the record count, which must be 5.
    QProcess py;
    py.start("python3", {"-c", R"(
import json, sys
data = json.load(open(sys.argv[1]), object_pairs_hook=lambda p: p)
keys = ["callsign","sat_name","qso_date","time_on","mode","gridsquare","band","freq","rx_band","rx_freq",
        "my_callsign","my_gridsquare","propagation_mode","timestamp"]
assert open(sys.argv[1]).read().find("\n") < 0 and ", " not in open(sys.argv[1]).read()
for rec in data:
    assert [k for k, v in rec] == keys, rec
    assert all(isinstance(v, str) for k, v in rec), rec
print(len(data))
)", main});
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), "5");
}

// Each case writes a set of files that holds one good copy among unreadable ones. The load must
// return that copy and keep the unreadable main file aside.
TEST_F(QsoStore, ReadsRecoverFromTemporaryFileOrBackup)
{
    // Encoded with OLD first, but the load must return NEW first, because it sorts newest contact
    // first.
    const QByteArray good = QsoStorageManager::encode({contact("OLD", "20230101"), contact("NEW", "20240101")});
    // A single element with a numeric callsign makes the whole main file unreadable, not just that
    // record.
    const QByteArray numberCall = R"([{"callsign":5,"sat_name":"ISS"}])";
    const QByteArray badUtf8 = "[{\"callsign\":\"D\xff\"}]";
    struct Case {
        const char *name;
        QByteArray main, tmp, bak1, bak2;
        const char *notice;
        bool tmpRenamedOntoMain;
    };
    const std::vector<Case> cases{
        {"tmp after crash", "[{\"callsign\"", good, {}, {}, "Recovered your most recent save after an unexpected shutdown. No data lost.", true},
        {"bak2", "{}", badUtf8, "", good, "Main QSO log was unreadable. Recovered from backup (qso_log.json.bak2). Older copies retained.", false},
        {"one bad element", numberCall, {}, good, {}, "Main QSO log was unreadable. Recovered from backup (qso_log.json.bak1). Older copies retained.", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &f : companions())
            QFile::remove(QFileInfo(main).absolutePath() + "/" + f);
        // A null QByteArray means the file is not created. An empty but non-null one ("" for bak1
        // in the bak2 case) is written as an empty file, which must also be skipped.
        const std::pair<QString, QByteArray> files[]{{main, c.main}, {main + ".tmp", c.tmp}, {main + ".bak1", c.bak1}, {main + ".bak2", c.bak2}};
        for (const auto &[path, bytes] : files)
            if (!bytes.isNull())
                writeFile(path, bytes);
        const auto list = load();
        ASSERT_TRUE(list);
        EXPECT_EQ(calls(*list), (QStringList{"NEW", "OLD"}));
        // The main file that could not be read is kept aside first, and the notice names the copy.
        const QStringList kept = QDir(QFileInfo(main).absolutePath()).entryList({"qso_log.json.unreadable_*"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        // The copy set aside must be byte for byte the main file as it was written before the
        // load.
        EXPECT_EQ(readAll(QFileInfo(main).absolutePath() + "/" + kept[0]), c.main);
        // Recovered from a backup, the kept copy may hold contacts the backup lacks: the notice says where it is and what reads it.
        const QString whereAndHow = c.tmpRenamedOntoMain ? QString()
                                                         : QStringLiteral(" It is in the folder ") + QFileInfo(main).absolutePath()
                + QStringLiteral("; Import JSON on the QSO list page can read it.");
        // The expected notice is built from the case's text, the name of the copy and, for backup
        // recoveries only, the folder and the page that can import it.
        EXPECT_EQ(store().lastRecoveryNotice,
                  std::optional<QString>(c.notice + QStringLiteral(" The unreadable log is kept as ") + kept[0] + "." + whereAndHow));
        if (c.tmpRenamedOntoMain) {
            EXPECT_EQ(readAll(main), good);
            EXPECT_FALSE(QFile::exists(main + ".tmp"));
        } else {
            // A recovery from a backup leaves the unreadable main file in place. Only a recovery
            // from .tmp renames the temporary file onto it.
            EXPECT_EQ(readAll(main), c.main);
        }
        // A clean read clears the notice.
        if (c.tmpRenamedOntoMain) {
            // Now that .tmp has been renamed onto the main file, a second load reads the main file
            // cleanly, and that must clear the notice.
            load();
            EXPECT_EQ(store().lastRecoveryNotice, std::nullopt);
        }
    }
}

// Both the main file and bak1 ("[1]", an element that is not a record) are unreadable. The load
// reports failure, while loadQsos gives an empty list. Update and delete are refused, and the main
// file stays untouched.
TEST_F(QsoStore, UnreadableLogIsKeptAsideBeforeANewLogStarts)
{
    writeFile(main, "not json");
    writeFile(main + ".bak1", "[1]");
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_EQ(runTask(store().loadQsos()), QList<QsoRecord>());
    EXPECT_FALSE(runTask(store().updateQso(0, contact("X", "20240101"), contact("Y", "20240101"))));
    EXPECT_FALSE(runTask(store().deleteQso(0, contact("X", "20240101"))));
    EXPECT_EQ(readAll(main), "not json");

    auto fs = std::make_shared<FailingFileSystem>();
    fs->failCopy = true;
    store().setFileSystemForTests(fs);
    // While the unreadable file cannot be copied aside, a save is refused and lastLoadFailed is
    // set. No new file appears and the main file is not overwritten.
    EXPECT_FALSE(save(contact("N1", "20240101")));
    EXPECT_TRUE(store().lastLoadFailed);
    EXPECT_EQ(companions(), (QStringList{"qso_log.json", "qso_log.json.bak1"}));
    EXPECT_EQ(readAll(main), "not json");

    fs->failCopy = false;
    ASSERT_TRUE(save(contact("N1", "20240101")));
    EXPECT_FALSE(store().lastLoadFailed);
    ASSERT_TRUE(store().lastQuarantinedFile);
    EXPECT_TRUE(store().lastQuarantinedFile->startsWith("qso_log.json.unreadable_"));
    const QString dir = QFileInfo(main).absolutePath() + "/";
    // The stamp is the suffix after the copy's prefix. bak1's copy must carry the same stamp, so
    // both copies from one save can be matched.
    const QString stamp = store().lastQuarantinedFile->mid(QString("qso_log.json.unreadable_").size());
    EXPECT_EQ(readAll(dir + *store().lastQuarantinedFile), "not json");
    EXPECT_EQ(readAll(main + ".bak1.unreadable_" + stamp), "[1]");
    EXPECT_EQ(calls(*load()), QStringList{"N1"});
    // The next save finds a readable log and reports nothing set aside.
    ASSERT_TRUE(save(contact("N2", "20240102")));
    // The log is readable now, so nothing is set aside and lastQuarantinedFile is cleared.
    EXPECT_EQ(store().lastQuarantinedFile, std::nullopt);
}

TEST_F(QsoStore, FailedWriteStepsLeaveTheOldLogReadable)
{
    ASSERT_TRUE(save(contact("A1", "20240101")));
    const QByteArray before = readAll(main);
    auto fs = std::make_shared<FailingFileSystem>();
    store().setFileSystemForTests(fs);

    fs->failTmpWrite = true;
    EXPECT_FALSE(save(contact("A2", "20240102")));
    EXPECT_EQ(readAll(main), before);

    fs->failTmpWrite = false;
    fs->failFinalRename = true;
    EXPECT_FALSE(save(contact("A2", "20240102")));
    EXPECT_EQ(readAll(main), before);
    // After one good save only the main file exists. A successful second save would have turned it
    // into bak1, so bak1 must not exist after either failure.
    EXPECT_FALSE(QFile::exists(main + ".bak1")) << "a failed save turns no backup";
    EXPECT_EQ(calls(*load()), QStringList{"A1"});
}

TEST_F(QsoStore, UpdateDeleteAndClearAddressTheExpectedRecord)
{
    // Saved in the date order 0101, 0103, 0102. The load below must sort them newest first.
    for (const char *d : {"20240101", "20240103", "20240102"})
        ASSERT_TRUE(save(contact(QString("C") + d, d)));
    auto list = *load();
    ASSERT_EQ(calls(list), (QStringList{"C20240103", "C20240102", "C20240101"}));
    const QByteArray before = readAll(main);

    // With three records, -1 and 3 are both out of range, and each is refused.
    for (int bad : {-1, 3})
        EXPECT_FALSE(runTask(store().updateQso(bad, list[0], contact("X", "20240101"))));
    EXPECT_FALSE(runTask(store().deleteQso(3, list[0])));
    // Another writer changed the list since it was read: refused.
    EXPECT_FALSE(runTask(store().deleteQso(0, list[1])));
    EXPECT_EQ(readAll(main), before);

    const QsoRecord edited = list[1].copyWith({"K1ED", "FN31", "SSB", "20240102", "10M", "29.4", "AO-7", "12:00", "2M", "145.9"});
    ASSERT_TRUE(runTask(store().updateQso(1, list[1], edited)));
    list = *load();
    EXPECT_EQ(calls(list), (QStringList{"C20240103", "K1ED", "C20240101"}));
    ASSERT_TRUE(runTask(store().deleteQso(0, list[0])));
    EXPECT_EQ(calls(*load()), (QStringList{"K1ED", "C20240101"}));

    const QByteArray last = readAll(main);
    // clearAll writes an empty array and rotates the previous content into bak1, as any other
    // change does.
    ASSERT_TRUE(runTask(store().clearAll()));
    EXPECT_EQ(readAll(main), "[]");
    EXPECT_EQ(readAll(main + ".bak1"), last);
    EXPECT_EQ(load(), QList<QsoRecord>());
}

// The page keeps the list a load gave it while the store gets ready for the
// next change; neither sees the other's changes, and each change writes the
// whole log.
TEST_F(QsoStore, AListThePageHoldsStaysAsLoadedWhileChangesWriteTheWholeLog)
{
    QList<QsoRecord> written;
    // The dates step back one day per index, so the file written below is already newest first: K0
    // is on 2024-01-01 and K299 is 299 days earlier.
    for (int i = 0; i < 300; ++i)
        written.append(contact(QString("K%1").arg(i), QDate(2024, 1, 1).addDays(-i).toString("yyyyMMdd")));
    writeFile(main, QsoStorageManager::encode(written));
    // Decodes the bytes on disk independently of the store, to compare with what the store
    // returned.
    auto fileNow = [&] { return qso_log_codec::decode(readAll(main))->records; };

    const QList<QsoRecord> shown = *load();
    const QList<QsoRecord> asRead = fileNow();
    ASSERT_EQ(shown, asRead);
    ASSERT_TRUE(save(contact("NEW1", "20250101")));
    QList<QsoRecord> expected = asRead;
    expected.prepend(contact("NEW1", "20250101"));
    EXPECT_EQ(readAll(main), QsoStorageManager::encode(expected));
    // The list the load returned is not affected by the later save.
    EXPECT_EQ(shown, asRead);

    // Loaded again and held: an update, a save and a delete in turn.
    const QList<QsoRecord> again = *load();
    EXPECT_EQ(again, fileNow());
    // Keeping again[5]'s date (again[5] is K4, after NEW1) means sorting leaves the edited record
    // at index 5.
    const QsoRecord edited = contact("EDIT", again[5].qsoDate);
    ASSERT_TRUE(runTask(store().updateQso(5, again[5], edited)));
    expected[5] = edited;
    EXPECT_EQ(readAll(main), QsoStorageManager::encode(expected));
    const QList<QsoRecord> third = *load();
    // NEW2's date of 2020-01-01 is older than K299's, so it goes to the end. Deleting third[0]
    // (NEW1) then leaves 300 + NEW2 = 301 records, with K0 first.
    ASSERT_TRUE(save(contact("NEW2", "20200101")));
    ASSERT_TRUE(runTask(store().deleteQso(0, third[0])));
    // The list held since the second load still shows K4 at index 5, not EDIT.
    EXPECT_EQ(calls(again).mid(0, 6), (QStringList{"NEW1", "K0", "K1", "K2", "K3", "K4"}));
    EXPECT_EQ(third.size(), 301);
    const QList<QsoRecord> last = *load();
    EXPECT_EQ(last, fileNow());
    EXPECT_EQ(last.size(), 301);
    EXPECT_EQ(calls(last).first(), "K0");
    EXPECT_TRUE(calls(last).contains("NEW2"));
}

TEST_F(QsoStore, SavesStartedTogetherAllLand)
{
    std::vector<std::unique_ptr<TaskProbe<bool>>> probes;
    // Nine saves and a clear are started without waiting. Once LAST has finished, every earlier
    // task must be done, so they all run in the order they were started.
    for (int i = 0; i < 8; ++i)
        probes.push_back(std::make_unique<TaskProbe<bool>>(store().saveQso(contact(QString("T%1").arg(i), "20240101"))));
    auto clearing = std::make_unique<TaskProbe<bool>>(store().clearAll());
    auto after = std::make_unique<TaskProbe<bool>>(store().saveQso(contact("LAST", "20240101")));
    ASSERT_TRUE(after->wait());
    for (auto &p : probes)
        EXPECT_TRUE(p->done() && p->value());
    EXPECT_TRUE(clearing->done() && clearing->value());
    EXPECT_EQ(calls(*load()), QStringList{"LAST"});
    EXPECT_EQ(QsoStorageManager::encode({}), "[]");
    // bak1 holds the clear's "[]", and bak2 holds the log after T7. T7 comes first in it, because
    // equal dates keep the file's order and each save prepends.
    const auto bak = QsoRecord::fromJson(nlohmann::ordered_json::parse(readAll(main + ".bak2").toStdString())[0]);
    EXPECT_EQ(bak.callsign, "T7");
}

TEST_F(QsoStore, ReusedParsedCopyAlwaysEqualsAFreshReadAndSeesOutsideChanges)
{
    auto fresh = [&] { return qso_log_codec::decode(readAll(main))->records; };
    QsoRecord ariss = contact("OLD", "20240101");
    ariss.satellite = "Ariss";
    ASSERT_TRUE(save(ariss));
    ASSERT_TRUE(save(contact("NEW", "20250101")));
    // What the store wrote reads back as a read of the file gives it (ARISS is ISS).
    EXPECT_EQ(*load(), fresh());
    // The satellite was saved as "Ariss", but reading it back, through the store or fresh from the
    // file, gives "ISS".
    EXPECT_EQ(load()->at(1).satellite, "ISS");

    // Changed in place at once, same size: identity may not tell, the bytes do.
    QByteArray bytes = readAll(main);
    // The callsign keeps its length, so the file size is unchanged. A write within the same second
    // may also leave the modification time unchanged, yet the load must still see XLD.
    bytes.replace("\"OLD\"", "\"XLD\"");
    writeFile(main, bytes);
    EXPECT_EQ(calls(*load()), (QStringList{"NEW", "XLD"}));
    EXPECT_EQ(*load(), fresh());

    // Replaced by another file through a rename.
    writeFile(main + ".other", QsoStorageManager::encode({contact("OTHER", "20230101")}));
    // The rename puts a different file under the same name, and the next load must read it.
    ASSERT_EQ(std::rename(QFile::encodeName(main + ".other").constData(), QFile::encodeName(main).constData()), 0);
    EXPECT_EQ(calls(*load()), QStringList{"OTHER"});

    // An update through the store, then a change of a later second.
    ASSERT_TRUE(runTask(store().updateQso(0, load()->at(0), contact("EDITED", "20230101"))));
    EXPECT_EQ(*load(), fresh());
    bytes = readAll(main);
    bytes.replace("EDITED", "EDITOR");
    writeFile(main, bytes);
    // Sets the modification time to 2000000000 seconds after the epoch and leaves the access time
    // as it is (UTIME_OMIT). The same-length edit now falls in a later second.
    const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(main).constData(), later, 0), 0);
    EXPECT_EQ(calls(*load()), QStringList{"EDITOR"});

    // Gone: the backups take over, as for any unreadable main file.
    ASSERT_TRUE(QFile::remove(main));
    // The update rotated the OTHER version into bak1, so with the main file gone, recovery gives
    // OTHER and sets a notice.
    EXPECT_EQ(calls(*load()), QStringList{"OTHER"});
    EXPECT_TRUE(store().lastRecoveryNotice.has_value());
}

// Counts the reads of the log's files; everything goes to the real file system.
class CountingFileSystem : public FileSystem {
public:
    // Counts every read through the store's file system, whatever the file, so reads of .tmp or
    // backups count as well.
    int reads = 0;
    std::optional<QByteArray> read(const QString &path) override
    {
        ++reads;
        return FileSystem::read(path);
    }
};

// The store keeps what it wrote: the next change writes what a read of the
// file and today's write would give, without reading the file. A log another
// program changed (in place at once, or replaced) is read again and merged.
TEST_F(QsoStore, ChangesAfterAChangeWriteTheRightBytesWithoutReadingTheLog)
{
    auto fs = std::make_shared<CountingFileSystem>();
    store().setFileSystemForTests(fs);
    writeFile(main, QsoStorageManager::encode({contact("OUT2", "20220101"), contact("OUT1", "20230101")}));
    const QsoRecord ariss = [] {
        QsoRecord r = contact("ARISS1", "20240301");
        r.satellite = "Ariss";
        return r;
    }();
    using List = QList<QsoRecord>;
    const QsoRecord fresh = contact("NEWEST", "20990101");
    // Each step runs against the list decoded straight from disk and gives the list it expects
    // from that. changedOutside marks the steps where the store must read the log first.
    const struct Step {
        const char *why;
        std::function<bool(const List &)> run;
        std::function<List(List)> expect;
        bool changedOutside;
    } steps[] = {
        {"first save reads the log another program wrote", [&](const List &) { return save(contact("A1", "20240101")); },
         [](List l) { l.prepend(contact("A1", "20240101")); return l; }, true},
        {"save of an older contact", [&](const List &) { return save(contact("OLDER", "20200101")); },
         [](List l) { l.prepend(contact("OLDER", "20200101")); return l; }, false},
        {"save of a satellite read under another name", [&](const List &) { return save(ariss); },
         [&](List l) { l.prepend(ariss); return l; }, false},
        {"save of the newest", [&](const List &) { return save(fresh); }, [&](List l) { l.prepend(fresh); return l; }, false},
        {"update", [&](const List &l) { return runTask(store().updateQso(2, l[2], contact("EDIT", "20210101"))); },
         [](List l) { l[2] = contact("EDIT", "20210101"); return l; }, false},
        {"delete", [&](const List &l) { return runTask(store().deleteQso(1, l[1])); },
         [](List l) { l.removeAt(1); return l; }, false},
        {"import", [&](const List &l) { return runTask(store().importQsos({l[0], contact("IMP", "20190101")})).added == 1; },
         [](List l) { l.append(contact("IMP", "20190101")); return l; }, false},
    };
    int reads = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.why);
        // Read with readAll, outside the installed file system, so this read is not counted.
        const List before = qso_log_codec::decode(readAll(main))->records;
        ASSERT_TRUE(step.run(before));
        // What the store wrote before it kept its records: the list in the order
        // the operation made, written whole.
        List expected = step.expect(before);
        // Import appends its new record and then sorts the whole list by contact time. Every other
        // step keeps the order its own change gave.
        if (QByteArray(step.why) == "import") {
            std::vector<qint64> keys;
            for (const auto &r : expected)
                keys.push_back(r.qsoDateTimeMs());
            // Sorts the list by the keys vector, where each entry holds the contact time of the
            // record at the same index.
            qso_log_codec::sortNewestFirst(expected, keys);
        }
        EXPECT_EQ(readAll(main), QsoStorageManager::encode(expected));
        reads += step.changedOutside ? 1 : 0;
        // The count is cumulative. Only the first step reads, because the log was written outside
        // the store, so it stays at 1 through the rest.
        EXPECT_EQ(fs->reads, reads);
    }
    EXPECT_EQ(*load(), qso_log_codec::decode(readAll(main))->records);
    EXPECT_EQ(fs->reads, reads) << "a load after a change reads nothing either";

    // Changed in place right after the store's write, same size.
    QByteArray bytes = readAll(main);
    bytes.replace("\"EDIT\"", "\"XDIT\"");
    writeFile(main, bytes);
    ASSERT_TRUE(save(contact("AFTER1", "20240102")));
    // The same-size edit made outside the store is detected, costing exactly one read. The write
    // then starts from the edited bytes.
    EXPECT_EQ(fs->reads, ++reads);
    List expected = qso_log_codec::decode(bytes)->records;
    expected.prepend(contact("AFTER1", "20240102"));
    EXPECT_EQ(readAll(main), QsoStorageManager::encode(expected));

    // Replaced by another program's file.
    const QByteArray other = QsoStorageManager::encode({contact("OTHER", "20230101")});
    writeFile(main + ".other", other);
    ASSERT_EQ(std::rename(QFile::encodeName(main + ".other").constData(), QFile::encodeName(main).constData()), 0);
    ASSERT_TRUE(save(contact("AFTER2", "20240103")));
    EXPECT_EQ(fs->reads, ++reads);
    EXPECT_EQ(readAll(main), QsoStorageManager::encode({contact("AFTER2", "20240103"), contact("OTHER", "20230101")}));
    EXPECT_EQ(calls(*load()), (QStringList{"AFTER2", "OTHER"}));
    // Nothing was changed outside since the last save, so this load reads nothing.
    EXPECT_EQ(fs->reads, reads);
}

TEST(QsoStationGrid, FromLocatorOrPosition)
{
    using qso_storage_manager::stationGridLocator;
    // "lat,lon" with surrounding spaces becomes a six-character locator. A locator as input comes
    // back with its first pair upper-cased and its last pair lower-case. Latitude 91 is out of
    // range and is returned unchanged.
    EXPECT_EQ(stationGridLocator("  51.5,-0.12 "), "IO91wm");
    EXPECT_EQ(stationGridLocator("jo01ab"), "JO01ab");
    EXPECT_EQ(stationGridLocator("91,0"), "91,0");
    // The southwest corner -90,-180 gives the first field, square and subsquare: AA00aa.
    EXPECT_EQ(stationGridLocator("-90,-180"), "AA00aa");
    // The remainders come from the unclamped field: the corner wraps to the square start.
    EXPECT_EQ(stationGridLocator("90,180"), "RR00aa");
}

} // namespace
