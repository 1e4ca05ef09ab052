#pragma once

#include "platform/preference_store.h"

#include <QString>

// A store whose writes of the pass-alert list fail, as a full disk would;
// every other key is kept in memory. Seed the list through
// MemoryPreferenceStore::set, which does not fail.
class AlertListFailingStore : public MemoryPreferenceStore {
public:
    QCoro::Task<bool> set(QString key, PrefValue value) override
    {
        if (key == QLatin1String("scheduled_notifications"))
            co_return false;
        co_return co_await MemoryPreferenceStore::set(std::move(key), std::move(value));
    }
    QCoro::Task<bool> remove(QString key) override
    {
        if (key == QLatin1String("scheduled_notifications"))
            co_return false;
        co_return co_await MemoryPreferenceStore::remove(std::move(key));
    }
};
