#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <ranges>
#include <stdexcept>
#include <utility>
#include <vector>

// The status of one two-hour window of the AMSAT status page, in the page's colour order.
enum class AmsatStatusKind { active, telemetry, noSignal, conflict, crewActive, empty };

namespace amsat_models {

// "active", "noSignal", ... as stored in the cache file.
QString kindName(AmsatStatusKind kind);
// "AmsatStatusKind.active", ...
QString kindText(AmsatStatusKind kind);
std::optional<AmsatStatusKind> kindFromName(const QString &name);

// Extended ISO 8601 in UTC with milliseconds and the letter Z ("2026-03-14T00:00:00.000Z").
QString isoUtc(const QDateTime &utc);
// Reads an ISO 8601 date-time (date alone, "T" or blank before the time, optional
// seconds and fraction, "Z" or an offset; no zone means UTC). Invalid when unreadable.
QDateTime parseIso(const QString &text);

// Thrown by AmsatSnapshot::fromJson when the stored form is not one it can use.
class AmsatFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace amsat_models

struct AmsatReport {
    QString status;
    QString call;
    QString grid;
    QDateTime utcAt;
    bool corrected = false;

    bool operator==(const AmsatReport &) const = default;
};

struct AmsatDayCell {
    QDateTime dayUtc;
    int slotIndex = 0;
    AmsatStatusKind kind = AmsatStatusKind::empty;
    QList<AmsatReport> reports;

    bool isEmpty() const { return kind == AmsatStatusKind::empty; }
    // Slot 0 is 22:00-24:00 UTC, slot 11 is 00:00-02:00 UTC.
    QDateTime windowStartUtc() const { return dayUtc.addSecs((22 - 2 * qint64(slotIndex)) * 3600); }

    bool operator==(const AmsatDayCell &) const = default;
};

struct AmsatRow {
    QString amsatId;
    QString designation;
    QString modeTag;
    QList<AmsatDayCell> cells;

    // Cells, in row order, whose window starts no earlier than 24 h before now.
    // Later windows count too; the view is lazy and borrows this row.
    auto cellsInLast24h(const QDateTime &now) const
    {
        const qint64 cutoffMs = now.toMSecsSinceEpoch() - qint64(86400) * 1000;
        return std::views::all(cells) | std::views::filter([cutoffMs](const AmsatDayCell &c) {
                   return c.windowStartUtc().toMSecsSinceEpoch() >= cutoffMs;
               });
    }

    bool operator==(const AmsatRow &) const = default;
};

// A map that keeps the order in which its keys were first inserted; few keys, so
// lookups walk the list.
template <typename V>
struct AmsatOrderedMap {
    std::vector<std::pair<QString, V>> entries;

    const V *find(const QString &key) const
    {
        for (const auto &e : entries)
            if (e.first == key)
                return &e.second;
        return nullptr;
    }
    V &operator[](const QString &key)
    {
        for (auto &e : entries)
            if (e.first == key)
                return e.second;
        entries.emplace_back(key, V{});
        return entries.back().second;
    }
    bool isEmpty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }
    QStringList keys() const
    {
        QStringList out;
        for (const auto &e : entries)
            out.append(e.first);
        return out;
    }
    bool operator==(const AmsatOrderedMap &) const = default;
};

// The whole status page as the program keeps it; never changed once built.
struct AmsatSnapshot {
    AmsatOrderedMap<QList<AmsatRow>> rowsByLocalKey;
    AmsatOrderedMap<QStringList> allDropdownModesByLocalKey;
    QStringList unresolvedAmsatIds;
    QDateTime fetchedAtUtc;

    bool isEmpty() const { return rowsByLocalKey.isEmpty(); }
    QList<AmsatRow> rowsFor(const QString &localKey) const;
    // Drop-down modes of the name that none of its rows carries, in drop-down order.
    QStringList dropdownOnlyModesFor(const QString &localKey) const;

    nlohmann::ordered_json toJson() const;
    // Throws amsat_models::AmsatFormatError on anything the reading rules do not absorb.
    static AmsatSnapshot fromJson(const nlohmann::ordered_json &json);

    bool operator==(const AmsatSnapshot &) const = default;
};

struct AmsatParseResult {
    QList<AmsatRow> rows;
    QStringList dropdownIds;
};

struct AmsatResolved {
    QString localKey;
    QString mode;

    bool operator==(const AmsatResolved &) const = default;
};
