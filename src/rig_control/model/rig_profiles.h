#pragma once

#include "rig_control/codec/rig_codec.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the host field of a transport kind holds.
enum class RigHostRole {
    network, // host name or address; needs the local-network permission
    mac,     // Bluetooth MAC address
    device,  // BLE device id or name (empty: the first matching radio)
    none,    // no host field
};

// Which profile fields a transport kind uses.
struct RigTransportFieldSpec {
    bool usesHost = true;
    bool usesPort = true;
    bool usesPassword = false;
    bool usesUsername = false;
    bool usesUsb = false;
    bool usesBleUuids = false;
    RigHostRole hostRole = RigHostRole::network;

    bool operator==(const RigTransportFieldSpec &) const = default;
};

// How far a catalogue row is known to work.
enum class RigSupportLevel {
    verified, // confirmed on a radio
    perSpec,  // written from the radio's documentation
};

// One radio (or radio family) of the built-in catalogue.
struct RigProfileInfo {
    QString id;
    QString name;
    QString maker;
    RigCodecProtocol protocol = RigCodecProtocol::civ;
    // The links the radio supports, in order of preference.
    QStringList transports;
    std::optional<QString> civAddress; // hexadecimal
    std::optional<QString> usbDriver;
    std::optional<int> baud;
    std::optional<int> usbPortIndex;
    int stopBits = 1; // data bits are always 8, parity none
    RigSupportLevel supportLevel = RigSupportLevel::perSpec;
    std::optional<QString> note;

    bool operator==(const RigProfileInfo &) const = default;
};

namespace rig_profiles {

// The field layout of a transport kind id; any unknown id is a plain
// host-and-port network link.
RigTransportFieldSpec rigTransportFields(const QString &kind);

// The whole catalogue in its order; the generic families come last.
const QList<RigProfileInfo> &rigProfiles();
// The row with exactly this id (case matters).
std::optional<RigProfileInfo> rigProfileById(const QString &id);
// True when the id has a row that speaks CI-V.
bool rigProfileUsesCivAddress(const QString &id);
// The links this computer offers, in settings order.
QStringList rigTransportsOffered();
// The link to use after the operator picked a radio: the current one when it
// is offered and the radio allows it, else the radio's first offered link.
QString rigTransportForPickedRadio(const std::optional<RigProfileInfo> &row, const QString &currentKind,
                                   const QStringList &offered);
// Rows whose name, maker or id contains the trimmed query (any case).
QList<RigProfileInfo> searchRigProfiles(const QString &query);
// True for the Yaesu FTM radios, which have no computer control at all.
bool isNoCatRadio(const QString &query);
// "RigSupportLevel.verified" or "RigSupportLevel.perSpec".
QString supportLevelName(RigSupportLevel level);

} // namespace rig_profiles
