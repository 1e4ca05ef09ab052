/*
 * Answers which of seven mode groups a satellite name belongs to by asking the satellite data
 * classes. That membership is turned into legend colours, name colours, semi-bold marking, badges
 * and dots. Colours are looked up on each call from the current dark-mode flag, so they follow a
 * theme switch. labelColor, dotModes and primaryBadge all go through belongs and walk their modes
 * in a fixed order, so the first matching mode wins.
 */
#include "settings/satellite_modes.h"

#include "globaldata.h"
#include "satellite_defaults.h"
#include "satellite_service_freqs.h"

namespace satellite_modes {

const QStringList &labels()
{
    static const QStringList l = {QStringLiteral("FM"), QStringLiteral("SSTV"), QStringLiteral("SSDV"),
                                  QStringLiteral("Digital"), QStringLiteral("Weather"), QStringLiteral("Music"),
                                  QStringLiteral("GEO")};
    return l;
}

// The comparison is exact and case-sensitive, so a label not listed, or one in a different letter
// case, belongs to nothing.
bool belongs(const QString &label, const QString &name)
{
    if (label == QLatin1String("FM"))
        return SatelliteDefaultsData::hasDefaults(name);
    if (label == QLatin1String("SSTV"))
        return SstvSatelliteData::hasSstv(name);
    if (label == QLatin1String("SSDV"))
        return SstvSatelliteData::hasSsdv(name);
    if (label == QLatin1String("Digital"))
        return DigitalSatelliteData::hasDigital(name);
    if (label == QLatin1String("Weather"))
        return WeatherSatelliteData::hasWeather(name);
    if (label == QLatin1String("Music"))
        return MusicSatelliteData::hasMusic(name);
    if (label == QLatin1String("GEO"))
        return SatelliteData::isGeostationary(name);
    return false;
}

QColor colorOf(const QString &label)
{
    const bool dark = GlobalData::darkModeEnabled;
    struct Pair { const char *label; QRgb light; QRgb dark; };
    static const Pair pairs[] = {
        {"FM", 0x235A78, 0xB4C8DC},      {"SSTV", 0x003296, 0x64B4FF},  {"SSDV", 0x007800, 0x64DC64},
        {"Digital", 0xC86400, 0xFFA03C}, {"Weather", 0x7828AA, 0xC88CF0}, {"Music", 0x795548, 0xC69C6D},
        {"GEO", 0x00838F, 0x4DD0E1},
    };
    // A linear search over the seven pairs; a label not found falls back to plainColor.
    for (const Pair &p : pairs)
        if (label == QLatin1String(p.label))
            return QColor(dark ? p.dark : p.light);
    return plainColor();
}

QColor plainColor()
{
    return GlobalData::darkModeEnabled ? QColor(0xC8DCF0) : QColor(Qt::black);
}

namespace {
const QStringList &specialModes()
{
    static const QStringList l = {QStringLiteral("SSTV"), QStringLiteral("SSDV"), QStringLiteral("Digital"),
                                  QStringLiteral("Weather"), QStringLiteral("Music")};
    return l;
}
} // namespace

QColor labelColor(const QString &name)
{
    // GEO outranks everything. An FM member stays plain even when it also has a special mode.
    // Otherwise the first special mode in SSTV, SSDV, Digital, Weather, Music order picks the
    // colour, so a satellite in both SSDV and Weather is drawn in the SSDV colour.
    if (SatelliteData::isGeostationary(name))
        return colorOf(QStringLiteral("GEO"));
    if (!belongs(QStringLiteral("FM"), name)) {
        for (const QString &m : specialModes())
            if (belongs(m, name))
                return colorOf(m);
    }
    return plainColor();
}

bool hasSpecialMode(const QString &name)
{
    for (const QString &m : specialModes())
        if (belongs(m, name))
            return true;
    return false;
}

QStringList dotModes(const QString &name)
{
    // The first of a satellite's modes shows in its name; each further one as a dot.
    static const QStringList order = {QStringLiteral("FM"), QStringLiteral("SSTV"), QStringLiteral("SSDV"),
                                      QStringLiteral("Digital"), QStringLiteral("Weather"), QStringLiteral("Music")};
    QStringList dots;
    bool earlier = false;
    for (const QString &m : order) {
        const bool member = belongs(m, name);
        // Example: a satellite in FM, SSTV and Weather gives the dots SSTV and Weather, while one
        // only in SSDV gives none. GEO is not in this order, so it never becomes a dot.
        if (member && earlier)
            dots << m;
        earlier = earlier || member;
    }
    return dots;
}

QString primaryBadge(const QString &name)
{
    static const QStringList order = {QStringLiteral("FM"), QStringLiteral("SSTV"), QStringLiteral("SSDV"),
                                      QStringLiteral("Digital"), QStringLiteral("Weather"), QStringLiteral("Music")};
    // Example: a satellite in Digital and Music returns "DIGI", because Digital comes first and
    // badgeText shortens it.
    for (const QString &m : order)
        if (belongs(m, name))
            return badgeText(m);
    return QStringLiteral("FM");
}

QString badgeText(const QString &label)
{
    if (label == QLatin1String("Digital"))
        return QStringLiteral("DIGI");
    if (label == QLatin1String("Weather"))
        return QStringLiteral("WX");
    return label;
}

} // namespace satellite_modes
