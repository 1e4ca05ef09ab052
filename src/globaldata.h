#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Process-wide mirrors of settings that views and services read synchronously
// while they build or tick. The preference store stays the authority: whoever
// changes a mirror stores the key too and fires the notifier that matters.
struct GlobalData {
    GlobalData() = delete;

    static inline QString languageCode = QStringLiteral("en");
    static inline bool darkModeEnabled = false;
    static inline double fontScale = 1.0;
    static inline bool collapsibleQsoList = true;
    static inline std::optional<QString> startupErrorText;

    static inline bool aprsEnabled = false;
    static inline QString velloxApiKey;   // secret, memory only
    static inline QString aprsCallsign;
    static inline QString aprsIsPasscode; // secret, memory only

    static inline bool rigEnabled = false;
    static inline bool rigAutoTune = true;
    static inline QString rigHost;
    static inline int rigPort = 4532;
    static inline QString rigPassword;    // secret, memory only
    static inline QString rigProfileId = QStringLiteral("icom_ic9700");
    static inline int rigMinFreqChange = 0;
    static inline QString rigTransportKind = QStringLiteral("rigctld");
    static inline QString rigCivAddress;
    static inline QString rigUsbDriverHint;
    static inline int rigUsbPortIndex = -1;
    static inline int rigSerialBaud = 0;
    static inline QString rigBleServiceUuid;
    static inline QString rigBleTxCharUuid;
    static inline QString rigBleRxCharUuid;
    static inline QString rigUsername;
    static inline bool rigKnsUser = false;
    static inline QString rigKnsDefaultPassword; // secret, memory only; empty: the setting's fallback
    static inline QString rigBleClientUuid;
    static inline QString rigBleClientName;
    static inline double rigGeoTxLoMHz = 0.0;
    static inline double rigGeoRxLoMHz = 0.0;

    static inline bool rotorEnabled = false;
    static inline QString rotorHost;
    static inline int rotorPort = 4533;
    static inline QString rotorPassword;  // secret, memory only
    static inline QString rotorProtocol = QStringLiteral("rotctld");
    static inline bool rotorLimitsDeclared = false;
    static inline double rotorMinAz = 0.0;
    static inline double rotorMaxAz = 360.0;
    static inline double rotorMinEl = 0.0;
    static inline double rotorMaxEl = 90.0;
    static inline int rotorSouthZero = 0;
    static inline bool rotorNoEndStop = false;
    static inline double rotorParkAz = 0.0;
    static inline double rotorParkEl = 0.0;
    static inline QString rotorProsistelAxis = QStringLiteral("azimuth");

    // Puts every mirror back to its default (tests).
    static void resetToDefaults();
};

// The built-in satellites: display names, NORAD numbers, orbital parameters and
// the geostationary set. Lookups use the name upper-cased and trimmed; there
// are no aliases and no partial matches.
class SatelliteData {
public:
    struct Identity {
        const char16_t *name;
        int noradId;
        double inclinationDeg;
        double periodMin;
    };
    static const std::array<Identity, 101> &identities();

    // The 101 display names in catalogue order.
    static const QStringList &appSatellites();

    static std::optional<int> getNoradId(const QString &name);
    // Inclination (degrees) and period (minutes); 51.6 and 92.68 for an unknown name.
    static std::array<double, 2> getOrbitalParams(const QString &name);
    static bool isGeostationary(const QString &name);

    // Upper-cased (locale-independent), then trimmed.
    static QString normalise(const QString &name);
};
