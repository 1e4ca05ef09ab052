#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

enum class AprsPacketKind { position = 0, object = 1, item = 2 };

enum class AprsSource { aprsIs };

// One earlier position of a station's trail.
struct AprsPosition {
    double lat = 0.0;
    double lon = 0.0;
    QDateTime time; // UTC
};

// Label → value pairs that keep the order they were filled in.
using AprsOrderedMap = QList<QPair<QString, QString>>;

// What is known about one APRS station as last heard.
class AprsStation {
public:
    // Trail limits: fixes kept and their age window in whole minutes.
    static constexpr int maxTrailFixes = 60;
    static constexpr qint64 maxTrailAgeMinutes = 59;

    AprsStation(QString callsign, QString grid6, QDateTime heardAt, double lat, double lon,
                std::optional<QString> comment = std::nullopt,
                std::optional<int> courseDeg = std::nullopt,
                AprsPacketKind kind = AprsPacketKind::position,
                QStringList rfHeardBy = {},
                std::optional<int> speedKt = std::nullopt,
                std::optional<QString> symbol = std::nullopt);

    void recordPositionFix(const AprsPosition &fix);
    qint64 ageSeconds(const QDateTime &now) const;
    double opacityForAge(const QDateTime &now) const;

    // Adds a call to rfHeardBy unless it is there already (insertion order kept).
    void addHeardBy(const QString &call);

    QString callsign;
    double lat = 0.0;
    double lon = 0.0;
    QString grid6;
    QDateTime heardAt;
    AprsSource source = AprsSource::aprsIs;
    AprsPacketKind kind = AprsPacketKind::position;
    std::optional<QString> comment;
    std::optional<QString> symbol;
    std::optional<int> courseDeg;
    std::optional<int> speedKt;
    std::optional<int> altitudeFt;
    std::optional<AprsOrderedMap> phg;
    std::optional<AprsOrderedMap> weather;
    std::optional<QString> stationType;
    std::optional<QString> status;
    std::optional<AprsOrderedMap> bulletins;
    QStringList rfHeardBy;
    QList<AprsPosition> trail;
};
