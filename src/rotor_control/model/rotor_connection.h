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
    // The declared limits when they can be used: a range the wrong way round or a
    // non-finite value counts as not declared.
    std::optional<RotorLimits> usableDeclaredLimits() const;
    // "RotorConnectionProfile(rotctld host:4533 park=0.0/0.0)"; never the password.
    QString diagnosticText() const;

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

// What a pointing decision asks the rotor service to do.
enum class RotorCommandKind {
    none,
    move,
    stop,
    park,
};

// One measured position; el is absent when the controller reports azimuth only.
struct RotorPosition {
    double az = 0.0;
    std::optional<double> el;

    // "RotorPosition(az=123.4, el=null)"
    QString diagnosticText() const;
    bool operator==(const RotorPosition &) const = default;
};

enum class RotorErrorKind {
    ok,
    limit,        // outside the rotator's limits
    access,       // access refused
    notAvailable, // the function is not available
    other,
};

// The outcome of one rotator command; code is rotctld's result code, 0 when there is none.
struct RotorError {
    RotorErrorKind kind = RotorErrorKind::ok;
    int code = 0;

    static RotorError fromCode(int code);
    static constexpr RotorError ok() { return {RotorErrorKind::ok, 0}; }
    static constexpr RotorError limit() { return {RotorErrorKind::limit, -21}; }
    static constexpr RotorError access() { return {RotorErrorKind::access, -22}; }
    static constexpr RotorError notAvailable() { return {RotorErrorKind::notAvailable, -11}; }
    // No client, link not up, or a write that failed.
    static constexpr RotorError other() { return {RotorErrorKind::other, 0}; }

    bool isOk() const { return kind == RotorErrorKind::ok; }
    // "RotorError(limit, -21)"
    QString diagnosticText() const;
    bool operator==(const RotorError &) const = default;
};

namespace rotor_connection {
// Value names as the diagnostics print them ("connected").
QString valueName(RotorConnectionStatus v);
QString valueName(RotorIdleReason v);
QString valueName(RotorCommandKind v);
QString valueName(RotorErrorKind v);
// "RotorConnectionStatus.connected" and so on.
QString printed(RotorConnectionStatus v);
QString printed(RotorIdleReason v);
QString printed(RotorCommandKind v);
} // namespace rotor_connection
