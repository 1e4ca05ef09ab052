#pragma once

#include "globaldata.h"

#include <QString>

// Text colours of dialogs drawn on the theme's dialog gradient: white on the
// dark gradient, deep navy on the light one (white would vanish on its pale end).
namespace dialog_text {

inline QString primary() { return GlobalData::darkModeEnabled ? QStringLiteral("#FFFFFF") : QStringLiteral("#0D2B45"); }
inline QString muted() { return GlobalData::darkModeEnabled ? QStringLiteral("rgba(255,255,255,0.78)") : QStringLiteral("rgba(13,43,69,0.78)"); }
inline QString link() { return GlobalData::darkModeEnabled ? QStringLiteral("#90CAF9") : QStringLiteral("#0D47A1"); }
inline QString rule() { return GlobalData::darkModeEnabled ? QStringLiteral("rgba(255,255,255,0.3)") : QStringLiteral("rgba(13,43,69,0.3)"); }

} // namespace dialog_text
