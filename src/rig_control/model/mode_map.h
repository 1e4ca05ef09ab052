#pragma once

#include <QString>

#include <optional>

// The mode vocabulary between a log's ADIF modes and the rig's mode tokens.
namespace ModeMap {

// The rig token for an ADIF mode and submode, or nothing for a mode the rig
// vocabulary has no word for. Both are compared trimmed and upper-cased.
std::optional<QString> rigTokenForAdif(const QString &mode, const QString &submode);

} // namespace ModeMap
