/*
 * Holds fixed tables of extra-service frequencies (SSTV, SSDV, digital, music and weather) and
 * answers lookups on them by satellite name. Each table becomes a hash keyed by the normalised
 * name the first time one of its lookups runs, and that hash is kept until the process ends.
 * Lookup names go through the same normalisation, so a caller's spelling only has to match once
 * case and outer spaces are ignored. SatelliteServiceFreqs::getEntries asks every service class in
 * a fixed order and turns each hit into a display entry.
 */
#include "satellite_service_freqs.h"

#include "globaldata.h"

namespace satellite_service_freqs_detail {

// A row for a service with one frequency in MHz, used for the SSTV, SSDV, music and weather
// tables.
struct FreqRow {
    const char16_t *name;
    double mhz;
};

// A digital row keeps uplink and downlink apart; std::nullopt in txFreq marks a satellite that
// only transmits.
struct DigitalRow {
    const char16_t *name;
    std::optional<double> txFreq;
    std::optional<double> rxFreq;
};

// The tables are independent, so one satellite can sit in several of them with different values,
// e.g. JAMX01 is 435.175 for SSTV but 435.5 for SSDV.
constexpr FreqRow kSstv[] = {
    {u"ISS", 437.55},
    {u"IO-86", 435.88},
    {u"SONATE-2", 145.88},
    {u"QMR-KWT-2", 436.95},
    {u"UmKA-1 (RS40S)", 437.625},
    {u"VIZARD-METEO (RS38S)", 437.825},
    {u"GALAPAGOS-UTE-SWSU (HC1PX)", 437.05},
    {u"MONITOR-3 (RS58S)", 435.29},
    {u"MONITOR-4 (RS57S)", 436.08},
    {u"UTMN-2 (RS27S)", 436.125},
    {u"Sakhacube (RS18S)", 437.35},
    {u"Lobachevsky (RS83S)", 436.32},
    {u"Tiangong (CSS)", 145.985},
    {u"FSI-SAT2 (JS1YQU)", 437.175},
    {u"Luca (RS90S)", 437.18},
    {u"JAMX01", 435.175},
};

constexpr FreqRow kSsdv[] = {
    {u"AO-123", 436.21},
    {u"IO-86", 435.88},
    {u"Lobachevsky (RS83S)", 436.32},
    {u"CroCube", 436.775},
    {u"LASARsat", 436.925},
    {u"GEOSCAN-1 (RS92S1)", 435.97},
    {u"GEOSCAN-2 (RS92S2)", 436.16},
    {u"GEOSCAN-3 (RS92S3)", 435.74},
    {u"GEOSCAN-4 (RS92S4)", 435.335},
    {u"GEOSCAN-5 (RS92S5)", 436.66},
    {u"GEOSCAN-6 (RS92S6)", 436.94},
    {u"Vizard Ion (RS68S)", 436.87},
    {u"INNOSAT16 (RS92S7)", 435.83},
    {u"INNOSAT3 (RS92S0)", 436.436},
    {u"COLIBRI-S (RS67S)", 436.835},
    {u"HADES-SA (SO-127)", 436.875},
    {u"239Alferov (RS61S)", 436.27},
    {u"Luca (RS90S)", 437.18},
    {u"MARINA (OM9MAR)", 436.68},
    {u"BY70-4", 437.443},
    {u"KOSTKA (OK0KST)", 436.87},
    {u"JAMX01", 435.5},
    {u"ERMINAZ-2U (AO-129)", 435.9},
};

constexpr FreqRow kMusic[] = {
    {u"BALKAN-1", 401.36},
    {u"Flamingo-1", 401.05},
    {u"OTP-2", 400.5},
    {u"T.MicroSat-1", 401.025},
    {u"T.MicroSat-2", 401.025},
    {u"Out of the Box", 402.36},
    {u"EMISAR", 401.334},
    {u"UmKA-1 (RS40S)", 437.625},
    {u"Replicator-2", 400.5},
    {u"OPTISAT", 400.36},
    {u"Platform-6", 401.36},
    {u"PADRE", 401.36},
};

constexpr FreqRow kWeather[] = {
    {u"Meteor-M N2-3", 137.9},
    {u"Meteor-M N2-4", 137.9},
};

// "SNUGLITE-3 HANA" is the one name here that the pass pages do not offer; it
// is a transponder catalogue name.
constexpr DigitalRow kDigital[] = {
    {u"ISS", 437.825, 437.825},
    {u"IO-86", 145.825, 145.825},
    {u"SONATE-2", 145.825, 145.825},
    {u"NO-44", 145.825, 145.825},
    {u"GRBBeta", 436.785, 436.785},
    {u"Foresail-1p", 437.125, 437.125},
    {u"KNACKSAT-2 (HS0K)", 145.825, 145.825},
    {u"SPIRONE", std::nullopt, 436.65},
    {u"CroCube", 436.775, 436.775},
    {u"LASARsat", 436.925, 436.925},
    {u"SNUGLITE-3 HANA", std::nullopt, 436.46},
    {u"SNUGLITE-3 DURI", std::nullopt, 436.788},
    {u"STARS (JR5YBO)", std::nullopt, 437.275},
    {u"Ten-Koh 2 (JS1YKI)", std::nullopt, 435.86},
    {u"HADES-SA (SO-127)", 145.875, 436.875},
    {u"PARUS-6U1 (BN0TIT)", 145.825, 145.825},
    {u"MAGNARO-II Piscis (JJ2YXG)", std::nullopt, 436.325},
    {u"ARICA-2 (JS1YSD)", 436.83, 436.83},
    {u"FSI-SAT2 (JS1YQU)", std::nullopt, 437.175},
    {u"WASEDA-SAT-ZERO-II (JK1UDE)", std::nullopt, 437.2},
    {u"OrigamiSat-2 (FO-126)", std::nullopt, 437.505},
    {u"Gemini-Pollux", 145.9, 436.5},
    {u"EMISAR", std::nullopt, 401.334},
    {u"OPTISAT", std::nullopt, 400.36},
    {u"UVSQ-SAT-NG", std::nullopt, 401.85},
    {u"MARINA (OM9MAR)", 145.925, 145.925},
    {u"KOSTKA (OK0KST)", 436.87, 436.87},
    {u"ERMINAZ-2V (DP0PQB)", 145.92, 145.92},
    {u"ERMINAZ-2U (AO-129)", 435.9, 435.9},
    {u"CPSAT", 145.835, 437.265},
    {u"MarmotSat (CO-128)", 145.875, 145.875},
    {u"KOYO", 145.825, 145.825},
    {u"SCION-X (BN0SCX)", 145.825, 145.825},
};

// Keys are normalised here with the same function every lookup uses. QHash::insert overwrites, so
// if two rows normalise to the same key, the later row's frequency is the one kept.
template <std::size_t N>
QHash<QString, double> buildMap(const FreqRow (&rows)[N])
{
    QHash<QString, double> map;
    map.reserve(qsizetype(N));
    for (const auto &r : rows)
        map.insert(SatelliteData::normalise(QString::fromUtf16(r.name)), r.mhz);
    return map;
}

// Returns the frequency for the normalised name, or std::nullopt when no row matches.
std::optional<double> find(const QHash<QString, double> &map, const QString &name)
{
    const auto it = map.constFind(SatelliteData::normalise(name));
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace satellite_service_freqs_detail

// The function-local static is built once, on the first call, with thread-safe initialisation, and
// the returned reference stays valid for the rest of the process.
const QHash<QString, double> &SstvSatelliteData::_normalizedSstv()
{
    static const auto map = satellite_service_freqs_detail::buildMap(satellite_service_freqs_detail::kSstv);
    return map;
}

const QHash<QString, double> &SstvSatelliteData::_normalizedSsdv()
{
    static const auto map = satellite_service_freqs_detail::buildMap(satellite_service_freqs_detail::kSsdv);
    return map;
}

// For example, "iss" and " ISS " both find the 437.55 row, because the lookup normalises the name
// before searching.
std::optional<double> SstvSatelliteData::getSstvFrequency(const QString &name)
{
    return satellite_service_freqs_detail::find(_normalizedSstv(), name);
}

std::optional<double> SstvSatelliteData::getSsdvFrequency(const QString &name)
{
    return satellite_service_freqs_detail::find(_normalizedSsdv(), name);
}

// Checks only that a row exists. It builds the same map as getSstvFrequency.
bool SstvSatelliteData::hasSstv(const QString &name)
{
    return _normalizedSstv().contains(SatelliteData::normalise(name));
}

bool SstvSatelliteData::hasSsdv(const QString &name)
{
    return _normalizedSsdv().contains(SatelliteData::normalise(name));
}

// Built by a lambda rather than buildMap because each digital row carries two optional frequencies
// instead of one number.
const QHash<QString, DigitalSatelliteData::Frequencies> &DigitalSatelliteData::_normalizedDigital()
{
    static const QHash<QString, Frequencies> map = [] {
        QHash<QString, Frequencies> out;
        out.reserve(qsizetype(std::size(satellite_service_freqs_detail::kDigital)));
        for (const auto &r : satellite_service_freqs_detail::kDigital)
            out.insert(SatelliteData::normalise(QString::fromUtf16(r.name)), Frequencies{r.txFreq, r.rxFreq});
        return out;
    }();
    return map;
}

// Gives std::nullopt both for an unknown name and for a row with no uplink. hasDigital tells the
// two apart; for example, "SPIRONE" has a row but no uplink.
std::optional<double> DigitalSatelliteData::getDigitalTxFreq(const QString &name)
{
    const auto &map = _normalizedDigital();
    const auto it = map.constFind(SatelliteData::normalise(name));
    return it == map.constEnd() ? std::nullopt : it->txFreq;
}

std::optional<double> DigitalSatelliteData::getDigitalRxFreq(const QString &name)
{
    const auto &map = _normalizedDigital();
    const auto it = map.constFind(SatelliteData::normalise(name));
    return it == map.constEnd() ? std::nullopt : it->rxFreq;
}

bool DigitalSatelliteData::hasDigital(const QString &name)
{
    return _normalizedDigital().contains(SatelliteData::normalise(name));
}

const QHash<QString, double> &MusicSatelliteData::_normalizedMusic()
{
    static const auto map = satellite_service_freqs_detail::buildMap(satellite_service_freqs_detail::kMusic);
    return map;
}

std::optional<double> MusicSatelliteData::getMusicFrequency(const QString &name)
{
    return satellite_service_freqs_detail::find(_normalizedMusic(), name);
}

bool MusicSatelliteData::hasMusic(const QString &name)
{
    return _normalizedMusic().contains(SatelliteData::normalise(name));
}

const QHash<QString, double> &WeatherSatelliteData::_normalizedWeather()
{
    static const auto map = satellite_service_freqs_detail::buildMap(satellite_service_freqs_detail::kWeather);
    return map;
}

std::optional<double> WeatherSatelliteData::getWeatherFrequency(const QString &name)
{
    return satellite_service_freqs_detail::find(_normalizedWeather(), name);
}

bool WeatherSatelliteData::hasWeather(const QString &name)
{
    return _normalizedWeather().contains(SatelliteData::normalise(name));
}

// QString::number formats without the user's locale, so the decimal point is always '.'. For
// example, 145.9 becomes "145.900", or "145.900 MHz" when withUnit is set.
QString SatelliteServiceFreqs::freqText(double mhz, bool withUnit)
{
    QString text = QString::number(mhz, 'f', 3);
    if (withUnit)
        text += QStringLiteral(" MHz");
    return text;
}

// Worked example: "HADES-SA (SO-127)" has no SSTV row, an SSDV row at 436.875, and a digital row
// with uplink 145.875 and downlink 436.875. The result is
// [{"436.875","SSDV:"},{"436.875","Digital:"}].
QList<SatelliteServiceFreqs::Entry> SatelliteServiceFreqs::getEntries(const QString &name, bool withUnit)
{
    QList<Entry> entries;
    const auto add = [&](std::optional<double> mhz, const QString &label) {
        if (mhz)
            entries.append({freqText(*mhz, withUnit), label});
    };
    add(SstvSatelliteData::getSstvFrequency(name), QStringLiteral("SSTV:"));
    add(SstvSatelliteData::getSsdvFrequency(name), QStringLiteral("SSDV:"));
    // At most one digital entry is produced. The uplink is shown only when the row has no
    // downlink.
    auto digital = DigitalSatelliteData::getDigitalRxFreq(name);
    if (!digital)
        digital = DigitalSatelliteData::getDigitalTxFreq(name);
    add(digital, QStringLiteral("Digital:"));
    add(WeatherSatelliteData::getWeatherFrequency(name), QStringLiteral("Weather:"));
    add(MusicSatelliteData::getMusicFrequency(name), QStringLiteral("Music:"));
    return entries;
}

// Builds the whole entry list only to test whether it is empty, so it runs all five lookups on
// every call.
bool SatelliteServiceFreqs::hasAnyService(const QString &name)
{
    return !getEntries(name).isEmpty();
}
