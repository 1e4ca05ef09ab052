/*
 * Drives the AmsatStatusService singleton end to end. Its status URL points at a loopback HTTP
 * server, its folders at a temporary directory, and its time at a fake clock. The tests cover what
 * refresh stores and notifies, failures and the pause after one, freshness, overlapping refreshes,
 * and the page-scope timer and its handles. They also cover the cache file: written through a
 * temporary file with one backup, and read back once per process. Static helpers such as
 * decodeBody and AmsatSnapshot::fromJson are checked on their own.
 */
#include <QElapsedTimer>

#include "endpoints.h"
#include "platform/folders.h"
#include "platform/http_client.h"
#include "services/amsat_status_service.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/odd_files.h"
#include "support/secret_echoes.h"
#include "utils/secret_redaction.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using K = AmsatStatusKind;

namespace {

// Same instant as in the parser tests, so the fixture's day headers land on 15 and 14 March 2026.
constexpr qint64 kNow = 1773604800000; // 2026-03-15T20:00:00Z

QByteArray fixtureBytes(const char *name)
{
    QFile f(QStringLiteral(PELORIN_TEST_DATA_DIR "/amsat/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pumps the event loop in 10 ms slices until cond holds or ms of real time pass, then checks cond
// once more so the caller can assert on the result. The fake clock does not move meanwhile.
bool waitUntil(const std::function<bool()> &cond, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return cond();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // This ASSERT returns only from this helper, not from the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

AmsatSnapshot snapshotAt(qint64 ms, const QString &key = QStringLiteral("AO-91"))
{
    // One row under the key with no cells, dated ms; the service judges the snapshot's age from
    // that date.
    AmsatSnapshot s;
    s.rowsByLocalKey[key].append(AmsatRow{key + QStringLiteral("_[FM]"), key, QStringLiteral("FM"), {}});
    s.fetchedAtUtc = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    return s;
}

LoopbackHttpServer::Reply page(const QByteArray &body, int delayMs = 0)
{
    LoopbackHttpServer::Reply r;
    r.body = body;
    // The reply declares ISO 8859-1, so the service decodes the body as Latin-1. delayMs holds the
    // reply back in real time.
    r.contentType = "text/html; charset=iso-8859-1";
    r.delayMs = delayMs;
    return r;
}

class AmsatStatusServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // The root is set before cachePaths is read, so the paths lie under the temporary
        // directory. resetForTests drops whatever earlier tests left in the singleton. Using m_ctx
        // as the connection context ends the counting when the fixture goes.
        folders::setRootForTests(m_root.path());
        Endpoints e;
        e.amsatStatus = m_server.baseUrl() + QStringLiteral("/status/");
        Endpoints::set(e);
        svc().resetForTests();
        QObject::connect(&svc(), &ChangeNotifier::changed, &m_ctx, [this] { ++m_notified; });
        m_paths = amsat_status_service::cachePaths();
    }
    void TearDown() override
    {
        // Lets a running refresh finish before the singleton's state is reset.
        waitUntil([] { return !svc().isRefreshing(); });
        svc().resetForTests();
        Endpoints::reset();
        folders::setRootForTests(QString());
    }
    static AmsatStatusService &svc() { return AmsatStatusService::instance(); }

    void serveFixture(int delayMs = 0) { m_server.route("/status/", page(fixtureBytes("status_two_days.html"), delayMs)); }
    // Counts the requests the server has seen, one per fetch.
    qsizetype fetches() const { return m_server.requests().size(); }
    // Waits for fetch number n to reach the server, lets it take 2 s of virtual
    // time (the reply is held back in real time meanwhile) and waits for its end.
    void completeFetch(qsizetype n)
    {
        ASSERT_TRUE(waitUntil([&] { return fetches() == n; }));
            m_clock->setNow(m_clock->nowMs() + 2000);
        ASSERT_TRUE(waitUntil([] { return !svc().isRefreshing(); }));
    }
    void seed(const AmsatSnapshot &s)
    {
        // The snapshot reaches the service through the disk copy, as it would after a restart.
        runTask(svc().writeCache(s));
        svc().resetForTests();
        runTask(svc().ensureDiskLoaded());
        ASSERT_TRUE(svc().snapshot());
    }

    // Declared first, so it is built before, and torn down after, the server and the temporary
    // directory.
    ScopedFakeClock m_clock{kNow};
    QTemporaryDir m_root;
    LoopbackHttpServer m_server;
    QObject m_ctx;
    int m_notified = 0;
    amsat_status_service::CachePaths m_paths;
};

} // namespace

TEST_F(AmsatStatusServiceTest, RefreshFetchesParsesGroupsAndCaches)
{
    serveFixture();
    runTask(svc().refresh());
    // Expects one GET to /status/ carrying a fixed User-Agent and Accept.
    ASSERT_EQ(fetches(), 1);
    const auto req = m_server.requests().first();
    EXPECT_EQ(req.target, QByteArray("/status/"));
    EXPECT_EQ(req.header("User-Agent"), QByteArray("Pelorin/6.0.0 (+https://pelorin.invalid; ops@pelorin.invalid)"));
    EXPECT_EQ(req.header("Accept"), QByteArray("text/html,application/xhtml+xml"));

    const auto snap = svc().snapshot();
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->rowsByLocalKey.size(), 101u);
    EXPECT_EQ(snap->unresolvedAmsatIds.size(), 8);
    EXPECT_EQ(snap->fetchedAtUtc.toMSecsSinceEpoch(), kNow);
    EXPECT_FALSE(svc().lastFailureAtUtc());
    EXPECT_FALSE(svc().isRefreshing());
    // A refresh notifies twice. The new snapshot is dated by the fake clock, so it counts as
    // fresh.
    EXPECT_EQ(m_notified, 2);
    EXPECT_TRUE(svc().isFresh());

    // The cache on disk reads back equal to the snapshot, and the temporary file is gone.
    const AmsatSnapshot onDisk = AmsatSnapshot::fromJson(nlohmann::ordered_json::parse(readFile(m_paths.target).toStdString()));
    EXPECT_EQ(onDisk, *snap);
    EXPECT_FALSE(QFile::exists(m_paths.tmp));
}

TEST_F(AmsatStatusServiceTest, UnresolvedPageIsASuccessWithAnEmptySnapshot)
{
    // Rows that name no app satellite still make a successful fetch. The snapshot exists but holds
    // no rows, and it lists the ids in page order, including CAS-4B, which has no cells.
    m_server.route("/status/", page("<td colspan=12><font>Mar 15</font></td>"
                                    "<tr><td align=\"right\">XW-2A_[U/v]</td><td width=9 bgcolor=\"#648fff\"></td>"
                                    "<tr><td align=\"right\">CAS-4B_[U/v]</td></table>"));
    runTask(svc().refresh());
    ASSERT_TRUE(svc().snapshot());
    EXPECT_TRUE(svc().snapshot()->isEmpty());
    EXPECT_EQ(svc().snapshot()->unresolvedAmsatIds, (QStringList{QStringLiteral("XW-2A_[U/v]"), QStringLiteral("CAS-4B_[U/v]")}));
    EXPECT_FALSE(svc().lastFailureAtUtc());
}

// A status page that quotes a secret the program holds, in any encoding, as a
// satellite's name shows none of it (the names it cannot place are listed).
TEST_F(AmsatStatusServiceTest, NoRowGivesBackAnyPieceOfAHeldSecret)
{
    for (const QString &secret : secret_echoes::secrets())
        secret_redaction::remember(secret);
    QByteArray name;
    // The route captures name by reference, so each refresh serves the latest value. Serving plain
    // first shows that the name does reach the unresolved list.
    m_server.route("/status/", [&](const LoopbackHttpServer::Request &) {
        return page("<td colspan=12><font>Mar 15</font></td><tr><td align=\"right\">XW-2A " + name +
                    "_[U/v]</td><td width=9 bgcolor=\"#648fff\"></td></table>");
    });
    name = "plain";
    runTask(svc().refresh());
    ASSERT_TRUE(svc().snapshot());
    ASSERT_EQ(svc().snapshot()->unresolvedAmsatIds, QStringList{QStringLiteral("XW-2A plain_[U/v]")});
    for (const QString &secret : secret_echoes::secrets()) {
        for (const secret_echoes::Encoding &e : secret_echoes::encodings()) {
            if (!secret_echoes::applies(e, secret))
                continue;
            // The page declares ISO 8859-1: what the server means as UTF-8 is read as Latin-1 here.
            name = e.encode(secret).toUtf8();
            runTask(svc().refresh());
            ASSERT_TRUE(svc().snapshot());
            // The whole snapshot is dumped to JSON and searched; leak returns an empty string when
            // no piece of the secret is found.
            const QString shown = QString::fromStdString(svc().snapshot()->toJson().dump());
            EXPECT_EQ(secret_echoes::leak(shown, secret), "") << e.name << " / " << secret.toStdString() << "\n"
                                                               << shown.toStdString();
        }
    }
}

TEST_F(AmsatStatusServiceTest, DropdownModesAreGroupedOnce)
{
    // AO-91_[FM] appears twice in different letter case but is grouped once, and SSTV joins it.
    // XW-2A names no app satellite, so it gets no entry.
    m_server.route("/status/", page("<select name=\"SatName\"><option value=\"AO-91_[FM]\"><option value=\"ao-91_[FM]\">"
                                    "<option value=\"AO-91_[SSTV]\"><option value=\"XW-2A_[U/v]\"></select>"
                                    "<td colspan=12><font>Mar 15</font></td>"
                                    "<tr><td align=\"right\">AO-91_[FM]</td><td width=9 bgcolor=\"#648fff\"></td></table>"));
    runTask(svc().refresh());
    ASSERT_TRUE(svc().snapshot());
    EXPECT_EQ(svc().snapshot()->allDropdownModesByLocalKey.keys(), QStringList{QStringLiteral("AO-91")});
    EXPECT_EQ(*svc().snapshot()->allDropdownModesByLocalKey.find(QStringLiteral("AO-91")),
              (QStringList{QStringLiteral("FM"), QStringLiteral("SSTV")}));
}

// Each failure keeps the previous snapshot, notes the time and notifies twice.
struct FailureCase {
    // name becomes the test name, and reply builds a fresh reply for each run. needsTimeLimit
    // marks the reply that never answers, which only the fetch time limit can end.
    const char *name;
    std::function<LoopbackHttpServer::Reply()> reply;
    bool needsTimeLimit = false;
};

class AmsatRefreshFailure : public AmsatStatusServiceTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AmsatRefreshFailure, KeepsThePreviousSnapshot)
{
    // The seeded snapshot is an hour old; it is what must survive the failed refresh.
    seed(snapshotAt(kNow - 3'600'000));
    const auto before = svc().snapshot();
    m_server.route("/status/", GetParam().reply());
    // TaskProbe runs the refresh while the test goes on, so the time limit can be stepped through.
    TaskProbe<bool> probe([]() -> QCoro::Task<bool> { co_await svc().refresh(); co_return true; }());
    if (GetParam().needsTimeLimit) {
        ASSERT_TRUE(waitUntil([&] { return fetches() == 1; }));
        // One millisecond short of fetchLimitMs the fetch is still running; the last millisecond
        // ends it as a failure.
        m_clock->advance(AmsatStatusService::fetchLimitMs - 1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(svc().isRefreshing());
        m_clock->advance(1);
    }
    ASSERT_TRUE(probe.wait());
    EXPECT_EQ(svc().snapshot(), before);
    ASSERT_TRUE(svc().lastFailureAtUtc());
    // The failure is stamped with the fake now and, like a success, notifies twice.
    EXPECT_EQ(*svc().lastFailureAtUtc(), m_clock->nowUtc());
    EXPECT_EQ(m_notified, 2);
    EXPECT_FALSE(svc().isRefreshing());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AmsatRefreshFailure,
    ::testing::Values(
        FailureCase{"status503", [] { auto r = page(fixtureBytes("status_two_days.html")); r.status = 503; r.reason = "Busy"; return r; }},
        FailureCase{"noDayHeader", [] { return page(fixtureBytes("no_day_headers.html")); }},
        FailureCase{"emptyTable", [] { return page(fixtureBytes("empty_table.html")); }},
        FailureCase{"closedAtOnce", [] { return LoopbackHttpServer::Reply::closeAtOnce(); }},
        FailureCase{"bodyPastTheBound",
                    [] {
                        // The real page padded past the bound: no longer taken as the page.
                        QByteArray body = fixtureBytes("status_two_days.html");
                        // Pads the body to exactly pageLimitBytes + 1 bytes. The count is positive
                        // only while the fixture is smaller than the bound.
                        body += QByteArray(AmsatStatusService::pageLimitBytes + 1 - body.size(), ' ');
                        return page(body);
                    }},
        FailureCase{"silentPastTimeLimit", [] { return LoopbackHttpServer::Reply::silent(); }, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AmsatStatusServiceTest, StatusErrorNamesTheCode)
{
    m_server.route("/status/", LoopbackHttpServer::Reply::json("{}", 404, "Not Found"));
    // fetchStatusPage fails with a message that names the HTTP code.
    TaskProbe<QString> probe(svc().fetchStatusPage());
    ASSERT_TRUE(probe.wait());
    ASSERT_TRUE(probe.failed());
    EXPECT_EQ(probe.error(), QStringLiteral("AMSAT page HTTP 404"));
}

TEST_F(AmsatStatusServiceTest, BodyDecodedByDeclaredCharset)
{
    HttpResponse r;
    r.status = 200;
    // The bytes C3 A9 decode to é only when the charset says UTF-8. Without a charset, or with an
    // unknown one, each byte becomes its own Latin-1 character, U+00C3 and U+00A9.
    r.body = "Caf\xc3\xa9";
    r.headers = {{"Content-Type", "text/html; charset=UTF-8"}};
    EXPECT_EQ(AmsatStatusService::decodeBody(r), QStringLiteral("Caf\u00e9"));
    r.headers = {{"Content-Type", "text/html"}};
    EXPECT_EQ(AmsatStatusService::decodeBody(r), QStringLiteral("Caf\u00c3\u00a9"));
    r.headers = {{"Content-Type", "text/html; charset=\"x-nothing-known\""}};
    EXPECT_EQ(AmsatStatusService::decodeBody(r), QStringLiteral("Caf\u00c3\u00a9"));
}

TEST_F(AmsatStatusServiceTest, FreshForJustUnder900Seconds)
{
    serveFixture();
    runTask(svc().refresh());
    // The snapshot is fresh while younger than 900 000 ms. At 899 999 ms ensureFresh fetches
    // nothing; at 900 000 ms it fetches again.
    m_clock->advance(899'999);
    EXPECT_TRUE(svc().isFresh());
    runTask(svc().ensureFresh());
    EXPECT_EQ(fetches(), 1);
    m_clock->advance(1);
    EXPECT_FALSE(svc().isFresh());
    runTask(svc().ensureFresh());
    EXPECT_EQ(fetches(), 2);
}

TEST_F(AmsatStatusServiceTest, NoAutomaticRetryWithin300SecondsOfAFailure)
{
    int served = 0;
    m_server.route("/status/", [&](const LoopbackHttpServer::Request &) {
        // The first reply is a 500; every later reply is the fixture page.
        return ++served == 1 ? LoopbackHttpServer::Reply::json("{}", 500, "Oops") : page(fixtureBytes("status_two_days.html"));
    });
    runTask(svc().ensureFresh());
    ASSERT_EQ(fetches(), 1);
    ASSERT_TRUE(svc().lastFailureAtUtc());
    EXPECT_FALSE(svc().snapshot());
    // For 299 999 ms after the failure, ensureFresh returns false and fetches nothing. At 300 000
    // ms it fetches, succeeds, returns true and clears the failure time.
    m_clock->advance(299'999);
    EXPECT_FALSE(runTask(svc().ensureFresh()));
    EXPECT_EQ(fetches(), 1);
    m_clock->advance(1);
    EXPECT_TRUE(runTask(svc().ensureFresh()));
    EXPECT_EQ(fetches(), 2);
    EXPECT_FALSE(svc().lastFailureAtUtc());
}

TEST_F(AmsatStatusServiceTest, DirectRefreshIgnoresTheFailurePause)
{
    int served = 0;
    m_server.route("/status/", [&](const LoopbackHttpServer::Request &) {
        return ++served == 1 ? LoopbackHttpServer::Reply::json("{}", 500, "Oops") : page(fixtureBytes("status_two_days.html"));
    });
    runTask(svc().refresh());
    ASSERT_TRUE(svc().lastFailureAtUtc());
    // refresh fetches again 10 s after a failure, inside the pause that ensureFresh keeps.
    m_clock->advance(10'000);
    runTask(svc().refresh());
    EXPECT_EQ(fetches(), 2);
    EXPECT_TRUE(svc().snapshot());
}

TEST_F(AmsatStatusServiceTest, OverlappingRefreshesFetchOnce)
{
    // The 200 ms delay keeps the first refresh running while the second starts. The second returns
    // at once, so there is only one fetch and one pair of notifications.
    serveFixture(200);
    TaskProbe<bool> first([]() -> QCoro::Task<bool> { co_await svc().refresh(); co_return true; }());
    TaskProbe<bool> second([]() -> QCoro::Task<bool> { co_await svc().refresh(); co_return true; }());
    EXPECT_TRUE(second.done()); // returns at once, not waiting for the running one
    ASSERT_TRUE(first.wait());
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(m_notified, 2);
}

TEST_F(AmsatStatusServiceTest, ScopeTimerFetchesEverySecondTick)
{
    serveFixture(300);
    PageScopeHandle scope = svc().attachPageScope();
    EXPECT_TRUE(svc().hasScopeTimer());
    completeFetch(1); // attaching to no snapshot fetches at once
    const qint64 t0 = kNow;
    // Pairs of tick number and the fetch count expected after that tick. Fetches come on ticks 2
    // and 4 only, so the count goes 1, 2, 2, 3.
    const std::pair<int, qsizetype> ticks[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}};
    for (const auto &[tick, expected] : ticks) {
        // Puts the clock exactly on t0 plus tick periods, whatever completeFetch added. For tick 1
        // it advances scopePeriodMs minus the 2000 ms the first fetch took.
        m_clock->advance(t0 + tick * AmsatStatusService::scopePeriodMs - m_clock->nowMs());
        // Waits only when a fetch was started or is still running.
        if (fetches() < expected || svc().isRefreshing())
            completeFetch(expected);
        QCoreApplication::processEvents();
        EXPECT_EQ(fetches(), expected) << "tick " << tick;
    }
    scope.dispose();
    EXPECT_FALSE(svc().hasScopeTimer());
}

TEST_F(AmsatStatusServiceTest, ScopesCountAndStopTheTimer)
{
    serveFixture();
    PageScopeHandle a = svc().attachPageScope();
    {
        PageScopeHandle b = svc().attachPageScope();
        EXPECT_EQ(svc().scopeCount(), 2);
        b.dispose();
        EXPECT_EQ(svc().scopeCount(), 1);
        EXPECT_TRUE(svc().hasScopeTimer());
        // A second dispose of the same handle changes nothing.
        b.dispose();
        EXPECT_EQ(svc().scopeCount(), 1);
    }
    EXPECT_EQ(svc().scopeCount(), 1); // a disposed handle's destruction changes nothing
    {
        // Moving a handle passes the attachment on and leaves the source disposed.
        PageScopeHandle moved = std::move(a);
        EXPECT_TRUE(a.isDisposed());
        EXPECT_EQ(svc().scopeCount(), 1);
    } // destroying the last holder detaches it
    EXPECT_EQ(svc().scopeCount(), 0);
    EXPECT_FALSE(svc().hasScopeTimer());
    a.dispose();
    EXPECT_EQ(svc().scopeCount(), 0);
    // Waits out the fetch that the first attach started, since there was no snapshot yet.
    waitUntil([&] { return fetches() == 1 && !svc().isRefreshing(); });
    // A page attaching after all scopes were released starts a new timer.
    PageScopeHandle c = svc().attachPageScope();
    EXPECT_TRUE(svc().hasScopeTimer());
    EXPECT_EQ(svc().scopeCount(), 1);
}

TEST_F(AmsatStatusServiceTest, CacheWriteKeepsOneBackup)
{
    // The first write leaves no backup. Each later write moves the previous cache into the backup,
    // so only one is kept: after three writes the backup holds SO-50 and the target holds ISS.
    runTask(svc().writeCache(snapshotAt(kNow - 2000, QStringLiteral("AO-7"))));
    EXPECT_FALSE(QFile::exists(m_paths.backup));
    const QByteArray first = readFile(m_paths.target);
    runTask(svc().writeCache(snapshotAt(kNow - 1000, QStringLiteral("SO-50"))));
    EXPECT_EQ(readFile(m_paths.backup), first);
    runTask(svc().writeCache(snapshotAt(kNow, QStringLiteral("ISS"))));
    EXPECT_TRUE(readFile(m_paths.backup).contains("SO-50"));
    EXPECT_TRUE(readFile(m_paths.target).contains("ISS"));
    EXPECT_FALSE(QFile::exists(m_paths.tmp));
    // The cache lives under documents in the folders root.
    EXPECT_EQ(m_paths.target, m_root.path() + QStringLiteral("/documents/amsat_status_cache.json"));
}

TEST_F(AmsatStatusServiceTest, CrashBetweenRotationAndRenameRecoversTheBackup)
{
    const AmsatSnapshot older = snapshotAt(kNow - 1'000'000, QStringLiteral("AO-7"));
    runTask(svc().writeCache(older));
    // The next write stops after rotating: no target, the old cache in ".bak1", the new one in ".tmp".
    ASSERT_TRUE(amsat_status_service::writeTemp(m_paths, QByteArray::fromStdString(snapshotAt(kNow).toJson().dump())));
    amsat_status_service::rotate(m_paths);
    ASSERT_FALSE(QFile::exists(m_paths.target));
    ASSERT_TRUE(QFile::exists(m_paths.tmp));

    svc().resetForTests(); // the next start
    // With no target present, the load falls back to the backup and ignores the newer temporary
    // file.
    runTask(svc().ensureDiskLoaded());
    ASSERT_TRUE(svc().snapshot());
    EXPECT_EQ(*svc().snapshot(), older);
    // older is dated 1 000 s before now, which is past the 900 s limit.
    EXPECT_FALSE(svc().isFresh()); // judged by its own fetch time

    // The next write starts over cleanly.
    runTask(svc().writeCache(snapshotAt(kNow, QStringLiteral("ISS"))));
    EXPECT_TRUE(readFile(m_paths.target).contains("ISS"));
    EXPECT_FALSE(QFile::exists(m_paths.tmp));
}

// A pipe or a folder where the cache belongs: the load answers at once
// without a snapshot, and a write leaves the thing, and the folder, as they were.
TEST_F(AmsatStatusServiceTest, APipeOrAFolderInTheCachesPlaceIsLeftAlone)
{
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a pipe" : "a folder");
        svc().resetForTests();
        std::optional<FifoInPlace> fifo;
        if (pipe) {
            fifo.emplace(m_paths.target);
            ASSERT_TRUE(fifo->made());
        } else {
            ASSERT_TRUE(QDir().mkpath(m_paths.target));
        }
        // The load runs as a probe and must end within 5 s of real time, even with a pipe that no
        // one writes to.
        TaskProbe<bool> loading([]() -> QCoro::Task<bool> { co_await svc().ensureDiskLoaded(); co_return true; }());
        ASSERT_TRUE(loading.wait(5000)) << "the load waited";
        EXPECT_FALSE(svc().snapshot());

        // The write must leave the pipe or folder in place and create no temporary or backup file.
        runTask(svc().writeCache(snapshotAt(kNow, QStringLiteral("ISS"))));
        EXPECT_FALSE(QFile::exists(m_paths.tmp));
        EXPECT_FALSE(QFile::exists(m_paths.backup));
        EXPECT_EQ(QFileInfo(m_paths.target).isDir(), !pipe);
        EXPECT_EQ(QFileInfo(m_paths.target).isFile(), false);
        if (pipe)
            QFile::remove(m_paths.target);
        else
            QDir().rmdir(m_paths.target);
    }
}

// What the first load finds on disk, and whether it yields a snapshot.
struct DiskCase {
    const char *name;
    // target and backup hold the file text, or the word valid for a real snapshot; loads says
    // whether a snapshot results.
    const char *target; // nullptr: missing
    const char *backup; // nullptr: missing
    bool loads;
};

class AmsatCacheLoad : public AmsatStatusServiceTest, public ::testing::WithParamInterface<DiskCase> {};

TEST_P(AmsatCacheLoad, LoadsOnlyWhatReads)
{
    const QByteArray valid = QByteArray::fromStdString(snapshotAt(kNow - 100'000).toJson().dump());
    // The word valid is swapped for a real snapshot's JSON dated 100 s before now; any other text
    // is written as it is.
    auto bytesFor = [&](const char *what) { return QByteArray(what) == "valid" ? valid : QByteArray(what); };
    if (GetParam().target)
        writeFile(m_paths.target, bytesFor(GetParam().target));
    if (GetParam().backup)
        writeFile(m_paths.backup, bytesFor(GetParam().backup));
    runTask(svc().ensureDiskLoaded());
    // The disk counts as loaded even when nothing was read, and taking the disk copy notifies
    // nobody.
    EXPECT_TRUE(svc().diskLoaded());
    EXPECT_EQ(bool(svc().snapshot()), GetParam().loads);
    EXPECT_EQ(m_notified, 0); // taking the disk copy notifies nobody
}

INSTANTIATE_TEST_SUITE_P(
    Table, AmsatCacheLoad,
    ::testing::Values(DiskCase{"nothing", nullptr, nullptr, false}, DiskCase{"target", "valid", nullptr, true},
                      DiskCase{"backupOnly", nullptr, "valid", true},
                      DiskCase{"garbageTargetValidBackup", "{\"fetchedAtUtc\":", "valid", false},
                      DiskCase{"topLevelArray", "[]", nullptr, false},
                      DiskCase{"missingFetchedAt", "{\"rowsByLocalKey\":{}}", nullptr, false},
                      DiskCase{"notUtf8", "{\"fetchedAtUtc\":\"\xff\"}", nullptr, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A damaged slot index loses its cell only; every index read back lies in 0 to 11.
TEST(AmsatCacheCells, SlotsOutsideTheDayAreDropped)
{
    // Nine indices: 0, 11 and 5 are in range; 12 and −1 fall outside the day; the rest are the
    // 32-bit, 64-bit and unsigned 64-bit extremes.
    const char *indices[] = {"0", "11", "12", "-1", "2147483647", "-2147483648", "9223372036854775807",
                           "18446744073709551615", "5"};
    std::string cells;
    for (const char *slot : indices)
        cells += std::string(cells.empty() ? "" : ",") + R"({"dayUtc":"2026-03-15T00:00:00.000Z","slotIndex":)" + slot
            + R"(,"kind":"active","reports":[]})";
    const auto json = nlohmann::ordered_json::parse(
        R"({"fetchedAtUtc":"2026-03-15T20:00:00.000Z","rowsByLocalKey":{"AO-91":[{"amsatId":"AO-91_[FM]",)"
        R"("designation":"AO-91","modeTag":"FM","cells":[)" + cells + "]}]}}");
    const AmsatSnapshot snap = AmsatSnapshot::fromJson(json);
    const QList<AmsatRow> rows = snap.rowsFor(QStringLiteral("AO-91"));
    ASSERT_EQ(rows.size(), 1);
    QList<int> kept;
    for (const AmsatDayCell &c : rows[0].cells)
        kept.append(c.slotIndex);
    // The kept cells also keep their order.
    EXPECT_EQ(kept, (QList<int>{0, 11, 5}));
    // cells[1] is slot 11, whose window starts at midnight. Slot s starts at 22:00 minus 2·s
    // hours, so slot 0 covers the day's last two hours.
    EXPECT_EQ(rows[0].cells[1].windowStartUtc(), QDateTime(QDate(2026, 3, 15), QTime(0, 0), QTimeZone::utc()));
}

TEST_F(AmsatStatusServiceTest, UnreadableCacheStopsNothing)
{
    writeFile(m_paths.target, "\x00\x01 not json");
    serveFixture();
    // The unreadable target is no obstacle: ensureFresh fetches, succeeds and writes a readable
    // cache over it.
    EXPECT_TRUE(runTask(svc().ensureFresh()));
    EXPECT_EQ(fetches(), 1);
    EXPECT_NO_THROW(AmsatSnapshot::fromJson(nlohmann::ordered_json::parse(readFile(m_paths.target).toStdString())));
    // Read once per process: a second call does not read again.
    writeFile(m_paths.target, "junk");
    runTask(svc().ensureDiskLoaded());
    EXPECT_TRUE(svc().snapshot());
}

TEST_F(AmsatStatusServiceTest, FailedCacheWriteIsSilentAndKeepsTheOldFile)
{
    runTask(svc().writeCache(snapshotAt(kNow - 1000, QStringLiteral("AO-7"))));
    const QByteArray before = readFile(m_paths.target);
    // A folder at the temporary path stops the write before rotation. The old target stays, no
    // backup appears, and the failure raises nothing.
    ASSERT_TRUE(QDir().mkpath(m_paths.tmp)); // the temporary file cannot be created
    EXPECT_NO_THROW(runTask(svc().writeCache(snapshotAt(kNow, QStringLiteral("ISS")))));
    EXPECT_EQ(readFile(m_paths.target), before);
    EXPECT_FALSE(QFile::exists(m_paths.backup));
}

TEST_F(AmsatStatusServiceTest, FreshDiskCopyNeedsNoFetch)
{
    // A disk copy 899 s old is still fresh, so ensureFresh fetches nothing.
    seed(snapshotAt(kNow - 899'000));
    serveFixture();
    runTask(svc().ensureFresh());
    EXPECT_EQ(fetches(), 0);
}

namespace {

AmsatDayCell cellAt(int day, int slot, K kind)
{
    return AmsatDayCell{QDateTime(QDate(2026, 3, day), QTime(0, 0), QTimeZone::utc()), slot, kind, {}};
}

AmsatRow rowOf(const QString &id, QList<AmsatDayCell> cells)
{
    // The designation is the id up to _[.
    return AmsatRow{id, id.section(QStringLiteral("_["), 0, 0), QStringLiteral("FM"), std::move(cells)};
}

} // namespace

TEST_F(AmsatStatusServiceTest, DotKindAndConflictOverTheLast24Hours)
{
    // With no snapshot there is no dot, no conflict and no rows.
    EXPECT_FALSE(svc().dotKindFor(QStringLiteral("AO-7")));
    EXPECT_FALSE(svc().hasConflictIn24h(QStringLiteral("AO-7")));
    EXPECT_TRUE(svc().rowsFor(QStringLiteral("AO-7")).isEmpty());

    AmsatSnapshot s;
    s.fetchedAtUtc = m_clock->nowUtc();
    // Now is 15 March 20:00: slot 4 of the 14th starts 30 h ago, slot 2 of the 15th 2 h ago.
    s.rowsByLocalKey[QStringLiteral("AO-7")].append(
        rowOf(QStringLiteral("AO-7_[B]"), {cellAt(14, 4, K::active), cellAt(15, 2, K::telemetry)}));
    s.rowsByLocalKey[QStringLiteral("SO-50")].append(
        rowOf(QStringLiteral("SO-50_[FM]"), {cellAt(15, 6, K::noSignal), cellAt(15, 5, K::conflict)}));
    s.rowsByLocalKey[QStringLiteral("FO-29")].append(rowOf(QStringLiteral("FO-29_[V/u]"), {cellAt(13, 0, K::active)}));
    s.rowsByLocalKey[QStringLiteral("ISS")].append(rowOf(QStringLiteral("ISS_[FM]"), {cellAt(15, 3, K::crewActive)}));
    s.rowsByLocalKey[QStringLiteral("ISS")].append(rowOf(QStringLiteral("ISS_[APRS]"), {cellAt(15, 1, K::active)}));
    seed(s);

    // Slot 4 of the 14th began 30 h ago, outside the 24 h window, so the dot follows the telemetry
    // cell starting at 18:00 on the 15th.
    EXPECT_EQ(svc().dotKindFor(QStringLiteral("AO-7")), K::telemetry);
    EXPECT_FALSE(svc().hasConflictIn24h(QStringLiteral("AO-7")));
    // Both SO-50 cells, at 10:00 and 12:00 on the 15th, lie within the last 24 h, and the dot
    // shows the conflict.
    EXPECT_EQ(svc().dotKindFor(QStringLiteral("SO-50")), K::conflict);
    EXPECT_TRUE(svc().hasConflictIn24h(QStringLiteral("SO-50")));
    // FO-29's only cell starts at 22:00 on the 13th, 46 h ago. Because the row exists, the dot is
    // empty rather than absent.
    EXPECT_EQ(svc().dotKindFor(QStringLiteral("FO-29")), K::empty);
    EXPECT_EQ(svc().dotKindFor(QStringLiteral("ISS")), K::crewActive); // a tie keeps the earlier row
    // RS-44 has no row at all, so there is no dot.
    EXPECT_FALSE(svc().dotKindFor(QStringLiteral("RS-44")));
    EXPECT_EQ(svc().rowsFor(QStringLiteral("ISS")).size(), 2);
}

} // namespace
