/*
 * Shared helpers for codec tests. hex turns readable hex pairs into byte buffers, shown prints a
 * buffer back as spaced hex for failure messages, and expectFrame checks one tryParse answer
 * against an Expect row. The kind constants give row tables short names, with kNeedMore standing
 * for a parse that returns no frame.
 */
#pragma once

#include "rotor_control/codec/rotor_codec.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <optional>

namespace rotor_codec_cases {

// Bytes written as hex pairs; spaces are ignored.
inline QByteArray hex(const char *pairs)
{
    // fromHex skips characters that are not hex digits, which is why spaces between pairs are
    // harmless.
    return QByteArray::fromHex(QByteArray(pairs));
}

inline QString shown(const QByteArray &bytes)
{
    // Tests compare shown strings rather than raw bytes so that mismatches print as readable hex.
    return QString::fromLatin1(bytes.toHex(' '));
}

// One recogniser row: what tryParse answers for a buffer. kind absent means
// "needs more bytes".
struct Expect {
    std::optional<RotorFrameKind> kind;
    // consumed is checked whenever kind is set, but az and el are checked only for position
    // frames.
    qsizetype consumed = 0;
    std::optional<double> az;
    std::optional<double> el;
};

inline void expectFrame(RotorCodec &codec, const QByteArray &buffer, const Expect &want)
{
    const QByteArray before = buffer;
    const std::optional<RotorFrame> got = codec.tryParse(buffer);
    EXPECT_EQ(buffer, before) << "the codec changed the buffer";
    if (!want.kind) {
        // The failure message is built only when the check fails, that is when got holds a frame,
        // so got is never empty here.
        EXPECT_FALSE(got.has_value()) << got->diagnosticText().toStdString();
        return;
    }
    // ASSERT ends the helper before a missing frame could be dereferenced below.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->kind, *want.kind) << got->diagnosticText().toStdString();
    EXPECT_EQ(got->consumed, want.consumed) << got->diagnosticText().toStdString();
    if (*want.kind == RotorFrameKind::position) {
        EXPECT_EQ(got->az, want.az) << got->diagnosticText().toStdString();
        EXPECT_EQ(got->el, want.el) << got->diagnosticText().toStdString();
    }
}

inline constexpr RotorFrameKind kPos = RotorFrameKind::position;
inline constexpr RotorFrameKind kDiscard = RotorFrameKind::discard;
inline constexpr RotorFrameKind kError = RotorFrameKind::error;
inline constexpr RotorFrameKind kAck = RotorFrameKind::ack;
inline const std::optional<RotorFrameKind> kNeedMore = std::nullopt;

} // namespace rotor_codec_cases
