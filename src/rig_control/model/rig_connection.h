#pragma once

#include <QString>

#include <optional>

// How to reach the operator's radio. A plain value: built in one step, never
// changed afterwards, and it does no input or output itself.
struct RigConnectionProfile {
    QString transportKind = QStringLiteral("rigctld");
    QString host;
    int port = 4532;
    QString password;
    std::optional<QString> username;
    std::optional<bool> knsUser;
    int pollIntervalMs = 1000;
    QString profileId = QStringLiteral("generic_hamlib");
    std::optional<QString> civAddress;
    std::optional<QString> usbDriverHint;
    std::optional<int> usbPortIndex;
    std::optional<int> serialBaud;
    std::optional<QString> bleServiceUuid;
    std::optional<QString> bleTxCharUuid;
    std::optional<QString> bleRxCharUuid;
    std::optional<QString> bleClientUuid;
    std::optional<QString> bleClientName;

    bool operator==(const RigConnectionProfile &) const = default;
};

// State of the link to the radio; the order matters to the status chip.
enum class RigConnectionStatus {
    off,
    connecting,
    connected,
    stale,
    readOnly,
};

// Why a rig pass is not being tuned at the moment.
enum class RigIdleReason {
    none,
    awaitingData,
    noApiKey,
    apiLimit,
};
