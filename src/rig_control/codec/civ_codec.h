#pragma once

#include "rig_control/codec/rig_codec.h"
#include "rig_control/model/rig_connection.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What one radio understands of CI-V; one row per catalogue radio.
struct CivModel {
    quint8 address = 0x00;
    bool sixByteFrequency = false;
    bool selectedVfoCommands = false;
    CivDataMode dataMode = CivDataMode::cmd1a06;

    bool operator==(const CivModel &) const = default;
};

// A mode token as CI-V writes it: a mode byte and the data (packet) flag.
struct ModeSpec {
    quint8 mode = 0;
    bool data = false;

    bool operator==(const ModeSpec &) const = default;
};

// Icom CI-V, the binary bus protocol of Icom and Xiegu radios (frames FE FE
// to from command data FD, as the radios' CI-V reference manuals lay out).
class CivCodec : public RigCodec {
public:
    static constexpr quint8 kControllerAddress = 0xE0;
    static inline const QString kNgMessage = QStringLiteral("Icom rig rejected the command (NG)");

    CivCodec(quint8 address, CivModel model);
    // The row of the profile id and the profile's CI-V address when it is a
    // usable hexadecimal number, else the row's address.
    static CivCodec forProfile(const RigConnectionProfile &profile);

    quint8 address() const { return m_address; }
    const CivModel &model() const { return m_model; }

    RigCodecCaps caps() const override;
    void reset() override;
    RigFrameList encodeOpen() override;
    RigFrameList encodeReadState() override;
    std::optional<RigFrame> tryParse(const QByteArray &buffer) override;
    std::optional<RigByteFrame> encodeSetFreqHz(qint64 hz) override;
    std::optional<RigByteFrame> encodeSetSplitFreqHz(qint64 hz) override;
    std::optional<RigByteFrame> encodeSetMode(const QString &mode) override;
    std::optional<RigByteFrame> encodeSetSplit(bool on) override;

private:
    QByteArray frame(const QByteArray &body) const;
    int bcdWidth(qint64 hz) const;
    RigFrame decode(quint8 command, const QByteArray &data, qsizetype consumed);

    quint8 m_address;
    CivModel m_model;
    std::optional<quint8> m_lastMode;
    std::optional<bool> m_lastData;
};

namespace civ_codec {

// The model row of a profile id; the default row for ids without one.
CivModel modelForProfileId(const QString &profileId);
// The profile's CI-V address text read as hexadecimal ("0x94", " 94 "); absent
// when it is missing, not hexadecimal or above FF.
std::optional<quint8> parseAddress(const std::optional<QString> &text);
std::optional<ModeSpec> modeSpec(const QString &token);
// The token of a reported mode byte, with the data flag applied; absent for an
// unknown byte.
std::optional<QString> modeToken(quint8 mode, bool data);
// Packed BCD, least significant pair first; negative gives zeros, digits past
// the width are dropped.
QByteArray encodeBcd(qint64 hz, int bytes);
qint64 decodeBcd(const QByteArray &bytes);

} // namespace civ_codec
