/*
 * Declares a single-axis codec for the Prosistel CBOX: every command goes through command(), which
 * prefixes STX and the axis letter and ends with CR, so opening sends "S", the position query "?"
 * and stop "G999" for the configured axis. caps() and tryParse report only that axis.
 */
#pragma once

#include "rotor_control/codec/rotor_codec.h"

// Prosistel D (CBOX) single-axis controller: STX-framed commands for the axis the
// profile names.
class ProsistelCodec final : public RotorCodec {
public:
    explicit ProsistelCodec(ProsistelAxis axis) : m_axis(axis) {}

    ProsistelAxis axis() const { return m_axis; }

    RotorCodecCaps caps() const override;
    RotorProtocol protocol() const override { return RotorProtocol::prosistelD; }
    FrameList encodeOpen() const override { return {command("S")}; }
    FrameList encodeGetPosition() const override { return {command("?")}; }
    std::optional<RotorFrame> tryParse(const QByteArray &buffer) override;
    std::optional<Frame> encodeSetPosition(double az, double el) const override;
    Frame encodeStop() const override { return command("G999"); }

private:
    Frame command(const QByteArray &text) const;

    const ProsistelAxis m_axis;
};
