/*
 * Parses the satellite status page's HTML into rows of twelve status cells per day. Each cell
 * takes a status kind from its colour and any reports from its tooltip. parse reads the tooltip
 * definitions into a map by id, the first three day headers into UTC dates, and the satellite
 * drop-down's ids. It then finds each row's id cell and reads that row's cells from the end of the
 * id cell up to the next row's start. Scanners share Finder and LastAnswer objects so repeated
 * searches from nearby positions reuse earlier answers. Each tooltip is split on double line
 * breaks into reports of status, call, optional grid and stamp.
 */
#include "services/amsat_status_parser.h"

#include "platform/clock.h"

#include <QTimeZone>

// The page is read with hand scanners rather than regular expressions over the
// whole text: a broken or hostile page (an id, a tag or a tooltip that never
// closes) made the expressions backtrack across the page, in time that grew with
// the square of its size. Each scanner below finds what its expression would
// find on a well-formed page; every search for a closing mark goes through a
// Finder, which never scans the same stretch twice, so a page is read in time
// linear in its length.
namespace amsat_status_parser_detail {

using PO = QRegularExpression::PatternOption;

// Only the six ASCII blank characters count; any other Unicode space ends a skip.
bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f' || u == u'\v';
}

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isWord(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    // "#" is accepted too, so the colour read by matchCell keeps its leading "#", as in "#648fff".
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F') || u == u'#';
}

char16_t lower(char16_t u)
{
    // The folding is ASCII only (A to Z, plus 32); every other character compares exactly.
    return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
}

// Whether text holds lit at i, ignoring ASCII case when ci.
bool at(QStringView text, qsizetype i, QLatin1StringView lit, bool ci = true)
{
    // The whole of lit must fit from i, so a match that would run past the end fails instead of
    // reading out of range; a negative i also fails.
    if (i < 0 || i > text.size() - lit.size())
        return false;
    for (qsizetype k = 0; k < lit.size(); ++k) {
        const char16_t a = text[i + k].unicode();
        const char16_t b = lit[k].unicode();
        if (a != b && !(ci && lower(a) == lower(b)))
            return false;
    }
    return true;
}

qsizetype skipSpaces(QStringView text, qsizetype i)
{
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return i;
}

// most caps how many digits are taken, and -1 means no cap; with most = 2, reading "123" from 0
// stops at 2.
qsizetype skipDigits(QStringView text, qsizetype i, qsizetype most = -1)
{
    const qsizetype from = i;
    while (i < text.size() && isDigit(text[i]) && (most < 0 || i - from < most))
        ++i;
    return i;
}

// The next place of a fixed text at or after a position, remembering its last
// answer: asked from positions that only move forward, it reads each stretch of
// the text once.
class Finder {
public:
    Finder(QStringView text, QLatin1StringView needle, bool ci = true)
        : m_text(text), m_needle(needle), m_cs(ci ? Qt::CaseInsensitive : Qt::CaseSensitive)
    {
    }

    // -1 when there is none.
    qsizetype next(qsizetype from)
    {
        // A start at or past the end has no answer.
        if (from >= m_text.size())
            return -1;
        // The cached hit is reused when from lies between the last start and the last hit, because
        // no needle can begin in between. When the last search found nothing, any later start
        // finds nothing either. For example, after searching from 10 and finding 40, asking from
        // 25 returns 40 without scanning.
        if (m_from >= 0 && from >= m_from && (m_found < 0 || from <= m_found))
            return m_found;
        m_from = from;
        // A start before the last one also lands here, so asking backward costs a fresh scan.
        m_found = m_text.indexOf(m_needle, from, m_cs);
        return m_found;
    }

private:
    QStringView m_text;
    QLatin1StringView m_needle;
    Qt::CaseSensitivity m_cs;
    qsizetype m_from = -1;
    qsizetype m_found = -1;
};

// Remembers one result by its key: scanners whose attempts share a closing mark
// ask the same question several times in a row.
template <typename T>
struct LastAnswer {
    // key -1 means nothing is cached yet, since real keys are positions of 0 or more.
    qsizetype key = -1;
    T value{};
};

// ---- tooltips: tips.aN = new Array(n, n, n, '...') -------------------------

struct TooltipMatch {
    QStringView id;
    QStringView text;
    qsizetype end = 0;
};

// p is where parseTooltips found "tips.". The form is read case-sensitively: the id is "a" plus at
// least one digit, and the three numbers are skipped, not kept. The text runs to the next "'", so
// it cannot hold that character itself. For example "tips.a12 = new Array(1, 2, 3, 'x<br>y')"
// gives id "a12", text "x<br>y", and an end just past ")".
std::optional<TooltipMatch> matchTooltip(QStringView html, qsizetype p, Finder &quote)
{
    qsizetype i = p + 5; // "tips."
    if (!at(html, i, QLatin1StringView("a"), false))
        return std::nullopt;
    const qsizetype idStart = i;
    i = skipDigits(html, i + 1);
    if (i == idStart + 1)
        return std::nullopt;
    const QStringView id = html.sliced(idStart, i - idStart);
    i = skipSpaces(html, i);
    if (!at(html, i, QLatin1StringView("="), false))
        return std::nullopt;
    i = skipSpaces(html, i + 1);
    if (!at(html, i, QLatin1StringView("new Array("), false))
        return std::nullopt;
    // 10 is the length of "new Array(".
    i += 10;
    for (int n = 0; n < 3; ++n) {
        i = skipSpaces(html, i);
        const qsizetype digits = i;
        i = skipDigits(html, i);
        if (i == digits)
            return std::nullopt;
        i = skipSpaces(html, i);
        if (!at(html, i, QLatin1StringView(","), false))
            return std::nullopt;
        ++i;
    }
    i = skipSpaces(html, i);
    if (!at(html, i, QLatin1StringView("'"), false))
        return std::nullopt;
    // The quote Finder is shared, and later tooltips ask from later positions, so the quotes in
    // the page are scanned once in all.
    const qsizetype close = quote.next(i + 1);
    if (close < 0)
        return std::nullopt;
    const qsizetype end = skipSpaces(html, close + 1);
    if (!at(html, end, QLatin1StringView(")"), false))
        return std::nullopt;
    return TooltipMatch{id, html.sliced(i + 1, close - i - 1), end + 1};
}

// ---- day headers: <td ... colspan=12 ...> <font ...> Mon D </font> </td> ------

struct DayHeaderMatch {
    QStringView month;
    QStringView day;
    qsizetype end = 0;
};

// What follows the header cell's opening tag, which ends at gt.
std::optional<DayHeaderMatch> matchDayHeaderBody(QStringView html, qsizetype gt, Finder &tagEnd)
{
    // gt is the ">" that closes the header's <td ... colspan=12 ...> tag; the font tag's own ">"
    // is found with the separate Finder.
    qsizetype i = skipSpaces(html, gt + 1);
    if (!at(html, i, QLatin1StringView("<font")))
        return std::nullopt;
    const qsizetype fontEnd = tagEnd.next(i + 5);
    if (fontEnd < 0)
        return std::nullopt;
    i = skipSpaces(html, fontEnd + 1);
    const qsizetype monthStart = i;
    // Letters are read only below 128, so the month stays ASCII, and at most three are taken.
    // "Marc 5" therefore fails at the blank check, because reading stops on "c".
    while (i < html.size() && i - monthStart < 3 && html[i].unicode() < 128 && QChar(html[i]).isLetter())
        ++i;
    if (i - monthStart != 3)
        return std::nullopt;
    const qsizetype gap = i;
    i = skipSpaces(html, i);
    if (i == gap)
        return std::nullopt;
    const qsizetype dayStart = i;
    // At most two day digits are read; a third digit makes the "</font>" check fail.
    i = skipDigits(html, i, 2);
    if (i == dayStart)
        return std::nullopt;
    const qsizetype dayEnd = i;
    i = skipSpaces(html, i);
    if (!at(html, i, QLatin1StringView("</font>")))
        return std::nullopt;
    i = skipSpaces(html, i + 7);
    if (!at(html, i, QLatin1StringView("</td>")))
        return std::nullopt;
    // end is just past "</td>", which is where parseDayHeaders resumes.
    return DayHeaderMatch{html.sliced(monthStart, 3), html.sliced(dayStart, dayEnd - dayStart), i + 5};
}

// ---- rows: <tr> <td ... align="right" ...> [<a ...>] id_[mode] [</a>] </td> --

struct RowIdMatch {
    QStringView id;
    qsizetype end = 0;
};

// Holds the Finders and cached answers for one pass of parseRows, so row attempts that share a tag
// end or a closing "]" reuse work.
struct RowScan {
    explicit RowScan(QStringView h)
        : html(h), tagEnd(h, QLatin1StringView(">")), tagStart(h, QLatin1StringView("<")),
          bracket(h, QLatin1StringView("]")), align(h, QLatin1StringView("align=\"right\""))
    {
    }
    QStringView html;
    Finder tagEnd;
    Finder tagStart;
    Finder bracket;
    Finder align;
    LastAnswer<std::optional<RowIdMatch>> body;
    LastAnswer<qsizetype> tail;
};

// After the "]" at e: an optional "</a>", spaces and "</td>"; the end of the match or -1.
qsizetype rowIdTail(RowScan &s, qsizetype e)
{
    // The result is cached by the "]" position, because several "_[" candidates in one cell can
    // lead to the same "]".
    if (s.tail.key == e)
        return s.tail.value;
    qsizetype i = e + 1;
    if (at(s.html, i, QLatin1StringView("</a>")))
        i += 4;
    i = skipSpaces(s.html, i);
    // The stored value is the position past "</td>", or -1 when the cell does not close right
    // after the id.
    s.tail = {e, at(s.html, i, QLatin1StringView("</td>")) ? i + 5 : -1};
    return s.tail.value;
}

// What follows the id cell's opening tag, which ends at gt.
std::optional<RowIdMatch> matchRowIdBody(RowScan &s, qsizetype gt)
{
    // Several <tr> candidates can share one id-cell tag end, so the result is cached by gt.
    if (s.body.key == gt)
        return s.body.value;
    std::optional<RowIdMatch> found;
    qsizetype g = skipSpaces(s.html, gt + 1);
    bool ok = true;
    // The id may be wrapped in a link; in that case reading skips to the link tag's ">".
    if (at(s.html, g, QLatin1StringView("<a"))) {
        const qsizetype aEnd = s.tagEnd.next(g + 2);
        ok = aEnd >= 0;
        g = aEnd + 1;
    }
    if (ok) {
        // The id is text without "<" up to its last "_[" whose "]" is followed by the cell's end.
        qsizetype runEnd = s.tagStart.next(g);
        if (runEnd < 0)
            runEnd = s.html.size();
        qsizetype nextBracket = runEnd + 1 < s.html.size() ? s.bracket.next(runEnd + 1) : -1;
        // The loop walks back from the end of the run. nextBracket holds the nearest "]" at or
        // after k+3: it starts as the first "]" beyond the run and moves left with k. Example:
        // "AO-7_[B]</td>" with g at "A": at k=4, nextBracket becomes 7, the tail ends after
        // "</td>", and the id is "AO-7_[B]".
        for (qsizetype k = runEnd - 2; k >= g + 1; --k) {
            if (k + 3 < s.html.size() && s.html[k + 3].unicode() == u']')
                nextBracket = k + 3;
            if (s.html[k].unicode() != u'_' || s.html[k + 1].unicode() != u'[')
                continue;
            if (k + 2 >= s.html.size() || s.html[k + 2].unicode() == u']' || nextBracket < 0)
                continue;
            const qsizetype end = rowIdTail(s, nextBracket);
            if (end >= 0) {
                found = RowIdMatch{s.html.sliced(g, nextBracket + 1 - g), end};
                // The first hit found going backward is the rightmost "_[" whose "]" closes the
                // cell.
                break;
            }
        }
    }
    s.body = {gt, found};
    return found;
}

// ---- status cells: <td width=9 bgcolor="#hex" ...>[... <a ...docTips.show('aN')...>...</a>] </td>

struct CellMatch {
    QStringView colour;
    QStringView tipId;
    qsizetype end = 0;
};

// Holds the Finders and a cached cell body for one row's span; the body is keyed by the position
// of the opening tag's ">".
struct CellScan {
    explicit CellScan(QStringView h)
        : html(h), tagEnd(h, QLatin1StringView(">")), tagStart(h, QLatin1StringView("<"))
    {
    }
    QStringView html;
    Finder tagEnd;
    Finder tagStart;
    struct Body {
        QStringView tipId;
        qsizetype end = -1;
    };
    LastAnswer<Body> body;
};

// The id of the last docTips.show('aN') call inside [from, to), or empty.
QStringView lastTipCall(QStringView html, qsizetype from, qsizetype to)
{
    // Only the link's own tag text is searched. Case is ignored for the call name and the "a". A
    // later well-formed call replaces an earlier one, and a call without digits followed by "')"
    // is passed over.
    const QStringView tag = html.sliced(from, to - from);
    static constexpr QLatin1StringView call("doctips.show('");
    QStringView found;
    for (qsizetype k = tag.indexOf(call, 0, Qt::CaseInsensitive); k >= 0;
         k = tag.indexOf(call, k + 1, Qt::CaseInsensitive)) {
        qsizetype i = k + call.size();
        if (!at(tag, i, QLatin1StringView("a")))
            continue;
        const qsizetype digits = skipDigits(tag, i + 1);
        if (digits == i + 1 || !at(tag, digits, QLatin1StringView("')"), false))
            continue;
        found = tag.sliced(i, digits - i);
    }
    return found;
}

// What follows the cell's opening tag, which ends at gt.
CellScan::Body matchCellBody(CellScan &s, qsizetype gt)
{
    if (s.body.key == gt)
        return s.body.value;
    CellScan::Body out;
    // The reported form: text, one link calling docTips.show, text, "</a>".
    const qsizetype link = s.tagStart.next(gt + 1);
    if (link >= 0 && at(s.html, link, QLatin1StringView("<a"))) {
        const qsizetype linkEnd = s.tagEnd.next(link + 2);
        if (linkEnd >= 0) {
            const QStringView id = lastTipCall(s.html, link + 2, linkEnd);
            // The link's closing tag must be the first tag after it, so any markup inside the link
            // text rules this form out.
            const qsizetype close = id.isEmpty() ? -1 : s.tagStart.next(linkEnd + 1);
            if (close >= 0 && at(s.html, close, QLatin1StringView("</a>"))) {
                const qsizetype i = skipSpaces(s.html, close + 4);
                if (at(s.html, i, QLatin1StringView("</td>")))
                    out = {id, i + 5};
            }
        }
    }
    // The fallback is an empty cell: only blanks before "</td>", with no tooltip id.
    if (out.end < 0) {
        const qsizetype i = skipSpaces(s.html, gt + 1);
        if (at(s.html, i, QLatin1StringView("</td>")))
            out = {QStringView(), i + 5};
    }
    s.body = {gt, out};
    return out;
}

std::optional<CellMatch> matchCell(CellScan &s, qsizetype p)
{
    const QStringView html = s.html;
    // p points at "<td". The attributes must come in this order, each after at least one blank:
    // width=9, then bgcolor= with the value optionally quoted. For example '<td width=9
    // bgcolor="#648fff">' gives the colour "#648fff".
    qsizetype i = p + 3; // "<td"
    qsizetype j = skipSpaces(html, i);
    if (j == i || !at(html, j, QLatin1StringView("width=9")))
        return std::nullopt;
    i = j + 7;
    j = skipSpaces(html, i);
    if (j == i || !at(html, j, QLatin1StringView("bgcolor=")))
        return std::nullopt;
    i = j + 8;
    if (at(html, i, QLatin1StringView("\""), false))
        ++i;
    const qsizetype colourStart = i;
    while (i < html.size() && isHex(html[i]))
        ++i;
    if (i == colourStart)
        return std::nullopt;
    // The search starts right after the colour, so a closing quote or any further attributes are
    // skipped up to ">".
    const qsizetype gt = s.tagEnd.next(i);
    if (gt < 0)
        return std::nullopt;
    const CellScan::Body body = matchCellBody(s, gt);
    if (body.end < 0)
        return std::nullopt;
    return CellMatch{html.sliced(colourStart, i - colourStart), body.tipId, body.end};
}

// ---- report text ---------------------------------------------------------

// Drops every <i ...>...</i> with its content.
QString withoutItalics(const QString &text)
{
    const QStringView view(text);
    Finder tagEnd(view, QLatin1StringView(">"));
    Finder close(view, QLatin1StringView("</i>"));
    QString out;
    qsizetype copied = 0;
    for (qsizetype p = view.indexOf(QLatin1StringView("<i"), 0, Qt::CaseInsensitive); p >= 0;) {
        // "<i" counts only when no word character follows it, so "<img" and "<input" stay while
        // "<i>" and "<i class=x>" match. Removal stops at the first italic tag that lacks its ">"
        // or "</i>", and the rest of the text is kept as it is.
        if (p + 2 >= view.size() || !isWord(view[p + 2])) {
            const qsizetype gt = tagEnd.next(p + 2);
            if (gt < 0)
                break;
            const qsizetype end = close.next(gt + 1);
            if (end < 0)
                break;
            out += view.sliced(copied, p - copied);
            copied = end + 4;
            p = view.indexOf(QLatin1StringView("<i"), copied, Qt::CaseInsensitive);
            continue;
        }
        p = view.indexOf(QLatin1StringView("<i"), p + 1, Qt::CaseInsensitive);
    }
    // When nothing was removed, the input is returned as it is.
    if (copied == 0)
        return text;
    out += view.sliced(copied);
    return out;
}

// Drops every tag other than a line break, keeping the text between tags.
QString withoutOtherTags(const QString &text)
{
    const QStringView view(text);
    Finder tagEnd(view, QLatin1StringView(">"));
    QString out;
    qsizetype copied = 0;
    for (qsizetype p = view.indexOf(u'<'); p >= 0;) {
        // "<br", optional blanks, an optional "/" and ">" stay in place. "<br class>" falls
        // through and is dropped like any other tag.
        if (at(view, p + 1, QLatin1StringView("br"))) {
            qsizetype i = skipSpaces(view, p + 3);
            if (at(view, i, QLatin1StringView("/"), false))
                ++i;
            if (at(view, i, QLatin1StringView(">"), false)) {
                p = view.indexOf(u'<', p + 1);
                continue;
            }
        }
        // Any other "<" is dropped together with everything up to its next ">"; an unclosed "<"
        // ends the removal and the rest is kept.
        const qsizetype gt = tagEnd.next(p + 1);
        if (gt < 0)
            break;
        out += view.sliced(copied, p - copied);
        copied = gt + 1;
        p = view.indexOf(u'<', copied);
    }
    if (copied == 0)
        return text;
    out += view.sliced(copied);
    return out;
}

// Only the title-cased form matches, so "Mar" gives 3 while "MAR" or an unknown name gives 0.
int monthNumber(const QString &titleCased)
{
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (titleCased == QLatin1String(names[i]))
            return i + 1;
    return 0;
}

} // namespace amsat_status_parser_detail

using namespace amsat_status_parser_detail;

const QRegularExpression &AmsatStatusParser::reportSeparator()
{
    // Two line breaks with only blanks between them separate one report from the next inside a
    // tooltip.
    static const QRegularExpression re(QStringLiteral(R"(<br\s*/?>\s*<br\s*/?>)"), PO::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &AmsatStatusParser::br()
{
    static const QRegularExpression re(QStringLiteral(R"(<br\s*/?>)"), PO::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &AmsatStatusParser::correctedMark()
{
    static const QRegularExpression re(QStringLiteral(R"(<(s|strike|del)\b|corrected by a later report)"),
                                       PO::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &AmsatStatusParser::italicNote()
{
    static const QRegularExpression re(QStringLiteral(R"(<i\b[^>]*>.*?</i>)"),
                                       PO::CaseInsensitiveOption | PO::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression &AmsatStatusParser::otherTags()
{
    static const QRegularExpression re(QStringLiteral(R"(<(?!br\s*/?>)[^>]*>)"), PO::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &AmsatStatusParser::stampNew()
{
    static const QRegularExpression re(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})\s+(\d{1,2}):(\d{2})(?:\s*UTC)?$)"),
                                       PO::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &AmsatStatusParser::dateOld()
{
    static const QRegularExpression re(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})$)"));
    return re;
}

const QRegularExpression &AmsatStatusParser::timeOld()
{
    // Anchored only at the start, so text after the minutes, such as " UTC", is allowed.
    static const QRegularExpression re(QStringLiteral(R"(^(\d{1,2}):(\d{2}))"));
    return re;
}

// This turns "MAR" or "mar" into "Mar" for monthNumber.
QString AmsatStatusParser::titleCase(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1).toLower();
}

std::optional<AmsatStatusKind> AmsatStatusParser::kindForColour(const QString &colour)
{
    static const std::pair<const char *, AmsatStatusKind> table[] = {
        {"#648fff", AmsatStatusKind::active},   {"#ffb000", AmsatStatusKind::telemetry},
        {"#dc267f", AmsatStatusKind::noSignal}, {"#fe6100", AmsatStatusKind::conflict},
        {"#785ef0", AmsatStatusKind::crewActive}, {"C0C0C0", AmsatStatusKind::empty},
    };
    // The colour is tried as given, upper-cased and lower-cased, so "#648FFF" matches. An unknown
    // colour gives nullopt, which parseCellsInSpan treats as empty.
    for (const QString &key : {colour, colour.toUpper(), colour.toLower()})
        for (const auto &[k, kind] : table)
            if (key == QLatin1String(k))
                return kind;
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> AmsatStatusParser::splitId(const QString &id)
{
    // "^(.+?)_\[([^\]]+)\]$": the designation ends at the first "_[" after its
    // first character from which only non-"]" text runs to a final "]".
    if (id.size() < 4 || !id.endsWith(QLatin1Char(']')))
        return std::nullopt;
    // lastOpen is the last "]" before the final one; a split is allowed only after it, since the
    // mode tag may hold no "]".
    const qsizetype lastOpen = id.lastIndexOf(QLatin1Char(']'), id.size() - 2);
    // The designation is one line: "." stops at a line end.
    const qsizetype lineEnd = id.indexOf(QLatin1Char('\n'));
    for (qsizetype k = id.indexOf(QLatin1String("_["), 1); k >= 0; k = id.indexOf(QLatin1String("_["), k + 1)) {
        if (lineEnd >= 0 && k > lineEnd)
            break;
        if (k + 2 > id.size() - 2)
            break; // the mode tag needs at least one character
        // The first "_[" past every inner "]" is taken, as the lazy pattern would. Example: for
        // "A_[x]_[B]", lastOpen is 4; k=1 is passed over because 3 is not beyond 4, and k=5 gives
        // ("A_[x]", "B").
        if (k + 2 > lastOpen)
            return std::make_pair(id.left(k), id.mid(k + 2, id.size() - 3 - k));
    }
    return std::nullopt;
}

std::optional<QDateTime> AmsatStatusParser::utc(int year, int month, int day, int hour, int minute)
{
    // Field ranges are checked first; a year that QDate cannot hold makes the first of the month
    // invalid, which returns nullopt.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    const QDate first(year, month, 1);
    if (!first.isValid())
        return std::nullopt;
    return QDateTime(first.addDays(day - 1), QTime(hour, minute), QTimeZone::utc());
}

AmsatParseResult AmsatStatusParser::parse(const QString &html)
{
    // The app clock's current UTC time decides which year each day header falls in.
    return parse(html, Clock::instance().nowUtc());
}

AmsatParseResult AmsatStatusParser::parse(const QString &html, const QDateTime &nowUtc)
{
    // Tooltips come first because cells refer to them by id. Rows are parsed only when at least
    // one header was dated, since every cell takes its date from a header.
    const Tooltips tips = parseTooltips(html);
    const QList<QDateTime> days = parseDayHeaders(html, nowUtc);
    AmsatParseResult result;
    result.dropdownIds = parseDropdownIds(html);
    if (!days.isEmpty())
        result.rows = parseRows(html, days, tips);
    return result;
}

AmsatStatusParser::Tooltips AmsatStatusParser::parseTooltips(const QString &html)
{
    Tooltips tips;
    const QStringView view(html);
    Finder quote(view, QLatin1StringView("'"), false);
    static constexpr QLatin1StringView start("tips.");
    for (qsizetype p = view.indexOf(start); p >= 0;) {
        if (const auto m = matchTooltip(view, p, quote)) {
            tips.insert(m->id.toString(), splitReports(m->text.toString()));
            // After a match, the search resumes past its ")", so text inside the tooltip is not
            // searched for "tips."; after a failure it moves one character on.
            p = view.indexOf(start, m->end);
        } else {
            p = view.indexOf(start, p + 1);
        }
    }
    return tips;
}

QList<QDateTime> AmsatStatusParser::parseDayHeaders(const QString &html, const QDateTime &now)
{
    QList<QDateTime> out;
    const QStringView view(html);
    Finder tagEnd(view, QLatin1StringView(">"));
    // A separate ">" Finder is kept for font tags, because its questions interleave with tagEnd's
    // and a shared one would keep losing its cached answer.
    Finder fontEnd(view, QLatin1StringView(">"));
    Finder colspan(view, QLatin1StringView("colspan=12"));
    static constexpr QLatin1StringView start("<td");
    LastAnswer<std::optional<DayHeaderMatch>> body;
    int seen = 0;
    // At most three headers are taken, so at most 36 cells per row get a day.
    for (qsizetype p = view.indexOf(start, 0, Qt::CaseInsensitive); p >= 0 && seen < 3;) {
        std::optional<DayHeaderMatch> m;
        const qsizetype gt = tagEnd.next(p + 3);
        if (gt < 0)
            break;
        const qsizetype c = colspan.next(p + 3);
        // A header is a <td whose own tag holds "colspan=12": the 10-character hit must end at or
        // before the tag's ">".
        if (c >= 0 && c + 10 <= gt) {
            // Several "<td" starts inside one tag share gt, so the body is matched once for each
            // gt.
            if (body.key != gt)
                body = {gt, matchDayHeaderBody(view, gt, fontEnd)};
            m = body.value;
        }
        if (!m) {
            p = view.indexOf(start, p + 1, Qt::CaseInsensitive);
            continue;
        }
        // A header counts toward the three even when its month or day turns out unusable, in which
        // case no date is added.
        ++seen;
        p = view.indexOf(start, m->end, Qt::CaseInsensitive);
        const int month = monthNumber(titleCase(m->month.toString()));
        const int day = m->day.toInt();
        if (month == 0 || day == 0)
            continue;
        auto date = utc(now.date().year(), month, day, 0, 0);
        if (!date)
            continue;
        // A header has no year, so the current year is used, or the previous one when the date
        // lies 31 or more whole days ahead of now. For example, a December header read in January
        // lands in the previous year.
        if ((date->toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / qint64(86400000) > 30)
            date = utc(now.date().year() - 1, month, day, 0, 0);
        if (date)
            out.append(*date);
    }
    return out;
}

QStringList AmsatStatusParser::parseDropdownIds(const QString &html)
{
    QStringList out;
    const QStringView view(html);
    Finder tagEnd(view, QLatin1StringView(">"));
    Finder close(view, QLatin1StringView("</select>"));
    static constexpr QLatin1StringView start("<select");
    QStringView list;
    for (qsizetype p = view.indexOf(start, 0, Qt::CaseInsensitive); p >= 0;
         p = view.indexOf(start, p + 1, Qt::CaseInsensitive)) {
        const qsizetype i = skipSpaces(view, p + 7);
        // Only the first <select with name="SatName" after a blank is read; its options are
        // searched only inside it.
        if (i == p + 7 || !at(view, i, QLatin1StringView("name=\"SatName\"")))
            continue;
        const qsizetype gt = tagEnd.next(i + 14);
        if (gt < 0)
            return out;
        const qsizetype end = close.next(gt + 1);
        if (end < 0)
            return out; // no later drop-down can close either
        list = view.sliced(gt + 1, end - gt - 1);
        break;
    }
    // When no such drop-down was found, list is empty and no ids are collected.
    Finder quote(list, QLatin1StringView("\""), false);
    static constexpr QLatin1StringView option("<option");
    for (qsizetype p = list.indexOf(option, 0, Qt::CaseInsensitive); p >= 0;) {
        const qsizetype i = skipSpaces(list, p + 7);
        // An option needs a blank and then value=" directly; the value runs to the next double
        // quote.
        const qsizetype end = i > p + 7 && at(list, i, QLatin1StringView("value=\"")) ? quote.next(i + 7) : -1;
        if (end < 0) {
            p = list.indexOf(option, p + 1, Qt::CaseInsensitive);
            continue;
        }
        const QString value = list.sliced(i + 7, end - i - 7).trimmed().toString();
        // Only trimmed values containing "_[" are kept, which drops placeholder options.
        if (!value.isEmpty() && value.contains(QLatin1String("_[")))
            out.append(value);
        p = list.indexOf(option, end + 1, Qt::CaseInsensitive);
    }
    return out;
}

QList<AmsatRow> AmsatStatusParser::parseRows(const QString &html, const QList<QDateTime> &days, const Tooltips &tips)
{
    QList<RowAnchor> anchors;
    const QStringView view(html);
    RowScan scan(view);
    static constexpr QLatin1StringView start("<tr>");
    // The first pass finds each row's id cell; the second gives each row the text from that cell's
    // end to the next row's <tr>.
    for (qsizetype p = view.indexOf(start, 0, Qt::CaseInsensitive); p >= 0;) {
        std::optional<RowIdMatch> m;
        const qsizetype td = skipSpaces(view, p + 4);
        if (at(view, td, QLatin1StringView("<td"))) {
            const qsizetype gt = scan.tagEnd.next(td + 3);
            const qsizetype a = scan.align.next(td + 3);
            // The row must start with "<tr>", then a <td whose tag holds align="right"; 13 is that
            // attribute's length, so it must end inside the tag.
            if (gt >= 0 && a >= 0 && a + 13 <= gt)
                m = matchRowIdBody(scan, gt);
        }
        if (!m) {
            p = view.indexOf(start, p + 1, Qt::CaseInsensitive);
            continue;
        }
        // p, the position of <tr>, marks where the previous row's cells end.
        anchors.append(RowAnchor{m->id.trimmed().toString(), p, m->end});
        p = view.indexOf(start, m->end, Qt::CaseInsensitive);
    }
    QList<AmsatRow> rows;
    if (anchors.isEmpty())
        return rows;
    // The last row's cells run to the first "</table>" after its id cell, or to the page's end.
    qsizetype tableEnd = html.indexOf(QLatin1String("</table>"), anchors.last().end, Qt::CaseInsensitive);
    if (tableEnd < 0)
        tableEnd = html.size();
    rows.reserve(anchors.size());
    for (qsizetype i = 0; i < anchors.size(); ++i) {
        const RowAnchor &a = anchors[i];
        const qsizetype spanEnd = i + 1 < anchors.size() ? anchors[i + 1].start : tableEnd;
        AmsatRow row;
        row.amsatId = a.id;
        if (const auto parts = splitId(a.id)) {
            row.designation = parts->first;
            row.modeTag = parts->second;
        } else {
            // An id that does not split keeps its whole text as the designation and leaves the
            // mode tag empty.
            row.designation = a.id;
        }
        row.cells = parseCellsInSpan(view.mid(a.end, std::max<qsizetype>(0, spanEnd - a.end)), days, tips);
        rows.append(std::move(row));
    }
    return rows;
}

QList<AmsatDayCell> AmsatStatusParser::parseCellsInSpan(QStringView span, const QList<QDateTime> &days, const Tooltips &tips)
{
    QList<AmsatDayCell> cells;
    CellScan scan(span);
    static constexpr QLatin1StringView start("<td");
    qsizetype number = 0;
    for (qsizetype p = span.indexOf(start, 0, Qt::CaseInsensitive); p >= 0;) {
        const auto m = matchCell(scan, p);
        if (!m) {
            p = span.indexOf(start, p + 1, Qt::CaseInsensitive);
            continue;
        }
        p = span.indexOf(start, m->end, Qt::CaseInsensitive);
        // Cells are numbered in match order, and cell n goes to day n/12, slot n%12; for example
        // n=13 gives day 1, slot 1.
        const qsizetype dayIndex = number / 12;
        if (dayIndex >= days.size())
            break; // later matches lie further beyond the parsed headers
        AmsatDayCell cell;
        cell.dayUtc = days[dayIndex];
        cell.slotIndex = static_cast<int>(number % 12);
        ++number;
        cell.kind = kindForColour(m->colour.toString()).value_or(AmsatStatusKind::empty);
        // A tip id with no tooltip entry leaves the cell without reports.
        if (!m->tipId.isEmpty()) {
            auto tip = tips.constFind(m->tipId.toString());
            if (tip != tips.constEnd())
                cell.reports = *tip;
        }
        cells.append(std::move(cell));
    }
    return cells;
}

QList<AmsatReport> AmsatStatusParser::splitReports(const QString &tooltip)
{
    QList<AmsatReport> out;
    // Pieces that do not form a full report are dropped, so a tooltip can yield fewer reports than
    // pieces.
    const QStringList pieces = tooltip.split(reportSeparator());
    for (const QString &piece : pieces)
        if (auto report = parseReport(piece))
            out.append(std::move(*report));
    return out;
}

std::optional<AmsatReport> AmsatStatusParser::parseReport(const QString &text)
{
    AmsatReport report;
    // This is checked on the raw text, before tags are removed, because the strike tags are what
    // mark a report as corrected; the report is still parsed.
    report.corrected = correctedMark().match(text).hasMatch();
    // Italic notes go first along with their content, then every tag but <br>, so that only line
    // breaks separate the lines.
    const QString clean = withoutOtherTags(withoutItalics(text));
    QStringList lines = clean.split(br());
    for (QString &line : lines)
        line = line.trimmed();
    // Only trailing empty lines are dropped; empty lines in the middle stay and count.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() < 3)
        return std::nullopt;

    std::optional<QDateTime> at;
    qsizetype before = 0;
    // There are two stamp layouts: the new one has date and time on the last line, the old one has
    // the date on the second-to-last line and the time on the last. before counts the lines ahead
    // of the stamp.
    const auto stamp = stampNew().match(lines.last());
    if (stamp.hasMatch()) {
        at = utc(stamp.captured(1).toInt(), stamp.captured(2).toInt(), stamp.captured(3).toInt(),
                 stamp.captured(4).toInt(), stamp.captured(5).toInt());
        before = lines.size() - 1;
    } else {
        const auto date = dateOld().match(lines[lines.size() - 2]);
        const auto time = timeOld().match(lines.last());
        if (!date.hasMatch() || !time.hasMatch())
            return std::nullopt;
        at = utc(date.captured(1).toInt(), date.captured(2).toInt(), date.captured(3).toInt(),
                 time.captured(1).toInt(), time.captured(2).toInt());
        before = lines.size() - 2;
    }
    // Two or three lines must come before the stamp: status, call and an optional grid. For
    // example status, call, grid, date, time gives before = 3 and keeps the grid.
    if (!at || before < 2 || before > 3)
        return std::nullopt;
    report.status = lines[0];
    if (report.status.isEmpty())
        return std::nullopt;
    // The call is upper-cased; status and grid keep their case.
    report.call = lines[1].toUpper();
    report.grid = before == 3 ? lines[2] : QString();
    report.utcAt = *at;
    return report;
}
