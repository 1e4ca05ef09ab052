#pragma once

#include "rig_control/codec/rig_codec.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Yaesu ASCII CAT ("FA014250000;" and the like, as the current Yaesu CAT
// operation references lay it out); models differ in split and mode details.
class YaesuCodec : public RigCodec {
public:
    static constexpr qint64 kMaxHz = 999'999'999;

    explicit YaesuCodec(YaesuModel model);

    YaesuModel model() const { return m_model; }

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
    YaesuModel m_model;
};

namespace yaesu_codec {

// The model of a catalogue profile id (trimmed, any case); FTDX10 for others.
YaesuModel modelForProfileId(const QString &profileId);
// The token a mode character after "MD0" reads as on the model.
std::optional<QString> modeForCharacter(char c, YaesuModel model);
// The mode character the model writes for a token.
std::optional<char> characterForMode(const QString &token, YaesuModel model);

} // namespace yaesu_codec
