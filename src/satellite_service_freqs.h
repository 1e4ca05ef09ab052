#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Further services a satellite offers besides its main transponder, each a
// frequency in MHz. Lookups use the name upper-cased and then trimmed.

class SstvSatelliteData {
public:
    static std::optional<double> getSstvFrequency(const QString &name);
    static std::optional<double> getSsdvFrequency(const QString &name);
    static bool hasSstv(const QString &name);
    static bool hasSsdv(const QString &name);

private:
    static const QHash<QString, double> &_normalizedSstv();
    static const QHash<QString, double> &_normalizedSsdv();
};

class DigitalSatelliteData {
public:
    // Absent when the name has no row or the row has no uplink.
    static std::optional<double> getDigitalTxFreq(const QString &name);
    static std::optional<double> getDigitalRxFreq(const QString &name);
    static bool hasDigital(const QString &name);

private:
    struct Frequencies {
        std::optional<double> txFreq;
        std::optional<double> rxFreq;
    };
    static const QHash<QString, Frequencies> &_normalizedDigital();
};

class MusicSatelliteData {
public:
    static std::optional<double> getMusicFrequency(const QString &name);
    static bool hasMusic(const QString &name);

private:
    static const QHash<QString, double> &_normalizedMusic();
};

class WeatherSatelliteData {
public:
    static std::optional<double> getWeatherFrequency(const QString &name);
    static bool hasWeather(const QString &name);

private:
    static const QHash<QString, double> &_normalizedWeather();
};

class SatelliteServiceFreqs {
public:
    struct Entry {
        QString freqText; // e.g. "437.550" or "437.550 MHz"
        QString label;    // "SSTV:", "SSDV:", "Digital:", "Weather:" or "Music:"

        bool operator==(const Entry &) const = default;
    };

    // The satellite's services in the order SSTV, SSDV, digital, weather, music;
    // empty when it offers none. The digital entry shows the downlink, or the
    // uplink when there is no downlink.
    static QList<Entry> getEntries(const QString &name, bool withUnit = false);
    static bool hasAnyService(const QString &name);

    // Three decimals in the C locale, optionally followed by " MHz".
    static QString freqText(double mhz, bool withUnit = false);
};
