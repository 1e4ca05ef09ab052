#pragma once

#include "rig_control/codec/rig_codec.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Alinco HF CAT in its DX-SR8 ("AL~RR_RXF\r\n") and DX-77 ("AL3H\r") dialects,
// as the radios' remote-control notes lay them out. The radio echoes every
// command line, so a read is matched to its answer by the echo before it.
class AlincoCodec : public RigCodec {
public:
    // A run without an LF longer than this is dropped.
    static constexpr qsizetype kMaxLine = 128;

    explicit AlincoCodec(AlincoDialect dialect);

    AlincoDialect dialect() const { return m_dialect; }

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
    QByteArray wrap(const QByteArray &body) const;
    RigFrame answer(const QString &query, const QString &line, qsizetype consumed) const;

    AlincoDialect m_dialect;
    std::optional<QString> m_pending;
};

namespace alinco_codec {

// DX-77 when the profile id, in any case, names it; else the DX-SR8.
AlincoDialect dialectForProfileId(const QString &profileId);
bool inRange(AlincoDialect dialect, qint64 hz);
std::optional<QString> codeForMode(AlincoDialect dialect, const QString &token);
// The token of a two-digit mode code.
std::optional<QString> modeForCode(AlincoDialect dialect, const QString &code);

} // namespace alinco_codec
