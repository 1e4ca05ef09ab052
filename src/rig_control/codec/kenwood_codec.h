#pragma once

#include "rig_control/codec/rig_codec.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <optional>

// Kenwood-family ASCII CAT ("XX…;" commands and replies, as the Kenwood,
// Elecraft and QRP Labs CAT references lay them out), in four dialects chosen
// by the radio's catalogue protocol.
class KenwoodCodec : public RigCodec {
public:
    // kenwoodClassic, kenwoodTs890, elecraft or qrpLabs; any other value
    // speaks the classic dialect.
    explicit KenwoodCodec(RigCodecProtocol protocol);

    RigCodecProtocol protocol() const { return m_protocol; }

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
    RigFrame decode(const QByteArray &text, qsizetype consumed);
    std::optional<QString> reportedMode(QChar digit);

    RigCodecProtocol m_protocol;
    std::optional<QString> m_baseMode;
    bool m_dataOn = false;
};

namespace kenwood_codec {

// The Hz as decimal digits padded with "0" to 11 characters; absent for a
// negative frequency.
std::optional<QByteArray> frequencyText(qint64 hz);
// A mode digit of "MD" and "IF" replies; Elecraft has its own table.
std::optional<QString> modeForDigit(QChar digit, bool elecraft);
// The mode character of an "OM" reply (any case).
std::optional<QString> modeForOmCharacter(QChar c);

} // namespace kenwood_codec
