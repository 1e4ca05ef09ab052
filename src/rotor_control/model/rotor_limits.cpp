/*
 * Implements the checks and text helpers behind RotorLimits. isOrdered vets sets read from
 * outside, and the clamps pass values through unchanged when a range is inverted.
 * azRepresentations expands a bearing into every turn-equivalent angle the azimuth range allows;
 * the pointing engine builds its candidate poses from that list. withDecimal renders numbers for
 * diagnostics, and describeNumber renders them for user-facing text.
 */
#include "rotor_control/model/rotor_limits.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace rotor_limits {

QString valueName(RotorLimitsSource source)
{
    switch (source) {
    case RotorLimitsSource::conservativeDefault:
        return QStringLiteral("conservativeDefault");
    case RotorLimitsSource::dumpState:
        return QStringLiteral("dumpState");
    case RotorLimitsSource::userDeclared:
        return QStringLiteral("userDeclared");
    }
    // Reached only for a value outside the enumerators; it yields empty text.
    return QString();
}

QString withDecimal(double value)
{
    // Shortest round-trip form, then ".0" is added to bare integers: 360 becomes "360.0", 12.25
    // stays, 1e+20 keeps its exponent, and inf or nan get nothing appended.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

namespace {
// Whole numbers without decimals, others with one: 360, 12.5.
QString describeNumber(double value)
{
    // Non-finite values skip this branch and go through the one-decimal form; 450 gives "450" and
    // 12.5 gives "12.5".
    if (std::isfinite(value) && value == std::floor(value))
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 1);
}
} // namespace

} // namespace rotor_limits

bool RotorLimits::isOrdered() const
{
    // Equal bounds pass, which is how an azimuth-only set with minEl == maxEl counts as ordered.
    return std::isfinite(minAz) && std::isfinite(maxAz) && std::isfinite(minEl) && std::isfinite(maxEl)
           && minAz <= maxAz && minEl <= maxEl;
}

double RotorLimits::clampAz(double az) const
{
    // std::clamp is undefined on an inverted range; callers use ordered limits,
    // this keeps a stray one from doing harm.
    if (!(minAz <= maxAz))
        return az;
    return std::clamp(az, minAz, maxAz);
}

double RotorLimits::clampEl(double el) const
{
    if (!(minEl <= maxEl))
        return el;
    return std::clamp(el, minEl, maxEl);
}

QList<double> RotorLimits::azRepresentations(double az) const
{
    // Folds az into [0, 360): -30 becomes 330 and 725 becomes 5.
    const double x = az - 360.0 * std::floor(az / 360.0);
    QList<double> out;
    // Seven turns are tried, from x - 1080 to x + 1080, in ascending order. The 1e-9 slack keeps
    // an endpoint such as exactly 450 from being lost to rounding, and clampAz pulls such a value
    // back inside. Example: az 30 with range 0–450 yields 30 and 390.
    for (int k = -3; k <= 3; ++k) {
        const double a = x + 360.0 * k;
        if (minAz - 1e-9 <= a && a <= maxAz + 1e-9)
            out.append(clampAz(a));
    }
    // No turn fits, for example az 200 with a range of 100–120. The folded bearing is then clamped
    // to the nearer end (120), so the list is never empty.
    if (out.isEmpty())
        out.append(clampAz(x));
    return out;
}

QString RotorLimits::describe() const
{
    using rotor_limits::describeNumber;
    QString text = QStringLiteral("azimuth ") + describeNumber(minAz) + QStringLiteral("–") + describeNumber(maxAz)
                   + QStringLiteral("°, ");
    // An azimuth-only set (minEl == maxEl) gets the no-elevation wording instead of a range.
    if (hasElevation())
        text += QStringLiteral("elevation ") + describeNumber(minEl) + QStringLiteral("–") + describeNumber(maxEl)
                + QStringLiteral("°");
    else
        text += QStringLiteral("azimuth only (this rotator has no elevation axis)");
    return text;
}

QString RotorLimits::diagnosticText() const
{
    using rotor_limits::withDecimal;
    return QStringLiteral("RotorLimits(az %1..%2, el %3..%4, southZero=%5, type=%6, src=%7)")
        .arg(withDecimal(minAz), withDecimal(maxAz), withDecimal(minEl), withDecimal(maxEl),
             southZero ? QStringLiteral("true") : QStringLiteral("false"), type, rotor_limits::valueName(source));
}
