/*
 * Tests the single-pass calendar export: pass_calendar::downloadIcsFile writes one event file into
 * the Downloads folder and returns the message shown to the user. Each fixture test points the
 * folders root at a fresh temporary directory and holds the clock at writeNowMs, so DTSTAMP is
 * fixed and the files never leave the test's own tree. Pass records come from
 * N2YOService::transformN2YOPass, just as the app builds them. Every written file is checked three
 * ways: against a golden file, by strict line rules, and by re-reading it with python's icalendar
 * package. Standalone tests cover the date-time formatter and the text escaper on their own.
 */
#include "pass_calendar.h"

#include "globallables.h"
#include "n2yo_service.h"
#include "platform/folders.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

namespace pass_calendar_test_detail {

using Json = nlohmann::ordered_json;

// 2026-03-05T12:00:00Z, the moment every file below is written.
constexpr qint64 writeNowMs = 1772712000000;
// AOS 2026-03-05T14:30:12Z.
constexpr qint64 aosUtc = 1772721012;

// Builds a pass from a fixed N2YO item whose only variables are the name and the times; the
// maximum is always 300 s after AOS and maxEl is 47.5. Without endUtc the item still gets a 600 s
// end so the transform accepts it, and every LOS key is erased afterwards.
PassRecord makeIcsPass(const QString &sat, qint64 startUtc, std::optional<qint64> endUtc)
{
    const Json item{{"startUTC", startUtc}, {"endUTC", endUtc.value_or(startUtc + 600)}, {"maxUTC", startUtc + 300},
                    {"startAz", 311.2},    {"maxAz", 35.0},                             {"maxEl", 47.5},
                    {"endAz", 118.3}};
    // The transform returns an optional; these fixed inputs are expected to give a value.
    PassRecord record = *N2YOService::transformN2YOPass(item, sat);
    if (!endUtc) {
        for (const char *key : {"end", "end_time", "los_time", "los"})
            record.erase(key);
    }
    return record;
}

// On a failed open this returns a visible marker holding the path instead of empty bytes, so a
// missing file fails the comparisons with a readable message.
QByteArray readIcsFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing: ") + path.toUtf8() + ">";
    return f.readAll();
}

// The UID and DTSTAMP lines are dropped before the golden comparison because the test checks both
// separately against exact values.
QStringList withoutStampAndUid(const QByteArray &text)
{
    QStringList lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    lines.removeIf([](const QString &l) { return l.startsWith(QLatin1String("DTSTAMP:")) || l.startsWith(QLatin1String("UID:")); });
    return lines;
}

// Splits on CRLF only, so a file with bare line feeds shows up here as one long line. Returns an
// empty string when no line has the prefix.
QString lineStartingWith(const QByteArray &text, const QString &prefix)
{
    for (const QString &line : QString::fromUtf8(text).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(prefix))
            return line;
    }
    return QString();
}

// The calendar file as python's icalendar package reads it.
Json parseWithIcalendar(const QString &path)
{
    // The script reads only the first VEVENT, so a file with no event makes python fail and the
    // helper throw. 'errors' collects the parser's complaints from every component, and
    // 'properties' gives the sorted property names so tests can check that nothing was added.
    static const char *script =
        "import json, sys\n"
        "from icalendar import Calendar\n"
        "cal = Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
        "events = list(cal.walk('VEVENT'))\n"
        "e = events[0]\n"
        "print(json.dumps({\n"
        "  'version': str(cal['VERSION']), 'prodid': str(cal['PRODID']), 'events': len(events),\n"
        "  'errors': [str(x) for c in cal.walk() for x in c.errors],\n"
        "  'uid': str(e['UID']), 'summary': str(e['SUMMARY']), 'description': str(e['DESCRIPTION']),\n"
        "  'location': str(e.get('LOCATION', '')), 'dtstamp': e.decoded('DTSTAMP').isoformat(),\n"
        "  'dtstart': e.decoded('DTSTART').isoformat(), 'dtend': e.decoded('DTEND').isoformat(),\n"
        "  'properties': sorted(e.keys())}))\n";
    QProcess python;
    // The python3 path is absolute, so this helper needs a system python with the icalendar
    // package installed.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(script), path});
    // If python runs longer than 30 s or exits with a non-zero code, the helper throws with
    // python's stderr; the JSON is not parsed in that case.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        throw std::runtime_error("icalendar could not read the file: " + python.readAllStandardError().toStdString());
    return Json::parse(python.readAllStandardOutput().toStdString());
}

// The line rules of the format that a lenient reader would let pass.
void expectWellFormedLines(const QByteArray &text)
{
    // The last line carries no terminator, so the split below leaves no empty last element that
    // would fail the name check.
    EXPECT_FALSE(text.endsWith("\r\n"));
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // Every line but the last must end in CR, which makes the separators strict CRLF pairs.
        // The ASSERT stops the helper at the first bare LF.
        if (i + 1 < lines.size()) {
            ASSERT_TRUE(line.endsWith('\r')) << "bare line feed in line " << i;
            line.chop(1);
        }
        const QString s = QString::fromUtf8(line);
        // Each line must start with an upper-case property name followed directly by a colon. This
        // rejects folded continuation lines, which start with whitespace, and any property
        // parameters.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z][A-Z-]*:")).match(s).hasMatch()) << s.toStdString();
        // Tab is the only control character allowed; a NUL, CR or DEL left inside a value fails
        // here.
        for (const QChar c : s)
            EXPECT_TRUE(c == QLatin1Char('\t') || c.category() != QChar::Other_Control) << s.toStdString();
        // In the text values every comma and semicolon is escaped.
        if (s.startsWith(QLatin1String("SUMMARY:")) || s.startsWith(QLatin1String("DESCRIPTION:"))
            || s.startsWith(QLatin1String("LOCATION:")) || s.startsWith(QLatin1String("UID:"))) {
            // The value is taken after the first colon, so a colon inside the value (as in
            // "http:") is just part of the text.
            const QString value = s.mid(s.indexOf(QLatin1Char(':')) + 1);
            for (qsizetype k = 0; k < value.size(); ++k) {
                if (value[k] == QLatin1Char('\\')) {
                    // A backslash must start one of the escapes \\, \;, \,, \n or \N. Skipping k
                    // past the escaped character stops an escaped comma from being flagged as a
                    // bare one below.
                    EXPECT_TRUE(k + 1 < value.size() && QStringLiteral("\\;,nN").contains(value[k + 1])) << s.toStdString();
                    ++k;
                } else {
                    EXPECT_FALSE(value[k] == QLatin1Char(';') || value[k] == QLatin1Char(',')) << s.toStdString();
                }
            }
        }
    }
}

// Each test gets its own Downloads folder under the temporary root, and the clock is fixed for
// DTSTAMP.
class PassCalendarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folders::setRootForTests(root.path());
    }
    // Clears the root override so later tests do not write into this test's deleted temporary
    // directory.
    void TearDown() override { folders::setRootForTests(QString()); }

    QString downloads() const { return folders::downloadsDir(); }
    QStringList downloadedFiles() const
    {
        // Hidden and system files are listed too, so a name that turned into a dot-file would
        // still be counted.
        return QDir(downloads()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root;
    ScopedFakeClock clock{writeNowMs};
};

} // namespace pass_calendar_test_detail

using namespace pass_calendar_test_detail;

TEST_F(PassCalendarTest, FileMatchesExpectedTextAndReadsBack)
{
    struct Case {
        PassRecord pass;
        QString grid;
        QString expectedFile;
        QString sat;
        QString location;
        QString dtend;
        bool frequencies;
    };
    // The second argument of downloadIcsFile is "ignored" here because each record already names
    // its satellite. The grid is trimmed before it becomes LOCATION ("  FN31pr " gives "FN31pr").
    // ISS and AO-91 get a Frequencies section and FOO-1 does not. FOO-1 has no LOS, and its
    // expected DTEND is AOS + 600 s, which is 14:40:12.
    const std::vector<Case> cases = {
        {makeIcsPass("ISS", aosUtc, aosUtc + 748), "40.7128,-74.0060", "iss_pass.ics", "ISS", "40.7128,-74.0060",
         "2026-03-05T14:42:40+00:00", true},
        {makeIcsPass("AO-91", aosUtc, aosUtc + 748), "  FN31pr ", "ao91_pass.ics", "AO-91", "FN31pr",
         "2026-03-05T14:42:40+00:00", true},
        {makeIcsPass("FOO-1", aosUtc, std::nullopt), "", "unknown_no_los_pass.ics", "FOO-1", "",
         "2026-03-05T14:40:12+00:00", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expectedFile.toStdString());
        // The file name is the satellite name plus "_pass.ics", and the message names only the
        // file, not the folder.
        EXPECT_EQ(pass_calendar::downloadIcsFile(c.pass, QStringLiteral("ignored"), c.grid),
                  QStringLiteral("Calendar file saved to Downloads: ") + c.sat + QStringLiteral("_pass.ics"));
        const QString path = downloads() + QLatin1Char('/') + c.sat + QStringLiteral("_pass.ics");
        const QByteArray text = readIcsFile(path);
        EXPECT_EQ(withoutStampAndUid(text),
                  withoutStampAndUid(readIcsFile(QStringLiteral(PELORIN_TEST_DATA_DIR "/exports/") + c.expectedFile)));
        // The UID is built from the satellite name and AOS in milliseconds: 1772721012 s becomes
        // 1772721012000.
        EXPECT_EQ(lineStartingWith(text, QStringLiteral("UID:")),
                  QStringLiteral("UID:") + c.sat + QStringLiteral("-1772721012000@pelorin.app"));
        EXPECT_EQ(lineStartingWith(text, QStringLiteral("DTSTAMP:")), QStringLiteral("DTSTAMP:20260305T120000Z"));
        expectWellFormedLines(text);

        // An independent parser must find no errors, exactly one event, and times that match
        // aosUtc (14:30:12) and aosUtc + 748 (14:42:40).
        const Json parsed = parseWithIcalendar(path);
        EXPECT_EQ(parsed["errors"], Json::array());
        EXPECT_EQ(parsed["version"], "2.0");
        EXPECT_EQ(parsed["prodid"], "-//Pelorin//Satellite Pass//EN");
        EXPECT_EQ(parsed["events"], 1);
        EXPECT_EQ(parsed["summary"], ("Satellite Pass - " + c.sat).toStdString());
        EXPECT_EQ(parsed["location"], c.location.toStdString());
        EXPECT_EQ(parsed["dtstamp"], "2026-03-05T12:00:00+00:00");
        EXPECT_EQ(parsed["dtstart"], "2026-03-05T14:30:12+00:00");
        EXPECT_EQ(parsed["dtend"], c.dtend.toStdString());
        const QString description = QString::fromStdString(parsed["description"].get<std::string>());
        // 47.5 is the maxEl set by makeIcsPass. The parser has already turned the escaped \n
        // sequences back into line feeds.
        EXPECT_TRUE(description.startsWith(QStringLiteral("Satellite Pass Details:\n\nMax Elevation: 47.5°\n")));
        EXPECT_TRUE(description.endsWith(QLatin1Char('\n')));
        EXPECT_EQ(description.contains(QStringLiteral("\n\nFrequencies:\n")), c.frequencies);
    }
    // Three distinct names give three files; no temporary or extra file is left next to them.
    EXPECT_EQ(downloadedFiles().size(), 3);
}

TEST(PassCalendarFormat, DateTimesAreUtcWithoutFractions)
{
    // Fractions of a second are dropped, not rounded: 12.987 s becomes 12 s.
    EXPECT_EQ(pass_calendar::formatIcsDateTime(QDateTime::fromString("2026-03-05T14:30:12.987Z", Qt::ISODateWithMs)),
              QStringLiteral("20260305T143012Z"));
    // 2026-03-06 05:15 at UTC+05:45 is 2026-03-05 23:30 in UTC, so the conversion can move the
    // date back by a day.
    EXPECT_EQ(pass_calendar::formatIcsDateTime(QDateTime(QDate(2026, 3, 6), QTime(5, 15), QTimeZone(5 * 3600 + 45 * 60))),
              QStringLiteral("20260305T233000Z"));
}

TEST(PassCalendarFormat, TextValuesAreEscaped)
{
    // Comma, semicolon and backslash get a backslash in front. CRLF, LF and CR each become one \n,
    // so CRLF does not become two. NUL and DEL are removed while tab stays. Parentheses and
    // hyphens pass unchanged.
    const std::vector<std::pair<QString, QString>> cases = {
        {"40.7128,-74.0060", "40.7128\\,-74.0060"},
        {"a;b\\c", "a\\;b\\\\c"},
        {"line1\r\nline2\nline3\rline4", "line1\\nline2\\nline3\\nline4"},
        {QStringLiteral("x") + QChar(0) + QStringLiteral("y\tz\x7f"), "xy\tz"},
        {"plain (SO-125)", "plain (SO-125)"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(pass_calendar::escapeText(in), out) << in.toStdString();
}

TEST_F(PassCalendarTest, HostileNamesStayVisibleFilesInDownloads)
{
    // Each name maps to a file inside Downloads. Slashes, backslashes, NUL, CR and LF each become
    // "_", and so does each leading dot ("../../evil" gives "__" + "_" + ".." + "_" + "evil").
    // Dots after the first other character and colons stay as they are.
    const std::vector<std::pair<QString, QString>> cases = {
        {"HADES-ICM (SO-125)", "HADES-ICM (SO-125)_pass.ics"},
        {"../../evil", "___.._evil_pass.ics"},
        {"/etc/passwd", "_etc_passwd_pass.ics"},
        {"..\\..\\evil", "___.._evil_pass.ics"},
        {".hidden", "_hidden_pass.ics"},
        {"..", "___pass.ics"},
        {QStringLiteral("ISS") + QChar(0) + QStringLiteral("x"), "ISS_x_pass.ics"},
        {"X\r\nATTACH:http://evil", "X__ATTACH:http:__evil_pass.ics"},
    };
    for (const auto &[sat, name] : cases) {
        SCOPED_TRACE(name.toStdString());
        // The folder is emptied before each case so downloadedFiles() shows only this case's file.
        QDir(downloads()).removeRecursively();
        EXPECT_EQ(pass_calendar::downloadIcsFile(makeIcsPass(sat, aosUtc, aosUtc + 748), QString(), QString()),
                  QStringLiteral("Calendar file saved to Downloads: ") + name);
        EXPECT_EQ(downloadedFiles(), QStringList{name});
        // Nothing may appear beside the downloads folder in the root, which shows the name could
        // not move the file elsewhere.
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("downloads")});

        // The name can't add properties either: one event, the name in its summary.
        const QString path = downloads() + QLatin1Char('/') + name;
        const QByteArray text = readIcsFile(path);
        expectWellFormedLines(text);
        EXPECT_FALSE(text.contains("\r\nATTACH"));
        const Json parsed = parseWithIcalendar(path);
        EXPECT_EQ(parsed["events"], 1);
        EXPECT_EQ(parsed["errors"], Json::array());
        // LOCATION is written even though the grid is empty, so the full set is exactly these
        // seven properties.
        EXPECT_EQ(parsed["properties"],
                  Json::parse(R"(["DESCRIPTION","DTEND","DTSTAMP","DTSTART","LOCATION","SUMMARY","UID"])"));
    }
}

TEST_F(PassCalendarTest, SatelliteFieldNamesAPassWithoutName)
{
    PassRecord pass = makeIcsPass("AO-91", aosUtc, aosUtc + 748);
    // With both name keys erased, the name must come from the satellite field.
    pass.erase("satellite");
    pass.erase("satellite_name");
    // The field "  ao-91 " is trimmed and upper-cased to AO-91; that normalized name gives the
    // file name and the summary.
    EXPECT_EQ(pass_calendar::downloadIcsFile(pass, QStringLiteral("  ao-91 "), QStringLiteral("FN31pr")),
              QStringLiteral("Calendar file saved to Downloads: AO-91_pass.ics"));
    EXPECT_TRUE(readIcsFile(downloads() + QStringLiteral("/AO-91_pass.ics")).contains("SUMMARY:Satellite Pass - AO-91\r\n"));
    // The frequency section is found under the normalized name. Inside the file its line break is
    // the escaped text \n.
    EXPECT_TRUE(readIcsFile(downloads() + QStringLiteral("/AO-91_pass.ics")).contains("\\nFrequencies:"));
}

TEST_F(PassCalendarTest, SecondFileOfASatelliteReplacesTheFirst)
{
    pass_calendar::downloadIcsFile(makeIcsPass("AO-91", aosUtc, aosUtc + 748), QString(), QString());
    // The second pass is one day later. It has the same name, so it overwrites AO-91_pass.ics
    // instead of adding a second file or a second event.
    pass_calendar::downloadIcsFile(makeIcsPass("AO-91", aosUtc + 86400, aosUtc + 86400 + 700), QString(), QString());
    EXPECT_EQ(downloadedFiles(), QStringList{QStringLiteral("AO-91_pass.ics")});
    const QByteArray text = readIcsFile(downloads() + QStringLiteral("/AO-91_pass.ics"));
    EXPECT_EQ(lineStartingWith(text, QStringLiteral("DTSTART:")), QStringLiteral("DTSTART:20260306T143012Z"));
    EXPECT_EQ(text.count("BEGIN:VEVENT"), 1);
}

TEST_F(PassCalendarTest, UnusablePassesWriteNothing)
{
    PassRecord noAos = makeIcsPass("ISS", aosUtc, aosUtc + 748);
    // These are all the AOS keys the test removes, which leaves the record with no start at all.
    for (const char *key : {"start", "start_time", "aos_time", "aos", "time"})
        noAos.erase(key);
    PassRecord badAos = makeIcsPass("ISS", aosUtc, aosUtc + 748);
    // Each case below changes one thing in an otherwise valid pass.
    badAos["start"] = "tomorrow";
    PassRecord badLos = makeIcsPass("ISS", aosUtc, aosUtc + 748);
    badLos["end"] = "later";
    PassRecord losFirst = makeIcsPass("ISS", aosUtc, aosUtc + 748);
    // LOS equal to AOS (14:30:12) counts as unusable, just like an unreadable time.
    losFirst["end"] = "2026-03-05T14:30:12.000Z";

    // A missing AOS gives the invalid-input message; an AOS or LOS that is present but unusable
    // gives the operation-failed message. In every case no file is written.
    const std::vector<std::pair<PassRecord, QString>> cases = {
        {noAos, globallables::tr(LabelKey::snackInvalidInput)},
        {badAos, globallables::tr(LabelKey::snackOpFailed)},
        {badLos, globallables::tr(LabelKey::snackOpFailed)},
        {losFirst, globallables::tr(LabelKey::snackOpFailed)},
    };
    for (const auto &[pass, message] : cases)
        EXPECT_EQ(pass_calendar::downloadIcsFile(pass, QStringLiteral("ISS"), QString()), message);
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

TEST_F(PassCalendarTest, FailedWriteIsReported)
{
    // A directory taking the target file's name makes the write fail.
    ASSERT_TRUE(QDir().mkpath(downloads() + QStringLiteral("/ISS_pass.ics")));
    EXPECT_EQ(pass_calendar::downloadIcsFile(makeIcsPass("ISS", aosUtc, aosUtc + 748), QString(), QString()),
              globallables::tr(LabelKey::snackOpFailed));
    // The failed write leaves the directory in place instead of removing it.
    EXPECT_TRUE(QFileInfo(downloads() + QStringLiteral("/ISS_pass.ics")).isDir());
}

} // namespace
