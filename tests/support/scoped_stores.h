#pragma once

#include "platform/preference_store.h"
#include "support/memory_secure_store.h"

#include <memory>

// Installs an in-memory preference store and an in-memory secure store for its
// lifetime, and puts back whatever was installed before when it goes.
class ScopedStores {
public:
    explicit ScopedStores(std::shared_ptr<PreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>(),
                          std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>());
    ~ScopedStores();
    ScopedStores(const ScopedStores &) = delete;
    ScopedStores &operator=(const ScopedStores &) = delete;

    const std::shared_ptr<PreferenceStore> prefs;
    const std::shared_ptr<MemorySecureStore> secure;

private:
    std::shared_ptr<PreferenceStore> m_previousPrefs;
    std::shared_ptr<SecureStore> m_previousSecure;
};
