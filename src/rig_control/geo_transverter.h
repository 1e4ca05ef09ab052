#pragma once

#include <QString>

#include <optional>

// Local-oscillator values of a QO-100 transverter, as the settings show and check them.
namespace geo_transverter {

// Empty for a value that is not finite or not above 0; else up to six decimals,
// trailing zeros (and then a trailing point) removed.
QString formatGeoLoMHz(double mhz);
// The trimmed text as a number when it is finite and above 0, else 0 (no transverter).
double parseGeoLoMHz(const QString &text);
// No message for an empty text, 0, or a number above 0 and below the bound.
std::optional<QString> validateGeoLoMHz(const QString &text, double upperBoundMHz);

} // namespace geo_transverter
