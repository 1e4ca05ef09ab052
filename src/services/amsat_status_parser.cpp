#include "services/amsat_status_parser.h"

#include "platform/clock.h"

#include <QTimeZone>

namespace amsat_status_parser_detail {

using PO = QRegularExpression::PatternOption;

const QRegularExpression &rowIdPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"re(<tr>\s*<td[^>]*align="right"[^>]*>\s*(?:<a[^>]*>)?([^<]+_\[[^\]]+\])(?:</a>)?\s*</td>)re"),
        PO::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &statusCellPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"re(<td\s+width=9\s+bgcolor="?([#A-Fa-f0-9]+)"?[^>]*>(?:[^<]*<a[^>]*docTips\.show\(\x27(a\d+)\x27\)[^>]*>[^<]*</a>)?\s*</td>)re"),
        PO::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &dayHeaderPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"re(<td[^>]*colspan=12[^>]*>\s*<font[^>]*>\s*([A-Za-z]{3})\s+(\d{1,2})\s*</font>\s*</td>)re"),
        PO::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &dropdownPattern()
{
    static const QRegularExpression re(QStringLiteral(R"re(<select\s+name="SatName"[^>]*>(.*?)</select>)re"),
                                       PO::CaseInsensitiveOption | PO::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression &optionPattern()
{
    static const QRegularExpression re(QStringLiteral(R"re(<option\s+value="([^"]*)")re"), PO::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &tooltipPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"re(tips\.(a\d+)\s*=\s*new Array\(\s*\d+\s*,\s*\d+\s*,\s*\d+\s*,\s*'([^']*)'\s*\))re"));
    return re;
}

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
    static const QRegularExpression re(QStringLiteral(R"(^(\d{1,2}):(\d{2}))"));
    return re;
}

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
    for (const QString &key : {colour, colour.toUpper(), colour.toLower()})
        for (const auto &[k, kind] : table)
            if (key == QLatin1String(k))
                return kind;
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> AmsatStatusParser::splitId(const QString &id)
{
    static const QRegularExpression re(QStringLiteral(R"(^(.+?)_\[([^\]]+)\]$)"));
    const auto m = re.match(id);
    if (!m.hasMatch())
        return std::nullopt;
    return std::make_pair(m.captured(1), m.captured(2));
}

std::optional<QDateTime> AmsatStatusParser::utc(int year, int month, int day, int hour, int minute)
{
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    const QDate first(year, month, 1);
    if (!first.isValid())
        return std::nullopt;
    return QDateTime(first.addDays(day - 1), QTime(hour, minute), QTimeZone::utc());
}

AmsatParseResult AmsatStatusParser::parse(const QString &html)
{
    const Tooltips tips = parseTooltips(html);
    const QList<QDateTime> days = parseDayHeaders(html);
    AmsatParseResult result;
    result.dropdownIds = parseDropdownIds(html);
    if (!days.isEmpty())
        result.rows = parseRows(html, days, tips);
    return result;
}

AmsatStatusParser::Tooltips AmsatStatusParser::parseTooltips(const QString &html)
{
    Tooltips tips;
    auto it = tooltipPattern().globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        tips.insert(m.captured(1), splitReports(m.captured(2)));
    }
    return tips;
}

QList<QDateTime> AmsatStatusParser::parseDayHeaders(const QString &html)
{
    QList<QDateTime> out;
    const QDateTime now = Clock::instance().nowUtc();
    auto it = dayHeaderPattern().globalMatch(html);
    for (int seen = 0; seen < 3 && it.hasNext(); ++seen) {
        const auto m = it.next();
        const int month = monthNumber(titleCase(m.captured(1)));
        const int day = m.captured(2).toInt();
        if (month == 0 || day == 0)
            continue;
        auto date = utc(now.date().year(), month, day, 0, 0);
        if (!date)
            continue;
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
    // Only text up to the last closing tag can hold a match; cutting there keeps
    // a page full of unclosed drop-downs from being rescanned from every opening.
    const qsizetype lastClose = html.lastIndexOf(QLatin1String("</select>"), -1, Qt::CaseInsensitive);
    if (lastClose < 0)
        return out;
    const auto select = dropdownPattern().match(QStringView(html).left(lastClose + 9));
    if (!select.hasMatch())
        return out;
    auto it = optionPattern().globalMatch(select.capturedView(1));
    while (it.hasNext()) {
        const QString value = it.next().captured(1).trimmed();
        if (!value.isEmpty() && value.contains(QLatin1String("_[")))
            out.append(value);
    }
    return out;
}

QList<AmsatRow> AmsatStatusParser::parseRows(const QString &html, const QList<QDateTime> &days, const Tooltips &tips)
{
    QList<RowAnchor> anchors;
    auto it = rowIdPattern().globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        anchors.append(RowAnchor{m.captured(1).trimmed(), m.capturedStart(0), m.capturedEnd(0)});
    }
    QList<AmsatRow> rows;
    if (anchors.isEmpty())
        return rows;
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
            row.designation = a.id;
        }
        row.cells = parseCellsInSpan(QStringView(html).mid(a.end, std::max<qsizetype>(0, spanEnd - a.end)), days, tips);
        rows.append(std::move(row));
    }
    return rows;
}

QList<AmsatDayCell> AmsatStatusParser::parseCellsInSpan(QStringView span, const QList<QDateTime> &days, const Tooltips &tips)
{
    QList<AmsatDayCell> cells;
    auto it = statusCellPattern().globalMatch(span);
    for (qsizetype number = 0; it.hasNext(); ++number) {
        const auto m = it.next();
        const qsizetype dayIndex = number / 12;
        if (dayIndex >= days.size())
            break; // later matches lie further beyond the parsed headers
        AmsatDayCell cell;
        cell.dayUtc = days[dayIndex];
        cell.slotIndex = static_cast<int>(number % 12);
        cell.kind = kindForColour(m.captured(1)).value_or(AmsatStatusKind::empty);
        const QString tipId = m.captured(2);
        if (!tipId.isEmpty()) {
            auto tip = tips.constFind(tipId);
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
    const QStringList pieces = tooltip.split(reportSeparator());
    for (const QString &piece : pieces)
        if (auto report = parseReport(piece))
            out.append(std::move(*report));
    return out;
}

std::optional<AmsatReport> AmsatStatusParser::parseReport(const QString &text)
{
    AmsatReport report;
    report.corrected = correctedMark().match(text).hasMatch();
    QString clean = text;
    clean.remove(italicNote());
    clean.remove(otherTags());
    QStringList lines = clean.split(br());
    for (QString &line : lines)
        line = line.trimmed();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() < 3)
        return std::nullopt;

    std::optional<QDateTime> at;
    qsizetype before = 0;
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
    if (!at || before < 2 || before > 3)
        return std::nullopt;
    report.status = lines[0];
    if (report.status.isEmpty())
        return std::nullopt;
    report.call = lines[1].toUpper();
    report.grid = before == 3 ? lines[2] : QString();
    report.utcAt = *at;
    return report;
}
