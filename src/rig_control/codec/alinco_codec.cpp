/*
 * Encodes and decodes Alinco CAT text for two dialects, each described by one table row. Every
 * command is a body wrapped in the row's prefix and line ending, and a state read sends the row's
 * two read commands. Incoming text is cut into LF-terminated lines. Because the radio echoes each
 * command, tryParse stores in m_pending which read an "AL" echo named, and answer decodes the next
 * line other than "OK" against that read. The encoders share the range check, the 10 Hz rounding
 * and the mode-code tables, and reset drops any pending read.
 */
#include "rig_control/codec/alinco_codec.h"

#include <array>
#include <utility>

namespace alinco_codec_detail {

// One dialect: prefix and end wrap every body, lowHz..highHz is the inclusive tuning range, the
// two read bodies are sent by encodeReadState and their echoes arm m_pending, and split enables
// the split caps and encoders.
struct AlDialectRow {
    AlincoDialect dialect;
    const char *prefix; // before the body
    const char *end;    // after the body
    qint64 lowHz;
    qint64 highHz;
    const char *readFreq; // the two read commands, in order
    const char *readOther;
    bool split;
};

// alRowOf relies on this order: index 0 is the DX-SR8 and index 1 is the DX-77.
constexpr std::array kAlDialects{
    AlDialectRow{AlincoDialect::dxsr8, "AL~", "\r\n", 135'000, 30'000'000, "RR_RXF", "RR_RFM", false},
    AlDialectRow{AlincoDialect::dx77, "AL", "\r", 500'000, 30'000'000, "3H", "3I", true},
};

// DX-77 read codes are the written codes padded to two digits, e.g. USB is written "1" and read
// back as "01". The DX-SR8 uses one two-digit code both ways.
struct AlModeCode {
    const char *token;
    const char *dxsr8;
    const char *dx77;     // written
    const char *dx77Read; // the two-digit field of the "3H" answer
};

constexpr std::array kAlModes{
    AlModeCode{"USB", "00", "1", "01"}, AlModeCode{"LSB", "01", "0", "00"}, AlModeCode{"CW", "02", "3", "03"},
    AlModeCode{"CWR", "03", "2", "02"}, AlModeCode{"AM", "04", "4", "04"},  AlModeCode{"FM", "05", "5", "05"},
};

// Positions of the "3H" answer.
constexpr qsizetype kAl3hMinLength = 26;

// Any value other than dx77 falls back to the DX-SR8 row.
const AlDialectRow &alRowOf(AlincoDialect dialect)
{
    return dialect == AlincoDialect::dx77 ? kAlDialects[1] : kAlDialects[0];
}

// Hz rounded to the nearest 10 (the DX-77 tunes in 10 Hz steps), halves up.
qint64 alRoundedTo10(qint64 hz)
{
    // 14'074'005 gives (1'407'400 + 1) * 10 = 14'074'010, and 14'074'004 gives 14'074'000.
    return (hz / 10 + (hz % 10 >= 5 ? 1 : 0)) * 10;
}

std::optional<qint64> alNumber(const QString &text)
{
    return rig_codec::parseDigits(text.toLatin1());
}

} // namespace alinco_codec_detail

using namespace alinco_codec_detail;

namespace alinco_codec {

AlincoDialect dialectForProfileId(const QString &profileId)
{
    // This is a substring test on the lowered id, so "alinco_DX77" selects dx77, while any other
    // id, including an empty one, selects the DX-SR8.
    return profileId.toLower().contains(QLatin1String("dx77")) ? AlincoDialect::dx77 : AlincoDialect::dxsr8;
}

bool inRange(AlincoDialect dialect, qint64 hz)
{
    const AlDialectRow &row = alRowOf(dialect);
    // Both ends are inclusive, e.g. the DX-SR8 takes 135'000 through 30'000'000 Hz.
    return hz >= row.lowHz && hz <= row.highHz;
}

std::optional<QString> codeForMode(AlincoDialect dialect, const QString &token)
{
    QString key = rig_codec::modeKey(token);
    // The table has no packet rows, so the packet tokens fall back to their sideband.
    if (key == QLatin1String("PKTUSB"))
        key = QStringLiteral("USB");
    else if (key == QLatin1String("PKTLSB"))
        key = QStringLiteral("LSB");
    // Tokens not in the table, such as RTTY, give no code, and the set-mode encoder then sends
    // nothing.
    for (const AlModeCode &m : kAlModes)
        if (key == QLatin1String(m.token))
            return QString::fromLatin1(dialect == AlincoDialect::dx77 ? m.dx77 : m.dxsr8);
    return std::nullopt;
}

// The match is exact, so for the DX-77 "01" matches USB but "1" does not. answer pads codes before
// calling this.
std::optional<QString> modeForCode(AlincoDialect dialect, const QString &code)
{
    for (const AlModeCode &m : kAlModes)
        if (code == QLatin1String(dialect == AlincoDialect::dx77 ? m.dx77Read : m.dxsr8))
            return QString::fromLatin1(m.token);
    return std::nullopt;
}

} // namespace alinco_codec

// Taking the dialect from its row collapses any unexpected value to dxsr8.
AlincoCodec::AlincoCodec(AlincoDialect dialect) : m_dialect(alRowOf(dialect).dialect) {}

RigCodecCaps AlincoCodec::caps() const
{
    const bool split = alRowOf(m_dialect).split;
    // Both dialects report slow commands. Split and split frequency follow the row, so only the
    // DX-77 offers them.
    return {.supportsSplit = split, .supportsSplitFreq = split, .slowCommands = true};
}

void AlincoCodec::reset()
{
    // Without this, an answer arriving after a reset could be paired with a read from before it.
    m_pending.reset();
}

QByteArray AlincoCodec::wrap(const QByteArray &body) const
{
    const AlDialectRow &row = alRowOf(m_dialect);
    // "3H" on the DX-77 becomes "AL3H\r", and "RR_RXF" on the DX-SR8 becomes "AL~RR_RXF\r\n".
    return QByteArray(row.prefix) + body + QByteArray(row.end);
}

RigFrameList AlincoCodec::encodeOpen()
{
    return {};
}

RigFrameList AlincoCodec::encodeReadState()
{
    const AlDialectRow &row = alRowOf(m_dialect);
    return {wrap(row.readFreq), wrap(row.readOther)};
}

std::optional<RigByteFrame> AlincoCodec::encodeSetFreqHz(qint64 hz)
{
    if (!alinco_codec::inRange(m_dialect, hz))
        return std::nullopt;
    if (m_dialect == AlincoDialect::dxsr8)
        return wrap("RW_RXF" + QByteArray::number(hz).rightJustified(8, '0'));
    // The DX-77 takes Hz rounded to 10 Hz, e.g. 14'074'007 gives "0B14074010".
    return wrap("0B" + QByteArray::number(alRoundedTo10(hz)).rightJustified(6, '0'));
}

std::optional<RigByteFrame> AlincoCodec::encodeSetSplitFreqHz(qint64 hz)
{
    // The DX-SR8 row has split false, so it gets no frame.
    if (!alRowOf(m_dialect).split || !alinco_codec::inRange(m_dialect, hz))
        return std::nullopt;
    return wrap("0A" + QByteArray::number(alRoundedTo10(hz)).rightJustified(6, '0'));
}

std::optional<RigByteFrame> AlincoCodec::encodeSetMode(const QString &mode)
{
    const std::optional<QString> code = alinco_codec::codeForMode(m_dialect, mode);
    if (!code)
        return std::nullopt;
    // For example, USB becomes "2G1" on the DX-77 and "RW_RFM00" on the DX-SR8.
    return wrap((m_dialect == AlincoDialect::dxsr8 ? QByteArrayLiteral("RW_RFM") : QByteArrayLiteral("2G")) + code->toLatin1());
}

std::optional<RigByteFrame> AlincoCodec::encodeSetSplit(bool)
{
    // Only the DX-77 row has split, so the DX-SR8 gets no frame.
    if (!alRowOf(m_dialect).split)
        return std::nullopt;
    return wrap("2F1");
}

std::optional<RigFrame> AlincoCodec::tryParse(const QByteArray &buffer)
{
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        // Without an LF the codec waits until more than kMaxLine bytes have arrived, then drops
        // the whole buffer.
        if (buffer.size() <= kMaxLine)
            return std::nullopt;
        return rig_codec::frameOf(RigFrameKind::discard, buffer.size());
    }
    const qsizetype consumed = end + 1;
    const RigFrame discard = rig_codec::frameOf(RigFrameKind::discard, consumed);
    // A CR anywhere in the line is removed before trimming, so "OK\r" compares equal to "OK".
    const QString line = QString::fromLatin1(buffer.left(end)).remove(QLatin1Char('\r')).trimmed();
    if (line.isEmpty())
        return discard;
    const AlDialectRow &row = alRowOf(m_dialect);
    if (line.startsWith(QLatin1String("AL"))) {
        // The radio's echo of a command: a read's answer comes next.
        const QString body = line.startsWith(QLatin1String(row.prefix)) ? line.mid(qstrlen(row.prefix)) : QString();
        // Only read echoes arm m_pending. Echoes of set commands clear it, so their replies are
        // not mistaken for answers.
        if (body == QLatin1String(row.readFreq) || body == QLatin1String(row.readOther))
            m_pending = body;
        else
            m_pending.reset();
        return discard;
    }
    // "OK" is dropped without using up the pending read.
    if (line == QLatin1String("OK"))
        return discard;
    // The pending read is taken and cleared together, so each echo pairs with at most one answer
    // line.
    const std::optional<QString> query = std::exchange(m_pending, std::nullopt);
    if (!query)
        return discard;
    return answer(*query, line, consumed);
}

RigFrame AlincoCodec::answer(const QString &query, const QString &line, qsizetype consumed) const
{
    RigFrame frame = rig_codec::frameOf(RigFrameKind::state, consumed);
    // Unreadable answers become an error frame carrying the line text.
    const RigFrame unreadable = rig_codec::errorFrame(consumed, QStringLiteral("Alinco: ") + line);
    if (query == QLatin1String("RR_RXF")) {
        const std::optional<qint64> hz = alNumber(line);
        if (!hz)
            return unreadable;
        frame.freq = *hz;
        return frame;
    }
    if (query == QLatin1String("RR_RFM")) {
        // A one-digit reply is padded, so "5" reads as FM. An unknown code still yields a state
        // frame with no mode.
        frame.mode = alinco_codec::modeForCode(m_dialect, line.rightJustified(2, QLatin1Char('0')));
        return frame;
    }
    if (query == QLatin1String("3H")) {
        // The "3H" answer carries the mode at columns 2-3, the frequency at 6-15 and the split
        // frequency at 16-25, so anything shorter than 26 characters is unreadable.
        const std::optional<qint64> freq = line.size() >= kAl3hMinLength ? alNumber(line.mid(6, 10)) : std::nullopt;
        const std::optional<qint64> splitFreq = line.size() >= kAl3hMinLength ? alNumber(line.mid(16, 10)) : std::nullopt;
        if (!freq || !splitFreq)
            return unreadable;
        frame.mode = alinco_codec::modeForCode(m_dialect, line.mid(2, 2));
        frame.freq = *freq;
        frame.splitFreq = *splitFreq;
        return frame;
    }
    // The only remaining read is the DX-77's "3I", whose answer is "ON" or "OF". Any other line is
    // unreadable.
    if (line == QLatin1String("ON") || line == QLatin1String("OF")) {
        frame.split = line == QLatin1String("ON");
        return frame;
    }
    return unreadable;
}
