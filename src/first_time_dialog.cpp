#include "first_time_dialog.h"

#include "platform/preference_store.h"

QCoro::Task<bool> FirstTimeDialog::isFirstTime()
{
    auto prefs = co_await PreferenceStore::instance();
    const QString key = QStringLiteral("first_time_launch");
    const bool first = prefs->getBool(key).value_or(true);
    co_return first;
}
