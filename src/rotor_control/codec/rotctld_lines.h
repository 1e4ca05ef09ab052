#pragma once

// hamlib rotctld's plain network protocol (rotctld(1)): the command lines we send
// and the reply lines we read, without any socket or timer.

#include "rotor_control/model/rotor_connection.h"
#include "rotor_control/model/rotor_limits.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace rotctld_lines {

// An angle as rotctld takes it: one decimal, half away from zero, C locale
// (123.45 → "123.5", -0.04 → "0.0").
QString formatAngle(double degrees);
// "P <az> <el>"; absent when either angle is not a finite number.
std::optional<QString> setPositionLine(double az, double el);
// The login line; absent when the password holds a control character, which
// would end the line early and start a second command.
std::optional<QString> passwordLine(const QString &password);

// The code of a whole "RPRT <n>" line (already trimmed), else absent.
std::optional<int> rprtCode(const QString &line);
// A real in C locale; absent for text that is not one or not finite.
std::optional<double> parseReal(const QString &text);
// The travel limits in a \dump_state reply; absent unless min_az, max_az,
// min_el and max_el are all there, finite, min_az < max_az and min_el <= max_el.
// southZero: the profile's choice when set, else the daemon's south_zero key.
std::optional<RotorLimits> parseDumpState(const QStringList &lines, std::optional<bool> profileSouthZero);
// The position in a "p" reply; absent when the azimuth does not parse.
std::optional<RotorPosition> parsePosition(const QStringList &lines);

} // namespace rotctld_lines
