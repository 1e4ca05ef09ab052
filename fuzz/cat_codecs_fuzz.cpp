// Bytes from a radio's CAT line into the reply recognisers of the Kenwood,
// Yaesu, five-byte Yaesu, Ten-Tec and Alinco codecs, consumed the way the
// client consumes them. The first byte picks the variant and, for the codecs
// that keep state between replies, what they expect.
#include "fuzz_support.h"
#include "rig_control/codec/alinco_codec.h"
#include "rig_control/codec/kenwood_codec.h"
#include "rig_control/codec/tentec_codec.h"
#include "rig_control/codec/yaesu_codec.h"
#include "rig_control/codec/yaesu_legacy_codec.h"

#include <cstdlib>
#include <memory>

namespace {
void drain(RigCodec &codec, QByteArray buffer)
{
    while (!buffer.isEmpty()) {
        const QByteArray before = buffer;
        const std::optional<RigFrame> frame = codec.tryParse(buffer);
        if (buffer != before)
            std::abort();
        if (!frame)
            return;
        // A frame that consumes nothing or more than it saw would hang or overrun the client.
        if (frame->consumed <= 0 || frame->consumed > buffer.size())
            std::abort();
        if (frame->kind == RigFrameKind::error && !frame->message)
            std::abort();
        (void)frame->toString();
        buffer.remove(0, frame->consumed);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const quint8 pick = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));

    const RigCodecProtocol kenwood[] = {RigCodecProtocol::kenwoodClassic, RigCodecProtocol::kenwoodTs890,
                                        RigCodecProtocol::elecraft, RigCodecProtocol::qrpLabs};
    KenwoodCodec k(kenwood[pick % 4]);
    drain(k, bytes);

    YaesuCodec y(static_cast<YaesuModel>(pick % 6));
    drain(y, bytes);

    YaesuLegacyCodec legacy(YaesuLegacyModel::ft817);
    for (int i = 0; i < (pick >> 4); ++i) {
        if ((pick >> i) & 1)
            legacy.encodeReadState();
        else
            legacy.encodeSetFreqHz(145'800'000);
    }
    drain(legacy, bytes);

    TenTecCodec t(static_cast<TenTecDialect>(pick % 6));
    drain(t, bytes);

    AlincoCodec a(pick & 0x80 ? AlincoDialect::dx77 : AlincoDialect::dxsr8);
    // An echo of a read first, so answers are read too.
    drain(a, QByteArray(pick & 0x40 ? (pick & 0x80 ? "AL3H\r\n" : "AL~RR_RXF\r\n") : "") + bytes);
    return 0;
}
