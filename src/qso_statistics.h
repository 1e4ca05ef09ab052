#pragma once

#include "models/qso_record.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The yearly QSO statistics under the entry form: what one UTC year of the log
// holds, computed from the records alone so it can be tested without a window.
struct QsoStatistics {
    int year = 0;
    // The UTC years of the log in the order each first occurs (log order, newest first).
    QList<int> years;
    int uniqueCallsigns = 0;
    int uniqueGrids = 0;
    QString furthestGrid = QStringLiteral("N/A");
    double furthestKm = 0;
    // Month (1..12) → contacts; months without contacts are absent.
    QMap<int, int> monthlyCounts;
    int yearTotal = 0;
    // True when the log had contacts for the year settled on.
    bool hasStatistics = false;
};

namespace qso_statistics {

// Statistics of askedYear, or of the nearest year that has contacts (a tie
// goes to the year that first occurs later in the log).
QsoStatistics compute(const QList<QsoRecord> &log, int askedYear);

// The centre of a 4-character square; (0, 0) for a shorter text; none when
// its third or fourth character is not a digit.
std::optional<std::pair<double, double>> gridToLatLon(const QString &grid);
// Haversine distance in km between the centres of two squares (sphere of 6371 km); none when one fails.
std::optional<double> calculateGridDistance(const QString &from, const QString &to);

std::optional<int> previousAvailableYear(const QList<int> &years, int year);
std::optional<int> nextAvailableYear(const QList<int> &years, int year);

// Months the chart shows: all twelve, or January to the month after the
// current one when year is the current local year before December.
int monthsShown(int year, const QDate &today);
// The bar of one month: count ÷ scale × 50, kept between 2 and 50.
double barHeight(int count, int scale);
// "FN31 - 5842 km", or "N/A".
QString furthestText(const QsoStatistics &stats);

} // namespace qso_statistics
