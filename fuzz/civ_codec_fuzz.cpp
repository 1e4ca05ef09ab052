// Bytes from a CI-V bus into the frame recogniser, consumed the way the client
// consumes them, for a radio with and without a fixed address.
#include "fuzz_support.h"
#include "rig_control/codec/civ_codec.h"

#include <cstdlib>

namespace {
void drain(CivCodec &codec, QByteArray buffer)
{
    while (!buffer.isEmpty()) {
        const std::optional<RigFrame> frame = codec.tryParse(buffer);
        if (!frame)
            return;
        // A frame that consumes nothing or more than it saw would hang or overrun the client.
        if (frame->consumed <= 0 || frame->consumed > buffer.size())
            std::abort();
        buffer.remove(0, frame->consumed);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    CivCodec fixed(0x94, civ_codec::modelForProfileId(QStringLiteral("icom_ic7100")));
    CivCodec open(0x00, civ_codec::modelForProfileId(QStringLiteral("icom_ic705")));
    drain(fixed, bytes);
    drain(open, bytes);
    return 0;
}
