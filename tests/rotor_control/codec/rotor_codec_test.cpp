/*
 * Property and contract tests for every rotor codec the controller's factory can build. A helper
 * builds one codec per protocol and Prosistel axis. A seeded fuzz loop then feeds each codec
 * random buffers and checks two things: tryParse leaves the buffer unchanged, and any frame it
 * returns has a consumed count inside the buffer. Further tests pin which protocols get a codec,
 * that numbers parse only in the C locale, and how frames print for diagnostics.
 */
#include "rotor_control/codec/rotor_codec.h"

#include "rotor_control/rotor_controller.h"

#include "rotor_codec_test_support.h"

#include <random>

namespace {
namespace rotor_codec_test {
using namespace rotor_codec_cases;

// Builds codecs for every protocol twice, once per Prosistel axis, so protocols that ignore the
// axis appear twice. Profiles for which buildRotorCodec returns null, such as rotctld (see the
// test below), are skipped.
std::vector<std::unique_ptr<RotorCodec>> everyCodec()
{
    std::vector<std::unique_ptr<RotorCodec>> codecs;
    for (RotorProtocol protocol : RotorProtocol::values()) {
        RotorConnectionProfile profile;
        profile.protocol = protocol;
        for (ProsistelAxis axis : {ProsistelAxis::azimuth, ProsistelAxis::elevation}) {
            profile.prosistelAxis = axis;
            if (auto codec = rotor_controller::buildRotorCodec(profile))
                codecs.push_back(std::move(codec));
        }
    }
    return codecs;
}

// Bytes the recognisers look for, so random buffers often hold half frames.
constexpr char kSymbols[] = "0123456789;?=+-. ,AZELRWSaezl\r\n\x02\x57\x20\x00\x1f";
// sizeof minus one drops only the literal's terminating NUL, so the embedded \x00 stays in the
// alphabet as a real symbol.
const QByteArray kAlphabet(kSymbols, sizeof kSymbols - 1);

TEST(RotorCodec, RandomBuffersNeverCrashAndStayInRange)
{
    // A fixed seed makes the fuzz run reproducible, so a failing buffer recurs on every run.
    std::mt19937 random(20261214);
    for (const std::unique_ptr<RotorCodec> &codec : everyCodec()) {
        SCOPED_TRACE(codec->protocol().storageId().toStdString());
        // An empty buffer must never yield a frame.
        EXPECT_FALSE(codec->tryParse(QByteArray()).has_value());
        for (int round = 0; round < 3000; ++round) {
            // Every tenth round draws a long buffer of 1 to 600 bytes and the rest 1 to 24. For
            // example, round 10 uses random() % 600 and round 11 uses random() % 24.
            const int length = 1 + static_cast<int>(random() % (round % 10 == 0 ? 600 : 24));
            QByteArray buffer;
            for (int i = 0; i < length; ++i) {
                // One byte in four comes from all 256 values and the rest from the alphabet, so
                // buffers mix near-valid fragments with noise.
                const bool wild = random() % 4 == 0;
                buffer.append(wild ? static_cast<char>(random() % 256)
                                   : kAlphabet.at(static_cast<qsizetype>(random() % kAlphabet.size())));
            }
            const QByteArray before = buffer;
            const std::optional<RotorFrame> frame = codec->tryParse(buffer);
            // Parsing must leave the buffer exactly as it was.
            ASSERT_EQ(buffer, before);
            if (frame) {
                // Any frame must consume at least one byte, so dropping consumed bytes always
                // makes progress. It must also never consume more than the buffer holds.
                ASSERT_GE(frame->consumed, 1) << shown(buffer).toStdString();
                ASSERT_LE(frame->consumed, buffer.size()) << shown(buffer).toStdString();
                // A position frame must carry at least one axis.
                if (frame->kind == RotorFrameKind::position)
                    ASSERT_TRUE(frame->az || frame->el);
            }
        }
    }
}

TEST(RotorCodec, EveryProtocolButRotctldHasACodecOfItsOwn)
{
    for (RotorProtocol protocol : RotorProtocol::values()) {
        RotorConnectionProfile profile;
        profile.protocol = protocol;
        const std::unique_ptr<RotorCodec> codec = rotor_controller::buildRotorCodec(profile);
        if (protocol == RotorProtocol::rotctld) {
            EXPECT_EQ(codec, nullptr);
            continue;
        }
        ASSERT_NE(codec, nullptr) << protocol.storageId().toStdString();
        EXPECT_EQ(codec->protocol(), protocol);
    }
    RotorConnectionProfile prosistel;
    prosistel.protocol = RotorProtocol::prosistelD;
    prosistel.prosistelAxis = ProsistelAxis::elevation;
    // The loop above only builds with the default axis, so here the elevation axis is chosen
    // explicitly and must report an elevation capability.
    EXPECT_TRUE(rotor_controller::buildRotorCodec(prosistel)->caps().hasElevation);
}

TEST(RotorCodec, NumbersParseInTheCLocaleOnly)
{
    // Signs and a decimal dot are accepted. A decimal comma, empty text, a double sign, an
    // exponent, nan and a non-ASCII digit all yield no value.
    const std::pair<const char *, std::optional<double>> rows[] = {
        {"12", 12.0},      {"+12", 12.0}, {"-3.25", -3.25}, {"1,5", std::nullopt}, {"", std::nullopt},
        {"+-1", std::nullopt}, {"1e3", std::nullopt}, {"nan", std::nullopt}, {"٣", std::nullopt},
    };
    for (const auto &[text, want] : rows)
        EXPECT_EQ(rotor_codec::parseNumber(QString::fromUtf8(text)), want) << text;
    // A 400-digit number is rejected rather than parsed.
    EXPECT_FALSE(rotor_codec::parseNumber(QString(400, QLatin1Char('9'))).has_value());
}

TEST(RotorCodec, FramesPrintForDiagnostics)
{
    // Frames print their kind, consumed count and both axes, with null for an absent axis. An
    // error frame also appends its quoted message.
    EXPECT_EQ(RotorFrame::positionOf(11, 123, std::nullopt).diagnosticText(),
              QStringLiteral("RotorFrame(RotorFrameKind.position, consumed=11, az=123.0, el=null)"));
    EXPECT_EQ(RotorFrame::errorOf(2, QStringLiteral("no")).diagnosticText(),
              QStringLiteral("RotorFrame(RotorFrameKind.error, consumed=2, az=null, el=null, \"no\")"));
}

} // namespace rotor_codec_test
} // namespace
