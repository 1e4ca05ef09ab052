/*
 * Checks the tables that tie each stored settings key to a GlobalData mirror. It checks that keys
 * are unique and consistently typed, and that loadFromStore copies stored values or fallbacks into
 * the mirrors, reading secrets from the secure store rather than the preference store. It also
 * checks that a wrongly typed stored value throws, and that assign converts saved JSON values for
 * each mirror kind. The fixture resets GlobalData and installs an in-memory secure store around
 * each test, so secrets written in one test never reach another.
 */
#include "globaldata.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "settings/mirror_bindings.h"
#include "support/memory_secure_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using mirror_bindings::Binding;

// Rig bindings come first, then rotor bindings, so the tests can look keys up and load across both
// groups at once.
std::vector<Binding> allBindings()
{
    std::vector<Binding> all = mirror_bindings::rig();
    all.insert(all.end(), mirror_bindings::rotor().begin(), mirror_bindings::rotor().end());
    return all;
}

class MirrorBindingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts and ends with default mirrors, so values loaded by one test cannot leak
        // into the next.
        GlobalData::resetToDefaults();
        secure = std::make_shared<MemorySecureStore>();
        // loadFromStore reads secrets through the installed SecureStore, so the in-memory one must
        // be in place before any load.
        SecureStore::setInstance(secure);
    }
    void TearDown() override
    {
        SecureStore::setInstance(nullptr);
        GlobalData::resetToDefaults();
    }
    std::shared_ptr<MemorySecureStore> secure;
};

TEST_F(MirrorBindingsTest, EveryKeyIsBoundOnceAndSecretsAreTexts)
{
    QSet<QString> keys;
    for (const Binding &b : allBindings()) {
        // The check runs before the insert, so a key bound twice is itself reported. Such a key
        // would be loaded twice, possibly into different mirrors.
        EXPECT_FALSE(keys.contains(QLatin1String(b.key))) << b.key;
        keys.insert(QLatin1String(b.key));
        // The pointer variant and the fallback variant list their kinds in the same order, so
        // equal indexes mean the fallback has the mirror's type. The std::get<T> on the fallback
        // in the next test depends on this.
        EXPECT_EQ(b.mirror.index(), b.fallback.index()) << b.key;
        if (b.secret)
            EXPECT_TRUE(std::holds_alternative<QString *>(b.mirror)) << b.key;
    }
    // Pins the size of each group, so adding or dropping a binding must be reflected here.
    EXPECT_EQ(mirror_bindings::rig().size(), 22u);
    EXPECT_EQ(mirror_bindings::rotor().size(), 15u);
}

TEST_F(MirrorBindingsTest, StoredValuesReachTheMirrorsAndAnEmptyStoreGivesTheFallbacks)
{
    auto store = std::make_shared<MemoryPreferenceStore>();
    // Dirty every mirror first, so the empty store must really write the fallbacks.
    for (const Binding &b : allBindings())
        std::visit([](auto *m) { using T = std::remove_pointer_t<decltype(m)>; if constexpr (std::is_same_v<T, QString>) *m = QStringLiteral("dirty"); else *m = T(99); }, b.mirror);
    runTask(mirror_bindings::loadFromStore(allBindings(), store));
    for (const Binding &b : allBindings()) {
        const bool same = std::visit(
            [&](auto *m) {
                using T = std::remove_pointer_t<decltype(m)>;
                return *m == std::get<T>(b.fallback);
            },
            b.mirror);
        EXPECT_TRUE(same) << b.key;
    }

    for (const Binding &b : allBindings()) {
        const QString key = QString::fromLatin1(b.key);
        // Every stored value differs from its fallback. A mirror still holding its fallback after
        // the second load therefore shows that the value was not copied.
        if (b.secret)
            runTask(secure->write(key, QStringLiteral("secret-") + key));
        else if (std::holds_alternative<bool *>(b.mirror))
            runTask(store->setBool(key, !std::get<bool>(b.fallback)));
        else if (std::holds_alternative<int *>(b.mirror))
            runTask(store->setInt(key, std::get<int>(b.fallback) + 7));
        else if (std::holds_alternative<double *>(b.mirror))
            runTask(store->setDouble(key, std::get<double>(b.fallback) + 1.5));
        else
            runTask(store->setString(key, QStringLiteral("v-") + key));
    }
    // The same mirrors now hold fallbacks, and this second load must replace them with the stored
    // values.
    runTask(mirror_bindings::loadFromStore(allBindings(), store));
    EXPECT_EQ(GlobalData::rigPassword, QStringLiteral("secret-rig_password"));
    EXPECT_EQ(GlobalData::rotorPassword, QStringLiteral("secret-rotor_password"));
    EXPECT_EQ(GlobalData::rigHost, QStringLiteral("v-rig_host"));
    // 4539 is the fallback plus 7, so rig_port's fallback is 4532. Likewise rigUsbPortIndex's
    // fallback is -1, rigAutoTune's is true and rotorMaxAz's is 360.
    EXPECT_EQ(GlobalData::rigPort, 4539);
    EXPECT_EQ(GlobalData::rigUsbPortIndex, 6);
    EXPECT_FALSE(GlobalData::rigAutoTune);
    EXPECT_DOUBLE_EQ(GlobalData::rotorMaxAz, 361.5);
    EXPECT_EQ(GlobalData::rotorProsistelAxis, QStringLiteral("v-rotor_prosistel_axis"));
    // The secret never lands in the preference store.
    EXPECT_FALSE(store->value(QStringLiteral("rig_password")).has_value());
}

TEST_F(MirrorBindingsTest, WronglyTypedValueThrowsAndStopsTheCopyThere)
{
    auto store = std::make_shared<MemoryPreferenceStore>();
    runTask(store->setString(QStringLiteral("rig_port"), QStringLiteral("4532")));
    runTask(store->setString(QStringLiteral("rig_profile_id"), QStringLiteral("later")));
    // rig_port is bound to an int mirror but stored as a string, so the load throws.
    EXPECT_ANY_THROW(runTask(mirror_bindings::loadFromStore(mirror_bindings::rig(), store)));
    // rig_profile_id was stored with the right type yet never copied. This holds only because
    // rig() lists rig_port before it: the copy stops at the first bad key instead of skipping it.
    EXPECT_NE(GlobalData::rigProfileId, QStringLiteral("later"));
}

TEST_F(MirrorBindingsTest, AssignTakesSavedValuesOfEachKind)
{
    const auto find = [](const char *key) {
        for (const Binding &b : allBindings())
            if (qstrcmp(b.key, key) == 0)
                return b;
        // An unknown key fails the test loudly instead of yielding an empty binding.
        throw std::runtime_error(key);
    };
    mirror_bindings::assign(find("rig_port"), nlohmann::ordered_json(4600.0)); // a number written with a fraction
    mirror_bindings::assign(find("rotor_enabled"), nlohmann::ordered_json(true));
    mirror_bindings::assign(find("rotor_park_el"), nlohmann::ordered_json(12.5));
    mirror_bindings::assign(find("rig_host"), nlohmann::ordered_json("shack"));
    // The int mirror took 4600.0 and holds 4600.
    EXPECT_EQ(GlobalData::rigPort, 4600);
    EXPECT_TRUE(GlobalData::rotorEnabled);
    EXPECT_DOUBLE_EQ(GlobalData::rotorParkEl, 12.5);
    EXPECT_EQ(GlobalData::rigHost, QStringLiteral("shack"));
}

} // namespace
