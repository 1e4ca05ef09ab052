/*
 * Checks that PreferenceStore::instance and current return the handle installed by
 * setInstanceForTests on three calls in a row, then clears it for later tests.
 */
#include "platform/preference_store.h"

#include <QElapsedTimer>
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(PreferenceStoreInstance, RepeatedCallsKeepTheSharedHandle)
{
    auto store = std::make_shared<MemoryPreferenceStore>();
    PreferenceStore::setInstanceForTests(store);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runTask(PreferenceStore::instance()), store) << i;
        EXPECT_EQ(PreferenceStore::current(), store) << i;
    }
    PreferenceStore::setInstanceForTests(nullptr);
}

} // namespace
