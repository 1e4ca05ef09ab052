#pragma once

// Shared pieces of the codec tables: rows name their reason, frames are
// compared by their text form, and every codec is fed random buffers.

#include "rig_control/codec/rig_codec.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace codec_cases {

// A row's reason as a test name: letters and digits, words joined by '_'.
inline std::string caseName(const char *name)
{
    std::string out;
    for (const char *c = name; *c; ++c)
        out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return out;
}

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// ASCII frames with their control bytes spelled out, for messages.
inline QString shown(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\r')
            out += QStringLiteral("\\r");
        else if (b == '\n')
            out += QStringLiteral("\\n");
        else if (b < 0x20 || b > 0x7E)
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out;
}

enum class Op { open, readState, setFreq, setSplitFreq, setMode, setSplit };

// What one operation wrote: one entry per frame of a list; a byte frame is one
// entry; nothing when the codec answered absent.
inline QList<QByteArray> encode(RigCodec &codec, Op op, qint64 hz, const char *mode)
{
    QList<QByteArray> out;
    std::optional<QByteArray> one;
    switch (op) {
    case Op::open:
        return codec.encodeOpen();
    case Op::readState:
        return codec.encodeReadState();
    case Op::setFreq:
        one = codec.encodeSetFreqHz(hz);
        break;
    case Op::setSplitFreq:
        one = codec.encodeSetSplitFreqHz(hz);
        break;
    case Op::setMode:
        one = codec.encodeSetMode(QString::fromLatin1(mode));
        break;
    case Op::setSplit:
        one = codec.encodeSetSplit(true);
        break;
    }
    if (one)
        out << *one;
    return out;
}

// What tryParse should answer for a buffer; an absent kind means absent.
struct Expect {
    std::optional<RigFrameKind> kind;
    qsizetype consumed = 0;
    std::optional<qint64> freq = std::nullopt;
    std::optional<QString> mode = std::nullopt;
    std::optional<bool> ptt = std::nullopt;
    std::optional<bool> split = std::nullopt;
    std::optional<qint64> splitFreq = std::nullopt;
    std::optional<QString> message = std::nullopt;
};

inline std::string expectedText(const Expect &e)
{
    if (!e.kind)
        return "absent";
    RigFrame f;
    f.kind = *e.kind;
    f.consumed = e.consumed;
    f.freq = e.freq;
    f.mode = e.mode;
    f.ptt = e.ptt;
    f.split = e.split;
    f.splitFreq = e.splitFreq;
    f.message = e.message;
    return f.toString().toStdString();
}

inline std::string actualText(const std::optional<RigFrame> &frame)
{
    return frame ? frame->toString().toStdString() : "absent";
}

constexpr auto kState = RigFrameKind::state;
constexpr auto kAck = RigFrameKind::ack;
constexpr auto kDiscard = RigFrameKind::discard;
constexpr auto kError = RigFrameKind::error;
inline QString text(const char *t)
{
    return QString::fromLatin1(t);
}

// Random buffers, mostly from the bytes the recogniser looks for so half
// frames are common: the codec never changes the buffer, never answers a frame
// that uses nothing or more than it saw, and every error says why. Each buffer
// is drained the way the client drains it.
inline void feedRandomBuffers(RigCodec &codec, const QByteArray &alphabet, unsigned seed, int rounds = 3000)
{
    std::mt19937 random(seed);
    EXPECT_FALSE(codec.tryParse(QByteArray()).has_value());
    for (int round = 0; round < rounds; ++round) {
        const int length = 1 + static_cast<int>(random() % (round % 10 == 0 ? 600 : 40));
        QByteArray buffer;
        for (int i = 0; i < length; ++i) {
            const bool wild = random() % 4 == 0;
            buffer.append(wild ? static_cast<char>(random() % 256)
                               : alphabet.at(static_cast<qsizetype>(random() % alphabet.size())));
        }
        while (!buffer.isEmpty()) {
            const QByteArray before = buffer;
            const std::optional<RigFrame> frame = codec.tryParse(buffer);
            ASSERT_EQ(buffer, before);
            if (!frame)
                break;
            ASSERT_GE(frame->consumed, 1) << shown(buffer).toStdString();
            ASSERT_LE(frame->consumed, buffer.size()) << shown(buffer).toStdString();
            if (frame->kind == RigFrameKind::error)
                ASSERT_TRUE(frame->message.has_value());
            buffer.remove(0, frame->consumed);
        }
        if (round % 500 == 0)
            codec.reset();
    }
}

} // namespace codec_cases
