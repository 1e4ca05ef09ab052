/*
 * Tests AprsParser against data files and one external reference. The data are a table of expected
 * fields, a raw corpus of real lines, and comment enrichment for PHG and weather. The code also
 * covers weather tokens, RF heard-by paths and space digipeaters. When direwolf's decode_aprs is
 * installed, each corpus line is decoded by both readers and their positions, speeds and courses
 * are compared. Known, deliberate differences are listed in a table of refused lines and in a
 * check on the body's first characters. A ScopedFakeClock fixes heardAt so parsed stations can be
 * compared exactly.
 */
#include "aprs/aprs_parser.h"

#include "support/fake_clock.h"

#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Reads from the directory named by PELORIN_TEST_DATA_DIR; a file that cannot be opened fails the
// test with its name and yields an empty array.
QByteArray readData(const char *name)
{
    QFile f(QStringLiteral(PELORIN_TEST_DATA_DIR "/aprs/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Corpus lines as raw bytes (malformed UTF-8 included), in file order.
QList<QByteArray> corpusLines()
{
    // A file ending in a newline would otherwise leave one empty last line.
    QList<QByteArray> lines = readData("corpus.txt").split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// "(none)" marks an absent field in the table; any other text goes through toInt, so unreadable
// text becomes 0.
std::optional<int> optInt(const QString &s) { return s == u"(none)" ? std::nullopt : std::optional<int>(s.toInt()); }
std::optional<QString> optText(const QString &s) { return s == u"(none)" ? std::nullopt : std::optional<QString>(s); }

// Columns: 0 the line, 1 "none", "station" or an auxiliary kind, 2 callsign or sender, 3 the
// station kind or bulletin id. Columns 4 to 9 hold latitude, longitude, symbol, course, speed and
// altitude. Column 10 holds the comment or text, and 11 the station type. A line may parse as a
// station or as an auxiliary packet, never both.
TEST(AprsParserTable, EachLineOfTheExpectedTableYieldsItsFields)
{
    ScopedFakeClock clock;
    const QStringList rows = QString::fromUtf8(readData("expected.tsv")).split(u'\n');
    int checked = 0;
    for (const QString &row : rows) {
        // Comment rows of the file have no tab; "#" lines with a tab are cases.
        if (row.isEmpty() || (row.startsWith(u"# ") && !row.contains(u'\t')))
            continue;
        const QStringList f = row.split(u'\t');
        ASSERT_GE(f.size(), 2) << row.toStdString();
        SCOPED_TRACE(f[0].toStdString());
        const auto station = AprsParser::parseLine(f[0]);
        const auto aux = AprsParser::parseAuxiliary(f[0]);
        ++checked;
        if (f[1] == u"none") {
            EXPECT_FALSE(station.has_value());
            EXPECT_FALSE(aux.has_value());
            continue;
        }
        // Every row other than "none" must fill all twelve columns.
        ASSERT_EQ(f.size(), 12);
        if (f[1] == u"station") {
            ASSERT_TRUE(station.has_value());
            EXPECT_FALSE(aux.has_value());
            EXPECT_EQ(station->callsign, f[2]);
            // Any column-3 value other than "object" or "item" means a plain position.
            const AprsPacketKind kind = f[3] == u"object" ? AprsPacketKind::object
                : f[3] == u"item"                       ? AprsPacketKind::item
                                                        : AprsPacketKind::position;
            EXPECT_EQ(station->kind, kind);
            EXPECT_NEAR(station->lat, f[4].toDouble(), 1e-6);
            EXPECT_NEAR(station->lon, f[5].toDouble(), 1e-6);
            EXPECT_EQ(station->symbol, optText(f[6]));
            EXPECT_EQ(station->courseDeg, optInt(f[7]));
            EXPECT_EQ(station->speedKt, optInt(f[8]));
            EXPECT_EQ(station->altitudeFt, optInt(f[9]));
            EXPECT_EQ(station->comment, optText(f[10]));
            EXPECT_EQ(station->stationType, optText(f[11]));
            EXPECT_EQ(station->heardAt, clock->nowUtc());
            EXPECT_EQ(station->grid6.size(), 6);
        } else {
            EXPECT_FALSE(station.has_value());
            ASSERT_TRUE(aux.has_value());
            EXPECT_EQ(aux->kind, f[1]);
            EXPECT_EQ(aux->from, f[2]);
            EXPECT_EQ(aux->bulletinId, optText(f[3]));
            EXPECT_EQ(aux->text, f[10]);
        }
    }
    // Guards against a table that is missing or cut short and would otherwise pass with nothing
    // checked.
    EXPECT_GT(checked, 50);
}

TEST(AprsParserEnrichment, PhgAltitudeAndWeatherComeOutOfTheComment)
{
    // Readings are written with the C locale whatever the user's locale is.
    const QLocale previous;
    // German formats decimals with a comma, so dotted expected values only match if the parser
    // ignores the default locale; the scope guard restores it even when an assertion returns
    // early.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    const auto phg = AprsParser::parseLine(u"OH7AA>APRS:!4903.50N/07201.75W-PHG5132/A=001234 hello");
    ASSERT_TRUE(phg && phg->phg);
    const AprsOrderedMap expectedPhg{{"Power", "25W"}, {"Height", "20ft"}, {"Gain", "3dBi"}, {"Directivity", "E"}};
    EXPECT_EQ(*phg->phg, expectedPhg);

    // A weather symbol turns the comment into readings and sets the station type; "b09900" reads
    // as tenths of a millibar, 9900 / 10 = 990.0 mb.
    const auto wx = AprsParser::parseLine(u"OH7AA>APRS:!4903.50N/07201.75W_g005t077r000p000P000h50b09900");
    ASSERT_TRUE(wx && wx->weather);
    const AprsOrderedMap expectedWx{{"Gust", "005 mph"}, {"Temp", "77°F / 25°C"}, {"Rain 1h", "0.0 in"},
                                    {"Rain 24h", "0.0 in"}, {"Rain since 0z", "0.0 in"}, {"Humidity", "50%"},
                                    {"Pressure", "990.0 mb"}};
    EXPECT_EQ(*wx->weather, expectedWx);
    EXPECT_EQ(wx->stationType, QStringLiteral("Weather Station"));
}

// One named comment and the ordered readings it must produce; an empty map means no readings.
struct WeatherCase {
    const char *name;
    const char16_t *comment;
    AprsOrderedMap expected;
};

TEST(AprsParserWeather, TokensBecomeReadingsInTheirOrder)
{
    // Rain is in hundredths of an inch (r005 → 0.05 in, P123 → 1.23 in), and h00 reads as 100%.
    // t-05 gives (-5 - 32) × 5 / 9 = -20.6, shown as -21°C. Dots stand for missing values and give
    // nothing. A trailing hardware tag is trimmed of its spaces.
    const WeatherCase cases[] = {
        {"wind both", u"c220s004", {{"Wind", "220° @ 004 mph"}}},
        {"wind speed alone", u"s012", {{"Wind", "012 mph"}}},
        {"direction alone gives nothing", u"c220", {}},
        {"humidity zero is saturated", u"h00", {{"Humidity", "100%"}}},
        {"negative temperature rounds away from zero", u"t-05", {{"Temp", "-5°F / -21°C"}}},
        {"unreadable temperature kept as typed", u"t1.5", {{"Temp", "1.5°F"}}},
        {"missing values are dots", u"t...r...h..", {}},
        {"rain amounts", u"r005p010P123", {{"Rain 1h", "0.05 in"}, {"Rain 24h", "0.1 in"}, {"Rain since 0z", "1.23 in"}}},
        {"rain of a hundredths hundred", u"r100", {{"Rain 1h", "1.0 in"}}},
        {"pressure needs an integer", u"b1.234", {}},
        {"tokens inside words do not count", u"cat999", {}},
        {"station hardware tag at the end", u"t050 WX-STATION-1  ", {{"Temp", "50°F / 10°C"}, {"Station HW", "WX-STATION-1"}}},
    };
    for (const WeatherCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AprsParser::parseWeatherTokens(QStringView(c.comment)), c.expected);
    }
    // A token counts only where a word starts: "at77" lies inside a word, and "t7" alone is not
    // enough either.
    EXPECT_TRUE(AprsParser::hasWeatherTokens(u"x t77"));
    EXPECT_FALSE(AprsParser::hasWeatherTokens(u"at77 t7"));
}

// Only RF-gated q-constructs (qAR, qAr, qAo, qAO) yield names, and qAC yields none. The gateway
// comes first, then digipeaters marked used with "*", the star removed. Names are upper-cased and
// repeats dropped. WIDE1-1* is left out, as is a gateway named IGATE, while IGATE1 is kept.
TEST(AprsParserHeardBy, OnlyGatewayAndUsedDigipeatersOfRfPacketsAreKept)
{
    const struct {
        const char16_t *header;
        QStringList expected;
    } cases[] = {
        {u"OH7AA>APRS,DIGI1*,WIDE2-1,qAR,IGATE1", {"IGATE1", "DIGI1"}},
        {u"OH7AA>APRS,DIGI1*,WIDE2-1,qAC,IGATE1", {}},
        {u"OH7AA>APRS,WIDE1-1*,qAo,igate1", {"IGATE1"}},
        {u"OH7AA>APRS,DIGI1*,qAR,IGATE", {"DIGI1"}},
        {u"OH7AA>APRS,RS0ISS*,qAO,GW-10", {"GW-10", "RS0ISS"}},
        {u"OH7AA>APRS,D1*,D1*,qAr,D1*", {"D1*", "D1"}},
        {u"OH7AA>APRS", {}},
        {u"OH7AA>APRS,qAR", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.header).toStdString());
        EXPECT_EQ(AprsParser::parseHeaderPathForRfHeardBy(QStringView(c.header)), c.expected);
    }
    // The test is case-insensitive and ignores leading spaces, but needs the whole call: RS0ISSX
    // does not match.
    EXPECT_TRUE(AprsParser::isSpaceDigipeater(u"DP0SNX-11"));
    EXPECT_TRUE(AprsParser::isSpaceDigipeater(u" rs0iss"));
    EXPECT_FALSE(AprsParser::isSpaceDigipeater(u"RS0ISSX"));
}

// Lines longer than maxLineLength are refused by both readers. Accepted stations must lie in
// range, carry a six-character grid and a callsign, and hold a comment that is absent or
// non-empty. The counts guard against a corpus that silently shrank.
TEST(AprsParserCorpus, EveryLineIsReadSafelyAndLongLinesAreRefused)
{
    ScopedFakeClock clock;
    int stations = 0;
    int auxiliaries = 0;
    for (const QByteArray &raw : corpusLines()) {
        const QString line = QString::fromUtf8(raw);
        const auto st = AprsParser::parseLine(line);
        const auto aux = AprsParser::parseAuxiliary(line);
        if (line.size() > AprsParser::maxLineLength) {
            EXPECT_FALSE(st || aux);
            continue;
        }
        if (st) {
            ++stations;
            EXPECT_TRUE(st->lat >= -90 && st->lat <= 90 && st->lon >= -180 && st->lon <= 180);
            EXPECT_EQ(st->grid6.size(), 6);
            EXPECT_FALSE(st->callsign.isEmpty());
            EXPECT_TRUE(!st->comment || !st->comment->isEmpty());
        }
        if (aux) {
            ++auxiliaries;
            EXPECT_FALSE(aux->text.isEmpty());
        }
    }
    EXPECT_GT(stations, 200);
    EXPECT_GT(auxiliaries, 10);
    // Every prefix of every line, too: truncation anywhere must not read past the end.
    for (const QByteArray &raw : corpusLines()) {
        const QString line = QString::fromUtf8(raw);
        // Each prefix up to 120 characters is parsed and the results discarded; the loop fails
        // only if parsing a cut line goes wrong.
        for (qsizetype n = 0; n < qMin<qsizetype>(line.size(), 120); ++n) {
            (void)AprsParser::parseLine(QStringView(line).first(n));
            (void)AprsParser::parseAuxiliary(QStringView(line).first(n));
        }
    }
}

// What direwolf's decode_aprs reports for one line.
struct Reference {
    bool readable = true; // false: direwolf refused the line as a whole
    // Set when direwolf printed a coordinate line; lat and lon are then in signed decimal degrees.
    bool position = false;
    double lat = 0;
    double lon = 0;
    // Taken only from the text after the coordinates on that same line.
    std::optional<int> speedMph;
    std::optional<int> course;
};

// Writes one line to the program's stdin, closes it and waits up to ten seconds. ANSI colour codes
// are stripped before matching. A coordinate line such as "N 49 03.50, W 072 01.75" gives 49 +
// 3.50 / 60 = 49.058333 and -(72 + 1.75 / 60) = -72.029167.
Reference decodeWithDirewolf(const QString &program, const QByteArray &line)
{
    QProcess p;
    p.start(program, {});
    p.write(line + '\n');
    p.closeWriteChannel();
    p.waitForFinished(10000);
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    out.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;]*[A-Za-z]")));
    Reference r;
    if (out.contains(QStringLiteral("Could not parse monitoring format input"))) {
        r.readable = false;
        return r;
    }
    static const QRegularExpression pos(QStringLiteral(R"(([NS]) (\d+) (\d+\.\d+), ([EW]) (\d+) (\d+\.\d+)([^\n]*))"));
    const auto m = pos.match(out);
    if (!m.hasMatch())
        return r;
    r.position = true;
    r.lat = (m.captured(2).toDouble() + m.captured(3).toDouble() / 60.0) * (m.captured(1) == u"S" ? -1 : 1);
    r.lon = (m.captured(5).toDouble() + m.captured(6).toDouble() / 60.0) * (m.captured(4) == u"W" ? -1 : 1);
    static const QRegularExpression speed(QStringLiteral(R"(, (\d+) MPH)"));
    static const QRegularExpression course(QStringLiteral(R"(, course (\d+))"));
    if (const auto s = speed.match(m.captured(7)); s.hasMatch())
        r.speedMph = s.captured(1).toInt();
    if (const auto c = course.match(m.captured(7)); c.hasMatch())
        r.course = c.captured(1).toInt();
    return r;
}

// Where our reading differs from direwolf's on purpose, and the rule behind it.
enum class ByDesign { none, relayedOrRaw, killed, weatherWind };

// Looks at the body after the first colon. A killed object has "_" right after its nine-character
// name, at index 10; a killed item has "_" within the first eleven bytes.
ByDesign differenceByDesign(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    const QByteArray body = colon >= 0 ? line.mid(colon + 1) : QByteArray();
    // Relayed (third-party) and raw NMEA lines yield nothing here.
    if (body.startsWith('}') || body.startsWith('$'))
        return ByDesign::relayedOrRaw;
    // Killed objects and items yield nothing here; direwolf still prints them.
    if ((body.startsWith(';') && body.size() > 10 && body[10] == '_') || (body.startsWith(')') && body.left(11).contains('_')))
        return ByDesign::killed;
    return ByDesign::none;
}

// Only the sender and destination go to direwolf: it refuses APRS-IS paths whose
// calls do not fit on the radio (T2FINLAND, qAR), and the path plays no part in a position.
QByteArray withoutPath(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    const qsizetype comma = line.indexOf(',');
    if (colon < 0 || comma < 0 || comma > colon)
        return line;
    return line.left(comma) + line.mid(colon);
}

// Corpus lines that direwolf reads as a position and this reader refuses, each
// with the rule it breaks here.
const struct {
    const char *line;
    const char *rule;
} kRefusedByDesign[] = {
    {"EI2AB-11>APOT30,TRACE3-3,ARISS,qAo,EA4GW:)EV!4218.23S/14447.61WZ", "an item name has 3 to 9 characters"},
    {"VE3MNO-15>APK102,WIDE1*,OH2RDP*,qAO,DL0XX-10:)EV!6310.27S/01028.94EZ", "an item name has 3 to 9 characters"},
    {"VE3MNO-15>APOT30,qAO,IGATE:)EV!4540.55N/03756.89WA", "an item name has 3 to 9 characters"},
    {"SP9STU-9>APN391,TRACE3-3,NOGATE,qAO,W1GATE-10:)EV!1722.35S/02309.23W;Item text", "an item name has 3 to 9 characters"},
    {"X>Y:)ABCDEFGHIJK!4903.50N/07201.75W-", "an item name has 3 to 9 characters"},
    {"X>Y:!4903.50N/07201.75W", "an uncompressed position needs its symbol code (19 characters)"},
    {"X>Y:!/5L!!<*e7", "a compressed position needs 13 characters"},
    {"X>S32U6T,WIDE1-1:`(_f", "a Mic-E body needs 9 characters"},
    {"X>SZ4TQU:`(_fl!k>/", "a Z among the first six destination characters carries no digit"},
    {"X>Y:!9903.50N/07201.75W-", "latitude within -90..90"},
    {"X>Y:!4903.50N/18201.75W-", "longitude within -180..180"},
    {"XX0XX>APRS:!9000.01N/18000.00E-over", "latitude within -90..90"},
    {"XX0XX>APRS:!/{{{{{{{{-  x", "latitude within -90..90"},
};

bool refusedByDesign(const QByteArray &line)
{
    for (const auto &r : kRefusedByDesign)
        if (line == r.line)
            return true;
    return false;
}

// Only the symbol code "_" counts here, whatever the symbol table.
bool isWeatherSymbol(const AprsStation &st)
{
    return st.symbol == QStringLiteral("_");
}

// Skipped when decode_aprs is not on the PATH. Lines that differ by design must yield nothing
// here, and lines direwolf cannot read are counted and skipped. The rest must agree on whether a
// position exists, on its coordinates within 1e-5 degrees, and on course. Speed must agree within
// one knot after conversion from mph.
TEST(AprsParserReference, PositionsAgreeWithDirewolfOnTheCorpus)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("decode_aprs"));
    if (program.isEmpty())
        GTEST_SKIP() << "direwolf's decode_aprs is not installed (scripts install package direwolf)";
    ScopedFakeClock clock;
    int compared = 0;
    int unreadable = 0;
    for (const QByteArray &raw : corpusLines()) {
        if (raw.isEmpty() || raw.startsWith('#') || raw.size() > AprsParser::maxLineLength)
            continue;
        const auto ours = AprsParser::parseLine(QString::fromUtf8(raw));
        // The path is stripped before direwolf sees the line, while this reader gets the whole
        // line.
        const Reference ref = decodeWithDirewolf(program, withoutPath(raw));
        const ByDesign why = differenceByDesign(raw);
        SCOPED_TRACE(raw.toStdString());
        if (why != ByDesign::none) {
            EXPECT_FALSE(ours.has_value());
            continue;
        }
        if (!ref.readable) {
            ++unreadable;
            continue;
        }
        ++compared;
        if (refusedByDesign(raw)) {
            EXPECT_FALSE(ours.has_value());
            // Direwolf must still see a position, so each entry in the table really marks a
            // difference.
            EXPECT_TRUE(ref.position);
            continue;
        }
        EXPECT_EQ(ours.has_value(), ref.position);
        if (!ours || !ref.position)
            continue;
        EXPECT_NEAR(ours->lat, ref.lat, 1e-5);
        EXPECT_NEAR(ours->lon, ref.lon, 1e-5);
        // A weather report's leading "ddd/sss" is wind to direwolf; here it is
        // read as course and speed, as for every other uncompressed position.
        if (isWeatherSymbol(*ours))
            continue;
        // 23 mph / 1.150779 = 19.99 kt; when either side has no speed, both must lack it.
        if (ours->speedKt && ref.speedMph)
            EXPECT_NEAR(*ours->speedKt, *ref.speedMph / 1.150779, 1.0);
        else
            EXPECT_EQ(ours->speedKt.has_value(), ref.speedMph.has_value());
        EXPECT_EQ(ours->courseDeg, ref.course);
    }
    // The lower and upper bounds keep the comparison meaningful if the corpus or direwolf's
    // acceptance changes.
    EXPECT_GT(compared, 300);
    EXPECT_LT(unreadable, 30);
}

} // namespace
