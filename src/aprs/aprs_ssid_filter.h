#pragma once

#include <QString>
#include <QStringView>

// Narrows the map's APRS stations to one role, told by the SSID by convention.
enum class AprsSsidFilter { all, ssid9, ssid13, ssid11, other };

namespace AprsSsidFilterUtil {

// The text after the last "-" when that "-" is not the last character; else empty.
QString ssidOf(QStringView callsign);
bool matches(AprsSsidFilter filter, QStringView callsign);
// The preference `aprs_ssid_filter`: "all", "9", "13", "11" or "other".
QString storedForm(AprsSsidFilter filter);
// Anything outside the table, and nothing at all, reads as all.
AprsSsidFilter fromStored(const QString &stored);

} // namespace AprsSsidFilterUtil
