/*
 * Formats, parses and checks a local-oscillator value in MHz, with 0 meaning that no transverter
 * is set.
 */
#include "rig_control/geo_transverter.h"

#include <cmath>

namespace geo_transverter {

// E.g. 9750.0 gives "9750.000000" and then "9750", while 9749.9995 keeps "9749.9995".
QString formatGeoLoMHz(double mhz)
{
    if (!std::isfinite(mhz) || mhz <= 0)
        return {};
    QString text = QString::number(mhz, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

double parseGeoLoMHz(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Bad or non-positive text reads as 0, the no-transverter value.
    return ok && std::isfinite(v) && v > 0 ? v : 0.0;
}

std::optional<QString> validateGeoLoMHz(const QString &text, double upperBoundMHz)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Negative or non-numeric text gets a format hint; 0 passes because it means no transverter.
    if (!ok || !std::isfinite(v) || v < 0)
        return QStringLiteral("LO in MHz, e.g. 9750");
    // The bound itself is rejected, so a value equal to it gets the message.
    if (v != 0 && v >= upperBoundMHz)
        return QStringLiteral("LO must be below %1 MHz").arg(QString::number(upperBoundMHz, 'f', 3));
    return std::nullopt;
}

} // namespace geo_transverter
