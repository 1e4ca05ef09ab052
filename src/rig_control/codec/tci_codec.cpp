/*
 * Translates between the client's mode tokens and TCI modulation names, and builds and reads TCI
 * text messages. tryParse cuts off one ';'-ended message per call. Modulation, trx and
 * modulations_list messages only update the remembered mode, PTT and offered set, and are then
 * discarded. A vfo message for receiver 0, channel 0 becomes the state frame and carries the mode
 * and PTT last seen. encodeSetMode consults the offered set when it picks a CW modulation, and
 * reset clears all three.
 */
#include "rig_control/codec/tci_codec.h"

#include <QStringList>

#include <utility>

namespace tci_codec_detail {

// Incoming modulation to mode token. Several modulations share a token: "sam" reads as AM, and
// "cw", "cwl" and "cwu" all read as CW.
const std::pair<const char *, const char *> kTciModulationsIn[] = {
    {"usb", "USB"}, {"lsb", "LSB"}, {"nfm", "FM"},  {"wfm", "WFM"},    {"am", "AM"},       {"sam", "AM"},   {"dsb", "DSB"},
    {"drm", "DRM"}, {"cw", "CW"},   {"cwl", "CW"},  {"cwu", "CW"},     {"digl", "PKTLSB"}, {"digu", "PKTUSB"}, {"spec", "SPEC"},
};

struct TciModulationOut {
    QList<const char *> tokens;
    const char *modulation;
};

// Outgoing table: every token in a row maps to that row's modulation, and the first matching row
// wins. For example "RTTY" becomes "digl" and "CW" becomes "cwu".
const TciModulationOut kTciModulationsOut[] = {
    {{"USB"}, "usb"},
    {{"LSB"}, "lsb"},
    {{"FM", "NFM", "PKTFM"}, "nfm"},
    {{"WFM"}, "wfm"},
    {{"AM"}, "am"},
    {{"SAM"}, "sam"},
    {{"DSB"}, "dsb"},
    {{"DRM"}, "drm"},
    {{"CW", "CWU"}, "cwu"},
    {{"CWR", "CWL"}, "cwl"},
    {{"PKTUSB", "DATA-U", "DIGU", "RTTYR"}, "digu"},
    {{"PKTLSB", "DATA-L", "DIGL", "RTTY", "FSK"}, "digl"},
};

RigFrame tciFrame(RigFrameKind kind, qsizetype consumed)
{
    RigFrame f;
    f.kind = kind;
    f.consumed = consumed;
    return f;
}

// Absent when Qt's conversion fails, so a check such as receiver == 0 fails on a non-numeric
// argument.
std::optional<qint64> tciDecimal(const QString &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

} // namespace tci_codec_detail

using namespace tci_codec_detail;

namespace tci_codec {

// A modulation not in the table passes through upper-cased, so "ssb" becomes "SSB".
QString rigMode(const QString &modulation)
{
    const QString m = modulation.toLower();
    for (const auto &[name, token] : kTciModulationsIn)
        if (m == QLatin1String(name))
            return QString::fromLatin1(token);
    return m.toUpper();
}

// Absent for an unknown token, which makes encodeSetMode return absent and nothing is sent.
std::optional<QString> tciMode(const QString &token)
{
    const QString t = token.trimmed().toUpper();
    for (const TciModulationOut &row : kTciModulationsOut)
        for (const char *candidate : row.tokens)
            if (t == QLatin1String(candidate))
                return QString::fromLatin1(row.modulation);
    return std::nullopt;
}

} // namespace tci_codec

RigCodecCaps TciCodec::caps() const
{
    return {.supportsSplit = false, .supportsSplitFreq = false, .slowCommands = false};
}

void TciCodec::reset()
{
    m_mode.reset();
    m_ptt.reset();
    m_offered.clear();
}

RigFrameList TciCodec::encodeOpen()
{
    return {};
}

RigFrameList TciCodec::encodeReadState()
{
    // Asks for the frequency of receiver 0, channel 0; the vfo reply is what tryParse turns into a
    // state frame.
    return {QByteArrayLiteral("vfo:0,0;")};
}

std::optional<RigByteFrame> TciCodec::encodeSetFreqHz(qint64 hz)
{
    // Example: 14074000 gives "vfo:0,0,14074000;".
    return QByteArrayLiteral("vfo:0,0,") + QByteArray::number(hz) + ';';
}

std::optional<RigByteFrame> TciCodec::encodeSetSplitFreqHz(qint64)
{
    return std::nullopt;
}

std::optional<RigByteFrame> TciCodec::encodeSetSplit(bool)
{
    return std::nullopt;
}

std::optional<RigByteFrame> TciCodec::encodeSetMode(const QString &mode)
{
    std::optional<QString> modulation = tci_codec::tciMode(mode);
    if (!modulation)
        return std::nullopt;
    // Some servers offer CW as one modulation; take what they list.
    if ((*modulation == QLatin1String("cwu") || *modulation == QLatin1String("cwl")) && !m_offered.isEmpty()
        && !m_offered.contains(*modulation)) {
        // Example: CW maps to "cwu". If the server listed only "cw", then "modulation:0,cw;" is
        // sent. If nothing has been offered, or none of these three names is offered, "cwu" goes
        // out unchanged.
        for (const char *name : {"cw", "cwu", "cwl"}) {
            if (m_offered.contains(QLatin1String(name))) {
                modulation = QString::fromLatin1(name);
                break;
            }
        }
    }
    return QByteArrayLiteral("modulation:0,") + modulation->toUtf8() + ';';
}

std::optional<RigFrame> TciCodec::tryParse(const QByteArray &buffer)
{
    // With no ';' yet the message is incomplete, so the caller waits for more bytes.
    const qsizetype end = buffer.indexOf(';');
    if (end < 0)
        return std::nullopt;
    const qsizetype consumed = end + 1;
    const QString message = QString::fromUtf8(buffer.left(end)).trimmed();
    // Empty messages, as between ";;", are discarded one separator at a time.
    if (message.isEmpty())
        return tciFrame(RigFrameKind::discard, consumed);
    const qsizetype colon = message.indexOf(QLatin1Char(':'));
    const QString name = (colon < 0 ? message : message.left(colon)).toLower();
    QStringList args;
    if (colon >= 0)
        for (const QString &a : message.mid(colon + 1).split(QLatin1Char(',')))
            args << a.trimmed();

    if (name == QLatin1String("vfo") && args.size() >= 3) {
        const std::optional<qint64> receiver = tciDecimal(args[0]);
        const std::optional<qint64> channel = tciDecimal(args[1]);
        const std::optional<qint64> hz = tciDecimal(args[2]);
        // Comparing an optional with 0 is false when the optional is absent, so unparsable
        // receiver or channel numbers fall through. A zero or negative frequency is discarded as
        // well.
        if (receiver == 0 && channel == 0 && hz && *hz > 0) {
            RigFrame f = tciFrame(RigFrameKind::state, consumed);
            f.freq = hz;
            f.mode = m_mode;
            f.ptt = m_ptt;
            return f;
        }
    } else if (name == QLatin1String("modulation") && args.size() >= 2 && tciDecimal(args[0]) == 0) {
        // Mode and PTT are only remembered here; they reach the client in the next vfo state
        // frame.
        m_mode = tci_codec::rigMode(args[1]);
    } else if (name == QLatin1String("trx") && args.size() >= 2 && tciDecimal(args[0]) == 0) {
        // Any value other than "true", in any case, reads as PTT off.
        m_ptt = args[1].toLower() == QLatin1String("true");
    } else if (name == QLatin1String("modulations_list")) {
        // Each list replaces the previous one; empty entries are skipped.
        m_offered.clear();
        for (const QString &a : std::as_const(args))
            if (!a.isEmpty())
                m_offered.insert(a.toLower());
    }
    return tciFrame(RigFrameKind::discard, consumed);
}
