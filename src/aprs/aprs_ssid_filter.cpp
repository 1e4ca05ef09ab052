/*
 * Sorts callsigns by their SSID, the part after the last dash, against a small filter enum, and
 * converts that filter to and from the string kept in storage. matches relies on ssidOf.
 * storedForm and fromStored undo each other for every enum value, and any unrecognised stored
 * string reads back as all.
 */
#include "aprs/aprs_ssid_filter.h"

namespace AprsSsidFilterUtil {

QString ssidOf(QStringView callsign)
{
    const qsizetype dash = callsign.lastIndexOf(u'-');
    // No dash, or a trailing dash, gives an empty SSID; "AB1CD-9" gives "9".
    if (dash < 0 || dash == callsign.size() - 1)
        return QString();
    return callsign.mid(dash + 1).toString();
}

bool matches(AprsSsidFilter filter, QStringView callsign)
{
    const QString ssid = ssidOf(callsign);
    switch (filter) {
    case AprsSsidFilter::all:
        return true;
    case AprsSsidFilter::ssid9:
        return ssid == QLatin1String("9");
    case AprsSsidFilter::ssid13:
        return ssid == QLatin1String("13");
    case AprsSsidFilter::ssid11:
        return ssid == QLatin1String("11");
    // The SSID is compared as text, so "09" and callsigns without an SSID both count as other.
    case AprsSsidFilter::other:
        return ssid != QLatin1String("9") && ssid != QLatin1String("13") && ssid != QLatin1String("11");
    }
    return true;
}

QString storedForm(AprsSsidFilter filter)
{
    switch (filter) {
    case AprsSsidFilter::ssid9:
        return QStringLiteral("9");
    case AprsSsidFilter::ssid13:
        return QStringLiteral("13");
    case AprsSsidFilter::ssid11:
        return QStringLiteral("11");
    case AprsSsidFilter::other:
        return QStringLiteral("other");
    case AprsSsidFilter::all:
        break;
    }
    return QStringLiteral("all");
}

AprsSsidFilter fromStored(const QString &stored)
{
    if (stored == QLatin1String("9"))
        return AprsSsidFilter::ssid9;
    if (stored == QLatin1String("13"))
        return AprsSsidFilter::ssid13;
    if (stored == QLatin1String("11"))
        return AprsSsidFilter::ssid11;
    if (stored == QLatin1String("other"))
        return AprsSsidFilter::other;
    return AprsSsidFilter::all;
}

} // namespace AprsSsidFilterUtil
