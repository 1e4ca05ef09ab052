/*
 * Builds the text lines sent to a rotctld daemon and turns its reply lines into values, with no
 * I/O. Outgoing angles pass through formatAngle, which setPositionLine uses after rejecting
 * non-finite or huge angles; incoming numbers pass through parseReal, on which both parseDumpState
 * and parsePosition rely.
 */
#include "rotor_control/codec/rotctld_lines.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

namespace rotctld_lines {

QString formatAngle(double degrees)
{
    // Tenths rounded half away from zero; written by hand so no locale can reach it.
    const long long tenths = std::llround(degrees * 10.0);
    const long long magnitude = std::llabs(tenths);
    QString text;
    if (tenths < 0)
        text += QLatin1Char('-');
    text += QString::number(magnitude / 10) + QLatin1Char('.') + QString::number(magnitude % 10);
    return text;
}

std::optional<QString> setPositionLine(double az, double el)
{
    // The 1e6 bound keeps degrees * 10 well inside the long long range that llround returns.
    if (!std::isfinite(az) || !std::isfinite(el) || std::abs(az) > 1e6 || std::abs(el) > 1e6)
        return std::nullopt;
    return QStringLiteral("P ") + formatAngle(az) + QLatin1Char(' ') + formatAngle(el);
}

std::optional<QString> passwordLine(const QString &password)
{
    for (QChar c : password) {
        const char16_t u = c.unicode();
        // Rejects C0 controls, DEL, any other control character, NEL and the Unicode line and
        // paragraph separators, each of which could end the line.
        if (u < 0x20 || u == 0x7f || c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029
            || u == 0x85)
            return std::nullopt;
    }
    return QStringLiteral("\\password ") + password;
}

std::optional<int> rprtCode(const QString &line)
{
    // The whole line must match: "RPRT -1" gives -1, "RPRT 0 x" gives absent; toInt fails on a
    // code too large for int.
    static const QRegularExpression rprt(QStringLiteral("^RPRT\\s+(-?\\d+)\\s*$"));
    const QRegularExpressionMatch m = rprt.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int code = m.captured(1).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return code;
}

std::optional<double> parseReal(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok); // QString::toDouble is always C locale
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<RotorLimits> parseDumpState(const QStringList &lines, std::optional<bool> profileSouthZero)
{
    QHash<QString, QString> values;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without '=' or starting with it are skipped; a repeated key replaces the earlier
        // value, since QHash::insert overwrites.
        if (line.isEmpty() || eq <= 0)
            continue;
        values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    auto real = [&values](const char *key) -> std::optional<double> {
        const auto it = values.constFind(QLatin1String(key));
        if (it == values.constEnd())
            return std::nullopt;
        return parseReal(*it);
    };
    const auto minAz = real("min_az");
    const auto maxAz = real("max_az");
    const auto minEl = real("min_el");
    const auto maxEl = real("max_el");
    // Equal azimuth limits are rejected, while equal elevation limits are accepted (a fixed
    // elevation).
    if (!minAz || !maxAz || !minEl || !maxEl || !(*minAz < *maxAz) || !(*minEl <= *maxEl))
        return std::nullopt;
    RotorLimits l;
    l.minAz = *minAz;
    l.maxAz = *maxAz;
    l.minEl = *minEl;
    l.maxEl = *maxEl;
    if (profileSouthZero) {
        l.southZero = *profileSouthZero;
    } else {
        const auto it = values.constFind(QStringLiteral("south_zero"));
        // A missing south_zero key means false; any value other than "0" means true.
        l.southZero = it != values.constEnd() && it->trimmed() != QLatin1String("0");
    }
    l.type = values.value(QStringLiteral("rot_type"));
    l.source = RotorLimitsSource::dumpState;
    return l;
}

std::optional<RotorPosition> parsePosition(const QStringList &lines)
{
    if (lines.size() < 2)
        return std::nullopt;
    const auto az = parseReal(lines[0]);
    if (!az)
        return std::nullopt;
    // The elevation may be absent when the second line does not parse, but a reply needs at least
    // two lines.
    return RotorPosition{*az, parseReal(lines[1])};
}

} // namespace rotctld_lines
