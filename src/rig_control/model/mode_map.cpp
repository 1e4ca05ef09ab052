/*
 * Maps an ADIF mode and submode to a rig mode token.
 */
#include "rig_control/model/mode_map.h"

#include <QStringList>

namespace ModeMap {

std::optional<QString> rigTokenForAdif(const QString &mode, const QString &submode)
{
    static const QStringList packetModes = {
        QStringLiteral("PKT"),  QStringLiteral("FT8"),  QStringLiteral("FT4"),   QStringLiteral("FT2"),
        QStringLiteral("JTTY"), QStringLiteral("JS8"),  QStringLiteral("WSPR"),  QStringLiteral("MFSK"),
        QStringLiteral("PSK"),  QStringLiteral("PSK31"), QStringLiteral("PSK63"), QStringLiteral("PSK125"),
    };
    const QString m = mode.trimmed().toUpper();
    // Any submode other than LSB, including an empty one, gives USB.
    if (m == QLatin1String("SSB"))
        return submode.trimmed().toUpper() == QLatin1String("LSB") ? QStringLiteral("LSB") : QStringLiteral("USB");
    if (m == QLatin1String("CW") || m == QLatin1String("FM") || m == QLatin1String("AM") || m == QLatin1String("RTTY"))
        return m;
    // Data modes on this list all map to PKTUSB; other ADIF modes give nothing.
    if (packetModes.contains(m))
        return QStringLiteral("PKTUSB");
    return std::nullopt;
}

} // namespace ModeMap
