/*
 * Converts AMSAT status snapshots to and from JSON for an on-disk cache, and writes and reads the
 * ISO timestamps inside it. Reading runs top-down from fromJson through rowFrom, cellFrom and
 * reportFrom; every malformed value throws AmsatFormatError through fail, so a bad file ends the
 * whole read. Writing mirrors this through rowTo, cellTo and reportTo. Kind names go both ways
 * through one table, and the times isoUtc writes are the ones parseIso reads back.
 */
#include "models/amsat_models.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <array>

namespace amsat_models {

using json = nlohmann::ordered_json;

namespace {
// The names here are what the cache stores, so renaming one makes kindFromName return nullopt for
// files written before the change.
constexpr std::array<std::pair<AmsatStatusKind, const char *>, 6> kAmsatKindNames{{
    {AmsatStatusKind::active, "active"},
    {AmsatStatusKind::telemetry, "telemetry"},
    {AmsatStatusKind::noSignal, "noSignal"},
    {AmsatStatusKind::conflict, "conflict"},
    {AmsatStatusKind::crewActive, "crewActive"},
    {AmsatStatusKind::empty, "empty"},
}};
} // namespace

// A kind missing from the table falls back to "empty", the same value an unknown name reads back
// as.
QString kindName(AmsatStatusKind kind)
{
    for (const auto &[k, n] : kAmsatKindNames)
        if (k == kind)
            return QString::fromLatin1(n);
    return QStringLiteral("empty");
}

// For example, noSignal gives "AmsatStatusKind.noSignal".
QString kindText(AmsatStatusKind kind)
{
    return QStringLiteral("AmsatStatusKind.") + kindName(kind);
}

// The comparison is exact and case-sensitive: "Active" gives nullopt.
std::optional<AmsatStatusKind> kindFromName(const QString &name)
{
    for (const auto &[k, n] : kAmsatKindNames)
        if (name == QLatin1String(n))
            return k;
    return std::nullopt;
}

// Converts to UTC first, so 14:30 at +02:00 is written as 12:30:00.000Z, always with three
// millisecond digits.
QString isoUtc(const QDateTime &utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Accepts a signed 4- to 6-digit year, then an optional time with T or a space, optional seconds
// and fraction, and a zone of Z, z, ±hh, ±hhmm or ±hh:mm. Without a zone the text counts as UTC.
// Any other text gives an invalid date-time.
QDateTime parseIso(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Missing parts default to zero, so a date alone reads as midnight UTC.
    const int h = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int mi = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int s = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Held to the millisecond: further digits are dropped.
    const int ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(h, mi, s, ms);
    // The pattern only checks digit counts: month 13, February 30 or hour 24 are rejected here.
    if (!date.isValid() || !time.isValid())
        return {};
    QDateTime out(date, time, QTimeZone::utc());
    const QString zone = m.captured(8);
    // The offset is subtracted to reach UTC. For "+05:30": sign 1, digits "0530", oh 5, om 30, so
    // 10:00 becomes 04:30 UTC.
    if (!zone.isEmpty() && zone != QLatin1String("Z") && zone != QLatin1String("z")) {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int oh = digits.left(2).toInt();
        const int om = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        // The pattern allows any two digits, so an offset such as +25 is refused here.
        if (oh > 23 || om > 59)
            return {};
        out = out.addSecs(-sign * (oh * 3600 + om * 60));
    }
    return out;
}

} // namespace amsat_models

namespace amsat_models_detail {

using json = nlohmann::ordered_json;
using amsat_models::AmsatFormatError;

// Every read failure throws one exception type, and the message names the key or part that was
// wrong.
[[noreturn]] void fail(const char *what)
{
    throw AmsatFormatError(std::string("AMSAT cache: ") + what);
}

// A required string: absent, null or any other JSON type fails.
QString str(const json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        fail(key);
    return QString::fromStdString(it->get<std::string>());
}

// Absent or null gives an empty text.
QString optStr(const json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    if (!it->is_string())
        fail(key);
    return QString::fromStdString(it->get<std::string>());
}

// An unreadable time fails just like a missing one.
QDateTime dateTime(const json &obj, const char *key)
{
    const QDateTime dt = amsat_models::parseIso(str(obj, key));
    if (!dt.isValid())
        fail(key);
    return dt;
}

// Absent or null gives nullptr; anything but an array fails.
const json *optArray(const json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    if (!it->is_array())
        fail(key);
    return &*it;
}

// Like optArray, for objects.
const json *optObject(const json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    if (!it->is_object())
        fail(key);
    return &*it;
}

// A single non-string element fails the whole list.
QStringList stringArray(const json &arr)
{
    if (!arr.is_array())
        fail("string list");
    QStringList out;
    for (const auto &v : arr) {
        if (!v.is_string())
            fail("string list element");
        out.append(QString::fromStdString(v.get<std::string>()));
    }
    return out;
}

// Status, call and utcAt are required. A missing grid reads as empty, and an absent or null
// corrected keeps the default AmsatReport gives it.
AmsatReport reportFrom(const json &o)
{
    if (!o.is_object())
        fail("report");
    AmsatReport r;
    r.status = str(o, "status");
    r.call = str(o, "call");
    r.grid = optStr(o, "grid");
    r.utcAt = dateTime(o, "utcAt");
    auto it = o.find("corrected");
    if (it != o.end() && !it->is_null()) {
        if (!it->is_boolean())
            fail("corrected");
        r.corrected = it->get<bool>();
    }
    return r;
}

// None for a cell whose slot lies outside the twelve of a day: a damaged file
// loses that cell only.
std::optional<AmsatDayCell> cellFrom(const json &o)
{
    if (!o.is_object())
        fail("cell");
    AmsatDayCell c;
    c.dayUtc = dateTime(o, "dayUtc");
    // A whole number written as a float, such as 3.0, is not an integer here and fails.
    auto slot = o.find("slotIndex");
    if (slot == o.end() || !slot->is_number_integer())
        fail("slotIndex");
    // An unknown kind name reads as empty instead of failing.
    c.kind = amsat_models::kindFromName(str(o, "kind")).value_or(AmsatStatusKind::empty);
    // Reports are read before the slot range check, so a bad report still fails the file even when
    // its cell would be dropped.
    if (const json *reports = optArray(o, "reports"))
        for (const auto &r : *reports)
            c.reports.append(reportFrom(r));
    // An unsigned value above the signed range reads as negative here and is dropped too.
    const qint64 index = slot->get<qint64>();
    // For example, slot 12 or -1 drops only this cell.
    if (index < 0 || index > 11)
        return std::nullopt;
    c.slotIndex = static_cast<int>(index);
    return c;
}

// Out-of-range cells are skipped, but any other bad cell throws for the whole row.
AmsatRow rowFrom(const json &o)
{
    if (!o.is_object())
        fail("row");
    AmsatRow row;
    row.amsatId = str(o, "amsatId");
    row.designation = str(o, "designation");
    row.modeTag = str(o, "modeTag");
    auto cells = o.find("cells");
    if (cells == o.end() || !cells->is_array())
        fail("cells");
    for (const auto &c : *cells)
        if (auto cell = cellFrom(c))
            row.cells.append(std::move(*cell));
    return row;
}

json reportTo(const AmsatReport &r)
{
    json o = json::object();
    o["status"] = r.status.toStdString();
    o["call"] = r.call.toStdString();
    // Always written, even when empty, and optStr reads an empty string back as empty.
    o["grid"] = r.grid.toStdString();
    o["utcAt"] = amsat_models::isoUtc(r.utcAt).toStdString();
    o["corrected"] = r.corrected;
    return o;
}

json cellTo(const AmsatDayCell &c)
{
    json o = json::object();
    o["dayUtc"] = amsat_models::isoUtc(c.dayUtc).toStdString();
    // The slot goes out as an integer, which cellFrom requires on the way back.
    o["slotIndex"] = c.slotIndex;
    // Written as its table name, so kindFromName restores it.
    o["kind"] = amsat_models::kindName(c.kind).toStdString();
    json reports = json::array();
    for (const auto &r : c.reports)
        reports.push_back(reportTo(r));
    o["reports"] = std::move(reports);
    return o;
}

json rowTo(const AmsatRow &row)
{
    json o = json::object();
    o["amsatId"] = row.amsatId.toStdString();
    o["designation"] = row.designation.toStdString();
    o["modeTag"] = row.modeTag.toStdString();
    json cells = json::array();
    for (const auto &c : row.cells)
        cells.push_back(cellTo(c));
    o["cells"] = std::move(cells);
    return o;
}

json stringsTo(const QStringList &list)
{
    json arr = json::array();
    for (const auto &s : list)
        arr.push_back(s.toStdString());
    return arr;
}

} // namespace amsat_models_detail

QList<AmsatRow> AmsatSnapshot::rowsFor(const QString &localKey) const
{
    // An unknown key gives an empty list.
    const auto *rows = rowsByLocalKey.find(localKey);
    return rows ? *rows : QList<AmsatRow>{};
}

// Returns the key's dropdown modes that no row carries, in dropdown order. For example, modes [FM,
// SSB, CW] with rows carrying FM give [SSB, CW]. A key with no modes gives an empty list.
QStringList AmsatSnapshot::dropdownOnlyModesFor(const QString &localKey) const
{
    const auto *modes = allDropdownModesByLocalKey.find(localKey);
    if (!modes)
        return {};
    QStringList carried;
    if (const auto *rows = rowsByLocalKey.find(localKey))
        for (const auto &row : *rows)
            carried.append(row.modeTag);
    QStringList out;
    for (const auto &m : *modes)
        if (!carried.contains(m))
            out.append(m);
    return out;
}

nlohmann::ordered_json AmsatSnapshot::toJson() const
{
    using namespace amsat_models_detail;
    // The ordered JSON keeps insertion order, so the keys come out in the order they are set here,
    // and each map in the order of its entries.
    json o = json::object();
    o["fetchedAtUtc"] = amsat_models::isoUtc(fetchedAtUtc).toStdString();
    o["unresolvedAmsatIds"] = stringsTo(unresolvedAmsatIds);
    json modes = json::object();
    for (const auto &[key, list] : allDropdownModesByLocalKey.entries)
        modes[key.toStdString()] = stringsTo(list);
    o["allDropdownModesByLocalKey"] = std::move(modes);
    json rows = json::object();
    for (const auto &[key, list] : rowsByLocalKey.entries) {
        json arr = json::array();
        for (const auto &row : list)
            arr.push_back(rowTo(row));
        rows[key.toStdString()] = std::move(arr);
    }
    o["rowsByLocalKey"] = std::move(rows);
    return o;
}

// The rows, modes and unresolved ids may be absent or null. fetchedAtUtc is required, and it is
// read last, so a missing time still fails after all the rows have been read. A failure throws, so
// no partial snapshot is ever returned.
AmsatSnapshot AmsatSnapshot::fromJson(const nlohmann::ordered_json &o)
{
    using namespace amsat_models_detail;
    if (!o.is_object())
        fail("top level");
    AmsatSnapshot snap;
    if (const json *rows = optObject(o, "rowsByLocalKey")) {
        for (const auto &[key, value] : rows->items()) {
            // Each key must map to an array of rows; any other value fails the whole file.
            if (!value.is_array())
                fail("rowsByLocalKey entry");
            auto &list = snap.rowsByLocalKey[QString::fromStdString(key)];
            for (const auto &r : value)
                list.append(rowFrom(r));
        }
    }
    if (const json *modes = optObject(o, "allDropdownModesByLocalKey"))
        for (const auto &[key, value] : modes->items())
            snap.allDropdownModesByLocalKey[QString::fromStdString(key)] = stringArray(value);
    if (const json *ids = optArray(o, "unresolvedAmsatIds"))
        snap.unresolvedAmsatIds = stringArray(*ids);
    snap.fetchedAtUtc = dateTime(o, "fetchedAtUtc");
    return snap;
}
