#pragma once

#include "rotor_control/model/rotor_limits.h"

#include <QString>

#include <array>
#include <optional>

// A rotator controller protocol. Behaves like an enumeration (RotorProtocol::gs232b,
// switch, ==) and also knows the text it is stored as and its label.
class RotorProtocol {
public:
    enum Value : int {
        rotctld,
        gs232Auto,
        gs232a,
        gs232b,
        easycomm1,
        easycomm2,
        easycomm3,
        spidRot1Prog,
        spidRot2Prog,
        spidMd01,
        dcu1,
        rt21,
        prosistelD,
        rc2800,
        rc2800Early,
    };
    static constexpr int count = 15;

    constexpr RotorProtocol(Value v = rotctld) : m_value(v) {}
    constexpr operator Value() const { return m_value; }

    // The text kept in rotor_protocol.
    QString storageId() const;
    // The name shown in the settings and in connection-test messages.
    QString label() const;

    // The protocol whose storage id equals text exactly (case matters);
    // rotctld for any other text, the empty one included.
    static RotorProtocol fromStorageId(const QString &text);
    // Every protocol in index order.
    static const std::array<RotorProtocol, count> &values();

private:
    Value m_value;
};

// Which axis a single-axis Prosistel controller drives.
enum class ProsistelAxis {
    azimuth,
    elevation,
};

// One rotator endpoint and its mechanical setup.
struct RotorConnectionProfile {
    QString host;
    int port = 4533;
    RotorProtocol protocol = RotorProtocol::rotctld;
    QString password;
    std::optional<RotorLimits> declaredLimits;
    // Azimuth origin: absent automatic, true south, false north.
    std::optional<bool> southZero;
    bool noEndStop = false;
    double parkAz = 0.0;
    double parkEl = 0.0;
    ProsistelAxis prosistelAxis = ProsistelAxis::azimuth;

    // A host is all a pass needs.
    bool isConfigured() const { return !host.trimmed().isEmpty(); }

    bool operator==(const RotorConnectionProfile &) const = default;
};

// State of the link to the rotator; compared by order.
enum class RotorConnectionStatus {
    off,
    connecting,
    connected,
    stale,
    refused,
};

// Why a connected rotator is not being pointed.
enum class RotorIdleReason {
    none,
    awaitingData,
    noApiKey,
    apiLimit,
};
