#pragma once

#include "rotor_control/codec/rotor_codec.h"

enum class Dcu1Model { dcu1, rt21 };

// Azimuth-only DCU-1 command set: whole degrees on the DCU-1 and Rotor-EZ style
// controllers, tenths on the RT-21.
class Dcu1Codec final : public RotorCodec {
public:
    explicit Dcu1Codec(Dcu1Model model) : m_model(model) {}

    Dcu1Model model() const { return m_model; }

    RotorCodecCaps caps() const override;
    RotorProtocol protocol() const override;
    FrameList encodeOpen() const override { return {QByteArray(";")}; }
    FrameList encodeGetPosition() const override { return {QByteArray("AI1;")}; }
    std::optional<RotorFrame> tryParse(const QByteArray &buffer) override;
    std::optional<Frame> encodeSetPosition(double az, double el) const override;
    Frame encodeStop() const override { return QByteArray(";"); }

private:
    const Dcu1Model m_model;
};
