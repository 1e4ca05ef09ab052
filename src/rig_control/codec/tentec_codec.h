#pragma once

#include "rig_control/codec/rig_codec.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Ten-Tec CAT in its two dialects (as the radios' programmer's references lay
// them out): the ASCII one of the Orion, Eagle and Argonaut VI ("*AF…\r",
// "?AF\r", replies "@…\r") and the binary one of the Omni VII, Jupiter and
// Argonaut V (a letter, raw data bytes, CR).
class TenTecCodec : public RigCodec {
public:
    // Runs without a CR longer than these are dropped.
    static constexpr qsizetype kMaxAsciiRun = 256;
    static constexpr qsizetype kMaxBinaryRun = 64;

    explicit TenTecCodec(TenTecDialect dialect);

    TenTecDialect dialect() const { return m_dialect; }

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
    bool binary() const;
    std::optional<RigByteFrame> frequencyFrame(char vfo, qint64 hz) const;
    std::optional<RigFrame> parseAscii(const QByteArray &buffer) const;
    std::optional<RigFrame> parseBinary(const QByteArray &buffer);

    TenTecDialect m_dialect;
    std::optional<char> m_mainCode;
    std::optional<char> m_subCode;
};

namespace tentec_codec {

// The dialect of a catalogue profile id (any case); the Orion for others.
TenTecDialect dialectForProfileId(const QString &profileId);
// True when the dialect tunes to the frequency.
bool inRange(TenTecDialect dialect, qint64 hz);
// The mode code the dialect writes for a token.
std::optional<char> codeForMode(TenTecDialect dialect, const QString &token);
// The token a mode code reads as.
std::optional<QString> modeForCode(TenTecDialect dialect, char code);

} // namespace tentec_codec
