#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The seven satellite modes of the settings page's legend: membership, colours
// and the badges and dots that show a satellite's further modes.
namespace satellite_modes {

// Legend order: "FM", "SSTV", "SSDV", "Digital", "Weather", "Music", "GEO".
const QStringList &labels();

bool belongs(const QString &label, const QString &name);
// The mode's colour in the current appearance.
QColor colorOf(const QString &label);
// Plain text: #C8DCF0 in dark mode, black in light mode.
QColor plainColor();

// The colour of a satellite's name in the satellite lists.
QColor labelColor(const QString &name);
// Semi-bold names: members of SSTV, SSDV, Digital, Weather or Music.
bool hasSpecialMode(const QString &name);
// The further modes shown as dots after the name (never FM or GEO).
QStringList dotModes(const QString &name);
// The first mode's badge ("FM" also for a satellite of no mode).
QString primaryBadge(const QString &name);
// Badge text of a mode: "DIGI" for Digital, "WX" for Weather, else the label.
QString badgeText(const QString &label);

} // namespace satellite_modes
