// Bytes from a CI-V bus into the frame recogniser, consumed the way the client
// consumes them, for a radio with and without a fixed address. Nothing lives
// from one input to the next: the codecs are made afresh, and the input is
// walked through in place rather than copied and shortened at each frame.
#include "fuzz_support.h"
#include "rig_control/codec/civ_codec.h"

#include <cstdlib>

namespace {
void drain(CivCodec &codec, const QByteArray &bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const QByteArray rest = QByteArray::fromRawData(bytes.constData() + at, bytes.size() - at);
        const std::optional<RigFrame> frame = codec.tryParse(rest);
        if (!frame)
            return;
        // A frame that consumes nothing or more than it saw would hang or overrun the client.
        if (frame->consumed <= 0 || frame->consumed > rest.size())
            std::abort();
        at += frame->consumed;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    CivCodec fixed(0x94, civ_codec::modelForProfileId(QStringLiteral("icom_ic7100")));
    CivCodec open(0x00, civ_codec::modelForProfileId(QStringLiteral("icom_ic705")));
    drain(fixed, bytes);
    drain(open, bytes);
    return 0;
}
