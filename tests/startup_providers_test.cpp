/*
 * Tests how startup_providers turns the GlobalData mirrors into rig and rotor connection profiles,
 * and how the providers it installs into RigService and RotorService read those mirrors. Each test
 * sets GlobalData fields, then calls rigProfileFromMirrors, rotorProfileFromMirrors or an
 * installed provider, and checks the result. The fixture resets GlobalData before and after every
 * test. After each test it also restores both services' default providers, so an installed
 * provider never outlives its test.
 */
#include "startup_providers.h"

#include "globaldata.h"
#include "rig_control/rig_controller.h"
#include "platform/preference_store.h"
#include "services/rig_service.h"
#include "services/rotor_service.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

namespace startup_providers_test {

class StartupProvidersTest : public ::testing::Test {
protected:
    // Resetting before the test as well as after it means each test starts from the defaults, even
    // if code run earlier outside this fixture changed GlobalData.
    void SetUp() override { GlobalData::resetToDefaults(); }
    void TearDown() override
    {
        GlobalData::resetToDefaults();
        // Installed providers replace the services' defaults; restoring them here keeps closures
        // that read GlobalData from reaching later tests.
        RigService::restoreDefaultProviders();
        RotorService::restoreDefaultProviders();
    }
};

} // namespace startup_providers_test

using namespace startup_providers_test;

// Only host and password are set, so the other expectations are the values resetToDefaults leaves
// in the mirrors: port 4532, a 1000 ms poll, the transport, the profile id and the client name.
// Optional fields whose mirrors are unset come out as absent optionals, not as empty values.
TEST_F(StartupProvidersTest, RigProfileFromDefaultMirrors)
{
    GlobalData::rigHost = QStringLiteral("shack-pc");
    GlobalData::rigPassword = QStringLiteral("pw");
    const RigConnectionProfile p = startup_providers::rigProfileFromMirrors();
    EXPECT_EQ(p.transportKind, QStringLiteral("rigctld"));
    EXPECT_EQ(p.host, QStringLiteral("shack-pc"));
    EXPECT_EQ(p.port, 4532);
    EXPECT_EQ(p.password, QStringLiteral("pw"));
    EXPECT_EQ(p.pollIntervalMs, 1000);
    EXPECT_EQ(p.profileId, QStringLiteral("icom_ic9700"));
    EXPECT_FALSE(p.username.has_value());
    EXPECT_FALSE(p.knsUser.has_value()); // false is absent, never false
    EXPECT_FALSE(p.civAddress || p.usbDriverHint || p.usbPortIndex || p.serialBaud);
    EXPECT_FALSE(p.bleServiceUuid || p.bleTxCharUuid || p.bleRxCharUuid || p.bleClientUuid);
    EXPECT_EQ(p.bleClientName, QStringLiteral("Pelorin705"));
}

// Each optional field becomes present once its mirror holds a non-empty value (or true, for
// knsUser), and it carries the mirror's value unchanged.
TEST_F(StartupProvidersTest, RigOptionalFieldsPresentWhenSet)
{
    GlobalData::rigUsername = QStringLiteral("op");
    GlobalData::rigKnsUser = true;
    GlobalData::rigCivAddress = QStringLiteral("A2");
    GlobalData::rigUsbDriverHint = QStringLiteral("cp210x");
    GlobalData::rigBleServiceUuid = QStringLiteral("s");
    GlobalData::rigBleTxCharUuid = QStringLiteral("t");
    GlobalData::rigBleRxCharUuid = QStringLiteral("r");
    GlobalData::rigBleClientUuid = QStringLiteral("c");
    GlobalData::rigBleClientName = QStringLiteral("My705");
    const RigConnectionProfile p = startup_providers::rigProfileFromMirrors();
    EXPECT_EQ(p.username, QStringLiteral("op"));
    EXPECT_EQ(p.knsUser, true);
    EXPECT_EQ(p.civAddress, QStringLiteral("A2"));
    EXPECT_EQ(p.usbDriverHint, QStringLiteral("cp210x"));
    EXPECT_EQ(p.bleServiceUuid, QStringLiteral("s"));
    EXPECT_EQ(p.bleTxCharUuid, QStringLiteral("t"));
    EXPECT_EQ(p.bleRxCharUuid, QStringLiteral("r"));
    EXPECT_EQ(p.bleClientUuid, QStringLiteral("c"));
    EXPECT_EQ(p.bleClientName, QStringLiteral("My705"));
}

// A USB port index below zero and a baud of zero or less both count as unset. Zero is a valid
// index but not a valid baud, so index 0 maps to 0 while baud 0 maps to absent. The streamed value
// names the failing case.
TEST_F(StartupProvidersTest, UsbPortIndexAndBaudBounds)
{
    const struct {
        int index;
        std::optional<int> expected;
    } indexes[] = {{-1, std::nullopt}, {-5, std::nullopt}, {0, 0}, {2, 2}};
    for (const auto &c : indexes) {
        GlobalData::rigUsbPortIndex = c.index;
        EXPECT_EQ(startup_providers::rigProfileFromMirrors().usbPortIndex, c.expected) << c.index;
    }
    const struct {
        int baud;
        std::optional<int> expected;
    } bauds[] = {{0, std::nullopt}, {-9600, std::nullopt}, {1, 1}, {19200, 19200}};
    for (const auto &c : bauds) {
        GlobalData::rigSerialBaud = c.baud;
        EXPECT_EQ(startup_providers::rigProfileFromMirrors().serialBaud, c.expected) << c.baud;
    }
}

// bleIdentityStored goes through the installed rig providers, so they are installed first. Only a
// client UUID of exactly 36 characters counts: 35 characters, 37 characters or an empty string all
// give false.
TEST_F(StartupProvidersTest, BleIdentityStoredNeedsExactly36Characters)
{
    const QString uuid36 = QStringLiteral("123e4567-e89b-12d3-a456-426614174000");
    ASSERT_EQ(uuid36.size(), 36);
    const struct {
        QString value;
        bool stored;
    } cases[] = {{uuid36, true}, {uuid36.left(35), false}, {uuid36 + QLatin1Char('0'), false}, {QString(), false}};
    startup_providers::installRigProviders();
    for (const auto &c : cases) {
        GlobalData::rigBleClientUuid = c.value;
        EXPECT_EQ(RigService::bleIdentityStored(), c.stored) << c.value.size();
    }
}

// The providers are closures over GlobalData, not snapshots: changing rigHost between two
// profileProvider calls changes the host they return. Before any change the providers report
// disabled and auto-tune on.
TEST_F(StartupProvidersTest, InstalledRigProvidersReadTheMirrorsAtEachCall)
{
    startup_providers::installRigProviders();
    EXPECT_FALSE(RigService::enabledProvider());
    EXPECT_TRUE(RigService::autoTuneProvider());
    GlobalData::rigEnabled = true;
    GlobalData::rigAutoTune = false;
    GlobalData::rigHost = QStringLiteral("first");
    EXPECT_TRUE(RigService::enabledProvider());
    EXPECT_FALSE(RigService::autoTuneProvider());
    EXPECT_EQ(RigService::profileProvider().host, QStringLiteral("first"));
    GlobalData::rigHost = QStringLiteral("second");
    EXPECT_EQ(RigService::profileProvider().host, QStringLiteral("second"));
}

// An empty profile password logs in to KNS with the configured default, which
// is the setting's value, or its fallback while the operator never set one.
TEST_F(StartupProvidersTest, TheKnsDefaultPasswordComesFromItsSetting)
{
    startup_providers::installRigProviders();
    GlobalData::rigTransportKind = QStringLiteral("kns");
    GlobalData::rigProfileId = QStringLiteral("kenwood_ts890s");
    // The lambda rebuilds the profile on each call, so later mirror changes are seen. The order
    // checked is: the built-in fallback while the setting is empty, then the setting, and then a
    // non-empty profile password, which overrides both.
    auto password = [] { return rig_controller::chooseRigByteTransport(startup_providers::rigProfileFromMirrors()).password; };
    EXPECT_EQ(password(), QStringLiteral("vexto"));
    GlobalData::rigKnsDefaultPassword = QStringLiteral("shack-default");
    EXPECT_EQ(password(), QStringLiteral("shack-default"));
    GlobalData::rigPassword = QStringLiteral("mine");
    EXPECT_EQ(password(), QStringLiteral("mine"));
    // The default password provider in rig_controller is not restored by TearDown, so it is
    // cleared here to keep it from reading GlobalData in later tests.
    rig_controller::setDefaultKnsPasswordProvider(nullptr);
}

// Trimming happens only on the way to the preference store. The mirrors keep the spaces passed in,
// while the stored uuid and name keys hold the trimmed text. The in-memory store is installed as
// the instance so the written keys can be read back, and it is removed at the end.
TEST_F(StartupProvidersTest, BleIdentityStoreSetsMirrorsThenStoresTrimmed)
{
    auto store = std::make_shared<MemoryPreferenceStore>();
    PreferenceStore::setInstanceForTests(store);
    startup_providers::installRigProviders();
    runTask(RigService::bleIdentityStore(QStringLiteral(" 123e4567-e89b-12d3-a456-426614174000 "), QStringLiteral(" Pelorin705 ")));
    EXPECT_EQ(GlobalData::rigBleClientUuid, QStringLiteral(" 123e4567-e89b-12d3-a456-426614174000 ")); // mirrors unchanged
    EXPECT_EQ(GlobalData::rigBleClientName, QStringLiteral(" Pelorin705 "));
    EXPECT_EQ(store->getString(QStringLiteral("rig_ble_client_uuid")), QStringLiteral("123e4567-e89b-12d3-a456-426614174000"));
    EXPECT_EQ(store->getString(QStringLiteral("rig_ble_client_name")), QStringLiteral("Pelorin705"));
    PreferenceStore::setInstanceForTests(nullptr);
}

// Protocol text maps to its RotorProtocol value only on an exact, case-sensitive match; the
// upper-case spelling falls back to rotctld. Without rotorLimitsDeclared no declaredLimits are
// built, and southZero stays absent at its default of 0.
TEST_F(StartupProvidersTest, RotorProfileFromMirrors)
{
    GlobalData::rotorHost = QStringLiteral("rotor-bridge");
    GlobalData::rotorPort = 4001;
    GlobalData::rotorPassword = QStringLiteral("secret");
    GlobalData::rotorProtocol = QStringLiteral("spid_rot2prog");
    GlobalData::rotorNoEndStop = true;
    GlobalData::rotorParkAz = 180.0;
    GlobalData::rotorParkEl = 45.0;
    const RotorConnectionProfile p = startup_providers::rotorProfileFromMirrors();
    EXPECT_EQ(p.host, QStringLiteral("rotor-bridge"));
    EXPECT_EQ(p.port, 4001);
    EXPECT_EQ(p.password, QStringLiteral("secret"));
    EXPECT_EQ(p.protocol, RotorProtocol::spidRot2Prog);
    EXPECT_FALSE(p.declaredLimits.has_value()); // not declared
    EXPECT_FALSE(p.southZero.has_value());
    EXPECT_TRUE(p.noEndStop);
    EXPECT_EQ(p.parkAz, 180.0);
    EXPECT_EQ(p.parkEl, 45.0);

    GlobalData::rotorProtocol = QStringLiteral("SPID_ROT2PROG");
    EXPECT_EQ(startup_providers::rotorProfileFromMirrors().protocol, RotorProtocol::rotctld);
}

TEST_F(StartupProvidersTest, SouthZeroWithAndWithoutDeclaredLimits)
{
    // rotorSouthZero acts as three states for the profile: 0 leaves southZero absent, 2 gives
    // true, and 1 or any other value, such as 3 or -1, gives false. The declared limits' own flag
    // is true only for 2; 0 gives false there.
    const struct {
        int southZero;
        std::optional<bool> profileSouthZero;
        bool limitsSouthZero;
    } cases[] = {{0, std::nullopt, false}, {1, false, false}, {2, true, true}, {3, false, false}, {-1, false, false}};
    for (bool declared : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "declared=" << declared << " southZero=" << c.southZero);
            GlobalData::rotorLimitsDeclared = declared;
            GlobalData::rotorSouthZero = c.southZero;
            GlobalData::rotorMinAz = -180.0;
            GlobalData::rotorMaxAz = 540.0;
            GlobalData::rotorMinEl = 0.0;
            GlobalData::rotorMaxEl = 180.0;
            const RotorConnectionProfile p = startup_providers::rotorProfileFromMirrors();
            EXPECT_EQ(p.southZero, c.profileSouthZero);
            ASSERT_EQ(p.declaredLimits.has_value(), declared);
            if (declared) {
                // Declared limits carry the four mirror bounds, that flag, the "AzEl" kind and
                // userDeclared as their source.
                const RotorLimits expected{-180.0, 540.0, 0.0, 180.0, c.limitsSouthZero, QStringLiteral("AzEl"),
                                           RotorLimitsSource::userDeclared};
                EXPECT_EQ(*p.declaredLimits, expected);
            }
        }
    }
}

// Limits stay declared only when each axis has min not above max and the bounds are numbers. Equal
// elevation ends (0 to 0) are kept, min 400 above max 10 is dropped, and a NaN minAz drops the
// whole set.
TEST_F(StartupProvidersTest, DeclaredLimitsTheWrongWayRoundOrNotFiniteCountAsNotDeclared)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *why;
        double minAz, maxAz, minEl, maxEl;
        bool kept;
    } cases[] = {{"ordered", 0, 450, 0, 180, true},      {"equal elevation ends", 0, 360, 0, 0, true},
                 {"azimuth inverted", 400, 10, 0, 90, false}, {"elevation inverted", 0, 360, 90, 0, false},
                 {"not a number", nan, 360, 0, 90, false}};
    GlobalData::rotorLimitsDeclared = true;
    for (const auto &c : cases) {
        GlobalData::rotorMinAz = c.minAz;
        GlobalData::rotorMaxAz = c.maxAz;
        GlobalData::rotorMinEl = c.minEl;
        GlobalData::rotorMaxEl = c.maxEl;
        EXPECT_EQ(startup_providers::rotorProfileFromMirrors().declaredLimits.has_value(), c.kept) << c.why;
    }
}

// Only the exact lower-case text picks elevation; any other case, leading space, other word or
// empty string gives azimuth.
TEST_F(StartupProvidersTest, ProsistelAxisNeedsTheExactText)
{
    const struct {
        const char *text;
        ProsistelAxis axis;
    } cases[] = {{"elevation", ProsistelAxis::elevation}, {"Elevation", ProsistelAxis::azimuth},
                 {"ELEVATION", ProsistelAxis::azimuth},   {" elevation", ProsistelAxis::azimuth},
                 {"azimuth", ProsistelAxis::azimuth},     {"", ProsistelAxis::azimuth}};
    for (const auto &c : cases) {
        GlobalData::rotorProsistelAxis = QString::fromLatin1(c.text);
        EXPECT_EQ(startup_providers::rotorProfileFromMirrors().prosistelAxis, c.axis) << c.text;
    }
}

// As with the rig providers, the installed rotor providers read GlobalData on each call, and they
// start out disabled.
TEST_F(StartupProvidersTest, InstalledRotorProvidersReadTheMirrorsAtEachCall)
{
    startup_providers::installRotorProviders();
    EXPECT_FALSE(RotorService::enabledProvider());
    GlobalData::rotorEnabled = true;
    GlobalData::rotorHost = QStringLiteral("a");
    EXPECT_TRUE(RotorService::enabledProvider());
    EXPECT_EQ(RotorService::profileProvider().host, QStringLiteral("a"));
    GlobalData::rotorHost = QStringLiteral("b");
    EXPECT_EQ(RotorService::profileProvider().host, QStringLiteral("b"));
}

} // namespace
