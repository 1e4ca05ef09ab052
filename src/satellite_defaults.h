#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// One transponder catalogue row: how to work a satellite. The texts are kept
// exactly as written ("N/A" where the satellite has no such thing) because
// they are shown and exported verbatim; readers that need numbers parse them.
class SatelliteDefaults {
public:
    SatelliteDefaults(QString mode, QString tone, QString txBand, QString txFreq, QString rxBand,
                      QString rxFreq);

    const QString &mode() const { return m_mode; }
    const QString &tone() const { return m_tone; }     // CTCSS tone in Hz, or "N/A"
    const QString &txBand() const { return m_txBand; } // "N/A" for a receive-only satellite
    const QString &txFreq() const { return m_txFreq; } // uplink MHz, or "N/A"
    const QString &rxBand() const { return m_rxBand; }
    const QString &rxFreq() const { return m_rxFreq; } // downlink MHz

    bool operator==(const SatelliteDefaults &) const = default;

private:
    QString m_mode;
    QString m_tone;
    QString m_txBand;
    QString m_txFreq;
    QString m_rxBand;
    QString m_rxFreq;
};

// The built-in transponder catalogue. It covers more satellites than the pass
// pages offer, since the QSO entry form lists older and receive-only ones too.
// Lookups use the name upper-cased and then trimmed; there are no aliases.
class SatelliteDefaultsData {
public:
    struct Entry {
        QString name;
        SatelliteDefaults defaults;
    };

    // Every row in catalogue order, which is the order the QSO entry form lists.
    static const std::vector<Entry> &defaults();
    // The catalogue names in the same order.
    static const QStringList &names();

    // The shared row for the name, or nullptr. Rows live until the process ends.
    static const SatelliteDefaults *getDefaults(const QString &name);
    static bool hasDefaults(const QString &name);

private:
    static const QHash<QString, const SatelliteDefaults *> &_normalized();
};
