/*
 * Tests the settings manager singleton against in-memory preference and secure stores that the
 * fixture installs for each test. A table drives the per-key contract: the default on an empty
 * store, the trimmed and typed value a setter stores, and failure when the stored value has the
 * wrong type. Other tests cover the language mirror in `GlobalData`, setters that write to the
 * secure store, the list of enabled satellites, the atomic-save record and its replay, and the
 * one-time migration that switches satellites off by default. That migration includes a keychain
 * check that can be held until the shell's first frame. Async calls are run to their end with
 * `runTask`, or watched with `TaskProbe` where a test must see a task still pending or failed.
 */
#include "services/settings_manager.h"

#include "globaldata.h"
#include "platform/preference_store.h"
#include "services/app_secrets.h"
#include "support/fake_clock.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "utils/change_notifier.h"

#include <QCoroSignal>
#include <QVariant>

#include <gtest/gtest.h>

#include <optional>

#include <functional>

namespace {

// A memory store whose writes can be held back or refused.
class ControlledPreferenceStore : public MemoryPreferenceStore {
public:
    // A refused write returns false without touching the entries. A held write waits for `gate` to
    // signal and only then goes to the memory store, so a test can look at state while the write
    // is still pending.
    QCoro::Task<bool> set(QString key, PrefValue value) override
    {
        if (refuseWrites)
            co_return false;
        if (holdWrites) {
            auto released = qCoro(&gate, &ChangeNotifier::changed);
            co_await std::move(released);
        }
        co_return co_await MemoryPreferenceStore::set(std::move(key), std::move(value));
    }
    // Removal can be refused but is never held.
    QCoro::Task<bool> remove(QString key) override
    {
        if (refuseWrites)
            co_return false;
        co_return co_await MemoryPreferenceStore::remove(key);
    }
    // Puts an entry straight into the map, skipping the refuse and hold switches, so tests can
    // arrange stored state, including values of the wrong type.
    void put(const QString &key, PrefValue v) { m_entries.emplace_back(key, std::move(v)); }

    bool refuseWrites = false;
    bool holdWrites = false;
    ChangeNotifier gate;
};

class SettingsManagerTest : public ::testing::Test {
protected:
    // Each test gets fresh stores, installed through `ScopedStores`, and starts from default
    // `GlobalData` mirrors such as the language code.
    void SetUp() override
    {
        prefs = std::make_shared<ControlledPreferenceStore>();
        secrets = std::make_shared<MemorySecureStore>();
        stores.emplace(prefs, secrets);
        GlobalData::resetToDefaults();
    }
    void TearDown() override
    {
        // The scoped stores are removed before the mirrors are reset, because `setLanguageCode`
        // writes into `GlobalData` during a test.
        stores.reset();
        GlobalData::resetToDefaults();
    }

    static SettingsManager &sm() { return SettingsManager::instance(); }

    // Reads the raw store rather than going through the manager, so tests see exactly the type
    // that was written, for example `qint64` rather than `int`.
    std::optional<PrefValue> stored(const char *key) const { return prefs->value(QString::fromLatin1(key)); }
    void put(const char *key, PrefValue v) { prefs->put(QString::fromLatin1(key), std::move(v)); }

    std::shared_ptr<ControlledPreferenceStore> prefs;
    std::shared_ptr<MemorySecureStore> secrets;
    std::optional<ScopedStores> stores;
};

// ---- getters and setters ----------------------------------------------------

template <typename T>
std::function<QVariant()> getter(QCoro::Task<T> (SettingsManager::*fn)())
{
    // Wraps a typed getter in a `QVariant`, so table rows of different value types share one
    // column and run only when the test calls them.
    return [fn] { return QVariant::fromValue(runTask((SettingsManager::instance().*fn)())); };
}

template <typename A, typename V>
std::function<bool()> setter(QCoro::Task<bool> (SettingsManager::*fn)(A), V v)
{
    // The sample value is copied into the lambda, so the setter runs with it whenever a test calls
    // `set`.
    return [fn, v] { return runTask((SettingsManager::instance().*fn)(v)); };
}

// A null `get` skips the default test and the wrong-type test for that key. A null `set` skips the
// setter test.
struct KeyCase {
    const char *key;
    std::function<QVariant()> get;
    QVariant defaultValue;       // what the getter gives on an empty store
    std::function<bool()> set;   // runs the setter with a sample input
    PrefValue expectedStored;    // what the store holds afterwards
};

// Lets googletest print a case as its key instead of as raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.key; }

QVariant text(const char *s) { return QVariant(QString::fromUtf8(s)); }
PrefValue ptext(const char *s) { return PrefValue(QString::fromUtf8(s)); }

const std::vector<KeyCase> &keyCases()
{
    using S = SettingsManager;
    // The rows pin the trimming rules. Hosts, the CI-V address, the USB driver hint, the BLE UUIDs
    // and the username are trimmed. The profile id is stored with its spaces. The APRS call sign
    // is trimmed and upper-cased. Integers are stored as `qint64` and reals as `double`. Rows with
    // no setter expect an empty text in the store.
    static const std::vector<KeyCase> cases = {
        {"rig_enabled", getter(&S::getRigEnabled), QVariant(false), setter(&S::setRigEnabled, true), PrefValue(true)},
        {"rig_auto_tune", getter(&S::getRigAutoTune), QVariant(true), setter(&S::setRigAutoTune, false), PrefValue(false)},
        {"rig_host", getter(&S::getRigHost), text(""), setter(&S::setRigHost, QStringLiteral("  192.168.1.20 \t")), ptext("192.168.1.20")},
        {"rig_port", getter(&S::getRigPort), QVariant(4532), setter(&S::setRigPort, 4533), PrefValue(qint64(4533))},
        {"rig_profile_id", getter(&S::getRigProfileId), text("icom_ic9700"), setter(&S::setRigProfileId, QStringLiteral(" ic705 ")), ptext(" ic705 ")},
        {"rig_min_freq_change", getter(&S::getRigMinFreqChange), QVariant(0), setter(&S::setRigMinFreqChange, 25), PrefValue(qint64(25))},
        {"rig_transport_kind", getter(&S::getRigTransportKind), text("rigctld"), setter(&S::setRigTransportKind, QStringLiteral("tcp")), ptext("tcp")},
        {"rig_civ_address", getter(&S::getRigCivAddress), text(""), setter(&S::setRigCivAddress, QStringLiteral(" A2 ")), ptext("A2")},
        {"rig_usb_driver_hint", getter(&S::getRigUsbDriverHint), text(""), setter(&S::setRigUsbDriverHint, QStringLiteral(" cp210x\n")), ptext("cp210x")},
        {"rig_usb_port_index", getter(&S::getRigUsbPortIndex), QVariant(-1), setter(&S::setRigUsbPortIndex, 2), PrefValue(qint64(2))},
        {"rig_serial_baud", getter(&S::getRigSerialBaud), QVariant(0), setter(&S::setRigSerialBaud, 19200), PrefValue(qint64(19200))},
        {"rig_ble_service_uuid", getter(&S::getRigBleServiceUuid), text(""), setter(&S::setRigBleServiceUuid, QStringLiteral(" abcd ")), ptext("abcd")},
        {"rig_ble_tx_char_uuid", getter(&S::getRigBleTxCharUuid), text(""), setter(&S::setRigBleTxCharUuid, QStringLiteral(" tx ")), ptext("tx")},
        {"rig_ble_rx_char_uuid", getter(&S::getRigBleRxCharUuid), text(""), setter(&S::setRigBleRxCharUuid, QStringLiteral(" rx ")), ptext("rx")},
        {"rig_username", getter(&S::getRigUsername), text(""), setter(&S::setRigUsername, QStringLiteral(" op ")), ptext("op")},
        {"rig_kns_user", getter(&S::getRigKnsUser), QVariant(false), setter(&S::setRigKnsUser, true), PrefValue(true)},
        {"rig_geo_tx_lo_mhz", getter(&S::getRigGeoTxLoMHz), QVariant(0.0), setter(&S::setRigGeoTxLoMHz, 1968.0), PrefValue(1968.0)},
        {"rig_geo_rx_lo_mhz", getter(&S::getRigGeoRxLoMHz), QVariant(0.0), setter(&S::setRigGeoRxLoMHz, 9750.5), PrefValue(9750.5)},
        {"rotor_enabled", getter(&S::getRotorEnabled), QVariant(false), setter(&S::setRotorEnabled, true), PrefValue(true)},
        {"rotor_host", getter(&S::getRotorHost), text(""), setter(&S::setRotorHost, QStringLiteral(" rotor.local ")), ptext("rotor.local")},
        {"rotor_port", getter(&S::getRotorPort), QVariant(4533), setter(&S::setRotorPort, 12000), PrefValue(qint64(12000))},
        {"rotor_protocol", getter(&S::getRotorProtocol), text("rotctld"), setter(&S::setRotorProtocol, QStringLiteral("gs232b")), ptext("gs232b")},
        {"rotor_limits_declared", getter(&S::getRotorLimitsDeclared), QVariant(false), setter(&S::setRotorLimitsDeclared, true), PrefValue(true)},
        {"rotor_min_az", getter(&S::getRotorMinAz), QVariant(0.0), setter(&S::setRotorMinAz, -180.0), PrefValue(-180.0)},
        {"rotor_max_az", getter(&S::getRotorMaxAz), QVariant(360.0), setter(&S::setRotorMaxAz, 450.0), PrefValue(450.0)},
        {"rotor_min_el", getter(&S::getRotorMinEl), QVariant(0.0), setter(&S::setRotorMinEl, 5.0), PrefValue(5.0)},
        {"rotor_max_el", getter(&S::getRotorMaxEl), QVariant(90.0), setter(&S::setRotorMaxEl, 180.0), PrefValue(180.0)},
        {"rotor_south_zero", getter(&S::getRotorSouthZero), QVariant(0), setter(&S::setRotorSouthZero, 2), PrefValue(qint64(2))},
        {"rotor_no_end_stop", getter(&S::getRotorNoEndStop), QVariant(false), setter(&S::setRotorNoEndStop, true), PrefValue(true)},
        {"rotor_park_az", getter(&S::getRotorParkAz), QVariant(0.0), setter(&S::setRotorParkAz, 180.0), PrefValue(180.0)},
        {"rotor_park_el", getter(&S::getRotorParkEl), QVariant(0.0), setter(&S::setRotorParkEl, 90.0), PrefValue(90.0)},
        {"rotor_prosistel_axis", getter(&S::getRotorProsistelAxis), text("azimuth"), setter(&S::setRotorProsistelAxis, QStringLiteral("elevation")), ptext("elevation")},
        {"default_callsign", getter(&S::getDefaultCallsign), text(""), nullptr, ptext("")},
        {"default_grid_location", getter(&S::getDefaultGridLocation), text(""), nullptr, ptext("")},
        {"default_email", getter(&S::getDefaultEmail), text(""), nullptr, ptext("")},
        {"aprs_enabled", nullptr, QVariant(), setter(&S::setAprsEnabled, true), PrefValue(true)},
        {"aprs_callsign", nullptr, QVariant(), setter(&S::setAprsCallsign, QStringLiteral("  dl1abc-9 ")), ptext("DL1ABC-9")},
        {"collapsible_qso_list", nullptr, QVariant(), setter(&S::setCollapsibleQsoList, false), PrefValue(false)},
    };
    return cases;
}

// Adds the table row as a parameter to the store fixture.
class SettingsKeyTest : public SettingsManagerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SettingsKeyTest, EmptyStoreGivesTheDefault)
{
    const KeyCase &c = GetParam();
    if (!c.get)
        GTEST_SKIP() << "no getter for this key";
    EXPECT_EQ(c.get(), c.defaultValue);
}

TEST_P(SettingsKeyTest, SetterStoresTheValueWithItsTypeAndGetterReadsIt)
{
    const KeyCase &c = GetParam();
    if (!c.set)
        GTEST_SKIP() << "written by the settings page, not by a setter";
    // The setter must report success, and the raw stored value must match both in type and in
    // content.
    EXPECT_TRUE(c.set());
    ASSERT_TRUE(stored(c.key).has_value());
    EXPECT_EQ(*stored(c.key), c.expectedStored);
    if (c.get) {
        // Integer keys are held as `qint64` but read back through an `int` getter, so the expected
        // `QVariant` is turned into an `int` before comparing. For example, stored 4533 must read
        // back as `QVariant(int 4533)`.
        const QVariant expected = std::visit([](const auto &v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, qint64>)
                return QVariant(static_cast<int>(v));
            else
                return QVariant::fromValue(v);
        }, c.expectedStored);
        EXPECT_EQ(c.get(), expected);
    }
}

TEST_P(SettingsKeyTest, ValueOfAnotherTypeMakesTheGetterFail)
{
    const KeyCase &c = GetParam();
    if (!c.get)
        GTEST_SKIP() << "no getter for this key";
    // A list is never a valid value of any of these keys.
    put(c.key, PrefValue(QStringList{QStringLiteral("x")}));
    // The getter is called inside a coroutine, so a failure inside it is caught by the probe as a
    // failed task rather than leaving the test body.
    TaskProbe<QVariant> probe([](std::function<QVariant()> get) -> QCoro::Task<QVariant> { co_return get(); }(c.get));
    // Nothing in the wrapped coroutine waits, so the task has finished by the time the probe is
    // checked.
    ASSERT_TRUE(probe.done());
    EXPECT_TRUE(probe.failed());
}

// Each instance is named after its key, which is made of letters and underscores, as googletest
// names need.
INSTANTIATE_TEST_SUITE_P(Schema, SettingsKeyTest, ::testing::ValuesIn(keyCases()),
                         [](const auto &info) { return std::string(info.param.key); });

// A text value for an integer key, a boolean for a text key and a text value for a real key each
// make the getter fail, with a message that says the value "is not a" certain type.
TEST_F(SettingsManagerTest, WronglyTypedValueFailsWithATypeError)
{
    put("rig_port", PrefValue(QStringLiteral("4532")));
    put("default_callsign", PrefValue(true));
    put("rotor_max_az", PrefValue(QStringLiteral("360")));

    TaskProbe<int> port(sm().getRigPort());
    TaskProbe<QString> call(sm().getDefaultCallsign());
    TaskProbe<double> maxAz(sm().getRotorMaxAz());
    for (const QString &err : {port.error(), call.error(), maxAz.error()})
        EXPECT_TRUE(err.contains(QStringLiteral("is not a"))) << err.toStdString();
    EXPECT_TRUE(port.failed() && call.failed() && maxAz.failed());
}

TEST_F(SettingsManagerTest, IntegerBeyondIntRangeFailsInsteadOfWrapping)
{
    // 2^40 has all of its low 32 bits at zero, so if it wrapped it would read as port 0. The
    // getter must fail instead.
    put("rig_port", PrefValue(qint64(1) << 40));
    TaskProbe<int> port(sm().getRigPort());
    EXPECT_TRUE(port.failed());
}

TEST_F(SettingsManagerTest, DoubleKeyAcceptsAWholeNumberWrittenAsInteger)
{
    // A real-valued key accepts a whole number stored as an integer, so 450 reads as 450.0.
    put("rotor_max_az", PrefValue(qint64(450)));
    EXPECT_DOUBLE_EQ(runTask(sm().getRotorMaxAz()), 450.0);
}

TEST_F(SettingsManagerTest, LanguageMirrorChangesOnlyAfterTheStoreAcceptedTheWrite)
{
    // With writes held, processing events lets the setter run up to the gate. The mirror must
    // still hold the reset value "en" there.
    prefs->holdWrites = true;
    TaskProbe<bool> probe(sm().setLanguageCode(QStringLiteral("ar")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(probe.done());
    EXPECT_EQ(GlobalData::languageCode, QStringLiteral("en"));

    // Once the gate opens, the write completes, and only then does the mirror change to the new
    // code.
    prefs->gate.notifyListeners();
    ASSERT_TRUE(probe.wait());
    EXPECT_TRUE(probe.value());
    EXPECT_EQ(GlobalData::languageCode, QStringLiteral("ar"));
    EXPECT_EQ(*stored("language_code"), ptext("ar"));
}

TEST_F(SettingsManagerTest, RefusedLanguageWriteLeavesTheMirror)
{
    // When the store refuses the write, the setter returns false and the mirror keeps the old
    // code.
    prefs->refuseWrites = true;
    EXPECT_FALSE(runTask(sm().setLanguageCode(QStringLiteral("de"))));
    EXPECT_EQ(GlobalData::languageCode, QStringLiteral("en"));
}

TEST_F(SettingsManagerTest, SecretSettersTrimAndUseTheSecureStoreOnly)
{
    EXPECT_TRUE(runTask(sm().setAprsIsPasscode(QStringLiteral("  12345 "))));
    EXPECT_TRUE(runTask(sm().setVelloxApiKey(QStringLiteral("\tabc.def \n"))));
    EXPECT_EQ(secrets->values.value(QStringLiteral("aprs_is_passcode")), QStringLiteral("12345"));
    EXPECT_EQ(secrets->values.value(QStringLiteral("vellox_api_key")), QStringLiteral("abc.def"));
    // The plain preference store stays empty, so these secrets are written only to the secure
    // store.
    EXPECT_TRUE(prefs->keys().isEmpty());
}

TEST_F(SettingsManagerTest, RefusedSecretWriteIsReported)
{
    // With secure writes failing, both setters report false and nothing is kept.
    secrets->failWrites = true;
    EXPECT_FALSE(runTask(sm().setAprsIsPasscode(QStringLiteral("12345"))));
    EXPECT_FALSE(runTask(sm().setVelloxApiKey(QStringLiteral("k"))));
    EXPECT_TRUE(secrets->values.isEmpty());
}

TEST_F(SettingsManagerTest, BleClientIdentityIsStoredTrimmed)
{
    // Both parts of the client identity are trimmed and stored under their own keys.
    EXPECT_TRUE(runTask(sm().setRigBleClientIdentity(QStringLiteral(" 1234-abcd "), QStringLiteral(" Pelorin desk "))));
    EXPECT_EQ(*stored("rig_ble_client_uuid"), ptext("1234-abcd"));
    EXPECT_EQ(*stored("rig_ble_client_name"), ptext("Pelorin desk"));
}

// ---- satellite switches -------------------------------------------------------

TEST_F(SettingsManagerTest, NoSatelliteKeysGiveAnEmptyList)
{
    // With no satellite keys stored, the list is empty.
    EXPECT_TRUE(runTask(sm().getEnabledSatellites()).isEmpty());
}

TEST_F(SettingsManagerTest, OnlyQo100OnGivesExactlyThatName)
{
    put("sat_QO-100", PrefValue(true));
    EXPECT_EQ(runTask(sm().getEnabledSatellites()), QStringList{QStringLiteral("QO-100")});
}

// The list follows catalogue order, not the order the keys were stored in. A false switch, an
// unknown name and a lower-cased variant of a catalogue name are all left out. The test needs a
// catalogue of at least six names.
TEST_F(SettingsManagerTest, EnabledSatellitesComeInCatalogueOrderAndUnknownNamesAreIgnored)
{
    const QStringList &all = SatelliteData::appSatellites();
    put(("sat_" + all.last()).toUtf8().constData(), PrefValue(true));
    put(("sat_" + all.first()).toUtf8().constData(), PrefValue(true));
    put(("sat_" + all.at(5)).toUtf8().constData(), PrefValue(false));
    put("sat_NOT-A-SATELLITE", PrefValue(true));
    put(("sat_" + all.at(3).toLower()).toUtf8().constData(), PrefValue(true)); // names are exact
    EXPECT_EQ(runTask(sm().getEnabledSatellites()), (QStringList{all.first(), all.last()}));
}

// The static check reads only the store it is given. The installed store has no such key, so the
// instance reports false for the same name.
TEST_F(SettingsManagerTest, SatelliteEnabledInReadsTheGivenStore)
{
    MemoryPreferenceStore other;
    runTask(other.setBool(QStringLiteral("sat_ISS"), true));
    EXPECT_TRUE(SettingsManager::satelliteEnabledIn(other, QStringLiteral("ISS")));
    EXPECT_FALSE(SettingsManager::satelliteEnabledIn(other, QStringLiteral("AO-7")));
    EXPECT_FALSE(runTask(sm().getSatelliteEnabled(QStringLiteral("ISS"))));
}

// ---- snapshot record ------------------------------------------------------------

TEST_F(SettingsManagerTest, BuildSnapshotKeepsOrderAndTypes)
{
    // A fixed clock makes `ts` predictable. The record begins with `v` and `ts`, then the first 24
    // snapshot keys up to and including `language_code`, then `sat_selections`, then the other 34
    // of the 58 keys.
    ScopedFakeClock clock(1767225600123);
    SettingsManager::SnapshotValues v;
    v.satSelections.insert(QStringLiteral("ISS"), true);
    const SettingsSnapshot j = SettingsManager::buildSnapshot(v);

    QStringList order;
    for (auto it = j.begin(); it != j.end(); ++it)
        order.append(QString::fromStdString(it.key()));
    QStringList expected = {QStringLiteral("v"), QStringLiteral("ts")};
    const QStringList &keys = SettingsManager::snapshotKeys();
    const qsizetype split = keys.indexOf(QStringLiteral("language_code")) + 1;
    EXPECT_EQ(split, 24);
    expected += keys.mid(0, split);
    expected += QStringLiteral("sat_selections");
    expected += keys.mid(split);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(keys.size(), 58);

    EXPECT_EQ(j["v"], 1);
    EXPECT_EQ(j["ts"].get<qint64>(), 1767225600123);
    // Real-valued keys stay floats even at whole values. The dump check makes sure a font scale of
    // 1 is written as `1.0`.
    EXPECT_TRUE(j["min_pass_angle"].is_number_float());
    EXPECT_TRUE(j["font_scale"].is_number_float());
    EXPECT_TRUE(j["rotor_max_az"].is_number_float());
    EXPECT_TRUE(j["rig_port"].is_number_integer());
    EXPECT_EQ(j["rig_usb_port_index"].get<int>(), -1);
    EXPECT_TRUE(j["previous_callsigns"].is_array());
    EXPECT_EQ(j["sat_selections"]["ISS"], true);
    EXPECT_NE(j.dump().find("\"font_scale\":1.0"), std::string::npos);
}

// Neither the secret key names nor the secret values set on the snapshot values reach the stored
// record, while an ordinary value such as the rig host does. Beginning a save sets the flag and
// stores the record. Ending it clears the flag and removes the record, after which recovery finds
// nothing to replay.
TEST_F(SettingsManagerTest, StoredRecordNeverHoldsASecretAndACompletedSaveLeavesNoTrace)
{
    SettingsManager::SnapshotValues v;
    v.n2yoApiKey = QStringLiteral("N2YO-SECRET");
    v.skedwireApiKey = QStringLiteral("SKED-SECRET");
    v.velloxApiKey = QStringLiteral("VELLOX-SECRET");
    v.aprsIsPasscode = QStringLiteral("31337");
    v.rigPassword = QStringLiteral("RIG-SECRET");
    v.rotorPassword = QStringLiteral("ROTOR-SECRET");
    v.rigHost = QStringLiteral("radio.lan");
    SettingsSnapshot record = SettingsManager::buildSnapshot(v);

    runTask(sm().beginAtomicSave(record));
    EXPECT_EQ(*stored("settings_save_in_flight"), PrefValue(true));
    const auto text = stored("settings_atomic_snapshot");
    ASSERT_TRUE(text.has_value());
    const QString recordText = std::get<QString>(*text);
    for (const QString &secret : AppSecrets::keys())
        EXPECT_FALSE(recordText.contains(secret)) << secret.toStdString();
    for (const char *value : {"N2YO-SECRET", "SKED-SECRET", "VELLOX-SECRET", "31337", "RIG-SECRET", "ROTOR-SECRET"})
        EXPECT_FALSE(recordText.contains(QLatin1String(value))) << value;
    EXPECT_TRUE(recordText.contains(QStringLiteral("radio.lan")));

    runTask(sm().endAtomicSave());
    EXPECT_EQ(*stored("settings_save_in_flight"), PrefValue(false));
    EXPECT_FALSE(stored("settings_atomic_snapshot").has_value());
    EXPECT_FALSE(runTask(sm().recoverFromSnapshotIfNeeded()));
}

TEST_F(SettingsManagerTest, RefusedBracketWriteFailsTheSave)
{
    prefs->refuseWrites = true;
    // The coroutine reaches `co_return true` only if `beginAtomicSave` succeeds. A refused bracket
    // write must make the whole task fail, not return false.
    TaskProbe<bool> begin([]() -> QCoro::Task<bool> {
        SettingsSnapshot record = SettingsSnapshot::object();
        record["v"] = 1;
        co_await SettingsManager::instance().beginAtomicSave(record);
        co_return true;
    }());
    ASSERT_TRUE(begin.wait());
    EXPECT_TRUE(begin.failed());
}

// ---- replay -----------------------------------------------------------------------

struct ReplayCase {
    // `expected` keys must be stored with exactly that value and type, and `absent` keys must be
    // missing after the replay.
    const char *name;
    const char *record; // nullptr: no record stored
    bool expectedResult;
    std::vector<std::pair<const char *, PrefValue>> expected;
    std::vector<const char *> absent;
};

void PrintTo(const ReplayCase &c, std::ostream *os) { *os << c.name; }

class ReplayTest : public SettingsManagerTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayTest, ReplaysAsExpectedAndClosesTheBracket)
{
    const ReplayCase &c = GetParam();
    // The save flag is set, and two baseline values are stored so that a skipped or refused entry
    // visibly leaves them as they were.
    put("settings_save_in_flight", PrefValue(true));
    put("aprs_enabled", PrefValue(false));
    put("rig_port", PrefValue(qint64(4532)));
    if (c.record)
        put("settings_atomic_snapshot", PrefValue(QString::fromUtf8(c.record)));

    EXPECT_EQ(runTask(sm().recoverFromSnapshotIfNeeded()), c.expectedResult);
    // Applied or not, the record goes with the flag: a later flag must never find it.
    EXPECT_EQ(*stored("settings_save_in_flight"), PrefValue(false));
    EXPECT_FALSE(stored("settings_atomic_snapshot").has_value());
    for (const auto &[key, value] : c.expected) {
        ASSERT_TRUE(stored(key).has_value()) << key;
        EXPECT_EQ(*stored(key), value) << key;
    }
    for (const char *key : c.absent)
        EXPECT_FALSE(stored(key).has_value()) << key;
}

// Whole-number keys drop a fraction toward zero: 80.9 becomes 80 and -7.9 becomes -7. A whole
// number for a real-valued key is stored as 10.0. A missing version or a version other than 1, an
// undecodable text, a non-object or no record at all applies nothing and returns false. Entries of
// the wrong kind, and numbers too large for their type, are skipped one by one while the rest
// still apply. Lists keep only their text items. `sat_selections` must be an object, and only its
// boolean values are applied.
INSTANTIATE_TEST_SUITE_P(Records, ReplayTest, ::testing::Values(
    ReplayCase{"PortCutTowardZero", R"({"v": 1, "ts": 1, "rig_port": 80.9, "sat_selections": {"ISS": false}})", true,
               {{"rig_port", PrefValue(qint64(80))}, {"sat_ISS", PrefValue(false)}}, {}},
    ReplayCase{"OtherVersion", R"({"v": 2, "ts": 1, "rig_port": 80, "sat_selections": {"ISS": true}})", false,
               {{"rig_port", PrefValue(qint64(4532))}}, {"sat_ISS"}},
    ReplayCase{"NoVersion", R"({"ts": 1, "rig_port": 80})", false, {{"rig_port", PrefValue(qint64(4532))}}, {}},
    ReplayCase{"TextForABoolean", R"({"v": 1, "ts": 1, "aprs_enabled": "true", "rig_enabled": true})", true,
               {{"aprs_enabled", PrefValue(false)}, {"rig_enabled", PrefValue(true)}}, {}},
    ReplayCase{"NoRecord", nullptr, false, {{"aprs_enabled", PrefValue(false)}, {"rig_port", PrefValue(qint64(4532))}}, {}},
    ReplayCase{"Undecodable", R"({"v": 1, "rig_port": 8)", false, {{"rig_port", PrefValue(qint64(4532))}}, {}},
    ReplayCase{"NotAnObject", R"([1, 2, 3])", false, {{"rig_port", PrefValue(qint64(4532))}}, {}},
    ReplayCase{"NegativeIntegerAndWholeDouble",
               R"({"v": 1, "notif_minutes_before": -7.9, "min_pass_angle": 10, "font_scale": 1.25, "rotor_south_zero": 2})", true,
               {{"notif_minutes_before", PrefValue(qint64(-7))}, {"min_pass_angle", PrefValue(10.0)},
                {"font_scale", PrefValue(1.25)}, {"rotor_south_zero", PrefValue(qint64(2))}}, {}},
    ReplayCase{"WrongKindsAreSkipped",
               R"({"v": 1, "font_scale": "1.2", "rig_host": 5, "rig_port": true, "tips_enabled": 1, "default_callsign": ["X"],
                   "previous_callsigns": "DL1ABC", "rotor_port": 1e300, "rig_serial_baud": 18446744073709551615})", true,
               {{"rig_port", PrefValue(qint64(4532))}},
               {"font_scale", "rig_host", "tips_enabled", "default_callsign", "previous_callsigns", "rotor_port", "rig_serial_baud"}},
    ReplayCase{"ListKeepsOnlyTexts", R"({"v": 1, "previous_callsigns": ["DL1ABC", 3, null, "DL2XYZ"], "aprs_callsign": "DL1ABC-9"})", true,
               {{"previous_callsigns", PrefValue(QStringList{QStringLiteral("DL1ABC"), QStringLiteral("DL2XYZ")})},
                {"aprs_callsign", ptext("DL1ABC-9")}}, {}},
    ReplayCase{"SatSelectionsOnlyBooleans", R"({"v": 1, "sat_selections": {"AO-7": true, "FO-29": "yes", "RS-44": 1}})", true,
               {{"sat_AO-7", PrefValue(true)}}, {"sat_FO-29", "sat_RS-44"}},
    ReplayCase{"SatSelectionsNotAnObject", R"({"v": 1, "sat_selections": ["ISS"], "rig_enabled": false})", true,
               {{"rig_enabled", PrefValue(false)}}, {"sat_ISS"}}
), [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsManagerTest, ReplayWithoutTheFlagTouchesNothing)
{
    // A flag stored as the text "true" rather than a boolean doesn't count as set, so recovery
    // applies nothing and leaves both entries as they are.
    put("settings_atomic_snapshot", PrefValue(QStringLiteral(R"({"v": 1, "rig_port": 80})")));
    put("settings_save_in_flight", PrefValue(QStringLiteral("true")));
    EXPECT_FALSE(runTask(sm().recoverFromSnapshotIfNeeded()));
    EXPECT_FALSE(stored("rig_port").has_value());
    EXPECT_TRUE(stored("settings_atomic_snapshot").has_value());
    EXPECT_EQ(*stored("settings_save_in_flight"), PrefValue(QStringLiteral("true")));
}

TEST_F(SettingsManagerTest, SecretInARecordGoesToTheSecureStoreOnly)
{
    put("settings_save_in_flight", PrefValue(true));
    // A text secret in a record goes to the secure store alone. A secret given as a number is
    // skipped.
    put("settings_atomic_snapshot", PrefValue(QStringLiteral(R"({"v": 1, "n2yo_api_key": "K-1", "rig_password": 7})")));
    EXPECT_TRUE(runTask(sm().recoverFromSnapshotIfNeeded()));
    EXPECT_EQ(secrets->values.value(QStringLiteral("n2yo_api_key")), QStringLiteral("K-1"));
    EXPECT_FALSE(secrets->values.contains(QStringLiteral("rig_password")));
    EXPECT_FALSE(stored("n2yo_api_key").has_value());
}

TEST_F(SettingsManagerTest, FullRecordReplaysEveryKeyWithItsType)
{
    SettingsManager::SnapshotValues v;
    v.defaultCallsign = QStringLiteral("DL1ABC");
    v.previousCallsigns = {QStringLiteral("DL0OLD")};
    v.minPassAngle = 15.0;
    v.notifMinutesBefore = 10;
    v.fontScale = 1.1;
    v.languageCode = QStringLiteral("fr");
    v.satSelections = {{QStringLiteral("ISS"), true}, {QStringLiteral("AO-7"), false}};
    v.rigPort = 4000;
    v.rotorMaxAz = 450.0;
    v.rotorProsistelAxis = QStringLiteral("elevation");
    // Round trip: the built record is stored by `beginAtomicSave` and applied by recovery, and
    // each key must come back with the type it had.
    runTask(sm().beginAtomicSave(SettingsManager::buildSnapshot(v)));

    EXPECT_TRUE(runTask(sm().recoverFromSnapshotIfNeeded()));
    EXPECT_EQ(*stored("default_callsign"), ptext("DL1ABC"));
    EXPECT_EQ(*stored("previous_callsigns"), PrefValue(QStringList{QStringLiteral("DL0OLD")}));
    EXPECT_EQ(*stored("min_pass_angle"), PrefValue(15.0));
    EXPECT_EQ(*stored("notif_minutes_before"), PrefValue(qint64(10)));
    EXPECT_EQ(*stored("font_scale"), PrefValue(1.1));
    EXPECT_EQ(*stored("language_code"), ptext("fr"));
    EXPECT_EQ(*stored("sat_ISS"), PrefValue(true));
    EXPECT_EQ(*stored("sat_AO-7"), PrefValue(false));
    EXPECT_EQ(*stored("rig_port"), PrefValue(qint64(4000)));
    EXPECT_EQ(*stored("rotor_max_az"), PrefValue(450.0));
    EXPECT_EQ(*stored("rotor_prosistel_axis"), ptext("elevation"));
    EXPECT_EQ(*stored("settings_save_in_flight"), PrefValue(false));
    // The mirrors are filled later by start-up, not by the replay.
    EXPECT_EQ(GlobalData::languageCode, QStringLiteral("en"));
    // An empty secret of the built map was never part of the record.
    EXPECT_TRUE(secrets->values.isEmpty());
}

// ---- satellite migration --------------------------------------------------------------

TEST_F(SettingsManagerTest, FormerDefaultOnSetIsInTheCatalogueInItsOrder)
{
    // Starting `last` at -1 also catches a name missing from the catalogue, since `indexOf` would
    // give -1 and fail the strict greater-than check.
    const QStringList &former = SettingsManager::formerDefaultOnSatellites();
    EXPECT_EQ(former.size(), 88);
    qsizetype last = -1;
    for (const QString &name : former) {
        const qsizetype at = SatelliteData::appSatellites().indexOf(name);
        EXPECT_GT(at, last) << name.toStdString();
        last = at;
    }
}

TEST_F(SettingsManagerTest, FreshInstallWritesNothingAndRunsOnce)
{
    // On a fresh install the migration turns nothing on and writes only its marker.
    EXPECT_EQ(runTask(sm().applySatelliteDefaultOffOnce()), 0);
    EXPECT_EQ(prefs->keys(), QStringList{QStringLiteral("satellites_default_off_applied")});
    EXPECT_EQ(*stored("satellites_default_off_applied"), PrefValue(true));

    put("default_callsign", PrefValue(QStringLiteral("DL1ABC")));
    // Once the marker is set, a later run returns 0 and writes nothing, even after the install
    // shows signs of use. The two keys are the marker and the call sign.
    EXPECT_EQ(runTask(sm().applySatelliteDefaultOffOnce()), 0);
    EXPECT_EQ(prefs->keys().size(), 2);
}

TEST_F(SettingsManagerTest, InstallInUseGetsTheFormerDefaultsExceptStoredSwitches)
{
    put("default_callsign", PrefValue(QStringLiteral("DL1ABC")));
    put("sat_ISS", PrefValue(false));
    // The call sign marks the install as in use, so each of the 88 former defaults is switched on
    // except ISS, which already has a stored switch. That gives 87.
    EXPECT_EQ(runTask(sm().applySatelliteDefaultOffOnce()), 87);

    EXPECT_EQ(*stored("sat_ISS"), PrefValue(false));
    const QStringList &former = SettingsManager::formerDefaultOnSatellites();
    for (const QString &name : SatelliteData::appSatellites()) {
        const auto v = prefs->value(QStringLiteral("sat_") + name);
        if (name == QStringLiteral("ISS"))
            continue;
        if (former.contains(name))
            EXPECT_EQ(v, std::optional<PrefValue>(PrefValue(true))) << name.toStdString();
        else
            EXPECT_FALSE(v.has_value()) << name.toStdString();
    }
    EXPECT_EQ(*stored("satellites_default_off_applied"), PrefValue(true));
    EXPECT_EQ(runTask(sm().applySatelliteDefaultOffOnce()), 0);
}

TEST_F(SettingsManagerTest, NonBooleanSwitchFailsTheMigrationWhichRunsAgainLater)
{
    put("default_grid_location", PrefValue(QStringLiteral("JO62")));
    // A text value where a boolean switch is expected makes the migration fail before the marker
    // is written, so the migration will run again later.
    put("sat_AO-7", PrefValue(QStringLiteral("on")));
    TaskProbe<int> probe(sm().applySatelliteDefaultOffOnce());
    ASSERT_TRUE(probe.wait());
    EXPECT_TRUE(probe.failed());
    EXPECT_FALSE(stored("satellites_default_off_applied").has_value());
}

// A secure store that counts its reads.
class CountingSecureStore : public MemorySecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Counts every read before passing it on to the memory store, so a test can prove the
        // keychain was not consulted.
        ++reads;
        return MemorySecureStore::read(std::move(key));
    }
    int reads = 0;
};

// On a fresh profile only the keychain tells whether the install was in use.
// The start holds that look for the shell's first frame: nothing is read or
// written until it is settled, a reader of the switches waits for it, and the
// end is what the look at once gives (same switches on, same stored values).
TEST_F(SettingsManagerTest, AKeychainLookHeldForTheFirstFrameEndsAsTheLookAtOnce)
{
    struct Case {
        const char *name;
        std::optional<QString> n2yoKey;
        std::optional<QString> callsign;
        // `held` says whether the keychain check should be put off, which happens only when the
        // preference store alone can't decide. `inUse` is the expected verdict.
        bool held;
        bool inUse;
    };
    const Case cases[] = {
        {"a key in the keychain from an earlier install", QStringLiteral("K"), std::nullopt, true, true},
        {"nothing anywhere", std::nullopt, std::nullopt, true, false},
        {"a stored call sign decides without the keychain", std::nullopt, QStringLiteral("DL1ABC"), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a fresh, identical pair of stores, so the at-once run and the held run start from
        // the same state.
        const auto arranged = [&c] {
            auto p = std::make_shared<ControlledPreferenceStore>();
            auto s = std::make_shared<CountingSecureStore>();
            if (c.n2yoKey)
                s->values.insert(QStringLiteral("n2yo_api_key"), *c.n2yoKey);
            if (c.callsign)
                p->put(QStringLiteral("default_callsign"), PrefValue(*c.callsign));
            return std::make_pair(p, s);
        };

        const auto [atOncePrefs, atOnceSecrets] = arranged();
        stores.reset();
        stores.emplace(atOncePrefs, atOnceSecrets);
        // The at-once path gives the reference result: the satellites switched on, and the stored
        // keys and values.
        runTask(SettingsManager::finishSatelliteDefaultOff(runTask(sm().startSatelliteDefaultOff())));
        const QStringList expectedOn = runTask(sm().getEnabledSatellites());
        EXPECT_EQ(expectedOn.isEmpty(), !c.inUse);

        const auto [heldPrefs, heldSecrets] = arranged();
        stores.reset();
        stores.emplace(heldPrefs, heldSecrets);
        // Starting in held mode reads no secrets. A stored call sign decides the matter at once,
        // so that case is not held.
        auto writes = runTask(sm().startSatelliteDefaultOff(SettingsManager::KeychainLook::heldForFirstFrame));
        EXPECT_EQ(sm().satelliteDefaultOffHeld(), c.held);
        EXPECT_EQ(heldSecrets->reads, 0);
        TaskProbe<QStringList> reader(sm().getEnabledSatellites());
        QCoreApplication::processEvents();
        EXPECT_EQ(reader.done(), !c.held);
        if (c.held)
            EXPECT_EQ(heldPrefs->keys(), atOncePrefs->keys().filter(QStringLiteral("default_callsign")));

        // Finishing and then settling must release the waiting reader with the reference list and
        // leave every stored key and value equal to the at-once run.
        runTask(SettingsManager::finishSatelliteDefaultOff(std::move(writes)));
        runTask(sm().settleHeldSatelliteDefaultOff());
        ASSERT_TRUE(reader.wait());
        EXPECT_FALSE(sm().satelliteDefaultOffHeld());
        EXPECT_EQ(reader.value(), expectedOn);
        EXPECT_EQ(heldPrefs->keys(), atOncePrefs->keys());
        for (const QString &key : atOncePrefs->keys())
            EXPECT_EQ(heldPrefs->value(key), atOncePrefs->value(key)) << key.toStdString();
        // Settled once: a second settle neither reads nor writes.
        const int reads = heldSecrets->reads;
        EXPECT_EQ(runTask(sm().settleHeldSatelliteDefaultOff()), 0);
        EXPECT_EQ(heldSecrets->reads, reads);
    }
}

struct InUseCase {
    const char *name;
    std::function<void(ControlledPreferenceStore &, MemorySecureStore &)> arrange;
    bool expected;
};

void PrintTo(const InUseCase &c, std::ostream *os) { *os << c.name; }

class InstallInUseTest : public SettingsManagerTest, public ::testing::WithParamInterface<InUseCase> {};

// The preference store is passed in, while the secure store checked is the installed one, so each
// case arranges both.
TEST_P(InstallInUseTest, Decides)
{
    GetParam().arrange(*prefs, *secrets);
    EXPECT_EQ(runTask(SettingsManager::installWasInUse(prefs)), GetParam().expected);
}

// Signs of use are: a first-launch flag of false; a non-empty API key in either store; a non-empty
// call sign or grid; and any stored satellite switch, even a false one. Empty values, a
// first-launch flag of true and an unreadable secure store don't count.
INSTANTIATE_TEST_SUITE_P(Signs, InstallInUseTest, ::testing::Values(
    InUseCase{"Nothing", [](auto &, auto &) {}, false},
    InUseCase{"FirstLaunchFalse", [](auto &p, auto &) { p.put(QStringLiteral("first_time_launch"), PrefValue(false)); }, true},
    InUseCase{"FirstLaunchTrue", [](auto &p, auto &) { p.put(QStringLiteral("first_time_launch"), PrefValue(true)); }, false},
    InUseCase{"N2yoKey", [](auto &, auto &s) { s.values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("K")); }, true},
    InUseCase{"LegacyN2yoKey", [](auto &p, auto &) { p.put(QStringLiteral("n2yo_api_key"), PrefValue(QStringLiteral("K"))); }, true},
    InUseCase{"EmptyN2yoKey", [](auto &, auto &s) { s.values.insert(QStringLiteral("n2yo_api_key"), QString()); }, false},
    InUseCase{"Callsign", [](auto &p, auto &) { p.put(QStringLiteral("default_callsign"), PrefValue(QStringLiteral("DL1ABC"))); }, true},
    InUseCase{"EmptyCallsign", [](auto &p, auto &) { p.put(QStringLiteral("default_callsign"), PrefValue(QString())); }, false},
    InUseCase{"Grid", [](auto &p, auto &) { p.put(QStringLiteral("default_grid_location"), PrefValue(QStringLiteral("JO62"))); }, true},
    InUseCase{"AnySatKey", [](auto &p, auto &) { p.put(QStringLiteral("sat_Whatever"), PrefValue(false)); }, true},
    InUseCase{"UnreadableSecureStore", [](auto &, auto &s) { s.failReads = true; }, false}
), [](const auto &info) { return std::string(info.param.name); });

} // namespace
