#include "platform/preference_store.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

// The shared handle must survive being handed out: a second call that found it
// gone would open a second store and writes through the first would be lost.
TEST(PreferenceStoreHandle, InstanceKeepsTheSharedHandle)
{
    auto store = std::make_shared<MemoryPreferenceStore>();
    PreferenceStore::setInstanceForTests(store);
    EXPECT_EQ(runTask(PreferenceStore::instance()).get(), store.get());
    EXPECT_EQ(PreferenceStore::current().get(), store.get());
    EXPECT_EQ(runTask(PreferenceStore::instance()).get(), store.get());
    PreferenceStore::setInstanceForTests(nullptr);
}
