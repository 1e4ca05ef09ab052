#pragma once

#include "models/pass_record.h"

#include <QList>
#include <QString>
#include <QStringList>

// The rules of the field-trip planner's search and summary, apart from the
// page: which passes stay, their order, and the texts that report the outcome.
namespace field_trip_search {

// A pass stays when no minimum is set, when it has no maximum elevation, or
// when its maximum reaches the minimum.
bool passesElevationFilter(const PassRecord &pass, double minElevation);

// Earliest AOS first; passes without a readable AOS after all others, in their order.
void sortByStart(QList<PassRecord> &passes);

// "AO-7, FO-29" or, past three, "AO-7, FO-29, RS-44 and 2 more".
QString failedNamesText(const QStringList &failed);
// The bar shown when some satellites failed but results came.
QString partialFailureText(const QStringList &failed);
// The fixed text when every request failed and nothing was found.
QString allFailedText();
// Why nothing was found; the horizon note is appended when the window was cut.
QString noPassesText(double minElevation, const QString &horizonNote);

// The summary's name of a pass: satellite_name, else the satellite record's
// name, else the satellite text; empty when none.
QString summaryName(const PassRecord &pass);

struct Summary {
    int total = 0;
    int uniqueSatellites = 0;
    // Most passes; between equal counts the one whose first pass comes later.
    // Empty when no pass has a name.
    QString mostActive;
};
Summary summarise(const QList<PassRecord> &passes);

} // namespace field_trip_search
