/*
 * Detects repeated QSO records by a key made of callsign, date, the first five characters of the
 * time on, and the satellite name, where any name isStationName accepts counts as "ISS". SeenKeys
 * is an open-addressing hash set with linear probing. It keeps Parts, which hold views into the
 * records' strings, so every inserted record must outlive the set unchanged. insert returns false
 * for a key already seen.
 */
#include "services/qso_dedup_keys.h"

#include <algorithm>

namespace qso_dedup_keys {

bool isStationName(const QString &name)
{
    // Only a name of three or five characters after trimming can be one.
    const qsizetype n = QStringView(name).trimmed().size();
    return (n == 3 || n == 5) && QsoRecord::wireSatName(name) == QLatin1String("ARISS");
}

QString keySatName(const QString &name)
{
    return isStationName(name) ? QStringLiteral("ISS") : name;
}

SeenKeys::SeenKeys(qsizetype expected)
{
    size_t capacity = 16;
    // Capacity is a power of two, at least 16 and at least twice expected, so the mask can replace
    // a modulo. For expected 20, capacity goes 16, 32, 64.
    while (capacity < static_cast<size_t>(expected) * 2)
        capacity *= 2;
    m_slots.assign(capacity, Slot{});
    m_parts.reserve(static_cast<size_t>(expected));
}

bool SeenKeys::insert(const QsoRecord &r)
{
    // The control character keeps neighbouring parts apart, so that, for example, callsign "AB"
    // with date "C" does not read the same as "A" with "BC".
    static const QString separator(QChar(0x0001));
    static const QString iss = QStringLiteral("ISS");
    // The name as the key compares it is the record's own text or "ISS".
    const bool own = !isStationName(r.satellite);
    Parts parts{r.callsign, separator, r.qsoDate, separator, QStringView(r.timeOn).left(5), separator,
                own ? QStringView(r.satellite) : QStringView(iss)};
    Q_ASSERT(QStringView(keySatName(r.satellite)) == parts[6]);
    const quint64 hash = hashOf(parts);
    const size_t mask = m_slots.size() - 1;
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        Slot &slot = m_slots[at];
        // Index 0 marks an empty slot, which is why stored indices are one more than the position
        // in m_parts.
        if (slot.index == 0) {
            m_parts.push_back(parts);
            slot = Slot{hash, static_cast<qsizetype>(m_parts.size())};
            return true;
        }
        // The hash is compared first, so the text is compared only on a full hash match.
        if (slot.hash == hash && sameText(m_parts[static_cast<size_t>(slot.index - 1)], parts))
            return false;
    }
}

quint64 SeenKeys::hashOf(const Parts &parts)
{
    // FNV-1a over the key's UTF-16 units, as if the parts were one text.
    quint64 h = 14695981039346656037ull;
    for (const QStringView part : parts)
        for (const QChar c : part)
            h = (h ^ c.unicode()) * 1099511628211ull;
    return h;
}

bool SeenKeys::sameText(const Parts &a, const Parts &b)
{
    size_t ia = 0, ib = 0;
    qsizetype oa = 0, ob = 0;
    for (;;) {
        // Compares both keys as one joined text, moving past exhausted parts on each side. The
        // keys are equal only when both run out together.
        while (ia < a.size() && oa == a[ia].size()) {
            ++ia;
            oa = 0;
        }
        while (ib < b.size() && ob == b[ib].size()) {
            ++ib;
            ob = 0;
        }
        if (ia == a.size() || ib == b.size())
            return ia == a.size() && ib == b.size();
        const qsizetype n = std::min(a[ia].size() - oa, b[ib].size() - ob);
        if (a[ia].mid(oa, n) != b[ib].mid(ob, n))
            return false;
        oa += n;
        ob += n;
    }
}

} // namespace qso_dedup_keys
