/*
 * Builds and decodes Icom CI-V binary frames, each laid out as FE FE, radio address, controller
 * address E0, command bytes and FD. A per-model row gives the default address, whether frequencies
 * may take six BCD bytes, whether command 25 can reach the unselected VFO, and which data-mode
 * scheme applies. The row decides how reads, mode sets and split frequency are encoded. tryParse
 * resynchronises on the preamble and drops echoes and frames to or from other addresses, then
 * passes the command and payload to decode. A mode may arrive in two replies (04 with the mode
 * byte, 1A 06 with the data flag), so decode keeps the last of each across frames and reset clears
 * them.
 */
#include "rig_control/codec/civ_codec.h"

#include <array>
#include <cctype>

namespace civ_codec_detail {

constexpr quint8 kPreamble = 0xFE;
constexpr quint8 kEnd = 0xFD;

// One catalogue radio: an exact profile id and its CI-V settings.
struct ModelRow {
    const char *profileId;
    CivModel model;
};

// clang-format off
constexpr std::array kModels{
    ModelRow{"icom_ic705",     {.address = 0xA4, .sixByteFrequency = false, .selectedVfoCommands = true,  .dataMode = CivDataMode::cmd26}},
    ModelRow{"icom_ic9700",    {.address = 0xA2, .sixByteFrequency = false, .selectedVfoCommands = true,  .dataMode = CivDataMode::cmd26}},
    ModelRow{"icom_ic7300",    {.address = 0x94, .sixByteFrequency = false, .selectedVfoCommands = true,  .dataMode = CivDataMode::cmd26}},
    ModelRow{"icom_ic7300mk2", {.address = 0xB6, .sixByteFrequency = false, .selectedVfoCommands = true,  .dataMode = CivDataMode::cmd26}},
    ModelRow{"icom_ic905",     {.address = 0xAC, .sixByteFrequency = true,  .selectedVfoCommands = true,  .dataMode = CivDataMode::cmd26}},
    ModelRow{"icom_ic7100",    {.address = 0x88, .sixByteFrequency = false, .selectedVfoCommands = false, .dataMode = CivDataMode::cmd1a06}},
    ModelRow{"icom_ic7610",    {.address = 0x98, .sixByteFrequency = false, .selectedVfoCommands = true,  .dataMode = CivDataMode::cmd26}},
    ModelRow{"icom_ic7000",    {.address = 0x70, .sixByteFrequency = false, .selectedVfoCommands = false, .dataMode = CivDataMode::none}},
    ModelRow{"icom_ic718",     {.address = 0x5E, .sixByteFrequency = false, .selectedVfoCommands = false, .dataMode = CivDataMode::none}},
    ModelRow{"icom_ic7600",    {.address = 0x7A, .sixByteFrequency = false, .selectedVfoCommands = false, .dataMode = CivDataMode::cmd1a06}},
    ModelRow{"xiegu_g90",      {.address = 0xA4, .sixByteFrequency = false, .selectedVfoCommands = false, .dataMode = CivDataMode::none}},
    ModelRow{"xiegu_x6100",    {.address = 0xA4, .sixByteFrequency = false, .selectedVfoCommands = false, .dataMode = CivDataMode::none}},
    ModelRow{"xiegu_x6200",    {.address = 0xA4, .sixByteFrequency = false, .selectedVfoCommands = false, .dataMode = CivDataMode::none}},
};
// clang-format on

struct ModeRow {
    const char *token;
    ModeSpec value;
};

// Packet rows reuse the base mode byte with the data flag set. modeToken skips these rows and adds
// "PKT" back itself.
constexpr std::array kModes{
    ModeRow{"LSB", {0x00, false}},  ModeRow{"USB", {0x01, false}},   ModeRow{"AM", {0x02, false}},
    ModeRow{"CW", {0x03, false}},   ModeRow{"RTTY", {0x04, false}},  ModeRow{"FM", {0x05, false}},
    ModeRow{"WFM", {0x06, false}},  ModeRow{"CWR", {0x07, false}},   ModeRow{"RTTYR", {0x08, false}},
    ModeRow{"DV", {0x17, false}},   ModeRow{"DD", {0x22, false}},    ModeRow{"ATV", {0x23, false}},
    ModeRow{"PKTUSB", {0x01, true}}, ModeRow{"PKTLSB", {0x00, true}}, ModeRow{"PKTFM", {0x05, true}},
};

QByteArray bytes(std::initializer_list<quint8> list)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (quint8 b : list)
        out.append(static_cast<char>(b));
    return out;
}

// Reads the byte as unsigned so comparisons with FE and FD are not upset by a signed char.
quint8 at(const QByteArray &data, qsizetype i)
{
    return static_cast<quint8>(data.at(i));
}

// The three helpers differ only in kind. consumed tells the caller how many buffer bytes the frame
// used.
RigFrame discardFrame(qsizetype consumed)
{
    RigFrame frame;
    frame.kind = RigFrameKind::discard;
    frame.consumed = consumed;
    return frame;
}

RigFrame ackFrame(qsizetype consumed)
{
    RigFrame frame;
    frame.kind = RigFrameKind::ack;
    frame.consumed = consumed;
    return frame;
}

RigFrame stateFrame(qsizetype consumed)
{
    RigFrame frame;
    frame.kind = RigFrameKind::state;
    frame.consumed = consumed;
    return frame;
}

// Five bytes hold 10 BCD digits. Six bytes hold 12, used for 10 GHz and above.
bool isFrequencyLength(qsizetype n)
{
    return n == 5 || n == 6;
}

} // namespace civ_codec_detail

using namespace civ_codec_detail;

namespace civ_codec {

// The match is exact and case-sensitive. An unknown id gets the default row: address 00 and the 1A
// 06 data scheme.
CivModel modelForProfileId(const QString &profileId)
{
    for (const ModelRow &row : kModels)
        if (profileId == QLatin1String(row.profileId))
            return row.model;
    return CivModel{};
}

// For example, "0x94" gives 0x94, a bare "0x" gives nothing, and "1FF" gives 511, which is above
// FF and so gives nothing.
std::optional<quint8> parseAddress(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString hex = text->trimmed();
    if (hex.startsWith(QLatin1String("0x")) || hex.startsWith(QLatin1String("0X")))
        hex = hex.mid(2);
    if (hex.isEmpty())
        return std::nullopt;
    // Digits only: toUInt would also take a sign or a second "0x".
    for (QChar c : hex)
        if (!std::isxdigit(c.unicode() < 128 ? static_cast<unsigned char>(c.unicode()) : 0))
            return std::nullopt;
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok || value > 0xFF)
        return std::nullopt;
    return static_cast<quint8>(value);
}

std::optional<ModeSpec> modeSpec(const QString &token)
{
    // Trimmed and uppercased first, so " pktusb" matches and yields {0x01, data}.
    const QString key = token.trimmed().toUpper();
    for (const ModeRow &row : kModes)
        if (key == QLatin1String(row.token))
            return row.value;
    return std::nullopt;
}

std::optional<QString> modeToken(quint8 mode, bool data)
{
    // Data rows are skipped so the search lands on the base row. With data set, (0x01, true) gives
    // "PKTUSB", while (0x04, true) stays "RTTY" because only LSB, USB and FM have packet names.
    for (const ModeRow &row : kModes) {
        if (row.value.data || row.value.mode != mode)
            continue;
        const QString token = QLatin1String(row.token);
        if (data && (mode == 0x00 || mode == 0x01 || mode == 0x05))
            return QStringLiteral("PKT") + token;
        return token;
    }
    return std::nullopt;
}

// 14'074'000 at width 5: each pass takes a low then a high digit, giving bytes 00 40 07 14 00.
QByteArray encodeBcd(qint64 hz, int width)
{
    QByteArray out(width, '\0');
    quint64 rest = hz < 0 ? 0 : static_cast<quint64>(hz);
    for (int i = 0; i < width; ++i) {
        const int low = static_cast<int>(rest % 10);
        rest /= 10;
        const int high = static_cast<int>(rest % 10);
        rest /= 10;
        out[i] = static_cast<char>((high << 4) | low);
    }
    return out;
}

// Each byte adds its low nibble plus ten times its high nibble, scaled by 100 per position, so 00
// 40 07 14 00 decodes back to 14'074'000.
qint64 decodeBcd(const QByteArray &data)
{
    qint64 total = 0;
    qint64 scale = 1;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const quint8 b = at(data, i);
        total += static_cast<qint64>((b & 0x0F) + 10 * (b >> 4)) * scale;
        scale *= 100;
    }
    return total;
}

} // namespace civ_codec

CivCodec::CivCodec(quint8 address, CivModel model) : m_address(address), m_model(model) {}

CivCodec CivCodec::forProfile(const RigConnectionProfile &profile)
{
    const CivModel model = civ_codec::modelForProfileId(profile.profileId);
    // A valid address in the profile wins. Otherwise the model row's address is used, which is 00
    // for unknown ids.
    return CivCodec(civ_codec::parseAddress(profile.civAddress).value_or(model.address), model);
}

RigCodecCaps CivCodec::caps() const
{
    // The same caps are reported for every model. How split is reached varies by model below.
    return {.supportsSplit = true, .supportsSplitFreq = true, .slowCommands = false};
}

void CivCodec::reset()
{
    m_lastMode.reset();
    m_lastData.reset();
}

RigFrameList CivCodec::encodeOpen()
{
    return {};
}

RigFrameList CivCodec::encodeReadState()
{
    // Every scheme reads frequency (03) and split (0F) first. For 1A 06 models the data flag is
    // requested before 04, so the 04 reply can combine with the freshly read flag.
    const QByteArray readFreq = frame(bytes({0x03}));
    const QByteArray readSplit = frame(bytes({0x0F}));
    switch (m_model.dataMode) {
    case CivDataMode::cmd26:
        return {readFreq, readSplit, frame(bytes({0x26, 0x00}))};
    case CivDataMode::cmd1a06:
        return {readFreq, readSplit, frame(bytes({0x1A, 0x06})), frame(bytes({0x04}))};
    case CivDataMode::none:
        break;
    }
    return {readFreq, readSplit, frame(bytes({0x04}))};
}

std::optional<RigByteFrame> CivCodec::encodeSetFreqHz(qint64 hz)
{
    // No range check is made here. The width comes from bcdWidth.
    return frame(bytes({0x05}) + civ_codec::encodeBcd(hz, bcdWidth(hz)));
}

std::optional<RigByteFrame> CivCodec::encodeSetSplitFreqHz(qint64 hz)
{
    const QByteArray bcd = civ_codec::encodeBcd(hz, bcdWidth(hz));
    // Command 25 with selector 01 writes the unselected VFO directly.
    if (m_model.selectedVfoCommands)
        return frame(bytes({0x25, 0x01}) + bcd);
    // Without 25 the transmit VFO is tuned by selecting it, then going back to A.
    return frame(bytes({0x07, 0x01})) + frame(bytes({0x05}) + bcd) + frame(bytes({0x07, 0x00}));
}

std::optional<RigByteFrame> CivCodec::encodeSetMode(const QString &mode)
{
    const std::optional<ModeSpec> wanted = civ_codec::modeSpec(mode);
    if (!wanted)
        return std::nullopt;
    switch (m_model.dataMode) {
    case CivDataMode::cmd26:
        // 26 00 writes mode and data flag in one frame. The last byte is 01 with data and 02
        // without.
        return frame(bytes({0x26, 0x00, wanted->mode, quint8(wanted->data ? 0x01 : 0x00), quint8(wanted->data ? 0x01 : 0x02)}));
    case CivDataMode::cmd1a06:
        // Two frames in one write: the mode (with 01 appended for data), then 1A 06 turning data
        // on (01 01) or off (00 00).
        return frame(wanted->data ? bytes({0x06, wanted->mode, 0x01}) : bytes({0x06, wanted->mode}))
            + frame(wanted->data ? bytes({0x1A, 0x06, 0x01, 0x01}) : bytes({0x1A, 0x06, 0x00, 0x00}));
    case CivDataMode::none:
        break;
    }
    // Models without a data scheme get only the mode byte, so PKTUSB is sent as plain USB.
    return frame(bytes({0x06, wanted->mode}));
}

std::optional<RigByteFrame> CivCodec::encodeSetSplit(bool)
{
    return frame(bytes({0x0F, 0x01}));
}

QByteArray CivCodec::frame(const QByteArray &body) const
{
    // For example, reading frequency on address 94 gives FE FE 94 E0 03 FD.
    return bytes({kPreamble, kPreamble, m_address, kControllerAddress}) + body + bytes({kEnd});
}

int CivCodec::bcdWidth(qint64 hz) const
{
    // Six bytes only when the model allows it and the value needs 11 or more digits, e.g.
    // 10'368'100'000 Hz.
    return m_model.sixByteFrequency && hz >= 10'000'000'000LL ? 6 : 5;
}

std::optional<RigFrame> CivCodec::tryParse(const QByteArray &buffer)
{
    const qsizetype n = buffer.size();
    if (n == 0)
        return std::nullopt;
    if (at(buffer, 0) != kPreamble) {
        const qsizetype next = buffer.indexOf(static_cast<char>(kPreamble));
        // Junk before a preamble is dropped up to the next FE, or entirely when there is none.
        return discardFrame(next < 0 ? n : next);
    }
    if (n == 1)
        return std::nullopt;
    if (at(buffer, 1) != kPreamble)
        return discardFrame(1);
    if (n == 2)
        return std::nullopt;
    // Three FE in a row: the last two are the preamble.
    if (at(buffer, 2) == kPreamble)
        return discardFrame(1);

    qsizetype end = -1;
    // The scan starts at the address byte. An FE here means the frame was cut short and a new one
    // begins.
    for (qsizetype i = 2; i < n; ++i) {
        const quint8 b = at(buffer, i);
        if (b == kPreamble)
            return discardFrame(i); // a cut frame; a new one starts here
        if (b == kEnd) {
            end = i;
            break;
        }
    }
    // No FD yet, so wait for more bytes.
    if (end < 0)
        return std::nullopt;
    const qsizetype consumed = end + 1;
    // The header and command fill indices 0-4, so an FD before index 5 leaves no room for a
    // command.
    if (end < 5)
        return discardFrame(consumed);
    const quint8 destination = at(buffer, 2);
    const quint8 source = at(buffer, 3);
    // The bus and most interfaces echo what we send.
    if (source == kControllerAddress)
        return discardFrame(consumed);
    // Address 00 accepts replies from any source.
    if (m_address != 0x00 && source != m_address)
        return discardFrame(consumed);
    // Only frames addressed to this controller or broadcast to 00 are taken.
    if (destination != kControllerAddress && destination != 0x00)
        return discardFrame(consumed);
    // The payload is the bytes between the command and FD.
    return decode(at(buffer, 4), buffer.mid(5, end - 5), consumed);
}

RigFrame CivCodec::decode(quint8 command, const QByteArray &data, qsizetype consumed)
{
    const qsizetype n = data.size();
    switch (command) {
    case 0x00:
    // Both commands carry a bare BCD frequency. Other lengths are discarded.
    case 0x03: {
        if (!isFrequencyLength(n))
            break;
        RigFrame frame = stateFrame(consumed);
        frame.freq = civ_codec::decodeBcd(data);
        return frame;
    }
    case 0x01:
    case 0x04: {
        if (n < 1)
            break;
        m_lastMode = at(data, 0);
        // cmd26 models get the data flag from 26 replies, so 04 ignores it there. Otherwise the
        // last 1A 06 flag is used, or false before any has arrived.
        const bool data_ = m_model.dataMode != CivDataMode::cmd26 && m_lastData.value_or(false);
        RigFrame frame = stateFrame(consumed);
        frame.mode = civ_codec::modeToken(*m_lastMode, data_);
        return frame;
    }
    case 0x07:
    case 0x19:
    case 0xFB:
        // Replies to these commands carry nothing to report and count as acknowledgements.
        return ackFrame(consumed);
    case 0x0F: {
        if (n < 1)
            break;
        RigFrame frame = stateFrame(consumed);
        frame.split = at(data, 0) == 0x01;
        return frame;
    }
    case 0x1A: {
        // Other 1A subcommands are acknowledgements.
        if (n == 0 || at(data, 0) != 0x06)
            return ackFrame(consumed);
        if (n == 1)
            break;
        m_lastData = at(data, 1) == 0x01;
        // The flag is kept, and until a mode byte has been seen there is no mode to report, so the
        // later 04 reply combines them.
        if (!m_lastMode)
            return ackFrame(consumed);
        RigFrame frame = stateFrame(consumed);
        frame.mode = civ_codec::modeToken(*m_lastMode, *m_lastData);
        return frame;
    }
    case 0x1C: {
        if (n == 0)
            break;
        // Subcommand 00 reports PTT and subcommand 03 carries a BCD split frequency. Other 1C
        // replies are acknowledgements.
        if (at(data, 0) == 0x00) {
            if (n < 2)
                break;
            RigFrame frame = stateFrame(consumed);
            frame.ptt = at(data, 1) == 0x01;
            return frame;
        }
        if (at(data, 0) == 0x03) {
            if (!isFrequencyLength(n - 1))
                break;
            RigFrame frame = stateFrame(consumed);
            frame.splitFreq = civ_codec::decodeBcd(data.mid(1));
            return frame;
        }
        return ackFrame(consumed);
    }
    case 0x25: {
        if (!isFrequencyLength(n - 1))
            break;
        RigFrame frame = stateFrame(consumed);
        const qint64 hz = civ_codec::decodeBcd(data.mid(1));
        // The selector byte 01 marks the unselected (transmit) VFO. Any other selector is read as
        // the main frequency.
        if (at(data, 0) == 0x01)
            frame.splitFreq = hz;
        else
            frame.freq = hz;
        return frame;
    }
    case 0x26: {
        if (n < 3)
            break;
        // The first byte is the VFO selector and is not used. Byte 1 is the mode and byte 2 the
        // data flag.
        m_lastMode = at(data, 1);
        m_lastData = at(data, 2) == 0x01;
        RigFrame frame = stateFrame(consumed);
        frame.mode = civ_codec::modeToken(*m_lastMode, *m_lastData);
        return frame;
    }
    case 0xFA: {
        // FA is the radio's refusal, reported as an error with kNgMessage.
        RigFrame frame;
        frame.kind = RigFrameKind::error;
        frame.consumed = consumed;
        frame.message = kNgMessage;
        return frame;
    }
    default:
        break;
    }
    // Unknown commands and payloads of the wrong length end here and are dropped whole.
    return discardFrame(consumed);
}
