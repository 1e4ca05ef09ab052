// Bytes from a rotator's serial bridge into every codec's recogniser, read the
// way the codec client reads its receive buffer.
#include "fuzz_support.h"
#include "rotor_control/codec/rotor_codec.h"
#include "rotor_control/rotor_controller.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the protocol and, for Prosistel, the axis.
    RotorConnectionProfile profile;
    profile.protocol = RotorProtocol::values()[data[0] % RotorProtocol::count];
    profile.prosistelAxis = (data[0] / RotorProtocol::count) % 2 ? ProsistelAxis::elevation : ProsistelAxis::azimuth;
    std::unique_ptr<RotorCodec> codec = rotor_controller::buildRotorCodec(profile);
    if (!codec)
        return 0;
    QByteArray buffer(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    while (!buffer.isEmpty()) {
        const QByteArray before = buffer;
        const std::optional<RotorFrame> frame = codec->tryParse(buffer);
        if (buffer != before)
            std::abort(); // a recogniser must not change the buffer
        if (!frame)
            break;
        if (frame->consumed < 1 || frame->consumed > buffer.size())
            std::abort();
        buffer.remove(0, frame->consumed);
    }
    return 0;
}
