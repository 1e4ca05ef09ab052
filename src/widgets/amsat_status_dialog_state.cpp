/*
 * Pure helpers that turn service rows and reports into orderings, day lists, labels, file names
 * and colours. Each one works only from its arguments and keeps no state, so they can be called
 * and tested without any widget. orderedRows relies on modeMatches, and last48hCells reuses
 * visibleDays on a single row.
 */
#include "widgets/amsat_status_dialog.h"

#include "globallables.h"

#include <QLocale>

#include <algorithm>

// What the dialog shows, worked out from the service's rows without a window.
namespace amsat_status_dialog {

QString amsatCellTimeLabel(const AmsatDayCell &cell)
{
    // Slot 0 gives 22, so "22:00–23:59 UTC"; slot 5 gives 12, so "12:00–13:59 UTC"; slot 11 gives
    // 0. Hours are not zero-padded.
    const int h = 22 - 2 * cell.slotIndex;
    return QString::number(h) + QStringLiteral(":00–") + QString::number(h + 1) + QStringLiteral(":59 UTC");
}

bool modeMatches(const AmsatRow &row, const QString &upperMode)
{
    // Only the tag is uppercased here, so callers must pass an uppercased mode, as orderedRows
    // does. For example, tag "u_v" becomes "U V", and mode "U V SSB" contains it, so the row
    // matches. An empty mode is contained in every tag.
    const QString tag = row.modeTag.toUpper().replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
    const QString mode = QString(upperMode).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
    return tag == mode || tag.contains(mode) || mode.contains(tag);
}

QList<AmsatRow> orderedRows(QList<AmsatRow> rows, const std::optional<QString> &mode)
{
    const QString m = mode ? mode->toUpper().trimmed() : QString();
    // stable_sort keeps the service's order among rows with equal tags. Matching rows sort first
    // only when a mode was given.
    std::stable_sort(rows.begin(), rows.end(), [&m](const AmsatRow &a, const AmsatRow &b) {
        if (!m.isEmpty()) {
            const bool am = modeMatches(a, m);
            const bool bm = modeMatches(b, m);
            if (am != bm)
                return am;
        }
        return a.modeTag < b.modeTag;
    });
    return rows;
}

QList<QDateTime> visibleDays(const QList<AmsatRow> &rows)
{
    QList<QDateTime> days;
    for (const AmsatRow &r : rows)
        for (const AmsatDayCell &c : r.cells)
            if (!days.contains(c.dayUtc))
                days.append(c.dayUtc);
    // The days are sorted newest first and cut to two. Fewer days come back when the cells hold
    // fewer distinct values, and an empty list comes back for no cells. Days are compared as whole
    // QDateTime values.
    std::sort(days.begin(), days.end(), std::greater<QDateTime>());
    return days.mid(0, 2);
}

QList<AmsatDayCell> last48hCells(const AmsatRow &row)
{
    if (row.cells.isEmpty())
        return {};
    // These are the row's own two newest days, which can differ from the days the dialog shows for
    // all rows.
    const QList<QDateTime> days = visibleDays({row});
    QList<AmsatDayCell> out;
    for (const AmsatDayCell &c : row.cells)
        if (days.contains(c.dayUtc))
            out.append(c);
    return out;
}

QString dayLabel(const QDateTime &dayUtc, const QDateTime &nowUtc)
{
    const QDate day = dayUtc.toUTC().date();
    QString text = QLocale::c().toString(day, QStringLiteral("MMM d"));
    if (day == nowUtc.toUTC().date())
        text += QStringLiteral(" (today)");
    else if (day == nowUtc.toUTC().addSecs(-86400).date())
        text += QStringLiteral(" (yesterday)");
    return text;
}

QString reportText(const AmsatReport &r, bool withUtc)
{
    QString text = QStringLiteral("• ") + r.status + QStringLiteral(" — ") + r.call;
    if (!r.grid.isEmpty())
        text += QStringLiteral(" (") + r.grid + QLatin1Char(')');
    // The time is always rendered in UTC. withUtc only adds the suffix.
    text += QStringLiteral("  @ ") + r.utcAt.toUTC().toString(QStringLiteral("HH:mm"));
    if (withUtc)
        text += QStringLiteral(" UTC");
    return text;
}

QString shareFileName(const QString &satellite, const QDateTime &localNow)
{
    QString stem = satellite;
    // Only ASCII letters, digits, "_" and "-" are kept; every other UTF-16 unit becomes "_". For
    // example, "AO-91 (Fox)" gives "AO-91__Fox_".
    for (QChar &ch : stem) {
        const char16_t u = ch.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
            || u == '-';
        if (!keep)
            ch = QLatin1Char('_');
    }
    return QStringLiteral("pelorin_amsat_") + stem + QLatin1Char('_')
        + localNow.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".png");
}

QColor cellColor(std::optional<AmsatStatusKind> kind)
{
    // A missing kind is treated as empty and falls through to the grey below.
    switch (kind.value_or(AmsatStatusKind::empty)) {
    case AmsatStatusKind::active: return QColor(0x64, 0x8F, 0xFF);
    case AmsatStatusKind::telemetry: return QColor(0xFF, 0xB0, 0x00);
    case AmsatStatusKind::noSignal: return QColor(0xDC, 0x26, 0x7F);
    case AmsatStatusKind::conflict: return QColor(0xFE, 0x61, 0x00);
    case AmsatStatusKind::crewActive: return QColor(0x78, 0x5E, 0xF0);
    case AmsatStatusKind::empty: break;
    }
    return QColor(0xC0, 0xC0, 0xC0);
}

} // namespace amsat_status_dialog
