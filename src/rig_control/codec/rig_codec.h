#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What the codec recognised at the front of the receive buffer.
enum class RigFrameKind {
    state,   // carries one or more of freq, mode, ptt, split, splitFreq
    ack,     // the radio accepted a command or answered without data
    error,   // the radio refused or failed; message says how
    discard, // echoes, other stations' traffic, junk: removed, never delivered
};

// The CAT family of a catalogue row; chooses the codec.
enum class RigCodecProtocol {
    civ,
    kenwoodClassic,
    kenwoodTs890,
    elecraft,
    qrpLabs,
    yaesuNewCat,
    yaesuLegacy,
    tci,
    flrig,
    flexSmartSdr,
    tenTec,
    alinco,
};

// Variants of the later codecs, chosen by the link factory from the profile id.
enum class YaesuModel { ft991a, ftdx10, ftdx101d, ftdx101mp, ft710, ftx1 };
enum class YaesuLegacyModel { ft817, ft857, ft897, ft847 };
enum class ReplyKind { ack, freqMode };
enum class TenTecDialect { orion, eagle, argonaut6, omni7, jupiter, argonaut5 };
enum class AlincoDialect { dxsr8, dx77 };
enum class CivDataMode { cmd26, cmd1a06, none };

// What the client may ask of a codec.
struct RigCodecCaps {
    bool supportsSplit = false;
    bool supportsSplitFreq = false;
    bool slowCommands = false;

    bool operator==(const RigCodecCaps &) const = default;
};

// One thing a codec recognised. Every field but kind and consumed is absent
// unless the reply carried it.
struct RigFrame {
    RigFrameKind kind = RigFrameKind::discard;
    // Bytes used from the front of the buffer, end mark and leading junk included.
    qsizetype consumed = 0;
    std::optional<qint64> freq;
    std::optional<QString> mode;
    std::optional<bool> ptt;
    std::optional<bool> split;
    std::optional<qint64> splitFreq;
    std::optional<QString> message;

    bool operator==(const RigFrame &) const = default;
    // For diagnostics only.
    QString toString() const;
};

using RigByteFrame = QByteArray;
using RigFrameList = QList<QByteArray>;

// The byte language of one family of CAT protocols: commands in, bytes out;
// bytes in, frames out. It never touches a socket, a timer or a signal, and it
// never throws for radio data. One codec belongs to one client.
class RigCodec {
public:
    virtual ~RigCodec() = default;

    virtual RigCodecCaps caps() const = 0;
    // Forgets what the codec remembered of the previous connection.
    virtual void reset() = 0;
    // Written in order after each connect, without waiting for answers.
    virtual RigFrameList encodeOpen() = 0;
    // Each frame draws exactly one delivered reply.
    virtual RigFrameList encodeReadState() = 0;
    // Absent while the front of the buffer does not yet hold a whole reply.
    virtual std::optional<RigFrame> tryParse(const QByteArray &buffer) = 0;
    virtual std::optional<RigByteFrame> encodeSetFreqHz(qint64 hz) = 0;
    virtual std::optional<RigByteFrame> encodeSetSplitFreqHz(qint64 hz) = 0;
    virtual std::optional<RigByteFrame> encodeSetMode(const QString &mode) = 0;
    virtual std::optional<RigByteFrame> encodeSetSplit(bool on) = 0;
};

namespace rig_codec {

// "RigFrameKind.state" and the like; diagnostics only.
QString name(RigFrameKind kind);
QString name(RigCodecProtocol protocol);
QString name(YaesuModel model);
QString name(YaesuLegacyModel model);
QString name(ReplyKind kind);
QString name(TenTecDialect dialect);
QString name(AlincoDialect dialect);
QString name(CivDataMode mode);

// Frames of one kind with nothing but the bytes they use.
RigFrame frameOf(RigFrameKind kind, qsizetype consumed);
RigFrame errorFrame(qsizetype consumed, const QString &message);
// Decimal digits only (no sign, no spaces, at most 18 of them), as the ASCII
// protocols write numbers; absent otherwise.
std::optional<qint64> parseDigits(const QByteArray &text);
// A mode token as every codec compares it: trimmed, upper case.
QString modeKey(const QString &token);

} // namespace rig_codec
