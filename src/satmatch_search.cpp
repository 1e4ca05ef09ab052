/*
 * Finds the stretches in which one satellite is up at both places by pairing each home pass with
 * each destination pass, reading their start and end as UTC instants and keeping the overlap of
 * each pair. A match is a copy of the home record with the overlap written into it. The final sort
 * compares match_start strings directly; that gives time order because every one comes from isoUtc
 * in the same fixed-width UTC form. isMatchExpired reads the home end with the same parser, and
 * SatMatchCache is one function-local static that every caller shares.
 */
#include "satmatch_search.h"

#include <QTimeZone>

#include <algorithm>

namespace satmatch_search {

std::optional<QDateTime> parseUtc(const PassRecord *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    // A non-string value is parsed from its dumped text, so it gives an instant only if that text
    // reads as an ISO date.
    const QString text = value->is_string() ? QString::fromStdString(value->get<std::string>())
                                            : QString::fromStdString(value->dump());
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toUTC();
}

QString isoUtc(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

namespace {

const PassRecord *valueAt(const PassRecord &record, const char *key)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

} // namespace

QList<PassRecord> computeMatches(const QList<PassRecord> &home, const QList<PassRecord> &dest)
{
    QList<PassRecord> out;
    for (const PassRecord &h : home) {
        const std::optional<QDateTime> aosH = parseUtc(valueAt(h, "start"));
        const std::optional<QDateTime> losH = parseUtc(valueAt(h, "end"));
        if (!aosH || !losH)
            continue;
        for (const PassRecord &d : dest) {
            const std::optional<QDateTime> aosD = parseUtc(valueAt(d, "start"));
            const std::optional<QDateTime> losD = parseUtc(valueAt(d, "end"));
            if (!aosD || !losD)
                continue;
            // Later start and earlier end: home 10:00–10:10 with destination 10:05–10:20 gives
            // 10:05–10:10, which makes match_seconds 300.
            const QDateTime start = *aosH > *aosD ? *aosH : *aosD;
            const QDateTime end = *losH < *losD ? *losH : *losD;
            // An equal start and end, as when one pass ends exactly as the other begins, is
            // dropped.
            if (!(start < end))
                continue;
            PassRecord match = h;
            match["match_start"] = isoUtc(start).toStdString();
            match["match_end"] = isoUtc(end).toStdString();
            // Integer division drops any part second, so 299.9 s is stored as 299.
            match["match_seconds"] = start.msecsTo(end) / 1000;
            const PassRecord *destMax = valueAt(d, "max_elevation");
            if (destMax && destMax->is_number())
                match["dest_max_elevation"] = destMax->get<double>();
            else
                match["dest_max_elevation"] = nullptr;
            out.append(std::move(match));
        }
    }
    // The sort is stable, so matches that start together keep their home-then-destination order.
    std::stable_sort(out.begin(), out.end(), [](const PassRecord &a, const PassRecord &b) {
        return a["match_start"].get<std::string>() < b["match_start"].get<std::string>();
    });
    return out;
}

bool isMatchExpired(const PassRecord &match, const QDateTime &nowUtc)
{
    const std::optional<QDateTime> los = parseUtc(valueAt(match, "end"));
    // Before LOS the difference is negative, so an upcoming match is never expired.
    return los && los->msecsTo(nowUtc) > expiryGraceMs;
}

} // namespace satmatch_search

SatMatchCache &SatMatchCache::instance()
{
    static SatMatchCache cache;
    return cache;
}
