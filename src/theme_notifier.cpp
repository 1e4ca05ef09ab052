#include "theme_notifier.h"

ThemeNotifier &ThemeNotifier::instance()
{
    // Never destroyed: listeners may still disconnect while the process ends.
    static auto *notifier = new ThemeNotifier();
    return *notifier;
}

#include "moc_theme_notifier.cpp"
