#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// The worked 4-character squares of a QSO log's bytes (a JSON array of QSO
// objects). Only "gridsquare" (else the older "grid") and "callsign" of each
// element are read. The log is outside input: the reading stops quietly at the
// first thing that is not as expected (truncation, a value that is not text, a
// number or a flag, an element that is not an object) and keeps what it had.
namespace worked_grids_reader {

// Bytes beyond this are not read; a longer log counts as cut off there.
inline constexpr qint64 maxLogBytes = 64ll * 1024 * 1024;

struct WorkedGrids {
    // Upper case, in the order first met.
    QStringList squares;
    // Distinct trimmed call signs per square, in the order first met.
    QHash<QString, QStringList> callsignsBySquare;
    // Distinct whole upper-cased locators per square, in the order first met.
    QHash<QString, QStringList> gridsBySquare;
    QHash<QString, int> qsoCountBySquare;
    bool operator==(const WorkedGrids &) const = default;
};

WorkedGrids read(const QByteArray &bytes);

// The log file read whole (up to maxLogBytes); a missing or unreadable file gives nothing.
WorkedGrids readFile(const QString &path);

} // namespace worked_grids_reader
