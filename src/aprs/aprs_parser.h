#pragma once

#include "aprs/aprs_station.h"

#include <QString>
#include <QStringView>

#include <optional>

// One status or bulletin line.
struct AprsAuxiliary {
    QString kind; // "status" or "bulletin"
    QString from;
    std::optional<QString> bulletinId;
    QString text;
};

// Intermediate result of one position decode.
struct PositionInfo {
    double lat = 0.0;
    double lon = 0.0;
    std::optional<QString> symbol;
    std::optional<QString> comment;
    std::optional<int> courseDeg;
    std::optional<int> speedKt;
};

// Reads APRS-IS lines in TNC2 form. Hand-written scanners only: every index is
// checked against the length and a line past maxLineLength is refused whole.
namespace AprsParser {

// Longest line (in characters, and in bytes on the wire) that is read at all.
inline constexpr qsizetype maxLineLength = 2048;

std::optional<AprsStation> parseLine(QStringView line);
std::optional<AprsAuxiliary> parseAuxiliary(QStringView line);

bool isSpaceDigipeater(QStringView call);
bool isPathAlias(QStringView call);
std::optional<QString> stationTypeFor(const std::optional<QString> &symbol);

std::optional<PositionInfo> parsePositionPayload(QStringView payload);
std::optional<PositionInfo> parseMicE(QStringView header, QStringView body);
std::optional<double> parseUncompressedLat(QStringView text);
std::optional<double> parseUncompressedLon(QStringView text);
QStringList parseHeaderPathForRfHeardBy(QStringView header);
AprsOrderedMap decodePhg(int p, int h, int g, int d);
bool hasWeatherTokens(QStringView comment);
AprsOrderedMap parseWeatherTokens(QStringView comment);
void enrich(AprsStation &station);

} // namespace AprsParser
