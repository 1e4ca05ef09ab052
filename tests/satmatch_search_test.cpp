/*
 * Tests the sat-match search and its calendar export. computeMatches pairs every home pass with
 * every destination pass and keeps overlaps of positive length. isMatchExpired judges a match by
 * the home pass's end, and pass_calendar turns a match into an iCalendar file. Records are built
 * from epoch seconds around one fixed instant and formatted with the same isoUtc used by the code
 * under test. The calendar test points the folder root at a temporary directory and fixes the
 * clock, then clears the root at the end; it also checks the file with python3's icalendar module.
 */
#include "satmatch_search.h"

#include "pass_calendar.h"
#include "platform/folders.h"
#include "support/fake_clock.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace satmatch_search_test_detail {

// 2026-01-01T10:00:00Z.
constexpr qint64 tenUtc = 1767261600;

// Uses the library's own isoUtc so the expected strings match its format exactly.
QString iso(qint64 secs)
{
    return satmatch_search::isoUtc(QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc()));
}

// A nullopt maxEl leaves max_elevation out of the record, which the null dest_max_elevation check
// relies on; the order of keys set here is the order the first test expects to see preserved.
PassRecord pass(qint64 start, qint64 end, std::optional<double> maxEl = 40.0, const char *tag = "")
{
    PassRecord p = PassRecord::object();
    p["satellite_name"] = "AO-91";
    p["start"] = iso(start).toStdString();
    p["end"] = iso(end).toStdString();
    if (maxEl)
        p["max_elevation"] = *maxEl;
    p["tag"] = tag;
    return p;
}

} // namespace satmatch_search_test_detail

using namespace satmatch_search_test_detail;

TEST(SatMatchSearch, OverlapsOfHomeAndDestinationPasses)
{
    struct Case {
        const char *what;
        qint64 homeStart, homeEnd, destStart, destEnd;
        // Expected overlap as epoch seconds; nullopt where the passes are apart or only touch,
        // since a touching LOS and AOS give zero length and no match.
        std::optional<std::pair<qint64, qint64>> window;
    };
    const Case cases[] = {
        {"partly overlapping", tenUtc, tenUtc + 600, tenUtc + 390, tenUtc + 900, std::pair{tenUtc + 390, tenUtc + 600}},
        {"destination ends at home AOS", tenUtc, tenUtc + 600, tenUtc - 600, tenUtc, std::nullopt},
        {"home ends at destination AOS", tenUtc, tenUtc + 600, tenUtc + 600, tenUtc + 900, std::nullopt},
        {"destination inside home", tenUtc, tenUtc + 600, tenUtc + 100, tenUtc + 200, std::pair{tenUtc + 100, tenUtc + 200}},
        {"home inside destination", tenUtc + 100, tenUtc + 200, tenUtc, tenUtc + 600, std::pair{tenUtc + 100, tenUtc + 200}},
        {"apart", tenUtc, tenUtc + 600, tenUtc + 3600, tenUtc + 4200, std::nullopt},
    };
    for (const Case &k : cases) {
        const QList<PassRecord> out =
            satmatch_search::computeMatches({pass(k.homeStart, k.homeEnd, 55.0)}, {pass(k.destStart, k.destEnd, 21.5)});
        ASSERT_EQ(out.size(), k.window ? 1 : 0) << k.what;
        if (!k.window)
            continue;
        const PassRecord &m = out.first();
        EXPECT_EQ(QString::fromStdString(m["match_start"].get<std::string>()), iso(k.window->first)) << k.what;
        EXPECT_EQ(QString::fromStdString(m["match_end"].get<std::string>()), iso(k.window->second)) << k.what;
        // For the partly overlapping case this is 600 - 390 = 210 seconds.
        EXPECT_EQ(m["match_seconds"].get<qint64>(), k.window->second - k.window->first) << k.what;
        // The destination's peak goes under its own key while max_elevation keeps the home value
        // 55.0.
        EXPECT_EQ(m["dest_max_elevation"].get<double>(), 21.5) << k.what;
        // The home record comes first, unchanged, the four match keys after it.
        EXPECT_EQ(m["start"], pass(k.homeStart, k.homeEnd)["start"]) << k.what;
        EXPECT_EQ(m["max_elevation"].get<double>(), 55.0) << k.what;
        // Walks the record in its iteration order, so the check covers both the key set and where
        // the match keys are placed.
        std::vector<std::string> keys;
        for (auto it = m.begin(); it != m.end(); ++it)
            keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"satellite_name", "start", "end", "max_elevation", "tag", "match_start",
                                                  "match_end", "match_seconds", "dest_max_elevation"}))
            << k.what;
    }
}

TEST(SatMatchSearch, EveryPairIsComparedAndTheListComesOutSortedWhateverTheReplyOrder)
{
    // Two home passes, three destination passes, both in scrambled order.
    const QList<PassRecord> home{pass(tenUtc + 6000, tenUtc + 6600, 30.0, "h2"), pass(tenUtc, tenUtc + 600, 50.0, "h1")};
    // The fourth record has unparseable times and yields no match. The expected pairs are h1 with
    // 300-400, h1 with 100-200, and h2 with 6300-7000 clipped to 6300-6600.
    const QList<PassRecord> dest{pass(tenUtc + 6300, tenUtc + 7000, std::nullopt), pass(tenUtc + 300, tenUtc + 400),
                                 pass(tenUtc + 100, tenUtc + 200), PassRecord{{"start", "soon"}, {"end", "later"}}};
    const QList<PassRecord> out = satmatch_search::computeMatches(home, dest);
    ASSERT_EQ(out.size(), 3);
    // Output is sorted by match_start ascending, not by input order.
    EXPECT_EQ(out[0]["match_start"], iso(tenUtc + 100).toStdString());
    EXPECT_EQ(out[1]["match_start"], iso(tenUtc + 300).toStdString());
    EXPECT_EQ(out[2]["match_start"], iso(tenUtc + 6300).toStdString());
    EXPECT_EQ(out[0]["tag"], "h1");
    EXPECT_EQ(out[2]["tag"], "h2");
    // The destination pass built without max_elevation gives a null dest_max_elevation.
    EXPECT_TRUE(out[2]["dest_max_elevation"].is_null());
    // No home passes means nothing to pair, whatever the destination list holds.
    EXPECT_TRUE(satmatch_search::computeMatches({}, dest).isEmpty());
}

TEST(SatMatchSearch, MatchExpiresMoreThanFiveSecondsAfterTheHomeLos)
{
    // The window is 100-200 seconds after tenUtc, and the home LOS is at 600.
    PassRecord m = satmatch_search::computeMatches({pass(tenUtc, tenUtc + 600)}, {pass(tenUtc + 100, tenUtc + 200)}).first();
    const auto at = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()); };
    const qint64 losMs = (tenUtc + 600) * 1000;
    // 400 000 ms before LOS is tenUtc + 200, the end of the window, while the home pass is still
    // up.
    EXPECT_FALSE(satmatch_search::isMatchExpired(m, at(losMs - 400'000))); // window over, home pass not
    EXPECT_FALSE(satmatch_search::isMatchExpired(m, at(losMs + 4000)));
    // The five-second grace is inclusive: 5000 ms past LOS still counts, and 5001 ms does not.
    EXPECT_FALSE(satmatch_search::isMatchExpired(m, at(losMs + 5000)));
    EXPECT_TRUE(satmatch_search::isMatchExpired(m, at(losMs + 5001)));
    // An end that cannot be parsed means the match never expires.
    m["end"] = "later";
    EXPECT_FALSE(satmatch_search::isMatchExpired(m, at(losMs + 10'000'000)));
}

TEST(SatMatchCalendar, FileReadsBackWithIcalendarAndEscapesTheGrids)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Redirects the Downloads folder into the temporary directory so the test writes nowhere else.
    folders::setRootForTests(root.path());
    // One hour before tenUtc, which gives the 09:00:00Z DTSTAMP below.
    ScopedFakeClock clock{tenUtc * 1000 - 3600'000};
    PassRecord m = satmatch_search::computeMatches({pass(tenUtc, tenUtc + 600)}, {pass(tenUtc + 390, tenUtc + 900)}).first();
    const QString message =
        pass_calendar::downloadSatMatchIcsFile(m, QStringLiteral("AO-91"), QStringLiteral("52.5,13.4"), QStringLiteral("FN31pr"));
    EXPECT_EQ(message, QStringLiteral("Calendar file saved to Downloads: AO-91_satmatch.ics"));
    const QString path = folders::downloadsDir() + QStringLiteral("/AO-91_satmatch.ics");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The event spans the home pass, and the description gives the mutual window, 390 to 600 s
    // after start, which is 210 s or 3m 30s. Commas are backslash-escaped as iCalendar text
    // requires. There is no CRLF after the final line.
    const QByteArray expected = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Pelorin//Sat Match//EN\r\nBEGIN:VEVENT\r\n"
                                "UID:AO-91-1767261600000@pelorin.app\r\nDTSTAMP:20260101T090000Z\r\n"
                                "DTSTART:20260101T100000Z\r\nDTEND:20260101T101000Z\r\n"
                                "SUMMARY:Sat Match - AO-91 (52.5\\,13.4 - FN31pr)\r\n"
                                "DESCRIPTION:Mutual pass window 10:06:30-10:10:00 UTC\\, duration 3m 30s\r\n"
                                "LOCATION:52.5\\,13.4\r\nEND:VEVENT\r\nEND:VCALENDAR";
    EXPECT_EQ(bytes, expected);

    // Prints the unescaped text fields and the decoded times joined by '|', so a parser that
    // disagrees with the escaping or times fails the comparison.
    static const char *script = "import sys\n"
                                "from icalendar import Calendar\n"
                                "e = list(Calendar.from_ical(open(sys.argv[1], 'rb').read()).walk('VEVENT'))[0]\n"
                                "print('|'.join([str(e['SUMMARY']), str(e['DESCRIPTION']), str(e['LOCATION']),\n"
                                "  e.decoded('DTSTART').isoformat(), e.decoded('DTEND').isoformat()]))\n";
    QProcess python;
    // Uses a fixed interpreter path and needs the icalendar module installed there.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(script), path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("Sat Match - AO-91 (52.5,13.4 - FN31pr)|Mutual pass window 10:06:30-10:10:00 UTC, duration "
                             "3m 30s|52.5,13.4|2026-01-01T10:00:00+00:00|2026-01-01T10:10:00+00:00"))
        << python.readAllStandardError().constData();

    // Without the home LOS the event lasts 600 s; a name with a slash stays in the folder.
    m.erase("end");
    const std::optional<QString> text =
        pass_calendar::buildSatMatchIcs(m, QStringLiteral("AO-91"), QStringLiteral("JO62"), QStringLiteral("FN31"),
                                        clock->nowUtc());
    ASSERT_TRUE(text.has_value());
    // The fallback end is 600 s after the 10:00:00 home AOS, which happens to equal the removed
    // LOS.
    EXPECT_TRUE(text->contains(QStringLiteral("\r\nDTEND:20260101T101000Z\r\n")));
    // Each '.' and '/' becomes '_', so "../x/y" gives "___x_y" and cannot leave the folder.
    EXPECT_EQ(pass_calendar::satMatchFileName(QStringLiteral("../x/y")), QStringLiteral("___x_y_satmatch.ics"));
    m["match_start"] = "soon";
    // An unparseable match_start gives no calendar text, even with empty grid strings.
    EXPECT_FALSE(pass_calendar::buildSatMatchIcs(m, QStringLiteral("AO-91"), QString(), QString(), clock->nowUtc()));
    // Clears the redirect so later tests use the normal root.
    folders::setRootForTests(QString());
}

} // namespace
