#pragma once

#include "platform/share_sheet.h"

#include <QString>

namespace save_instead_of_share {

// The message after a share: "Saved to <path>" when the share facility saved
// the file instead of sharing it, else successText unchanged.
QString shareSuccessText(const ShareResult &result, const QString &successText);

} // namespace save_instead_of_share
