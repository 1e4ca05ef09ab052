/*
 * Turns one APRS-IS line in TNC2 form into either a station report or a status or bulletin record.
 * parseLine splits the line at its first colon into header and body with splitLine, and picks a
 * decoder by the body's first character: plain or compressed position, object, item or Mic-E. The
 * decoder fills a PositionInfo, which becomes an AprsStation carrying a six-character Maidenhead
 * grid and the current UTC time. enrich then pulls course, speed, altitude, PHG and weather out of
 * the comment and sets the station type. parseAuxiliary reuses splitLine for status and bulletin
 * lines. Helpers work on QStringView slices and report failure as an empty optional, so a
 * malformed position drops the whole line.
 */
#include "aprs/aprs_parser.h"

#include "aprs/lat_lon_to_grid.h"
#include "platform/clock.h"

#include <QtMath>

#include <array>
#include <climits>
#include <cmath>

namespace AprsParser {

namespace {

// Only ASCII '0' to '9'. QChar::isDigit would also accept digits from other scripts, which the
// arithmetic below cannot turn into values.
bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
bool isUpper(QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z'; }
bool isAsciiLetter(QChar c) { return isUpper(c) || (c.unicode() >= 'a' && c.unicode() <= 'z'); }
bool isSpace(QChar c) { return c.isSpace(); }

QStringView trimmed(QStringView s) { return s.trimmed(); }

// Returns a trimmed copy, or nothing when only whitespace remains; status and bulletin text pass
// through it.
std::optional<QString> nonEmpty(QStringView s)
{
    s = trimmed(s);
    if (s.isEmpty())
        return std::nullopt;
    return s.toString();
}

// Digits only, after trimming spaces: a non-negative integer that fits.
std::optional<int> readUnsigned(QStringView s)
{
    s = trimmed(s);
    // At most nine digits keeps the value below 10^9, under INT_MAX, so the accumulation cannot
    // overflow. For example "4903" gives 4903, and a ten-digit string is refused.
    if (s.isEmpty() || s.size() > 9)
        return std::nullopt;
    int v = 0;
    for (QChar c : s) {
        if (!isDigit(c))
            return std::nullopt;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

// An integer with an optional sign, after trimming spaces.
std::optional<int> readInt(QStringView s)
{
    s = trimmed(s);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    const auto v = readUnsigned(s);
    // readUnsigned trims again, so the character right after the sign must itself be a digit: "-5"
    // gives -5, but "- 5" is refused.
    if (!v || s.isEmpty() || !isDigit(s.front()))
        return std::nullopt;
    return negative ? -*v : *v;
}

// A plain decimal number (digits with at most one point), after trimming spaces.
std::optional<double> readDecimal(QStringView s)
{
    s = trimmed(s);
    if (s.isEmpty())
        return std::nullopt;
    // scale stays 0 until the point is seen, then holds the place value of the next digit. It
    // never returns to 0, so a second point is rejected. Example "03.50": whole becomes 3, then
    // 0.5 is added, then 0, giving 3.5.
    double whole = 0.0;
    double scale = 0.0;
    bool anyDigit = false;
    for (QChar c : s) {
        if (isDigit(c)) {
            anyDigit = true;
            if (scale == 0.0) {
                whole = whole * 10.0 + (c.unicode() - '0');
            } else {
                whole += (c.unicode() - '0') * scale;
                scale /= 10.0;
            }
        } else if (c == u'.' && scale == 0.0) {
            scale = 0.1;
        } else {
            return std::nullopt;
        }
    }
    // A lone "." has no digit and is refused; "3." is accepted as 3.
    if (!anyDigit)
        return std::nullopt;
    return whole;
}

// Finite and within ±90 latitude and ±180 longitude; the uncompressed, compressed and Mic-E
// decoders each check this before accepting a position.
bool inRange(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && lat >= -90.0 && lat <= 90.0
        && lon >= -180.0 && lon <= 180.0;
}

// Views into the caller's line, valid only while that line lives: header is the text before the
// first colon, body the text after it, sender the trimmed text before the first '>'.
struct Split {
    QStringView header;
    QStringView body;
    QStringView sender;
};

std::optional<Split> splitLine(QStringView line)
{
    // A leading '#' marks a server comment line on APRS-IS. Over-long lines are refused before any
    // scanning.
    if (line.isEmpty() || line.size() > maxLineLength || line.front() == u'#')
        return std::nullopt;
    const qsizetype colon = line.indexOf(u':');
    // A colon at index 0 leaves no header, and a colon as the last character leaves an empty body.
    // Refusing both lets callers read body.front() without a check.
    if (colon < 1 || colon >= line.size() - 1)
        return std::nullopt;
    Split s;
    s.header = line.first(colon);
    s.body = line.sliced(colon + 1);
    const qsizetype gt = s.header.indexOf(u'>');
    if (gt < 1)
        return std::nullopt;
    s.sender = trimmed(s.header.first(gt));
    if (s.sender.isEmpty())
        return std::nullopt;
    return s;
}

// Each character is a base-91 digit (code minus 33), most significant first, and the result is
// offset + sign·value/divisor. Four '!' characters give value 0, which yields latitude 90 and
// longitude −180 with the arguments parseCompressed passes.
std::optional<double> base91(QStringView four, double divisor, double offset, double sign)
{
    double value = 0.0;
    for (QChar c : four) {
        const int code = c.unicode();
        if (code < 33 || code > 123)
            return std::nullopt;
        value = value * 91.0 + (code - 33);
    }
    return offset + sign * value / divisor;
}

// Rounds halves away from zero; absent when the value does not fit an int.
std::optional<int> roundToInt(double v)
{
    // Converting a non-finite or out-of-range double to int is undefined behaviour, so those cases
    // become no value before the cast.
    if (!std::isfinite(v) || v >= static_cast<double>(INT_MAX) || v <= static_cast<double>(INT_MIN))
        return std::nullopt;
    return static_cast<int>(std::round(v));
}

std::optional<PositionInfo> parseUncompressed(QStringView p)
{
    // Layout: 8 latitude characters "DDMM.mmN", a symbol table character at 8, 9 longitude
    // characters "DDDMM.mmW" at 9–17, the symbol code at 18, then the comment. Only the symbol
    // code is kept as symbol.
    if (p.size() < 19)
        return std::nullopt;
    const auto lat = parseUncompressedLat(p.first(8));
    const auto lon = parseUncompressedLon(p.sliced(9, 9));
    if (!lat || !lon || !inRange(*lat, *lon))
        return std::nullopt;
    PositionInfo info;
    info.lat = *lat;
    info.lon = *lon;
    info.symbol = QString(p[18]);
    if (p.size() >= 20)
        info.comment = p.sliced(19).trimmed().toString();
    return info;
}

std::optional<PositionInfo> parseCompressed(QStringView p)
{
    // Compressed layout: symbol table at 0, base-91 latitude at 1–4 and longitude at 5–8, symbol
    // code at 9, course and speed bytes at 10 and 11, a type byte at 12, and the comment from 13.
    if (p.size() < 13)
        return std::nullopt;
    // Latitude counts down from 90 and longitude up from −180 as the base-91 value grows.
    const auto lat = base91(p.sliced(1, 4), 380926.0, 90.0, -1.0);
    const auto lon = base91(p.sliced(5, 4), 190463.0, -180.0, 1.0);
    if (!lat || !lon || !inRange(*lat, *lon))
        return std::nullopt;
    PositionInfo info;
    info.lat = *lat;
    info.lon = *lon;
    info.symbol = QString(p[9]);
    const int c = p[10].unicode();
    const int s = p[11].unicode();
    // Course is (c−33)·4 degrees and speed is 1.08^(s−33)−1 knots. For example s−33 = 10 gives
    // about 1.16, which rounds to 1. A course byte outside 33–122 leaves both fields unset.
    if (c >= 33 && c <= 122) {
        info.courseDeg = (c - 33) * 4;
        if (s >= 33)
            info.speedKt = roundToInt(std::pow(1.08, s - 33) - 1.0);
    }
    if (p.size() >= 14)
        info.comment = p.sliced(13).trimmed().toString();
    return info;
}

// Mic-E destination character → digit, or -1 when it carries none.
int micEDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'J')
        return u - 'A';
    if (u >= 'P' && u <= 'Y')
        return u - 'P';
    // K and L decode as 0, so they pass parseMicE's digit check and count as zero in the latitude.
    if (u == 'K' || u == 'L')
        return 0;
    return -1;
}

// True for A–J and for every code from 'P' up. parseMicE uses it on destination characters 4 and 5
// for the 100-degree longitude offset and the west flag.
bool micEFlag(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'J') || u >= 'P';
}

// Path entries that are routing aliases rather than stations.
constexpr std::array<const char16_t *, 25> kPathAliases = {
    u"WIDE1", u"WIDE2", u"WIDE3", u"WIDE4", u"WIDE5", u"WIDE6", u"WIDE7", u"RELAY", u"TRACE",
    u"TRACE2", u"TRACE3", u"TRACE4", u"TRACE5", u"TRACE6", u"TRACE7", u"ECHO", u"TCPIP",
    u"TCPXX", u"NOGATE", u"GATE", u"RFONLY", u"IGATE", u"APRS", u"APRX", u"APN",
};

constexpr std::array<const char16_t *, 7> kSpaceDigipeaters = {
    u"RS0ISS", u"ARISS", u"NA1SS", u"APRSAT", u"DP0SNX", u"W3ADO", u"HS0K",
};

// Compares only the part before the first '-', ignoring case, so "wide2-1" matches "WIDE2".
template <std::size_t N>
bool inSetCaseless(QStringView call, const std::array<const char16_t *, N> &set)
{
    const qsizetype dash = call.indexOf(u'-');
    if (dash >= 0)
        call = call.first(dash);
    for (const char16_t *entry : set) {
        if (call.compare(QStringView(entry), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Symbol code → station type; an empty entry has no type.
const std::array<const char16_t *, 128> &stationTypes()
{
    // Built once, on first use, by a static local initialiser. t{} leaves unlisted codes null,
    // which stationTypeFor reads as "no type".
    static const std::array<const char16_t *, 128> table = [] {
        std::array<const char16_t *, 128> t{};
        const std::pair<char, const char16_t *> rows[] = {
            {'!', u"Police"}, {'#', u"Digi"}, {'$', u"Phone"}, {'%', u"DX Cluster"},
            {'&', u"HF Gateway"}, {'\'', u"Small Aircraft"}, {'(', u"Cloudy"}, {')', u"Wheelchair"},
            {'*', u"Snow"}, {'+', u"Church"}, {',', u"Girl Scouts"}, {'-', u"House (HF)"},
            {'.', u"X (unknown)"}, {'/', u"GPS Dot"}, {'0', u"Numbered Circle"}, {':', u"Fire"},
            {';', u"Campground"}, {'<', u"Motorcycle"}, {'=', u"Train"}, {'>', u"Car"},
            {'?', u"Server"}, {'@', u"Hurricane"}, {'A', u"Aid Station"}, {'B', u"BBS"},
            {'C', u"Canoe"}, {'D', u"Drizzle"}, {'E', u"Eyeball"}, {'F', u"Tractor"},
            {'G', u"Grid Square"}, {'H', u"Hotel"}, {'I', u"TCP/IP"}, {'J', u"Jogger"},
            {'K', u"School"}, {'L', u"PC User"}, {'M', u"MacAPRS"}, {'N', u"NTS Station"},
            {'O', u"Balloon"}, {'P', u"Police"}, {'Q', u"Circle (quake)"}, {'R', u"RV"},
            {'S', u"Satellite"}, {'T', u"Thunderstorm"}, {'U', u"Bus"}, {'V', u"ATV"},
            {'W', u"Weather Site"}, {'X', u"Helicopter"}, {'Y', u"Yacht"}, {'Z', u"Marker"},
            {'[', u"Runner"}, {'\\', u"Ambiguous"}, {']', u"Mail"}, {'^', u"Aircraft"},
            {'_', u"Weather Station"}, {'`', u"Dish Antenna"}, {'a', u"Ambulance"},
            {'b', u"Bicycle"}, {'c', u"Incident Cmd"}, {'d', u"Fire Dept"}, {'e', u"Horse"},
            {'f', u"Fire Truck"}, {'g', u"Glider"}, {'h', u"Hospital"}, {'i', u"iGate"},
            {'j', u"Jeep"}, {'k', u"Truck"}, {'l', u"Laptop"}, {'m', u"Mic-E Repeater"},
            {'n', u"Node"}, {'o', u"EOC"}, {'p', u"Dog"}, {'q', u"Quake"}, {'r', u"Repeater"},
            {'s', u"Boat"}, {'t', u"Truck Stop"}, {'u', u"Truck (18-wheel)"}, {'v', u"Van"},
            {'w', u"Water"}, {'x', u"X (Xfer)"}, {'y', u"Yagi"}, {'z', u"Shelter"},
            {'{', u"Custom"}, {'|', u"TNC Stream"}, {'~', u"TNC Stream"},
        };
        for (const auto &[code, name] : rows)
            t[static_cast<unsigned char>(code)] = name;
        return t;
    }();
    return table;
}

// Keeps a present comment from ever being empty or padded after a piece has been cut out of it.
void trimOrDrop(std::optional<QString> &comment)
{
    if (!comment)
        return;
    *comment = comment->trimmed();
    if (comment->isEmpty())
        comment.reset();
}

bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// "/A=" then an optional minus and six digits; the first match.
std::optional<std::pair<qsizetype, qsizetype>> findAltitude(QStringView s)
{
    // Returns the start and length of the whole match, with "/A=" and any sign included; after a
    // near miss it searches again one character later. Example: "x /A=001234 y" gives (2, 9).
    qsizetype from = 0;
    while (true) {
        const qsizetype at = s.indexOf(u"/A=", from);
        if (at < 0)
            return std::nullopt;
        qsizetype i = at + 3;
        if (i < s.size() && s[i] == u'-')
            ++i;
        if (i + 6 <= s.size() && allDigits(s.sliced(i, 6)))
            return std::make_pair(at, i + 6 - at);
        from = at + 1;
    }
}

bool isWeatherValueChar(QChar c) { return isDigit(c) || c == u'.' || c == u'-' || c == u' '; }

// The value of the first token `letter` + `width` value characters standing at the
// start or after a non-letter; absent when missing or made only of separators.
std::optional<QStringView> weatherToken(QStringView s, char16_t letter, qsizetype width)
{
    // The condition i + width < size keeps s[i + width] inside the string. The letter must not
    // follow an ASCII letter, so the 'c' in "abc123" is not a course token.
    for (qsizetype i = 0; i + width < s.size(); ++i) {
        if (s[i] != QChar(letter) || (i > 0 && isAsciiLetter(s[i - 1])))
            continue;
        bool ok = true;
        for (qsizetype k = 1; k <= width; ++k) {
            if (!isWeatherValueChar(s[i + k])) {
                ok = false;
                break;
            }
        }
        if (!ok)
            continue;
        const QStringView value = s.sliced(i + 1, width).trimmed();
        for (QChar c : value) {
            if (isDigit(c))
                return value;
        }
        // Only the first well-formed token counts. If its value holds no digit, as in "c..." or
        // "t---", the field is absent even when a later token has one.
        return std::nullopt;
    }
    return std::nullopt;
}

QString rainText(QStringView value)
{
    // The value is in hundredths of an inch: "010" gives "0.1 in", and "100" gives 1, shown as
    // "1.0 in". A value that is not an integer counts as 0.
    const int n = readInt(value).value_or(0);
    QString text = QString::number(n / 100.0, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text + QStringLiteral(" in");
}

// An upper-case letter, upper-case letters or digits, then groups of "-" and
// upper-case letters or digits, at the end of the comment (trailing spaces allowed).
std::optional<QString> stationHwTag(QStringView s)
{
    // Skips trailing spaces, then steps back over the run of upper-case letters, digits and
    // dashes. It tries each start inside that run from the left, so the longest acceptable suffix
    // wins. Example: "wx ABC-12" returns "ABC-12", while "ABC12" has no dash and returns nothing.
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == u' ')
        --end;
    qsizetype runStart = end;
    const auto tagChar = [](QChar c) { return isUpper(c) || isDigit(c) || c == u'-'; };
    while (runStart > 0 && tagChar(s[runStart - 1]))
        --runStart;
    for (qsizetype i = runStart; i + 3 < end + 1; ++i) {
        const QStringView t = s.sliced(i, end - i);
        // A tag needs at least four characters, an upper-case first character, a second character
        // that is not a dash, a dash at index 2 or later, no trailing dash and no double dash.
        if (t.size() < 4 || !isUpper(t[0]) || t[1] == u'-' || t.back() == u'-')
            continue;
        const qsizetype dash = t.indexOf(u'-');
        if (dash < 2 || t.indexOf(u"--") >= 0)
            continue;
        return t.toString();
    }
    return std::nullopt;
}

} // namespace

std::optional<double> parseUncompressedLat(QStringView t)
{
    // Expects exactly "DDMM.mm" followed by N or S. For example "4903.50N" gives 49 + 3.5/60 ≈
    // 49.0583.
    if (t.size() != 8 || (t[7] != u'N' && t[7] != u'S'))
        return std::nullopt;
    const auto deg = readUnsigned(t.first(2));
    const auto min = readDecimal(t.sliced(2, 5));
    if (!deg || !min)
        return std::nullopt;
    const double v = *deg + *min / 60.0;
    return t[7] == u'S' ? -v : v;
}

std::optional<double> parseUncompressedLon(QStringView t)
{
    // Works like the latitude but with three degree digits and E or W: "07201.75W" gives −(72 +
    // 1.75/60) ≈ −72.0292.
    if (t.size() != 9 || (t[8] != u'E' && t[8] != u'W'))
        return std::nullopt;
    const auto deg = readUnsigned(t.first(3));
    const auto min = readDecimal(t.sliced(3, 5));
    if (!deg || !min)
        return std::nullopt;
    const double v = *deg + *min / 60.0;
    return t[8] == u'W' ? -v : v;
}

std::optional<PositionInfo> parsePositionPayload(QStringView payload)
{
    if (payload.isEmpty())
        return std::nullopt;
    // An uncompressed position starts with a latitude digit; anything else goes to the compressed
    // decoder.
    return isDigit(payload.front()) ? parseUncompressed(payload) : parseCompressed(payload);
}

std::optional<PositionInfo> parseMicE(QStringView header, QStringView body)
{
    // The destination field of the header, after '>' and before the first path comma, carries the
    // Mic-E latitude and flags; the body carries longitude, speed, course and symbol.
    const qsizetype gt = header.indexOf(u'>');
    if (gt < 0)
        return std::nullopt;
    QStringView dest = header.sliced(gt + 1);
    const qsizetype comma = dest.indexOf(u',');
    if (comma >= 0)
        dest = dest.first(comma);
    dest = dest.trimmed();
    // Six destination characters and nine body characters are read by index below: body[1..3] hold
    // the longitude, [4..6] speed and course, [7] the symbol code, and the comment starts at 9.
    if (dest.size() < 6 || body.size() < 9)
        return std::nullopt;
    int d[6];
    for (int i = 0; i < 6; ++i) {
        d[i] = micEDigit(dest[i]);
        if (d[i] < 0)
            return std::nullopt;
    }
    // The destination digits are degrees, minutes and hundredths of latitude. Digits 3,3,2,5,4,0
    // give 33 + 25.40/60 ≈ 33.4233. A fourth character below 'P' makes the latitude south.
    double lat = 10 * d[0] + d[1] + (10 * d[2] + d[3] + d[4] / 10.0 + d[5] / 100.0) / 60.0;
    if (dest[3].unicode() < u'P')
        lat = -lat;
    const int offset = micEFlag(dest[4]) ? 100 : 0;
    const bool west = micEFlag(dest[5]);

    // Longitude characters carry an offset of 28, and the offset flag adds 100 degrees. Results
    // 180–189 fold down to 100–109 and 190–199 to 0–9. Example: 'v' (118) without the flag gives
    // 90 degrees.
    int degrees = static_cast<int>(body[1].unicode()) - 28 + offset;
    if (degrees >= 180 && degrees <= 189)
        degrees -= 80;
    else if (degrees >= 190 && degrees <= 199)
        degrees -= 190;
    int minutes = static_cast<int>(body[2].unicode()) - 28;
    if (minutes >= 60)
        minutes -= 60;
    const int hundredths = static_cast<int>(body[3].unicode()) - 28;
    double lon = degrees + (minutes + hundredths / 100.0) / 60.0;
    if (west)
        lon = -lon;
    if (!inRange(lat, lon))
        return std::nullopt;

    PositionInfo info;
    info.lat = lat;
    info.lon = lon;
    // Speed is 10·sp + dc/10 and course is 100·(dc mod 10) + se, reduced by 800 and 400
    // respectively. For example sp 8, dc 6, se 40 gives 80 knots and 640 − 400 = 240°. A negative
    // byte leaves both unset, and values out of range after the reduction are dropped.
    const int sp = static_cast<int>(body[4].unicode()) - 28;
    const int dc = static_cast<int>(body[5].unicode()) - 28;
    const int se = static_cast<int>(body[6].unicode()) - 28;
    if (sp >= 0 && dc >= 0 && se >= 0) {
        int speed = 10 * sp + dc / 10;
        if (speed >= 800)
            speed -= 800;
        int course = 100 * (dc % 10) + se;
        if (course >= 400)
            course -= 400;
        if (speed >= 0 && speed <= 799)
            info.speedKt = speed;
        if (course >= 0 && course <= 359)
            info.courseDeg = course;
    }
    // The symbol code is body[7]; the table character at body[8] is not kept.
    info.symbol = QString(body[7]);
    if (body.size() >= 10)
        info.comment = body.sliced(9).trimmed().toString();
    return info;
}

bool isPathAlias(QStringView call) { return inSetCaseless(call, kPathAliases); }

// Trims before matching, unlike isPathAlias.
bool isSpaceDigipeater(QStringView call) { return inSetCaseless(call.trimmed(), kSpaceDigipeaters); }

std::optional<QString> stationTypeFor(const std::optional<QString> &symbol)
{
    // Only a one-character symbol with a code below 128 can index the table.
    if (!symbol || symbol->size() != 1)
        return std::nullopt;
    const char16_t code = symbol->front().unicode();
    if (code >= 128 || !stationTypes()[code])
        return std::nullopt;
    return QString::fromUtf16(stationTypes()[code]);
}

QStringList parseHeaderPathForRfHeardBy(QStringView header)
{
    QStringList out;
    // parts[0] is "SENDER>DEST". The path starts at index 1, and the first entry beginning with
    // 'q' is taken as the APRS-IS q construct.
    const auto parts = header.split(u',');
    if (parts.size() < 2)
        return out;
    qsizetype q = -1;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (!parts[i].isEmpty() && parts[i].front() == u'q') {
            q = i;
            break;
        }
    }
    if (q < 0)
        return out;
    const QStringView construct = parts[q];
    // Any other construct, or none at all, yields an empty list.
    if (construct != u"qAR" && construct != u"qAr" && construct != u"qAO" && construct != u"qAo")
        return out;
    // Skips empty entries and path aliases, stores calls in upper case, and keeps first-seen order
    // without duplicates.
    const auto add = [&out](QStringView call) {
        if (call.isEmpty() || isPathAlias(call))
            return;
        const QString upper = call.toString().toUpper();
        if (!out.contains(upper))
            out.append(upper);
    };
    // The entry after the q construct is added first, then each earlier path entry marked with
    // '*', with the star removed. Example: "SRC>DST,DIGI1*,WIDE1*,qAR,GATE1" gives GATE1 and then
    // DIGI1; WIDE1 is skipped as an alias.
    if (q + 1 < parts.size())
        add(parts[q + 1].trimmed());
    for (qsizetype i = 1; i < q; ++i) {
        const QStringView part = parts[i];
        if (part.size() >= 2 && part.back() == u'*')
            add(part.chopped(1));
    }
    return out;
}

AprsOrderedMap decodePhg(int p, int h, int g, int d)
{
    // Index 0 is omnidirectional, 1–8 step from NE in 45° steps, and 9 also reads N, so any digit
    // 0–9 indexes safely.
    static const char16_t *const dirs[] = {u"Omni", u"NE", u"E", u"SE", u"S", u"SW", u"W", u"NW", u"N", u"N"};
    // Example PHG5132: 5² = 25 W, 10·2¹ = 20 ft, 3 dBi, and direction 2 = E.
    return {
        {QStringLiteral("Power"), QString::number(p * p) + u'W'},
        {QStringLiteral("Height"), QString::number(10 * (1 << h)) + QStringLiteral("ft")},
        {QStringLiteral("Gain"), QString::number(g) + QStringLiteral("dBi")},
        {QStringLiteral("Directivity"), QString::fromUtf16(dirs[d])},
    };
}

bool hasWeatherTokens(QStringView s)
{
    // A quick test used by enrich: one of these letters, not preceded by another letter, followed
    // by two digits. "t072" counts; "at072" does not.
    static constexpr QStringView letters = u"cstghrpPb";
    for (qsizetype i = 0; i + 2 < s.size(); ++i) {
        if (!letters.contains(s[i]) || (i > 0 && isAsciiLetter(s[i - 1])))
            continue;
        if (isDigit(s[i + 1]) && isDigit(s[i + 2]))
            return true;
    }
    return false;
}

AprsOrderedMap parseWeatherTokens(QStringView s)
{
    AprsOrderedMap map;
    // Values are shown as received, leading zeros included: "c220s004" becomes Wind "220° @ 004
    // mph".
    const auto c = weatherToken(s, u'c', 3);
    const auto sp = weatherToken(s, u's', 3);
    if (c && sp)
        map.append({QStringLiteral("Wind"), c->toString() + QStringLiteral("° @ ") + sp->toString() + QStringLiteral(" mph")});
    else if (sp)
        map.append({QStringLiteral("Wind"), sp->toString() + QStringLiteral(" mph")});
    if (const auto g = weatherToken(s, u'g', 3))
        map.append({QStringLiteral("Gust"), g->toString() + QStringLiteral(" mph")});
    if (const auto t = weatherToken(s, u't', 3)) {
        if (const auto f = readInt(*t)) {
            // (5F − 160)/9 equals (F − 32)·5/9. For example t072 gives 22.2, shown as "72°F /
            // 22°C".
            const int celsius = static_cast<int>(std::round((5.0 * *f - 160.0) / 9.0));
            map.append({QStringLiteral("Temp"), QString::number(*f) + QStringLiteral("°F / ")
                                                    + QString::number(celsius) + QStringLiteral("°C")});
        } else {
            map.append({QStringLiteral("Temp"), t->toString() + QStringLiteral("°F")});
        }
    }
    if (const auto r = weatherToken(s, u'r', 3))
        map.append({QStringLiteral("Rain 1h"), rainText(*r)});
    if (const auto p = weatherToken(s, u'p', 3))
        map.append({QStringLiteral("Rain 24h"), rainText(*p)});
    if (const auto p0 = weatherToken(s, u'P', 3))
        map.append({QStringLiteral("Rain since 0z"), rainText(*p0)});
    if (const auto h = weatherToken(s, u'h', 2)) {
        const auto v = readInt(*h);
        // A value of 0 is shown as 100%; any other value is shown as given.
        map.append({QStringLiteral("Humidity"), (v && *v == 0) ? QStringLiteral("100%") : h->toString() + u'%'});
    }
    if (const auto b = weatherToken(s, u'b', 5)) {
        // The value is in tenths of a millibar: b10132 gives "1013.2 mb".
        if (const auto v = readInt(*b))
            map.append({QStringLiteral("Pressure"), QString::number(*v / 10.0, 'f', 1) + QStringLiteral(" mb")});
    }
    if (const auto hw = stationHwTag(s))
        map.append({QStringLiteral("Station HW"), *hw});
    return map;
}

void enrich(AprsStation &st)
{
    // Course and speed at the start of the comment, when the position gave none.
    if (!st.courseDeg && !st.speedKt && st.comment) {
        const QStringView c = *st.comment;
        // Seven characters "CCC/SSS". For example "088/036" gives course 88 and speed 36, and that
        // prefix is cut from the comment.
        if (c.size() >= 7 && c[3] == u'/' && allDigits(c.first(3)) && allDigits(c.sliced(4, 3))) {
            st.courseDeg = readUnsigned(c.first(3));
            st.speedKt = readUnsigned(c.sliced(4, 3));
            st.comment->remove(0, 7);
            trimOrDrop(st.comment);
        }
    }
    // The steps run in order on a shrinking comment. "088/036/A=001234 PHG5132 hello" loses the
    // course and speed, then the altitude, leaving "PHG5132 hello". PHG is then decoded, and the
    // comment ends as "hello" with altitude 1234.
    if (st.comment) {
        if (const auto alt = findAltitude(*st.comment)) {
            // Reads the six digits after "/A=", including any minus sign, as feet.
            st.altitudeFt = readInt(QStringView(*st.comment).sliced(alt->first + 3, alt->second - 3));
            st.comment->remove(alt->first, alt->second);
            trimOrDrop(st.comment);
        }
    }
    if (st.comment) {
        const QStringView c = *st.comment;
        // PHG is only recognised at the start of the comment, after the earlier pieces have been
        // removed.
        if (c.size() >= 7 && c.startsWith(u"PHG") && allDigits(c.sliced(3, 4))) {
            st.phg = decodePhg(c[3].unicode() - '0', c[4].unicode() - '0', c[5].unicode() - '0',
                               c[6].unicode() - '0');
            st.comment->remove(0, 7);
            trimOrDrop(st.comment);
        }
    }
    const QStringView comment = st.comment ? QStringView(*st.comment) : QStringView();
    // Weather is decoded for the "_" symbol or when the comment looks like weather data. An empty
    // result leaves st.weather unset.
    if ((st.symbol && *st.symbol == u"_") || hasWeatherTokens(comment)) {
        AprsOrderedMap weather = parseWeatherTokens(comment);
        if (!weather.isEmpty())
            st.weather = std::move(weather);
    }
    st.stationType = stationTypeFor(st.symbol);
}

std::optional<AprsStation> parseLine(QStringView line)
{
    const auto split = splitLine(line);
    if (!split)
        return std::nullopt;
    const QStringView body = split->body;
    QString call;
    AprsPacketKind kind = AprsPacketKind::position;
    std::optional<PositionInfo> pos;
    // splitLine guarantees a non-empty body, so reading front() here is in bounds.
    const char16_t type = body.front().unicode();
    switch (type) {
    // '!' and '=' positions carry no timestamp, so the payload starts at index 1.
    case '!':
    case '=':
        pos = parsePositionPayload(body.sliced(1));
        break;
    // '/' and '@' carry a 7-character timestamp, so the payload starts at index 8; the timestamp
    // itself is not used.
    case '/':
    case '@':
        if (body.size() >= 8)
            pos = parsePositionPayload(body.sliced(8));
        break;
    case ';': {
        // Object layout: a 9-character name at 1–9, a state character at 10 ('_' is dropped), a
        // timestamp, and the position from index 18.
        if (body.size() < 19 || body[10] == u'_')
            return std::nullopt;
        const QStringView name = body.sliced(1, 9).trimmed();
        if (name.isEmpty())
            return std::nullopt;
        call = name.toString();
        kind = AprsPacketKind::object;
        pos = parsePositionPayload(body.sliced(18));
        break;
    }
    case ')': {
        // ")" then 3 to 9 name characters other than "!" and "_", then "!" live or "_" killed.
        qsizetype i = 1;
        // i stops at the first '!' or '_', or after index 10. The checks that follow keep names of
        // 3 to 9 characters and drop entries ending in '_'.
        while (i < body.size() && i <= 10 && body[i] != u'!' && body[i] != u'_')
            ++i;
        if (i >= body.size() || i > 10 || i - 1 < 3 || body[i] == u'_')
            return std::nullopt;
        const QStringView name = body.sliced(1, i - 1).trimmed();
        if (name.isEmpty())
            return std::nullopt;
        call = name.toString();
        kind = AprsPacketKind::item;
        pos = parsePositionPayload(body.sliced(i + 1));
        break;
    }
    case '\'':
    case '`':
    // Characters 28 and 29 and the two quote forms start Mic-E data, which also needs the
    // destination field from the header.
    case 28:
    case 29:
        pos = parseMicE(split->header, body);
        break;
    default:
        return std::nullopt;
    }
    if (!pos)
        return std::nullopt;
    // Objects and items are named by their own name; every other packet is named by its sender.
    if (call.isEmpty())
        call = split->sender.toString();
    // A decoder can leave an empty comment after trimming; it is stored as absent instead.
    if (pos->comment && pos->comment->isEmpty())
        pos->comment.reset();
    // The time is the receive time from Clock, not any time in the packet, and the grid is
    // computed from the decoded position.
    AprsStation st(std::move(call), lat_lon_to_grid::latLonToMaidenhead6(pos->lat, pos->lon),
                   Clock::instance().nowUtc(), pos->lat, pos->lon, std::move(pos->comment),
                   pos->courseDeg, kind, parseHeaderPathForRfHeardBy(split->header), pos->speedKt,
                   std::move(pos->symbol));
    enrich(st);
    return st;
}

std::optional<AprsAuxiliary> parseAuxiliary(QStringView line)
{
    const auto split = splitLine(line);
    if (!split)
        return std::nullopt;
    const QStringView body = split->body;
    // Status lines are '>' followed by text, with a leading six-digit timestamp ending in z, / or
    // h removed.
    if (body.front() == u'>') {
        QStringView text = body.sliced(1);
        if (text.size() >= 7 && allDigits(text.first(6))
            && (text[6] == u'z' || text[6] == u'/' || text[6] == u'h'))
            text = text.sliced(7);
        const auto t = nonEmpty(text);
        if (!t)
            return std::nullopt;
        return AprsAuxiliary{QStringLiteral("status"), split->sender.toString(), std::nullopt, *t};
    }
    // Messages carry a 9-character addressee between the colons at 0 and 10. Only bulletins pass:
    // "BLN" plus a digit 1–9 or a capital letter, compared after upper-casing.
    if (body.size() > 10 && body.front() == u':' && body[10] == u':') {
        const QString addressee = body.sliced(1, 9).trimmed().toString().toUpper();
        const bool bulletin = addressee.size() == 4 && addressee.startsWith(u"BLN")
            && ((addressee[3] >= u'1' && addressee[3] <= u'9') || isUpper(addressee[3]));
        if (!bulletin)
            return std::nullopt;
        QStringView text = body.sliced(11);
        // Everything from the last '{' on is cut off; a text with nothing left is refused.
        const qsizetype brace = text.lastIndexOf(u'{');
        if (brace >= 0)
            text = text.first(brace);
        const auto t = nonEmpty(text);
        if (!t)
            return std::nullopt;
        return AprsAuxiliary{QStringLiteral("bulletin"), split->sender.toString(), addressee, *t};
    }
    return std::nullopt;
}

} // namespace AprsParser
