#pragma once

#include "rotor_control/codec/rotor_codec.h"

// Current firmware takes "A123"; early firmware takes the letter and the value as separate lines.
enum class Rc2800Generation { current, early };

// M2 RC2800 azimuth-elevation controller: one axis per command, so a position
// takes two questions and a set two frames.
class M2Rc2800Codec final : public RotorCodec {
public:
    static constexpr qint64 kInterFrameGapMs = 200;

    explicit M2Rc2800Codec(Rc2800Generation generation) : m_generation(generation) {}

    Rc2800Generation generation() const { return m_generation; }

    RotorCodecCaps caps() const override { return RotorCodecCaps{true, true, false, 0, 360, 0, 180, false}; }
    RotorProtocol protocol() const override;
    FrameList encodeGetPosition() const override { return {QByteArray("A\r"), QByteArray("E\r")}; }
    std::optional<RotorFrame> tryParse(const QByteArray &buffer) override;
    std::optional<FrameList> encodeSetFrames(double az, double el) const override;
    std::optional<Frame> encodeSetPosition(double az, double el) const override;
    qint64 setInterFrameGapMs() const override { return kInterFrameGapMs; }
    Frame encodeStop() const override { return QByteArray("A\rS\rE\rS\r"); }

    Frame encodeSetAz(double az) const { return axisFrame('A', az); }
    Frame encodeSetEl(double el) const { return axisFrame('E', el); }

private:
    Frame axisFrame(char letter, double angle) const;

    const Rc2800Generation m_generation;
};
