#pragma once

#include "rotor_control/model/rotor_connection.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// What a codec can do and the travel box it assumes when no limits were declared.
struct RotorCodecCaps {
    bool hasElevation = true;
    bool canReportPosition = true;
    // The handshake may succeed although the position query went unanswered.
    bool toleratesSilentPositionQuery = false;
    double minAz = 0.0;
    double maxAz = 360.0;
    double minEl = 0.0;
    double maxEl = 180.0;
    // 250 ms between writes instead of 50 ms.
    bool slowCommands = false;

    bool operator==(const RotorCodecCaps &) const = default;
};

enum class RotorFrameKind {
    position, // the controller reported an angle
    ack,      // it acknowledged a command
    error,    // it refused or failed a command
    discard,  // junk, empty or unrecognised lines: dropped, never delivered
};

// One thing recognised at the front of the receive buffer.
struct RotorFrame {
    RotorFrameKind kind = RotorFrameKind::discard;
    // Bytes used up from the front, end mark and leading junk included.
    qsizetype consumed = 0;
    std::optional<double> az;
    std::optional<double> el;
    // For an error frame: follows "Your rotator reported: ".
    std::optional<QString> message;

    static RotorFrame discardOf(qsizetype n) { return {RotorFrameKind::discard, n, {}, {}, {}}; }
    static RotorFrame positionOf(qsizetype n, std::optional<double> az, std::optional<double> el)
    {
        return {RotorFrameKind::position, n, az, el, {}};
    }
    static RotorFrame errorOf(qsizetype n, QString message) { return {RotorFrameKind::error, n, {}, {}, std::move(message)}; }
    static RotorFrame ackOf(qsizetype n) { return {RotorFrameKind::ack, n, {}, {}, {}}; }

    // "RotorFrame(RotorFrameKind.position, consumed=11, az=123.0, el=null)"
    QString diagnosticText() const;
    bool operator==(const RotorFrame &) const = default;
};

// The byte-level language of one family of rotator controllers: frames to send,
// replies recognised in the receive buffer. Pure: no socket, timer or signal.
class RotorCodec {
public:
    using Frame = QByteArray;
    using FrameList = QList<QByteArray>;

    virtual ~RotorCodec() = default;

    virtual RotorCodecCaps caps() const = 0;
    virtual RotorProtocol protocol() const = 0;
    // Forgets what the previous connection taught (dialect, resolutions).
    virtual void reset() {}
    // Written in order right after reset, without waiting for answers.
    virtual FrameList encodeOpen() const { return {}; }
    // One exchange per frame; empty when the controller cannot be asked.
    virtual FrameList encodeGetPosition() const = 0;
    // Reads buffer (never empty) without changing it; absent: a reply is not whole yet.
    virtual std::optional<RotorFrame> tryParse(const QByteArray &buffer) = 0;
    // False while a set cannot be encoded yet.
    virtual bool ready() const { return true; }
    // Several frames with pauses between them, or absent when one frame serves.
    virtual std::optional<FrameList> encodeSetFrames(double az, double el) const
    {
        Q_UNUSED(az);
        Q_UNUSED(el);
        return std::nullopt;
    }
    // The frame that commands both axes; absent when the codec cannot command now.
    virtual std::optional<Frame> encodeSetPosition(double az, double el) const = 0;
    virtual qint64 setInterFrameGapMs() const { return 0; }
    virtual Frame encodeStop() const = 0;
};

// Helpers shared by the codecs. Everything reads only inside the given bytes.
namespace rotor_codec {
// The first CR or LF line at the front: its trimmed text and the bytes it used
// up with its end mark; absent without an end mark.
struct Line {
    QString text;
    qsizetype consumed = 0;
};
std::optional<Line> firstLine(const QByteArray &buffer);

// A decimal number in the C locale ("+12", "-3.25"); absent when it does not
// parse or is not finite. Long digit runs are fine: the value saturates to absent.
std::optional<double> parseNumber(QStringView text);

// Rounded half away from zero and limited to lo..hi; a non-finite angle gives lo.
long long roundedWithin(double value, long long lo, long long hi);
// value with exactly one decimal, rounded half away from zero: "45.0", "-2.5".
QByteArray oneDecimal(double value);
// value as a decimal with at least width digits, leading zeros.
QByteArray padded(long long value, int width);

QString printed(RotorFrameKind kind);
} // namespace rotor_codec
