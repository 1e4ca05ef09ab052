#include "zaro_zeroduz_notifier.h"

ZaroZeroduzNotifier &ZaroZeroduzNotifier::instance()
{
    // Never destroyed: listeners may still disconnect while the process ends.
    static auto *notifier = new ZaroZeroduzNotifier();
    return *notifier;
}

#include "moc_zaro_zeroduz_notifier.cpp"
