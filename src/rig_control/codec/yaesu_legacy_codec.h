#pragma once

#include "rig_control/codec/rig_codec.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <optional>

// Yaesu five-byte binary CAT (four parameter bytes and an opcode, as the
// FT-817/857/897 and FT-847 operating manuals lay it out). The replies carry
// no framing, so the codec keeps a queue of the replies it expects.
class YaesuLegacyCodec : public RigCodec {
public:
    static constexpr std::size_t kMaxExpected = 16;

    explicit YaesuLegacyCodec(YaesuLegacyModel model);

    YaesuLegacyModel model() const { return m_model; }
    // The replies expected next, oldest first.
    const std::deque<ReplyKind> &expected() const { return m_expected; }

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
    // Recorded when a frame is built, sent or not.
    void expect(ReplyKind kind);

    YaesuLegacyModel m_model;
    std::deque<ReplyKind> m_expected;
};

namespace yaesu_legacy_codec {

// The legacy model of a catalogue profile id; FT-817 for others.
YaesuLegacyModel modelForProfileId(const QString &profileId);
// Tens of Hz, rounded half away from zero, as four BCD bytes, most significant first.
QByteArray frequencyBcd(qint64 hz);
std::optional<QString> modeForByte(quint8 mode);
std::optional<quint8> byteForMode(const QString &token);

} // namespace yaesu_legacy_codec
