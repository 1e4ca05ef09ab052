/*
 * Keeps one station's data. The constructor fills the fields and routes the relay list through
 * addHeardBy, so duplicates drop. recordPositionFix grows the trail and prunes it by age and
 * count. ageSeconds feeds opacityForAge.
 */
#include "aprs/aprs_station.h"

#include <cmath>

AprsStation::AprsStation(QString callsign_, QString grid6_, QDateTime heardAt_, double lat_, double lon_,
                         std::optional<QString> comment_, std::optional<int> courseDeg_,
                         AprsPacketKind kind_, QStringList rfHeardBy_, std::optional<int> speedKt_,
                         std::optional<QString> symbol_)
    : callsign(std::move(callsign_)), lat(lat_), lon(lon_), grid6(std::move(grid6_)),
      heardAt(std::move(heardAt_)), kind(kind_), comment(std::move(comment_)),
      symbol(std::move(symbol_)), courseDeg(courseDeg_), speedKt(speedKt_)
{
    rfHeardBy.reserve(rfHeardBy_.size());
    // Going through addHeardBy turns {"A","B","A"} into {"A","B"}.
    for (const QString &call : rfHeardBy_)
        addHeardBy(call);
}

void AprsStation::addHeardBy(const QString &call)
{
    if (!rfHeardBy.contains(call))
        rfHeardBy.append(call);
}

void AprsStation::recordPositionFix(const AprsPosition &fix)
{
    if (!trail.isEmpty()) {
        const AprsPosition &last = trail.constLast();
        // A fix within a millionth of a degree of the last fix, in both latitude and longitude, is
        // dropped as a repeat.
        if (std::abs(last.lat - fix.lat) < 0.000001 && std::abs(last.lon - fix.lon) < 0.000001)
            return;
    }
    trail.append(fix);
    // The window is measured from the new fix, in whole minutes cut toward zero.
    trail.removeIf([&](const AprsPosition &p) {
        const qint64 minutes = p.time.msecsTo(fix.time) / 60000;
        // A fix 59 min 59 s older than the new one counts as 59 minutes and stays; at 60 minutes
        // it goes. Fixes timed after the new one give negative minutes and stay.
        return minutes > maxTrailAgeMinutes;
    });
    // After that, at most 60 fixes remain, and the earliest in list order are dropped first.
    while (trail.size() > maxTrailFixes)
        trail.removeFirst();
}

qint64 AprsStation::ageSeconds(const QDateTime &now) const
{
    // The result is cut toward zero, and it is negative when heardAt lies after now.
    return heardAt.msecsTo(now) / 1000;
}

double AprsStation::opacityForAge(const QDateTime &now) const
{
    const qint64 a = ageSeconds(now);
    // Zero and negative ages both give full opacity.
    if (a < 1)
        return 1.0;
    // The opacity fades linearly from 1.0 to 0.3 over the first hour; for example, 1800 s gives
    // 0.65.
    if (a < 3600)
        return 1.0 - 0.7 * static_cast<double>(a) / 3600.0;
    return 0.3;
}
