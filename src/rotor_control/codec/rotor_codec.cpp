/*
 * Implements the helpers shared by the codecs: splitting off a CR or LF line, strict ASCII number
 * parsing, clamped rounding, fixed-width or one-decimal formatting, and readable text for frames.
 * Codecs call firstLine and parseNumber when reading replies, and roundedWithin with padded or
 * oneDecimal when building commands.
 */
#include "rotor_control/codec/rotor_codec.h"

#include "rotor_control/model/rotor_limits.h"

#include <charconv>
#include <cmath>
#include <string>

QString RotorFrame::diagnosticText() const
{
    // An absent axis prints as null.
    auto angle = [](const std::optional<double> &v) {
        return v ? rotor_limits::withDecimal(*v) : QStringLiteral("null");
    };
    QString text = QStringLiteral("RotorFrame(") + rotor_codec::printed(kind) + QStringLiteral(", consumed=")
                   + QString::number(consumed) + QStringLiteral(", az=") + angle(az) + QStringLiteral(", el=")
                   + angle(el);
    if (message)
        text += QStringLiteral(", \"") + *message + QStringLiteral("\"");
    return text + QStringLiteral(")");
}

namespace rotor_codec {

std::optional<Line> firstLine(const QByteArray &buffer)
{
    // The first CR or LF ends the line, so in "AZ=1\r\n" the line is "AZ=1" with consumed 5, and
    // the LF is read next as an empty line.
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        const char c = buffer.at(i);
        if (c == '\r' || c == '\n')
            return Line{QString::fromLatin1(buffer.constData(), i).trimmed(), i + 1};
    }
    return std::nullopt;
}

std::optional<double> parseNumber(QStringView text)
{
    // Text taken one character per byte: anything beyond ASCII is no number.
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    std::size_t start = 0;
    if (!ascii.empty() && ascii.front() == '+')
        start = 1; // from_chars takes a minus but not a plus
    // After one '+' is skipped, a second sign means "++5" or "+-5", which is rejected; a lone "-5"
    // goes straight to from_chars.
    if (start < ascii.size() && (ascii[start] == '+' || ascii[start] == '-') && start == 1)
        return std::nullopt;
    double value = 0;
    const char *first = ascii.data() + start;
    const char *last = ascii.data() + ascii.size();
    // Fixed format rejects exponents, end != last rejects trailing text, and an out-of-range value
    // gives an error code, so absent.
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (ec != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

long long roundedWithin(double value, long long lo, long long hi)
{
    if (!std::isfinite(value))
        return lo;
    const double r = std::round(value); // halves away from zero
    // The comparison is made in double before the cast, so a huge value clamps instead of
    // overflowing; 2.5 gives 3, -2.5 gives -3.
    if (r <= static_cast<double>(lo))
        return lo;
    if (r >= static_cast<double>(hi))
        return hi;
    return static_cast<long long>(r);
}

QByteArray oneDecimal(double value)
{
    if (!std::isfinite(value))
        value = 0;
    double tenths = std::round(value * 10.0);
    // -0.04 gives -0.4 tenths, which rounds to -0; assigning 0 drops the sign.
    if (tenths == 0)
        tenths = 0; // no "-0.0"
    return QByteArray::number(tenths / 10.0, 'f', 1);
}

QByteArray padded(long long value, int width)
{
    // The sign is not counted in width: padded(-5, 3) gives "-005".
    QByteArray digits = QByteArray::number(value < 0 ? -value : value);
    while (digits.size() < width)
        digits.prepend('0');
    return value < 0 ? QByteArray("-") + digits : digits;
}

QString printed(RotorFrameKind kind)
{
    switch (kind) {
    case RotorFrameKind::position:
        return QStringLiteral("RotorFrameKind.position");
    case RotorFrameKind::ack:
        return QStringLiteral("RotorFrameKind.ack");
    case RotorFrameKind::error:
        return QStringLiteral("RotorFrameKind.error");
    case RotorFrameKind::discard:
        break;
    }
    return QStringLiteral("RotorFrameKind.discard");
}

} // namespace rotor_codec
