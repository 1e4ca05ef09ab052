#pragma once

#include "label_key.h"
#include "models/pass_record.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

enum class SkedwireAlertError {
    satelliteMissing,
    observerLatOutOfRange,
    observerLonOutOfRange,
    maxAtMissing,
    callsignTooShort,
    gridsMissing,
    gridsTooMany,
    gridMalformed,
    commentTooLong,
    modeUnknown,
};

struct SkedwireAlertBuild {
    std::optional<nlohmann::ordered_json> body;
    QList<SkedwireAlertError> errors;
};

struct SkedwireAlertInput {
    QString callsign;
    bool chatEnabled = true;
    QString comment;
    QStringList grids;
    std::optional<QDateTime> maxTime;
    std::optional<QString> mode;
    std::optional<double> observerLat;
    std::optional<double> observerLon;
    std::optional<int> satelliteNumber;
};

// The announcement the activation service expects, checked and normalised.
namespace skedwire_alert {

inline constexpr int maxGrids = 4;
inline constexpr int maxCommentLength = 50;
inline constexpr int minCallsignLength = 3;

// Every check runs; the body only when none failed. Keys in the service's order.
SkedwireAlertBuild skedwireBuildAlertBody(const SkedwireAlertInput &input);
// "fn31" → "FN31", "fn31PR" → "FN31pr"; none unless a 4- or 6-character square.
std::optional<QString> skedwireNormalizeGrid(const QString &text);
// "ssb" → "SSB", "data" → "Data"; none for any other mode.
std::optional<QString> skedwireCanonicalMode(const QString &text);
// YYYY-MM-DDTHH:MM:SSZ, fractions dropped.
QString skedwireFormatUtc(const QDateTime &time);
// The pass's time of maximum elevation; a zone-less text counts as UTC.
std::optional<QDateTime> skedwireMaxAtFromPass(const PassRecord &pass);
// The key of the error's own message, when it has one.
std::optional<LabelKey> messageOf(SkedwireAlertError error);

} // namespace skedwire_alert
