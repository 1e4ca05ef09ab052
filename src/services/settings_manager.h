#pragma once

#include "platform/completer.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

class PreferenceStore;

// The record of one multi-key settings save: "v", "ts", the keys being saved
// with their new values, and "sat_selections". Kept ordered so integers stay
// integers and doubles stay doubles.
using SettingsSnapshot = nlohmann::ordered_json;

// Shared access to the settings of the APRS, rig, rotator, language and QSO-list
// groups, the default call sign, grid and e-mail, and the satellite switches,
// plus the crash-safe bracket around a multi-key save. Getters return the
// stored value or the default; a value stored with another type makes the
// getter fail with PrefTypeError. Setters return whether the store accepted
// the write.
class SettingsManager {
public:
    static SettingsManager &instance();

    // Opens the shared preference store when no handle is held yet.
    QCoro::Task<> initPrefs();

    QCoro::Task<QString> getDefaultCallsign();
    QCoro::Task<QString> getDefaultGridLocation();
    QCoro::Task<QString> getDefaultEmail();

    QCoro::Task<bool> getRigEnabled();
    QCoro::Task<bool> getRigAutoTune();
    QCoro::Task<QString> getRigHost();
    QCoro::Task<int> getRigPort();
    QCoro::Task<QString> getRigProfileId();
    QCoro::Task<int> getRigMinFreqChange();
    QCoro::Task<QString> getRigTransportKind();
    QCoro::Task<QString> getRigCivAddress();
    QCoro::Task<QString> getRigUsbDriverHint();
    QCoro::Task<int> getRigUsbPortIndex();
    QCoro::Task<int> getRigSerialBaud();
    QCoro::Task<QString> getRigBleServiceUuid();
    QCoro::Task<QString> getRigBleTxCharUuid();
    QCoro::Task<QString> getRigBleRxCharUuid();
    QCoro::Task<QString> getRigUsername();
    QCoro::Task<bool> getRigKnsUser();
    QCoro::Task<double> getRigGeoTxLoMHz();
    QCoro::Task<double> getRigGeoRxLoMHz();

    QCoro::Task<bool> getRotorEnabled();
    QCoro::Task<QString> getRotorHost();
    QCoro::Task<int> getRotorPort();
    QCoro::Task<QString> getRotorProtocol();
    QCoro::Task<bool> getRotorLimitsDeclared();
    QCoro::Task<double> getRotorMinAz();
    QCoro::Task<double> getRotorMaxAz();
    QCoro::Task<double> getRotorMinEl();
    QCoro::Task<double> getRotorMaxEl();
    QCoro::Task<int> getRotorSouthZero();
    QCoro::Task<bool> getRotorNoEndStop();
    QCoro::Task<double> getRotorParkAz();
    QCoro::Task<double> getRotorParkEl();
    QCoro::Task<QString> getRotorProsistelAxis();

    QCoro::Task<bool> setRigEnabled(bool v);
    QCoro::Task<bool> setRigAutoTune(bool v);
    QCoro::Task<bool> setRigHost(const QString &v);
    QCoro::Task<bool> setRigPort(int v);
    QCoro::Task<bool> setRigProfileId(const QString &v);
    QCoro::Task<bool> setRigMinFreqChange(int v);
    QCoro::Task<bool> setRigTransportKind(const QString &v);
    QCoro::Task<bool> setRigCivAddress(const QString &v);
    QCoro::Task<bool> setRigUsbDriverHint(const QString &v);
    QCoro::Task<bool> setRigUsbPortIndex(int v);
    QCoro::Task<bool> setRigSerialBaud(int v);
    QCoro::Task<bool> setRigBleServiceUuid(const QString &v);
    QCoro::Task<bool> setRigBleTxCharUuid(const QString &v);
    QCoro::Task<bool> setRigBleRxCharUuid(const QString &v);
    QCoro::Task<bool> setRigUsername(const QString &v);
    QCoro::Task<bool> setRigKnsUser(bool v);
    QCoro::Task<bool> setRigGeoTxLoMHz(double v);
    QCoro::Task<bool> setRigGeoRxLoMHz(double v);

    QCoro::Task<bool> setRotorEnabled(bool v);
    QCoro::Task<bool> setRotorHost(const QString &v);
    QCoro::Task<bool> setRotorPort(int v);
    QCoro::Task<bool> setRotorProtocol(const QString &v);
    QCoro::Task<bool> setRotorLimitsDeclared(bool v);
    QCoro::Task<bool> setRotorMinAz(double v);
    QCoro::Task<bool> setRotorMaxAz(double v);
    QCoro::Task<bool> setRotorMinEl(double v);
    QCoro::Task<bool> setRotorMaxEl(double v);
    QCoro::Task<bool> setRotorSouthZero(int v);
    QCoro::Task<bool> setRotorNoEndStop(bool v);
    QCoro::Task<bool> setRotorParkAz(double v);
    QCoro::Task<bool> setRotorParkEl(double v);
    QCoro::Task<bool> setRotorProsistelAxis(const QString &v);

    QCoro::Task<bool> setAprsEnabled(bool v);
    // Trimmed and upper-cased.
    QCoro::Task<bool> setAprsCallsign(const QString &v);
    QCoro::Task<bool> setCollapsibleQsoList(bool v);
    // Stores the code, then (only once the store accepted it) updates the mirror.
    QCoro::Task<bool> setLanguageCode(const QString &code);

    // Secrets go to the secure store, trimmed; false when it refused them.
    QCoro::Task<bool> setAprsIsPasscode(const QString &v);
    QCoro::Task<bool> setVelloxApiKey(const QString &v);

    QCoro::Task<bool> setRigBleClientIdentity(const QString &uuid, const QString &name);

    // The switch of one satellite in the given store; false when unset.
    static bool satelliteEnabledIn(const PreferenceStore &store, const QString &name);
    QCoro::Task<bool> getSatelliteEnabled(const QString &name);
    // Switched-on names of the built-in list, in catalogue order.
    QCoro::Task<QStringList> getEnabledSatellites();

    // ---- crash-safe multi-key save ----

    // Every value the settings page shows, with the defaults of the schema.
    struct SnapshotValues {
        QString defaultEmail;
        QString defaultGridLocation;
        QString defaultCallsign;
        QStringList previousCallsigns;
        double minPassAngle = 0.0;
        QString n2yoApiKey;
        QString skedwireApiKey;
        bool aprsEnabled = false;
        QString velloxApiKey;
        QString aprsCallsign;
        QString aprsIsPasscode;
        bool notifEnabled = false;
        bool notifSoundEnabled = true;
        bool notifVibrationEnabled = true;
        qint64 notifMinutesBefore = 5;
        bool gridHuntingEnabled = false;
        bool placeWorkedGrids = false;
        bool placeWorkedGridRectangles = false;
        bool placeCoverageCircles = false;
        bool placeGridLines = false;
        bool darkModeEnabled = false;
        double fontScale = 1.0;
        bool tipsEnabled = true;
        QString languageCode = QStringLiteral("en");
        QMap<QString, bool> satSelections;

        bool rigEnabled = false;
        bool rigAutoTune = true;
        QString rigHost;
        qint64 rigPort = 4532;
        QString rigPassword;
        QString rigProfileId = QStringLiteral("icom_ic9700");
        qint64 rigMinFreqChange = 0;
        QString rigTransportKind = QStringLiteral("rigctld");
        QString rigCivAddress;
        QString rigUsbDriverHint;
        qint64 rigUsbPortIndex = -1;
        qint64 rigSerialBaud = 0;
        QString rigBleServiceUuid;
        QString rigBleTxCharUuid;
        QString rigBleRxCharUuid;
        QString rigUsername;
        bool rigKnsUser = false;
        double rigGeoTxLoMHz = 0.0;
        double rigGeoRxLoMHz = 0.0;

        bool rotorEnabled = false;
        QString rotorHost;
        qint64 rotorPort = 4533;
        QString rotorPassword;
        QString rotorProtocol = QStringLiteral("rotctld");
        bool rotorLimitsDeclared = false;
        double rotorMinAz = 0.0;
        double rotorMaxAz = 360.0;
        double rotorMinEl = 0.0;
        double rotorMaxEl = 90.0;
        qint64 rotorSouthZero = 0;
        bool rotorNoEndStop = false;
        double rotorParkAz = 0.0;
        double rotorParkEl = 0.0;
        QString rotorProsistelAxis = QStringLiteral("azimuth");
    };

    // The complete in-memory record of the given values ("v" 1, "ts" now). It
    // holds the secrets too, so it must never be stored as it is.
    static SettingsSnapshot buildSnapshot(const SnapshotValues &values);

    // Opens the bracket: the in-flight flag and the record without any secret,
    // in one write. Throws PrefStoreError when the store refuses it.
    QCoro::Task<> beginAtomicSave(SettingsSnapshot record);
    // Closes the bracket: flag false and the record removed, in one write.
    QCoro::Task<> endAtomicSave();
    // Replays a save cut off by the end of the process, then closes the bracket
    // as endAtomicSave does; true when a record was replayed.
    QCoro::Task<bool> recoverFromSnapshotIfNeeded();
    // One-time migration from the former default-on satellites to explicit
    // switches; returns the number of switches written.
    QCoro::Task<int> applySatelliteDefaultOffOnce();
    // The same in two steps: the first ends once the switches and the flag are in
    // the store's memory (the start-up goes on from there), the second once they
    // are on disk. Throws as applySatelliteDefaultOffOnce does.
    struct DefaultOffWrites {
        int count = 0;
        std::vector<QCoro::Task<bool>> switches;
        std::optional<QCoro::Task<bool>> flag;
    };
    // Whether the one look into the keychain the decision may need happens now
    // or is held for the shell's first frame (reading the keychain loads its
    // libraries and asks its service, none of which the first frame needs).
    enum class KeychainLook { now, heldForFirstFrame };
    // Held: when only the keychain can tell whether the install was in use, ends
    // with nothing written and the decision waits for settleHeldSatelliteDefaultOff.
    QCoro::Task<std::shared_ptr<DefaultOffWrites>> startSatelliteDefaultOff(KeychainLook look = KeychainLook::now);
    static QCoro::Task<int> finishSatelliteDefaultOff(std::shared_ptr<DefaultOffWrites> writes);
    // Runs a held decision to its end (switches on disk); 0 when none is held.
    // The readers of the switches are let go once they are in memory.
    QCoro::Task<int> settleHeldSatelliteDefaultOff();
    // Ends at once unless a held decision has yet to put its switches in
    // memory; every reader of the satellite switches waits here first.
    QCoro::Task<> satelliteSwitchesSettled();
    bool satelliteDefaultOffHeld() const;
    static QCoro::Task<bool> installWasInUse(std::shared_ptr<PreferenceStore> store);
    // installWasInUse without the keychain: what the preference store alone shows.
    static bool storeShowsUse(const PreferenceStore &store);

    // The former default-on satellites that are in the built-in list, in catalogue order.
    static const QStringList &formerDefaultOnSatellites();
    // Keys a stored record may hold, in replay order (the six secrets included).
    static const QStringList &snapshotKeys();

private:
    SettingsManager() = default;
    QCoro::Task<std::shared_ptr<PreferenceStore>> prefs();

    // Reads and writes of a key of the settings table; the reads fall back to its default.
    QCoro::Task<QString> readText(const char *name);
    QCoro::Task<bool> readBool(const char *name);
    QCoro::Task<int> readInt(const char *name);
    QCoro::Task<double> readDouble(const char *name);
    QCoro::Task<bool> writeText(const char *name, QString v);
    QCoro::Task<bool> writeBool(const char *name, bool v);
    QCoro::Task<bool> writeInt(const char *name, qint64 v);
    QCoro::Task<bool> writeDouble(const char *name, double v);

    // The decision's switches written into memory (flag included).
    static std::shared_ptr<DefaultOffWrites> writeSatelliteDefaultOff(PreferenceStore &store, bool inUse);

    std::shared_ptr<PreferenceStore> m_prefs;
    // A decision held for the first frame, for the store it was held on (a
    // test that swaps the store leaves no reader waiting on the old one).
    struct HeldDefaultOff {
        std::shared_ptr<PreferenceStore> store;
        Completer<bool> inMemory;
        bool settling = false;
    };
    std::optional<HeldDefaultOff> m_heldDefaultOff;
};
