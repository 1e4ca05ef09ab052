#pragma once

#include "rotor_control/codec/rotor_codec.h"

// Which GS-232 reply format a controller speaks; auto_ settles on the first
// one recognised ("auto" itself is a C++ keyword).
enum class Gs232Dialect { auto_, a, b };

// Yaesu GS-232A/B ASCII commands, as in the controllers' command reference.
class Gs232Codec final : public RotorCodec {
public:
    explicit Gs232Codec(Gs232Dialect configured) : m_configured(configured), m_current(configured) {}

    Gs232Dialect configuredDialect() const { return m_configured; }
    Gs232Dialect currentDialect() const { return m_current; }

    RotorCodecCaps caps() const override;
    RotorProtocol protocol() const override;
    void reset() override { m_current = m_configured; }
    FrameList encodeOpen() const override { return {QByteArray("\r")}; }
    FrameList encodeGetPosition() const override { return {QByteArray("C2\r")}; }
    std::optional<RotorFrame> tryParse(const QByteArray &buffer) override;
    std::optional<Frame> encodeSetPosition(double az, double el) const override;
    Frame encodeStop() const override { return QByteArray("S\r"); }

private:
    const Gs232Dialect m_configured;
    Gs232Dialect m_current;
};

namespace gs232_codec {
QString printed(Gs232Dialect dialect);
}
