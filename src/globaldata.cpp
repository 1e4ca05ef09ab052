/*
 * Restores the process-wide settings mirrors to their defaults and backs SatelliteData with a
 * fixed catalogue of 101 satellites. On the first query, a lazily built SatelliteLookups turns the
 * catalogue array into hash maps keyed by the normalised name, plus a list of display names.
 * appSatellites, getNoradId, getOrbitalParams and isGeostationary all go through lookups(), while
 * identities() returns the raw array. Keys pass through normalise() both when stored and when
 * looked up, so callers may pass any case or surrounding spaces.
 */
#include "globaldata.h"

// Each assignment repeats the initialiser of the matching inline static in globaldata.h, so after
// a call the mirrors read as in a freshly started process. A field added to the header without a
// line here keeps whatever a previous test left in it.
void GlobalData::resetToDefaults()
{
    languageCode = QStringLiteral("en");
    darkModeEnabled = false;
    fontScale = 1.0;
    collapsibleQsoList = true;
    // reset() makes the optional absent, not an empty string, so readers see no startup error at
    // all.
    startupErrorText.reset();
    aprsEnabled = false;
    velloxApiKey.clear();
    aprsCallsign.clear();
    aprsIsPasscode.clear();
    rigEnabled = false;
    rigAutoTune = true;
    rigHost.clear();
    rigPort = 4532;
    rigPassword.clear();
    rigProfileId = QStringLiteral("icom_ic9700");
    rigMinFreqChange = 0;
    rigTransportKind = QStringLiteral("rigctld");
    rigCivAddress.clear();
    rigUsbDriverHint.clear();
    rigUsbPortIndex = -1;
    rigSerialBaud = 0;
    rigBleServiceUuid.clear();
    rigBleTxCharUuid.clear();
    rigBleRxCharUuid.clear();
    rigUsername.clear();
    rigKnsUser = false;
    rigKnsDefaultPassword.clear();
    rigBleClientUuid.clear();
    rigBleClientName.clear();
    rigGeoTxLoMHz = 0.0;
    rigGeoRxLoMHz = 0.0;
    rotorEnabled = false;
    rotorHost.clear();
    rotorPort = 4533;
    rotorPassword.clear();
    rotorProtocol = QStringLiteral("rotctld");
    rotorLimitsDeclared = false;
    rotorMinAz = 0.0;
    rotorMaxAz = 360.0;
    rotorMinEl = 0.0;
    rotorMaxEl = 90.0;
    rotorSouthZero = 0;
    rotorNoEndStop = false;
    rotorParkAz = 0.0;
    rotorParkEl = 0.0;
    rotorProsistelAxis = QStringLiteral("azimuth");
}

namespace {
// Each row holds a name, a NORAD number, an inclination in degrees and a period in minutes, in the
// order appSatellites() lists them. Names are char16_t literals so the table can be constexpr; the
// QString conversion happens once, in SatelliteLookups. QO-100 is the only row the geostationary
// set names.
constexpr std::array<SatelliteData::Identity, 101> kIdentities = {{
    {u"ISS", 25544, 51.63, 92.95},
    {u"AO-7", 7530, 101.99, 114.86},
    {u"FO-29", 24278, 98.52, 106.41},
    {u"RS-44", 44909, 82.52, 112.52},
    {u"NO-44", 26931, 67.05, 100.56},
    {u"SO-50", 27607, 64.55, 97.09},
    {u"AO-73", 39444, 97.84, 95.32},
    {u"IO-86", 40931, 6.0, 97.34},
    {u"AO-91", 43017, 97.45, 95.11},
    {u"JO-97", 43803, 97.4, 93.62},
    {u"PO-101", 43678, 98.12, 95.95},
    {u"AO-123", 61781, 97.28, 93.69},
    {u"SONATE-2", 59112, 97.56, 91.54},
    {u"QMR-KWT-2", 67291, 97.39, 94.21},
    {u"TO-108 (CAS-6)", 44881, 97.75, 96.86},
    {u"GRBBeta", 60237, 61.99, 95.54},
    {u"Foresail-1p", 66778, 97.41, 94.77},
    {u"BALKAN-1", 62611, 97.39, 94.36},
    {u"Flamingo-1", 67391, 97.46, 94.87},
    {u"OTP-2", 63235, 97.37, 94.42},
    {u"T.MicroSat-1", 66766, 97.41, 94.63},
    {u"T.MicroSat-2", 68433, 97.47, 94.85},
    {u"Out of the Box", 68428, 97.47, 94.8},
    {u"TEVEL2-1", 63217, 97.37, 93.58},
    {u"TEVEL2-2", 63219, 97.37, 93.58},
    {u"TEVEL2-3", 63218, 97.37, 93.58},
    {u"TEVEL2-4", 63213, 97.37, 93.52},
    {u"TEVEL2-5", 63214, 97.37, 93.54},
    {u"TEVEL2-6", 63215, 97.37, 93.54},
    {u"TEVEL2-7", 63238, 97.38, 93.85},
    {u"TEVEL2-8", 63239, 97.38, 93.85},
    {u"TEVEL2-9", 63237, 97.38, 93.73},
    {u"LILACSAT-2 (CAS-3H)", 40908, 97.45, 92.52},
    {u"UmKA-1 (RS40S)", 57172, 97.5, 94.63},
    {u"VIZARD-METEO (RS38S)", 57189, 97.49, 93.48},
    {u"GALAPAGOS-UTE-SWSU (HC1PX)", 67279, 97.39, 94.49},
    {u"MONITOR-3 (RS58S)", 57180, 97.5, 94.15},
    {u"MONITOR-4 (RS57S)", 57182, 97.5, 94.14},
    {u"UTMN-2 (RS27S)", 57203, 97.5, 93.86},
    {u"Sakhacube (RS18S)", 67290, 97.39, 94.34},
    {u"Lobachevsky (RS83S)", 67284, 97.39, 94.51},
    {u"Tiangong (CSS)", 48274, 41.47, 92.29},
    {u"239Alferov (RS61S)", 64881, 97.47, 93.78},
    {u"Luca (RS90S)", 67287, 97.39, 94.37},
    {u"CroCube", 62394, 44.97, 92.24},
    {u"LASARsat", 62391, 44.97, 92.48},
    {u"GEOSCAN-1 (RS92S1)", 64880, 97.47, 93.96},
    {u"GEOSCAN-2 (RS92S2)", 64890, 97.47, 93.94},
    {u"GEOSCAN-3 (RS92S3)", 64893, 97.47, 93.48},
    {u"GEOSCAN-4 (RS92S4)", 64892, 97.47, 93.76},
    {u"GEOSCAN-5 (RS92S5)", 64891, 97.47, 93.77},
    {u"GEOSCAN-6 (RS92S6)", 64879, 97.47, 94.0},
    {u"Vizard Ion (RS68S)", 61749, 97.27, 91.85},
    {u"INNOSAT16 (RS92S7)", 64878, 97.47, 94.34},
    {u"INNOSAT3 (RS92S0)", 64894, 97.46, 92.5},
    {u"KNACKSAT-2 (HS0K)", 67683, 51.62, 91.2},
    {u"SPIRONE", 66657, 97.75, 96.39},
    {u"SNUGLITE-3 DURI", 66661, 97.75, 96.37},
    {u"STARS (JR5YBO)", 33498, 98.16, 96.24},
    {u"Ten-Koh 2 (JS1YKI)", 68261, 51.66, 94.43},
    {u"HADES-SA (SO-127)", 68446, 97.46, 94.49},
    {u"PARUS-6U1 (BN0TIT)", 68456, 97.47, 94.84},
    {u"MAGNARO-II Piscis (JJ2YXG)", 68798, 97.52, 95.4},
    {u"ARICA-2 (JS1YSD)", 68796, 97.52, 95.42},
    {u"FSI-SAT2 (JS1YQU)", 68792, 97.52, 95.52},
    {u"WASEDA-SAT-ZERO-II (JK1UDE)", 68797, 97.52, 95.39},
    {u"OrigamiSat-2 (FO-126)", 68795, 97.52, 95.32},
    {u"Meteor-M N2-3", 57166, 98.6, 101.12},
    {u"Meteor-M N2-4", 59051, 98.71, 101.23},
    {u"OOV-Cube", 60240, 61.99, 95.8},
    {u"POLYTECH-UNIVERSE-3", 57191, 97.5, 94.74},
    {u"KUZGTU-1 (RS47S)", 57217, 97.5, 94.01},
    {u"COLIBRI-S (RS67S)", 61746, 97.27, 92.66},
    {u"HORS 3 (RS81S)", 61753, 97.27, 91.85},
    {u"HORS 4 (RS82S)", 61754, 97.26, 91.05},
    {u"SVYATOBOR-1 (RS60S)", 57187, 97.5, 94.24},
    {u"MONITOR-2 (RS39S)", 57184, 97.5, 94.76},
    {u"Scorpion (RS89S)", 67293, 97.39, 94.52},
    {u"SamSat-Ionosphere (RS75S)", 61784, 97.26, 91.33},
    {u"CubeSX-HSE-3 (RS42S)", 57178, 97.5, 93.91},
    {u"Silent-Ghost", 62690, 97.5, 95.0},
    {u"Gemini-Pollux", 69000, 97.72, 96.48},
    {u"EMISAR", 68427, 97.47, 94.69},
    {u"OPTISAT", 68418, 97.47, 94.75},
    {u"UVSQ-SAT-NG", 63251, 97.67, 96.27},
    {u"MARINA (OM9MAR)", 69920, 97.74, 96.5},
    {u"KOSTKA (OK0KST)", 69935, 97.74, 96.47},
    {u"Replicator-2", 69927, 97.75, 96.49},
    {u"QO-100", 43700, 0.02, 1436.09},
    {u"UNNE-1B (HADES-E2)", 101101, 97.44, 94.83},
    {u"HADES-L", 101102, 97.44, 94.84},
    {u"ERMINAZ-2U (AO-129)", 101098, 97.45, 94.91},
    {u"ERMINAZ-2V (DP0PQB)", 101095, 97.45, 94.88},
    {u"CPSAT", 100956, 97.7, 96.16},
    {u"BY70-4", 100469, 97.53, 95.36},
    {u"MarmotSat (CO-128)", 69912, 97.75, 96.58},
    {u"KOYO", 69916, 97.74, 96.57},
    {u"SCION-X (BN0SCX)", 69880, 97.73, 96.56},
    {u"Platform-6", 100611, 97.41, 95.83},
    {u"JAMX01", 100470, 97.54, 95.35},
    {u"PADRE", 64559, 97.78, 96.46},
}};

// Built once at first use, in table order.
struct SatelliteLookups {
    // Keyed by normalise(name). QHash::insert replaces, so a later row whose name normalises to
    // the same key would overwrite the earlier one, while names would keep both.
    QHash<QString, int> noradIds;
    QHash<QString, std::array<double, 2>> orbitalParams;
    // Used as a set: isGeostationary only checks whether the key is present and never reads the
    // bool.
    QHash<QString, bool> geostationary;
    // Display names exactly as written in the table, not normalised.
    QStringList names;

    // Runs once, from lookups(). reserve(101) sizes the two maps for the table's rows up front.
    SatelliteLookups()
    {
        noradIds.reserve(101);
        orbitalParams.reserve(101);
        for (const auto &row : kIdentities) {
            const QString name = QString::fromUtf16(row.name);
            names.append(name);
            const QString key = SatelliteData::normalise(name);
            noradIds.insert(key, row.noradId);
            orbitalParams.insert(key, {row.inclinationDeg, row.periodMin});
        }
        // QO-100 is the only entry. Its name is normalised like every stored key, so
        // isGeostationary(" qo-100 ") finds it.
        geostationary.insert(SatelliteData::normalise(QStringLiteral("QO-100")), true);
    }
};

const SatelliteLookups &lookups()
{
    // A function-local static, so construction happens on the first call, and C++ makes that first
    // initialisation thread-safe.
    static const SatelliteLookups l;
    return l;
}
} // namespace

// Returns the constexpr table itself and does not build the lookups.
const std::array<SatelliteData::Identity, 101> &SatelliteData::identities()
{
    return kIdentities;
}

const QStringList &SatelliteData::appSatellites()
{
    return lookups().names;
}

QString SatelliteData::normalise(const QString &name)
{
    // Upper-cases, then trims. For example, " so-50 " becomes "SO-50", which matches the stored
    // key.
    return name.toUpper().trimmed();
}

std::optional<int> SatelliteData::getNoradId(const QString &name)
{
    const auto &map = lookups().noradIds;
    // Absent for any name not in the table after normalising. Unlike getOrbitalParams, there is no
    // fallback value.
    auto it = map.constFind(normalise(name));
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

std::array<double, 2> SatelliteData::getOrbitalParams(const QString &name)
{
    const auto &map = lookups().orbitalParams;
    auto it = map.constFind(normalise(name));
    if (it == map.constEnd())
        return {51.6, 92.68};
    return *it;
}

bool SatelliteData::isGeostationary(const QString &name)
{
    return lookups().geostationary.contains(normalise(name));
}
