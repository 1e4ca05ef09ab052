/*
 * Resolves a status-page id of the form designation_[mode] to one of the app's satellite names and
 * keeps the mode tag alongside it. resolve first makes sure two lookup tables built from
 * SatelliteData::appSatellites are current: one keyed by each whole name, one keyed by the part of
 * a name in parentheses. It then splits the id and tries the designation in four spellings against
 * the name table, then against the parenthesis table, and last against a fixed alias table. The
 * tables live in the single instance and are rebuilt only when the name count changes or the name
 * table is empty.
 */
#include "services/amsat_resolver.h"

#include "globaldata.h"

#include <QRegularExpression>

namespace amsat_resolver_detail {

// The lookup key is upper case with outer blanks trimmed, so "  luca " and "LUCA" reach the same
// entry; both cache tables and the alias lookup use this key.
QString key(const QString &text)
{
    return text.toUpper().trimmed();
}

} // namespace amsat_resolver_detail

AmsatResolver &AmsatResolver::instance()
{
    static AmsatResolver resolver;
    return resolver;
}

const QHash<QString, QString> &AmsatResolver::aliases()
{
    // The table is built once, on first call, from the static rows; a key listed twice would keep
    // the later row, since QHash::insert replaces.
    static const QHash<QString, QString> table = [] {
        static const std::pair<const char16_t *, const char16_t *> rows[] = {
            {u"LUCA", u"Luca (RS90S)"},
            {u"KUZGTU-1", u"KUZGTU-1 (RS47S)"},
            {u"KUZGTU1", u"KUZGTU-1 (RS47S)"},
            {u"COLIBRI-S", u"COLIBRI-S (RS67S)"},
            {u"COLIBRIS", u"COLIBRI-S (RS67S)"},
            {u"HORS-3", u"HORS 3 (RS81S)"},
            {u"HORS3", u"HORS 3 (RS81S)"},
            {u"HORS-4", u"HORS 4 (RS82S)"},
            {u"HORS4", u"HORS 4 (RS82S)"},
            {u"SVYATOBOR-1", u"SVYATOBOR-1 (RS60S)"},
            {u"SVYATOBOR", u"SVYATOBOR-1 (RS60S)"},
            {u"MONITOR-2", u"MONITOR-2 (RS39S)"},
            {u"ORIGAMISAT-2", u"OrigamiSat-2 (FO-126)"},
            {u"ORIGAMISAT2", u"OrigamiSat-2 (FO-126)"},
            {u"KNACKSAT-2", u"KNACKSAT-2 (HS0K)"},
            {u"PARUS-6U1", u"PARUS-6U1 (BN0TIT)"},
            {u"TO-108", u"TO-108 (CAS-6)"},
            {u"TEN-KOH2", u"Ten-Koh 2 (JS1YKI)"},
            {u"TEN-KOH 2", u"Ten-Koh 2 (JS1YKI)"},
            {u"RS95S", u"QMR-KWT-2"},
            {u"MARINA", u"MARINA (OM9MAR)"},
            {u"KOSTKA", u"KOSTKA (OK0KST)"},
            {u"ARICA-2", u"ARICA-2 (JS1YSD)"},
            {u"UNNE-1B", u"UNNE-1B (HADES-E2)"},
            {u"ERMINAZ-2V", u"ERMINAZ-2V (DP0PQB)"},
            {u"AO-130", u"ERMINAZ-2V (DP0PQB)"},
            {u"ERMINAZ-2U", u"ERMINAZ-2U (AO-129)"},
            {u"MARMOTSAT", u"MarmotSat (CO-128)"},
            {u"SCION-X", u"SCION-X (BN0SCX)"},
        };
        QHash<QString, QString> h;
        for (const auto &[from, to] : rows)
            h.insert(QString::fromUtf16(from), QString::fromUtf16(to));
        return h;
    }();
    return table;
}

std::optional<std::pair<QString, QString>> AmsatResolver::splitAmsatId(const QString &id)
{
    // The lazy "+?" ends the designation at the first "_[" from which the rest is a tag with no
    // inner "]". For example "AO-7_[B]" gives ("AO-7", "B"); an id without a final "]" gives
    // nullopt.
    static const QRegularExpression re(QStringLiteral(R"(^(.+?)_\[([^\]]+)\]$)"));
    const auto m = re.match(id);
    if (!m.hasMatch())
        return std::nullopt;
    return std::make_pair(m.captured(1), m.captured(2));
}

QString AmsatResolver::digitSuffixSpaceFix(const QString &text)
{
    // Only a letter directly before the final digit is split, so "HORS3" becomes "HORS 3" while
    // "AO-7" is unchanged, because "-" is not a letter.
    static const QRegularExpression re(QStringLiteral(R"(([A-Za-z])(\d)$)"));
    QString out = text;
    return out.replace(re, QStringLiteral("\\1 \\2"));
}

void AmsatResolver::ensureCachesBuilt()
{
    const QStringList &names = SatelliteData::appSatellites();
    // The tables are rebuilt only when the satellite count differs from the last build or the name
    // table is empty; a list whose size stays the same keeps the old tables.
    if (m_builtFor == names.size() && !m_byName.isEmpty())
        return;
    // This captures the first parenthesised part of a name, so "Luca (RS90S)" is also keyed under
    // "RS90S".
    static const QRegularExpression paren(QStringLiteral(R"(\(([^)]+)\))"));
    m_byName.clear();
    m_byParenthesis.clear();
    for (const QString &name : names) {
        m_byName.insert(amsat_resolver_detail::key(name), name);
        const auto m = paren.match(name);
        if (m.hasMatch())
            m_byParenthesis.insert(amsat_resolver_detail::key(m.captured(1)), name); // later names win
    }
    m_builtFor = names.size();
}

std::optional<AmsatResolved> AmsatResolver::resolve(const QString &amsatId)
{
    using amsat_resolver_detail::key;
    ensureCachesBuilt();
    const auto parts = splitAmsatId(amsatId);
    if (!parts)
        return std::nullopt;
    const QString &designation = parts->first;
    const QString &mode = parts->second;

    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    QString v2 = designation;
    v2.replace(QLatin1Char('_'), QLatin1Char(' '));
    QString v3 = v2;
    v3 = v3.replace(blanks, QStringLiteral(" ")).trimmed();
    // The spellings are tried in order: as given, with underscores turned to spaces, with those
    // spaces collapsed and trimmed, and with the digit-suffix split. For example "Foo__2" gives
    // "Foo  2" and then "Foo 2".
    const QString variants[] = {designation, v2, v3, digitSuffixSpaceFix(designation)};
    for (const QString &v : variants) {
        auto it = m_byName.constFind(key(v));
        if (it != m_byName.constEnd())
            return AmsatResolved{*it, mode};
    }
    // The parenthesis and alias lookups use only the raw designation's key, not the other
    // spellings.
    const QString k = key(designation);
    if (auto it = m_byParenthesis.constFind(k); it != m_byParenthesis.constEnd())
        return AmsatResolved{*it, mode};
    if (auto it = aliases().constFind(k); it != aliases().constEnd())
        return AmsatResolved{*it, mode};
    return std::nullopt;
}
