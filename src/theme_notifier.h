#pragma once

#include "utils/change_notifier.h"

// Fired by the settings page when the theme, text scale or interface language changed; views rebuild.
// Listeners reread the store or the mirrors they need.
class ThemeNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    // The one instance of the process, created on first use.
    static ThemeNotifier &instance();

private:
    ThemeNotifier() = default;
};
