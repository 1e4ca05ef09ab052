#pragma once

#include "models/pass_record.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The mutual windows of one satellite over two places: the stretches in which
// it is above the horizon at the home grid and at the destination at once.
// A match is the home pass's record followed by match_start, match_end,
// match_seconds and dest_max_elevation.
namespace satmatch_search {

// Days asked of N2YO for each place.
inline constexpr int searchDays = 7;
// A match stays listed this long after its home pass's LOS.
inline constexpr qint64 expiryGraceMs = 5000;
// How often expired matches are looked for.
inline constexpr qint64 pruneIntervalMs = 1000;

// A record value as a UTC instant: ISO 8601 text (local time without a zone);
// absent for a missing, null or unreadable value.
std::optional<QDateTime> parseUtc(const PassRecord *value);

// Every overlapping pair of a home and a destination pass, sorted by
// match_start. Passes without a readable start or end are skipped; windows
// that only touch give nothing.
QList<PassRecord> computeMatches(const QList<PassRecord> &home, const QList<PassRecord> &dest);

// True once nowUtc lies more than expiryGraceMs after the home pass's LOS;
// a record without a readable end never expires.
bool isMatchExpired(const PassRecord &match, const QDateTime &nowUtc);

// "2026-01-01T10:06:30.000Z".
QString isoUtc(const QDateTime &t);

} // namespace satmatch_search

// The Sat Match page's state between visits, for the life of the process.
struct SatMatchCache {
    bool saved = false;
    QString homeGridText;
    QString destGridText;
    QString selectedSatellite;
    bool hasSearched = false;
    std::optional<QString> errorText;
    QString searchedHomeGrid;
    QString searchedDestGrid;
    QList<PassRecord> results;

    static SatMatchCache &instance();
};
