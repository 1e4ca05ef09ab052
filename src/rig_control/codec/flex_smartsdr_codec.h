#pragma once

#include "rig_control/codec/rig_codec.h"

#include <QMap>
#include <QString>

#include <deque>
#include <map>
#include <optional>
#include <utility>

// The SmartSDR TCP API of FlexRadio transceivers: numbered commands
// "C<seq>|<command>", replies "R<seq>|<hex code>|<text>" and status lines
// "S<handle>|<status>", as FlexRadio's published API notes describe them. The
// operator opens the slices; this codec only retunes them and never keys.
class FlexSmartSdrCodec : public RigCodec {
public:
    static constexpr int kPendingLimit = 64;
    static constexpr qsizetype kLineLimit = 16384;
    static inline const QString kNoSlice = QStringLiteral(
        "No receive slice is open in SmartSDR — open one for the downlink (and a second one set to transmit for the "
        "uplink)");

    using Slice = QMap<QString, QString>;

    RigCodecCaps caps() const override;
    void reset() override;
    RigFrameList encodeOpen() override;
    RigFrameList encodeReadState() override;
    std::optional<RigFrame> tryParse(const QByteArray &buffer) override;
    std::optional<RigByteFrame> encodeSetFreqHz(qint64 hz) override;
    std::optional<RigByteFrame> encodeSetSplitFreqHz(qint64 hz) override;
    std::optional<RigByteFrame> encodeSetMode(const QString &mode) override;
    std::optional<RigByteFrame> encodeSetSplit(bool on) override;

    // The slice picture, as the status lines and accepted commands left it.
    const std::map<int, Slice> &slices() const { return m_slices; }
    bool transmitting() const { return m_transmitting; }
    std::optional<int> txSlice() const;
    std::optional<int> rxSlice() const;

private:
    struct Update {
        int slice = 0;
        QString key;
        QString value;
    };
    QByteArray command(const QString &text);
    std::optional<RigByteFrame> tune(std::optional<int> slice, qint64 hz);
    void status(const QString &line);
    RigFrame reply(const QString &line, qsizetype consumed);
    std::optional<qint64> hzOf(int slice) const;

    int m_sequence = 0;
    bool m_transmitting = false;
    std::map<int, Slice> m_slices;
    std::deque<int> m_pendingReads;
    std::deque<std::pair<int, Update>> m_pendingUpdates;
};

namespace flex_smartsdr_codec {

// "145.800000" for 145800000 Hz.
QString megahertz(qint64 hz);
bool isOn(const QString &value);
std::optional<QString> flexModeFor(const QString &token);
QString tokenForFlexMode(const QString &name);

} // namespace flex_smartsdr_codec
