#pragma once

#include "rotor_control/codec/rotor_codec.h"

enum class SpidModel { rot1Prog, rot2Prog, md01 };

// SPID Rot1Prog, Rot2Prog and MD-01 binary frames. Rot2Prog and MD-01 state their
// resolution in every status reply; sets wait until one taught it.
class SpidCodec final : public RotorCodec {
public:
    explicit SpidCodec(SpidModel model);

    SpidModel model() const { return m_model; }
    std::optional<int> azResolution() const { return m_azResolution; }
    std::optional<int> elResolution() const { return m_elResolution; }

    RotorCodecCaps caps() const override;
    RotorProtocol protocol() const override;
    void reset() override;
    FrameList encodeGetPosition() const override;
    std::optional<RotorFrame> tryParse(const QByteArray &buffer) override;
    bool ready() const override;
    std::optional<Frame> encodeSetPosition(double az, double el) const override;
    Frame encodeStop() const override;

private:
    qsizetype replyLength() const { return m_model == SpidModel::rot1Prog ? 5 : 12; }

    const SpidModel m_model;
    std::optional<int> m_azResolution;
    std::optional<int> m_elResolution;
};
