// Bytes from flrig's XML-RPC server, the SmartSDR API and a TCI server into
// their frame readers, consumed the way the client consumes them. Each codec
// is first given a little state (a mode list, slices, a pending read) so the
// paths that use it run too.
#include "fuzz_support.h"
#include "rig_control/codec/flex_smartsdr_codec.h"
#include "rig_control/codec/flrig_codec.h"
#include "rig_control/codec/tci_codec.h"

#include <cstdlib>

namespace {
void drain(RigCodec &codec, QByteArray buffer)
{
    while (!buffer.isEmpty()) {
        const std::optional<RigFrame> frame = codec.tryParse(buffer);
        if (!frame)
            return;
        // A frame that consumes nothing or more than it saw would hang or overrun the client.
        if (frame->consumed <= 0 || frame->consumed > buffer.size())
            std::abort();
        buffer.remove(0, frame->consumed);
        codec.encodeSetMode(QStringLiteral("PKTUSB"));
        codec.encodeSetFreqHz(145'800'000);
        codec.encodeSetSplitFreqHz(435'000'000);
        codec.encodeSetSplit(true);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    FlrigCodec flrig;
    drain(flrig, bytes);
    FlexSmartSdrCodec flex;
    flex.encodeOpen();
    drain(flex, "S1|slice 0 in_use=1 RF_frequency=145.8 active=1 mode_list=USB,DIGU\nS1|slice 1 tx=1\n");
    flex.encodeReadState();
    drain(flex, bytes);
    TciCodec tci;
    drain(tci, "modulations_list:usb,cw;");
    drain(tci, bytes);
    return 0;
}
