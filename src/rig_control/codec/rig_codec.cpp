/*
 * Shared helpers for every codec: diagnostic names for the codec enums, made by indexing a
 * per-enum table of member names with the enum's underlying value; a text form of RigFrame that
 * writes "null" for each absent field; builders for bare and error frames; and the strict decimal
 * parser and mode normalisation that the ASCII codecs use.
 */
#include "rig_control/codec/rig_codec.h"

#include <array>
#include <type_traits>

namespace rig_codec_detail {
// Each table must list names in the enum's declaration order. A value past the end of the table
// prints as "unknown" instead of reading out of bounds: with the twelve-entry protocol table,
// index 12 prints "RigCodecProtocol.unknown".
template <typename E, std::size_t N>
QString enumName(const char *type, const std::array<const char *, N> &names, E value)
{
    const auto index = static_cast<std::size_t>(value);
    return QLatin1String(type) + QLatin1Char('.') + QLatin1String(index < N ? names[index] : "unknown");
}

// The branch is chosen at compile time, so an optional bool prints as true or false rather than 1
// or 0, and a QString prints as it is.
template <typename T>
QString orNull(const std::optional<T> &value)
{
    if (!value)
        return QStringLiteral("null");
    if constexpr (std::is_same_v<T, bool>)
        return *value ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_same_v<T, QString>)
        return *value;
    else
        return QString::number(*value);
}

} // namespace rig_codec_detail

using namespace rig_codec_detail;

QString RigFrame::toString() const
{
    // Drops the "RigFrameKind." prefix, so the kind prints as just "state", "ack" and so on.
    const QString kindName = rig_codec::name(kind).section(QLatin1Char('.'), 1);
    QString text = QStringLiteral("RigFrame(%1, consumed=%2, freq=%3, mode=%4, ptt=%5, split=%6, splitFreq=%7")
                       .arg(kindName, QString::number(consumed), orNull(freq), orNull(mode), orNull(ptt), orNull(split),
                            orNull(splitFreq));
    // The message comes last and in quotes, and only when one is present.
    if (message)
        text += QStringLiteral(", \"") + *message + QLatin1Char('"');
    return text + QLatin1Char(')');
}

namespace rig_codec {

QString name(RigFrameKind kind)
{
    return enumName("RigFrameKind", std::array{"state", "ack", "error", "discard"}, kind);
}

QString name(RigCodecProtocol protocol)
{
    return enumName("RigCodecProtocol",
                    std::array{"civ", "kenwoodClassic", "kenwoodTs890", "elecraft", "qrpLabs", "yaesuNewCat",
                               "yaesuLegacy", "tci", "flrig", "flexSmartSdr", "tenTec", "alinco"},
                    protocol);
}

QString name(YaesuModel model)
{
    return enumName("YaesuModel", std::array{"ft991a", "ftdx10", "ftdx101d", "ftdx101mp", "ft710", "ftx1"}, model);
}

QString name(YaesuLegacyModel model)
{
    return enumName("YaesuLegacyModel", std::array{"ft817", "ft857", "ft897", "ft847"}, model);
}

QString name(ReplyKind kind)
{
    return enumName("ReplyKind", std::array{"ack", "freqMode"}, kind);
}

QString name(TenTecDialect dialect)
{
    return enumName("TenTecDialect", std::array{"orion", "eagle", "argonaut6", "omni7", "jupiter", "argonaut5"}, dialect);
}

QString name(AlincoDialect dialect)
{
    return enumName("AlincoDialect", std::array{"dxsr8", "dx77"}, dialect);
}

QString name(CivDataMode mode)
{
    return enumName("CivDataMode", std::array{"cmd26", "cmd1a06", "none"}, mode);
}

RigFrame frameOf(RigFrameKind kind, qsizetype consumed)
{
    RigFrame frame;
    frame.kind = kind;
    frame.consumed = consumed;
    return frame;
}

RigFrame errorFrame(qsizetype consumed, const QString &message)
{
    RigFrame frame = frameOf(RigFrameKind::error, consumed);
    frame.message = message;
    return frame;
}

// Example: "0014074000" gives 14074000, while "14.074", "-5" and "" all give absent.
std::optional<qint64> parseDigits(const QByteArray &text)
{
    // 18 digits always fit in 64 bits; longer runs are no frequency any radio has.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Example: " usb " and "Usb" both become "USB", so table lookups need only upper-case keys.
QString modeKey(const QString &token)
{
    return token.trimmed().toUpper();
}

} // namespace rig_codec
