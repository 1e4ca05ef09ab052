#pragma once

#include "rig_control/codec/rig_codec.h"

#include <QSet>
#include <QString>

#include <optional>

// TCI, the text command set of SDR programs that serve it over a WebSocket:
// "name:arg,arg;" messages, as the TCI protocol description lays them out.
// Receiver 0, channel 0 is the only dial used; TCI has no split.
class TciCodec : public RigCodec {
public:
    RigCodecCaps caps() const override;
    void reset() override;
    RigFrameList encodeOpen() override;
    RigFrameList encodeReadState() override;
    std::optional<RigFrame> tryParse(const QByteArray &buffer) override;
    std::optional<RigByteFrame> encodeSetFreqHz(qint64 hz) override;
    std::optional<RigByteFrame> encodeSetSplitFreqHz(qint64 hz) override;
    std::optional<RigByteFrame> encodeSetMode(const QString &mode) override;
    std::optional<RigByteFrame> encodeSetSplit(bool on) override;

    const std::optional<QString> &mode() const { return m_mode; }
    const std::optional<bool> &ptt() const { return m_ptt; }
    const QSet<QString> &offeredModulations() const { return m_offered; }

private:
    std::optional<QString> m_mode;
    std::optional<bool> m_ptt;
    QSet<QString> m_offered;
};

namespace tci_codec {

QString rigMode(const QString &modulation);
std::optional<QString> tciMode(const QString &token);

} // namespace tci_codec
