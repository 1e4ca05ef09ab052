/*
 * Drives settings_engine::save with a snapshot that differs from the saved one in a single key. It
 * checks where the value is written: the preference store, or the secure store for passwords, plus
 * the GlobalData mirror. It also checks which rig and rotator groups and endpoints the result
 * reports as changed, and which secrets were refused. The fixture installs in-memory stores
 * through ScopedStores and builds the baseline snapshot from default values. Further tests cover a
 * save that must wait for held start-up secrets, and when running rig and rotator services are
 * told to reapply.
 */
#include "settings/settings_engine.h"

#include "globaldata.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "services/rig_service.h"
#include "services/rotor_service.h"
#include "settings/secret_mirrors.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "tips_service.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class SettingsEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        store = std::make_shared<MemoryPreferenceStore>();
        secure = std::make_shared<MemorySecureStore>();
        // Kept in an optional so TearDown can uninstall the stores before GlobalData is reset.
        stores.emplace(store, secure);
        saved = SettingsManager::buildSnapshot(SettingsManager::SnapshotValues{});
    }
    void TearDown() override
    {
        stores.reset();
        GlobalData::resetToDefaults();
    }

    settings_engine::SaveResult saveWith(const char *key, const SettingsSnapshot &value)
    {
        // saved is never replaced after a save, so every call is compared with the same baseline.
        // The reported change list therefore holds only the one key, even though the stores keep
        // earlier writes.
        SettingsSnapshot now = saved;
        now[key] = value;
        return runTask(settings_engine::save(now, saved, tips));
    }

    std::shared_ptr<MemoryPreferenceStore> store;
    std::shared_ptr<MemorySecureStore> secure;
    std::optional<ScopedStores> stores;
    SettingsSnapshot saved;
    TipsService tips{QString()};
};

} // namespace

// What a save tells the rig and rotator services: which group changed, and
// whether the change touches how they connect.
TEST_F(SettingsEngineTest, SaveReportsRigAndRotorEndpointChanges)
{
    struct Case {
        const char *key;
        SettingsSnapshot value;
        bool rig, rigEndpoint, rotor, rotorEndpoint;
    };
    const std::vector<Case> cases = {
        {"rig_host", "192.0.2.7", true, true, false, false},
        {"rig_civ_address", "A2", true, true, false, false},
        {"rig_kns_user", true, true, true, false, false},
        {"rig_password", "pw", true, true, false, false},
        {"rig_min_freq_change", 50, true, false, false, false},
        {"rig_auto_tune", false, true, false, false, false},
        {"rotor_port", 4600, false, false, true, true},
        {"rotor_protocol", "gs232", false, false, true, true},
        {"rotor_park_az", 90.0, false, false, true, false},
        {"default_email", "ops@example.org", false, false, false, false},
    };
    for (const Case &c : cases) {
        const auto r = saveWith(c.key, c.value);
        EXPECT_FALSE(r.failure) << c.key;
        EXPECT_EQ(r.changes.keys, QStringList{QString::fromLatin1(c.key)}) << c.key;
        EXPECT_EQ(r.rigChanged, c.rig) << c.key;
        EXPECT_EQ(r.rigEndpointChanged, c.rigEndpoint) << c.key;
        EXPECT_EQ(r.rotorChanged, c.rotor) << c.key;
        EXPECT_EQ(r.rotorEndpointChanged, c.rotorEndpoint) << c.key;
    }
    // The stores keep every case's write, so these checks after the loop still see the host and
    // port cases.
    EXPECT_EQ(store->value("rig_host"), PrefValue(QStringLiteral("192.0.2.7")));
    EXPECT_EQ(GlobalData::rigHost, QStringLiteral("192.0.2.7"));
    EXPECT_EQ(store->value("rotor_port"), PrefValue(qint64(4600)));
    EXPECT_EQ(GlobalData::rotorPort, 4600);
    // The password reaches only the secure store, never the preference store.
    EXPECT_EQ(secure->values.value("rig_password"), "pw");
    EXPECT_FALSE(store->value("rig_password").has_value());
    // The bracket is closed after every save.
    EXPECT_EQ(store->value("settings_save_in_flight"), PrefValue(false));
    EXPECT_FALSE(store->value("settings_atomic_snapshot").has_value());
}

TEST_F(SettingsEngineTest, RefusedSecretIsReportedAndLeavesItsMirror)
{
    // Every secure-store write fails from here on.
    secure->failWrites = true;
    const auto r = saveWith("rotor_password", "pw");
    // A refused secret is not a failure of the save. It is listed in refused, still counts as an
    // endpoint change, and the mirror keeps its empty default.
    EXPECT_FALSE(r.failure);
    EXPECT_EQ(r.refused, QStringList{QStringLiteral("rotor_password")});
    EXPECT_FALSE(r.saved(QStringLiteral("rotor_password")));
    EXPECT_TRUE(r.rotorEndpointChanged);
    EXPECT_TRUE(GlobalData::rotorPassword.isEmpty());
}

// A save made while the start-up's secrets still wait for the keychain waits
// for them: the old password read for the start can never replace the new one.
TEST_F(SettingsEngineTest, ASaveWhileTheSecretsAreHeldKeepsTheSavedSecret)
{
    secure->values.insert(QStringLiteral("rig_password"), QStringLiteral("old"));
    // hold marks the start-up secrets as still awaiting the keychain, so the save started next has
    // to wait for fillHeld.
    secret_mirrors::hold();
    ASSERT_TRUE(secret_mirrors::held());
    SettingsSnapshot now = saved;
    now["rig_password"] = "new";
    TaskProbe<settings_engine::SaveResult> saving(settings_engine::save(now, saved, tips));
    QCoreApplication::processEvents();
    // Still waiting: the secure store keeps the old password.
    EXPECT_FALSE(saving.done());
    EXPECT_EQ(secure->values.value(QStringLiteral("rig_password")), QStringLiteral("old"));

    // fillHeld loads the old stored password into the mirror first. The save then resumes, and its
    // new value wins in both the mirror and the store.
    runTask(secret_mirrors::fillHeld());
    ASSERT_TRUE(saving.wait(5000));
    EXPECT_FALSE(saving.failed()) << saving.error().toStdString();
    EXPECT_EQ(GlobalData::rigPassword, QStringLiteral("new"));
    EXPECT_EQ(secure->values.value(QStringLiteral("rig_password")), QStringLiteral("new"));
    EXPECT_FALSE(secret_mirrors::held());
}

TEST_F(SettingsEngineTest, NothingChangedWritesNothing)
{
    const auto r = runTask(settings_engine::save(saved, saved, tips));
    EXPECT_TRUE(r.changes.empty());
    EXPECT_FALSE(r.rigEndpointChanged || r.rotorEndpointChanged);
    // Equal snapshots write nothing, not even the in-flight marker.
    EXPECT_TRUE(store->keys().isEmpty());
}

namespace {

// Stands in for the rig service and only counts applySettings calls.
class CountingRig : public RigService {
public:
    QCoro::Task<> applySettings() override
    {
        ++applied;
        co_return;
    }
    int applied = 0;
};

// Stands in for the rotator service and only counts applySettings calls.
class CountingRotor : public RotorService {
public:
    QCoro::Task<> applySettings() override
    {
        ++applied;
        co_return;
    }
    int applied = 0;
};

} // namespace

// A running pass hears of a save only when control went off or the link changed;
// the dead band, the transverter LOs, limits and park alone leave it alone.
TEST_F(SettingsEngineTest, SaveReappliesRigAndRotorOnlyWhenControlIsOffOrTheEndpointChanged)
{
    struct Case {
        const char *name;
        bool rigOn, autoTune, rotorOn;
        const char *key;
        SettingsSnapshot value;
        int rigApplied, rotorApplied;
    };
    const std::vector<Case> cases = {
        {"dead band alone while tuning", true, true, false, "rig_min_freq_change", 25, 0, 0},
        {"transverter LO alone while tuning", true, true, false, "rig_geo_rx_lo_mhz", 10489.75, 0, 0},
        {"rig host while tuning", true, true, false, "rig_host", "192.0.2.8", 1, 0},
        {"any rig change while rig control is off", false, true, false, "rig_min_freq_change", 25, 1, 0},
        {"automatic tuning switched off", true, true, false, "rig_auto_tune", false, 1, 0},
        {"park alone while the rotator is on", false, true, true, "rotor_park_az", 90.0, 0, 0},
        {"rotator protocol while the rotator is on", false, true, true, "rotor_protocol", "gs232b", 0, 1},
        {"any rotator change while it is off", false, true, false, "rotor_park_az", 90.0, 0, 1},
        {"a key of neither", true, true, true, "default_callsign", "N0CALL", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with fresh mirrors. saved is not reset between cases, but all three
        // switches are set again below.
        GlobalData::resetToDefaults();
        CountingRig rig;
        CountingRotor rotor;
        RigService::setInstanceForTests(&rig);
        RotorService::setInstanceForTests(&rotor);
        // The saved state and the mirrors agree on the switches before the change.
        saved["rig_enabled"] = c.rigOn;
        saved["rig_auto_tune"] = c.autoTune;
        saved["rotor_enabled"] = c.rotorOn;
        GlobalData::rigEnabled = c.rigOn;
        GlobalData::rigAutoTune = c.autoTune;
        GlobalData::rotorEnabled = c.rotorOn;
        const settings_engine::SaveResult result = saveWith(c.key, c.value);
        // Unregistered before rig and rotor go out of scope at the end of the iteration.
        RigService::setInstanceForTests(nullptr);
        RotorService::setInstanceForTests(nullptr);
        EXPECT_FALSE(result.failure);
        // Each count is 0 or 1: one save reapplies a service at most once.
        EXPECT_EQ(rig.applied, c.rigApplied);
        EXPECT_EQ(rotor.applied, c.rotorApplied);
    }
}
