/*
 * Drives a SmartSDR radio over its text API. Commands go out as "C<seq>|text\n" with a rising
 * sequence number, and replies "R<seq>|<hex code>|..." arrive beside status lines "S...|slice n
 * key=value ..." and "interlock state=...". Status lines fill m_slices, a map from slice number to
 * key/value text, and set m_transmitting. The encoders choose the receive and transmit slices from
 * that map and produce nothing until it holds slices. Reads and writes queue their sequence
 * numbers, each queue capped at kPendingLimit. A successful write reply copies its value into the
 * slice at once, and a read reply is answered from the slice map.
 */
#include "rig_control/codec/flex_smartsdr_codec.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace flex_smartsdr_codec_detail {

RigFrame flexFrame(RigFrameKind kind, qsizetype consumed)
{
    RigFrame f;
    f.kind = kind;
    f.consumed = consumed;
    return f;
}

// A slice with no in_use key counts as in use. Only "0" excludes it.
bool sliceInUse(const FlexSmartSdrCodec::Slice &slice)
{
    return slice.value(QStringLiteral("in_use"), QStringLiteral("1")) != QLatin1String("0");
}

// CWR has no mode of its own and goes out as CW. Tokens not listed give no mode, so no command is
// sent.
const std::pair<const char *, const char *> kFlexModesOut[] = {
    {"USB", "USB"}, {"LSB", "LSB"}, {"CW", "CW"},     {"CWR", "CW"},     {"AM", "AM"},
    {"FM", "FM"},   {"PKTUSB", "DIGU"}, {"PKTLSB", "DIGL"}, {"PKTFM", "DFM"}, {"RTTY", "RTTY"},
};

// Names not listed pass through uppercased, e.g. "usb" gives "USB" and "nfm" gives "FM".
const std::pair<const char *, const char *> kFlexModesIn[] = {
    {"DIGU", "PKTUSB"}, {"DIGL", "PKTLSB"}, {"DFM", "PKTFM"}, {"NFM", "FM"}, {"SAM", "AM"},
};

} // namespace flex_smartsdr_codec_detail

using namespace flex_smartsdr_codec_detail;

namespace flex_smartsdr_codec {

// 14'074'000 gives "14.074000", and 7'000'500 gives "7.000500".
QString megahertz(qint64 hz)
{
    return QString::number(hz / 1'000'000) + QLatin1Char('.')
           + QStringLiteral("%1").arg(hz % 1'000'000, 6, 10, QLatin1Char('0'));
}

bool isOn(const QString &value)
{
    const QString v = value.toLower();
    return v == QLatin1String("1") || v == QLatin1String("+") || v == QLatin1String("t") || v == QLatin1String("on")
           || v == QLatin1String("true");
}

std::optional<QString> flexModeFor(const QString &token)
{
    const QString t = token.trimmed().toUpper();
    for (const auto &[from, to] : kFlexModesOut)
        if (t == QLatin1String(from))
            return QString::fromLatin1(to);
    return std::nullopt;
}

QString tokenForFlexMode(const QString &name)
{
    const QString n = name.trimmed().toUpper();
    for (const auto &[from, to] : kFlexModesIn)
        if (n == QLatin1String(from))
            return QString::fromLatin1(to);
    return n;
}

} // namespace flex_smartsdr_codec

RigCodecCaps FlexSmartSdrCodec::caps() const
{
    return {.supportsSplit = true, .supportsSplitFreq = true, .slowCommands = false};
}

void FlexSmartSdrCodec::reset()
{
    // The sequence restarts, so the next command is C1, and all queued reads and updates are
    // forgotten.
    m_sequence = 0;
    m_transmitting = false;
    m_slices.clear();
    m_pendingReads.clear();
    m_pendingUpdates.clear();
}

QByteArray FlexSmartSdrCodec::command(const QString &text)
{
    // Pre-incrementing leaves m_sequence equal to this frame's number, which callers record right
    // after building it.
    ++m_sequence;
    return QByteArrayLiteral("C") + QByteArray::number(m_sequence) + '|' + text.toLatin1() + '\n';
}

RigFrameList FlexSmartSdrCodec::encodeOpen()
{
    return {command(QStringLiteral("sub slice all"))};
}

RigFrameList FlexSmartSdrCodec::encodeReadState()
{
    const QByteArray frame = command(QStringLiteral("slice list"));
    // The oldest read is dropped when the queue is over the limit, and its late reply is then
    // discarded.
    m_pendingReads.push_back(m_sequence);
    if (m_pendingReads.size() > kPendingLimit)
        m_pendingReads.pop_front();
    return {frame};
}

// The first in-use slice with tx on, in map iteration order.
std::optional<int> FlexSmartSdrCodec::txSlice() const
{
    for (const auto &[number, slice] : m_slices)
        if (sliceInUse(slice) && flex_smartsdr_codec::isOn(slice.value(QStringLiteral("tx"))))
            return number;
    return std::nullopt;
}

// Prefers an active in-use slice other than the transmit one, then the first such slice, then the
// transmit slice itself. For example, slice 0 tx and slice 1 active gives 1, while a lone slice 0
// with tx gives 0.
std::optional<int> FlexSmartSdrCodec::rxSlice() const
{
    const std::optional<int> tx = txSlice();
    std::optional<int> first;
    for (const auto &[number, slice] : m_slices) {
        if (!sliceInUse(slice) || number == tx)
            continue;
        if (flex_smartsdr_codec::isOn(slice.value(QStringLiteral("active"))))
            return number;
        if (!first)
            first = number;
    }
    return first ? first : tx;
}

// rf_frequency is in MHz, so "14.074000" gives 14'074'000.
std::optional<qint64> FlexSmartSdrCodec::hzOf(int number) const
{
    const auto it = m_slices.find(number);
    if (it == m_slices.end() || !it->second.contains(QStringLiteral("rf_frequency")))
        return std::nullopt;
    bool ok = false;
    const double mhz = it->second.value(QStringLiteral("rf_frequency")).toDouble(&ok);
    // Beyond this no radio tunes, and the cast below would overflow.
    if (!ok || !std::isfinite(mhz) || std::fabs(mhz) > 1e9)
        return std::nullopt;
    return std::llround(mhz * 1e6);
}

std::optional<RigByteFrame> FlexSmartSdrCodec::tune(std::optional<int> slice, qint64 hz)
{
    if (!slice || hz <= 0)
        return std::nullopt;
    // The slice number came from rxSlice or txSlice, so it is a key in the map. A locked slice is
    // not tuned.
    if (flex_smartsdr_codec::isOn(m_slices.at(*slice).value(QStringLiteral("lock"))))
        return std::nullopt;
    const QString mhz = flex_smartsdr_codec::megahertz(hz);
    const QByteArray frame = command(QStringLiteral("slice tune %1 %2").arg(*slice).arg(mhz));
    // Recorded so that a zero-code reply can apply the new frequency at once.
    m_pendingUpdates.push_back({m_sequence, Update{*slice, QStringLiteral("rf_frequency"), mhz}});
    if (m_pendingUpdates.size() > kPendingLimit)
        m_pendingUpdates.pop_front();
    return frame;
}

std::optional<RigByteFrame> FlexSmartSdrCodec::encodeSetFreqHz(qint64 hz)
{
    return tune(rxSlice(), hz);
}

std::optional<RigByteFrame> FlexSmartSdrCodec::encodeSetSplitFreqHz(qint64 hz)
{
    const std::optional<int> tx = txSlice();
    // A split frequency needs a transmit slice distinct from the receive slice.
    if (!tx || tx == rxSlice())
        return std::nullopt;
    return tune(tx, hz);
}

std::optional<RigByteFrame> FlexSmartSdrCodec::encodeSetMode(const QString &token)
{
    const std::optional<int> rx = rxSlice();
    const std::optional<QString> mode = flex_smartsdr_codec::flexModeFor(token);
    if (!rx || !mode)
        return std::nullopt;
    const Slice &slice = m_slices.at(*rx);
    // When the slice lists its modes, the mode must be among them, e.g. PKTFM (DFM) is refused on
    // "USB,LSB,DIGU".
    if (slice.contains(QStringLiteral("mode_list"))) {
        const QStringList offered = slice.value(QStringLiteral("mode_list")).toUpper().split(QLatin1Char(','));
        if (!offered.contains(*mode))
            return std::nullopt;
    }
    const QByteArray frame = command(QStringLiteral("slice set %1 mode=%2").arg(*rx).arg(*mode));
    m_pendingUpdates.push_back({m_sequence, Update{*rx, QStringLiteral("mode"), *mode}});
    if (m_pendingUpdates.size() > kPendingLimit)
        m_pendingUpdates.pop_front();
    return frame;
}

std::optional<RigByteFrame> FlexSmartSdrCodec::encodeSetSplit(bool)
{
    // Split is a second slice set to transmit; the operator opens it. A
    // harmless read stands for the command when it is there.
    const std::optional<int> tx = txSlice();
    // The read is not queued in m_pendingReads, so its reply ends as a discard.
    if (!tx || tx == rxSlice())
        return std::nullopt;
    return command(QStringLiteral("slice list"));
}

std::optional<RigFrame> FlexSmartSdrCodec::tryParse(const QByteArray &buffer)
{
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        // Without an LF the codec waits until more than kLineLimit bytes are buffered, then drops
        // them all.
        if (buffer.size() <= kLineLimit)
            return std::nullopt;
        return flexFrame(RigFrameKind::discard, buffer.size());
    }
    // Decoded as UTF-8, and CR and NUL are stripped anywhere in the line.
    QString line = QString::fromUtf8(buffer.left(end));
    line.remove(QLatin1Char('\r'));
    line.remove(QChar(0));
    const qsizetype consumed = end + 1;
    // Replies start with R. Status lines start with S and only update the model. Every other line
    // is dropped.
    if (line.startsWith(QLatin1Char('R')))
        return reply(line, consumed);
    if (line.startsWith(QLatin1Char('S')))
        status(line);
    return flexFrame(RigFrameKind::discard, consumed);
}

void FlexSmartSdrCodec::status(const QString &line)
{
    const qsizetype bar = line.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return;
    // The text after the first '|' is split on single spaces, for example "slice 0
    // rf_frequency=14.074000 mode=USB".
    const QStringList tokens = line.mid(bar + 1).split(QLatin1Char(' '));
    if (tokens.first() == QLatin1String("slice") && tokens.size() >= 2) {
        bool ok = false;
        const int number = tokens.at(1).toInt(&ok, 10);
        if (!ok)
            return;
        // A new entry is created on first mention. Keys are lowercased and values kept verbatim,
        // and tokens with no '=' or a leading '=' are skipped.
        Slice &slice = m_slices[number];
        for (qsizetype i = 2; i < tokens.size(); ++i) {
            const qsizetype eq = tokens.at(i).indexOf(QLatin1Char('='));
            if (eq > 0)
                slice.insert(tokens.at(i).left(eq).toLower(), tokens.at(i).mid(eq + 1));
        }
        // A slice reported as out of use is removed entirely, so encoders can no longer pick it.
        if (slice.value(QStringLiteral("in_use")) == QLatin1String("0"))
            m_slices.erase(number);
    } else if (tokens.first() == QLatin1String("interlock")) {
        // The last state= token decides, and any state other than TRANSMITTING clears the flag.
        for (qsizetype i = 1; i < tokens.size(); ++i)
            if (tokens.at(i).toLower().startsWith(QLatin1String("state=")))
                m_transmitting = tokens.at(i).mid(6).toUpper() == QLatin1String("TRANSMITTING");
    }
}

RigFrame FlexSmartSdrCodec::reply(const QString &line, qsizetype consumed)
{
    const QStringList parts = line.mid(1).split(QLatin1Char('|'));
    bool seqOk = false;
    bool codeOk = false;
    // "R12|1a|..." gives sequence 12 (decimal) and code 0x1A (hex).
    const int sequence = parts.value(0).toInt(&seqOk, 10);
    const quint64 code = parts.value(1).toULongLong(&codeOk, 16);
    if (!seqOk || !codeOk)
        return flexFrame(RigFrameKind::discard, consumed);

    // The matching update is removed whatever the code, but applied only on code 0 and only if its
    // slice still exists.
    for (auto it = m_pendingUpdates.begin(); it != m_pendingUpdates.end(); ++it) {
        if (it->first != sequence)
            continue;
        const Update update = it->second;
        m_pendingUpdates.erase(it);
        // The radio took the value: it is in the picture before its own status says so.
        if (code == 0) {
            const auto slice = m_slices.find(update.slice);
            if (slice != m_slices.end())
                slice->second.insert(update.key, update.value);
        }
        break;
    }
    // Replies that match no queued read, including all write replies, are discarded here.
    const auto read = std::find(m_pendingReads.begin(), m_pendingReads.end(), sequence);
    if (read == m_pendingReads.end())
        return flexFrame(RigFrameKind::discard, consumed);
    m_pendingReads.erase(read);

    if (code != 0) {
        RigFrame f = flexFrame(RigFrameKind::error, consumed);
        // For example, code 0x1a is reported as "SmartSDR error 0x1A".
        f.message = QStringLiteral("SmartSDR error 0x") + QString::number(code, 16).toUpper();
        return f;
    }
    const std::optional<int> rx = rxSlice();
    const std::optional<qint64> freq = rx ? hzOf(*rx) : std::nullopt;
    // With no receive slice or no parseable rf_frequency there is nothing to report, so this is an
    // error.
    if (!freq) {
        RigFrame f = flexFrame(RigFrameKind::error, consumed);
        f.message = kNoSlice;
        return f;
    }
    const std::optional<int> tx = txSlice();
    RigFrame f = flexFrame(RigFrameKind::state, consumed);
    f.freq = freq;
    const Slice &slice = m_slices.at(*rx);
    if (slice.contains(QStringLiteral("mode")))
        f.mode = flex_smartsdr_codec::tokenForFlexMode(slice.value(QStringLiteral("mode")));
    f.ptt = m_transmitting;
    // Split means a transmit slice distinct from the receive slice. Its frequency stays empty if
    // that slice has no usable rf_frequency.
    f.split = tx && tx != rx;
    if (*f.split)
        f.splitFreq = hzOf(*tx);
    return f;
}
