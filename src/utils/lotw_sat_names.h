#pragma once

#include <QHash>
#include <QString>

// Satellite names as the logbook confirmation service matches them in SAT_NAME.
namespace lotw_sat_names {

// Upper-cased name → the name as the service lists it.
const QHash<QString, QString> &byUpper();
// Upper-cased alias → the service's name for it.
const QHash<QString, QString> &aliasByUpper();

// The name to write into SAT_NAME for a logged satellite name.
QString lotwWireSatName(const QString &name);

} // namespace lotw_sat_names
