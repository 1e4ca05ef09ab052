/*
 * A fake codec whose outputs tests set through public fields: the capabilities, the frames sent on
 * open and on each read, and whether reset throws. It counts resets and parses and encodes the
 * small frame language described below, refusing modes outside a fixed list and frequencies that
 * are not positive.
 */
#pragma once

#include "rig_control/codec/rig_codec.h"

#include <QStringList>

#include <stdexcept>

// A codec for tests that speaks a tiny ASCII language, each frame ending in
// ";": "FA<hz>" frequency, "MD<mode>" mode, "SP0"/"SP1" split, "OK" accepted,
// "ER<text>" refused, "EC…" an echo (discarded); a leading "#" is a byte the
// codec claims with a count of 0. Nothing without ";" is a whole frame.
class ScriptedRigCodec : public RigCodec {
public:
    RigCodecCaps capabilities{.supportsSplit = true, .supportsSplitFreq = true, .slowCommands = false};
    RigFrameList openFrames;
    // By default a read asks for the frequency, then the mode.
    RigFrameList readFrames = {"FA;", "MD;"};
    int resets = 0;
    // Makes reset() throw, as a codec with a programming error would.
    bool resetThrows = false;

    RigCodecCaps caps() const override { return capabilities; }
    void reset() override
    {
        ++resets;
        if (resetThrows)
            throw std::logic_error("codec reset failed");
    }
    RigFrameList encodeOpen() override { return openFrames; }
    RigFrameList encodeReadState() override { return readFrames; }
    std::optional<RigFrame> tryParse(const QByteArray &buffer) override
    {
        // The ack is returned without setting consumed, so it keeps RigFrame's default count.
        if (buffer.startsWith('#')) {
            RigFrame zero;
            zero.kind = RigFrameKind::ack;
            return zero;
        }
        const qsizetype end = buffer.indexOf(';');
        if (end < 0)
            return std::nullopt;
        const QByteArray token = buffer.left(end);
        RigFrame frame;
        // consumed includes the ';', so "FA145000000;MD" claims 12 bytes and leaves "MD" for the
        // next call.
        frame.consumed = end + 1;
        bool ok = false;
        // A token matching no branch, such as an echo, or FA with a non-number, still returns a
        // frame that consumes its bytes, with kind left at its default.
        if (token.startsWith("FA")) {
            const qint64 hz = token.mid(2).toLongLong(&ok);
            if (ok) {
                frame.kind = RigFrameKind::state;
                frame.freq = hz;
            }
        } else if (token.startsWith("MD") && token.size() > 2) {
            frame.kind = RigFrameKind::state;
            frame.mode = QString::fromLatin1(token.mid(2));
        } else if (token == "SP0" || token == "SP1") {
            frame.kind = RigFrameKind::state;
            frame.split = token == "SP1";
        } else if (token == "OK") {
            frame.kind = RigFrameKind::ack;
        } else if (token.startsWith("ER")) {
            frame.kind = RigFrameKind::error;
            frame.message = QString::fromLatin1(token.mid(2));
        }
        return frame;
    }
    std::optional<RigByteFrame> encodeSetFreqHz(qint64 hz) override
    {
        if (hz <= 0)
            return std::nullopt;
        // For 145850000 Hz this gives "FA145850000;"; the split frequency uses "FB" instead.
        return "FA" + QByteArray::number(hz) + ';';
    }
    std::optional<RigByteFrame> encodeSetSplitFreqHz(qint64 hz) override
    {
        if (hz <= 0)
            return std::nullopt;
        return "FB" + QByteArray::number(hz) + ';';
    }
    std::optional<RigByteFrame> encodeSetMode(const QString &mode) override
    {
        static const QStringList known = {QStringLiteral("USB"), QStringLiteral("LSB"), QStringLiteral("FM"),
                                          QStringLiteral("CW")};
        // Case and surrounding spaces are ignored: " usb " encodes as "MDUSB;".
        const QString token = mode.trimmed().toUpper();
        if (!known.contains(token))
            return std::nullopt;
        return "MD" + token.toLatin1() + ';';
    }
    // Answers "SP1;" whatever on is.
    std::optional<RigByteFrame> encodeSetSplit(bool) override { return QByteArray("SP1;"); }
};
