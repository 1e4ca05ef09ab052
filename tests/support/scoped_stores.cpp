/*
 * Swaps in the given preference and secure stores for one scope and restores the ones current at
 * construction, undoing the two installs in reverse order.
 */
#include "support/scoped_stores.h"

ScopedStores::ScopedStores(std::shared_ptr<PreferenceStore> prefsIn, std::shared_ptr<MemorySecureStore> secureIn)
    : prefs(std::move(prefsIn)),
      secure(std::move(secureIn)),
      m_previousPrefs(PreferenceStore::current()),
      m_previousSecure(SecureStore::current())
{
    PreferenceStore::setInstanceForTests(prefs);
    SecureStore::setInstance(secure);
}

ScopedStores::~ScopedStores()
{
    SecureStore::setInstance(m_previousSecure);
    PreferenceStore::setInstanceForTests(m_previousPrefs);
}
