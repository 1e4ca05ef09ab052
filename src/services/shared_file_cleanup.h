#pragma once

#include "platform/share_sheet.h"

#include <QString>

namespace shared_file_cleanup {

inline constexpr qint64 deleteDelayMs = 60000;

// Deletes a temporary export once the share sheet is done with it: at once
// when the share was dismissed, else after deleteDelayMs (the receiving app may
// still be reading it). The timer belongs to no page. Only files in the
// temporary folder are touched, and a file that was replaced meanwhile by a
// newer export of the same name is left alone. Never reports anything.
void removeSharedFile(const QString &file, ShareStatus status);

} // namespace shared_file_cleanup
