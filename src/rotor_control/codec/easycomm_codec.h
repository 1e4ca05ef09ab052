#pragma once

#include "rotor_control/codec/rotor_codec.h"

enum class EasycommRevision { one, two, three };

// EasyComm I, II and III text lines ("AZ… EL…"), as in the EasyComm protocol notes.
class EasycommCodec final : public RotorCodec {
public:
    explicit EasycommCodec(EasycommRevision revision) : m_revision(revision) {}

    EasycommRevision revision() const { return m_revision; }

    RotorCodecCaps caps() const override;
    RotorProtocol protocol() const override;
    FrameList encodeGetPosition() const override;
    std::optional<RotorFrame> tryParse(const QByteArray &buffer) override;
    std::optional<Frame> encodeSetPosition(double az, double el) const override;
    Frame encodeStop() const override { return QByteArray("SA SE \n"); }

private:
    const EasycommRevision m_revision;
};
