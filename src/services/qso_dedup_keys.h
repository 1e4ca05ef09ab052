#pragma once

#include "models/qso_record.h"

#include <QString>
#include <QStringView>

#include <array>
#include <vector>

// The duplicate test of the QSO log: which records the store takes for the same
// contact (QsoStorageManager::dedupKey), and a set of the records seen so far.
namespace qso_dedup_keys {

// Every spelling that an export writes as ARISS (iss, Iss, ISS or ARISS, blanks
// around it or not): a re-import of that export stores it as "ISS".
bool isStationName(const QString &name);

// The satellite as the duplicate test sees it: the name that importing the
// record's own export would store, so an export of the log imports as nothing
// but duplicates even where the log holds "iss".
QString keySatName(const QString &name);

// The records seen so far by their dedupKey, without building the key texts:
// the key is hashed and compared as the four parts and separators it is made
// of, so two records match exactly when their key texts are equal.
class SeenKeys {
public:
    explicit SeenKeys(qsizetype expected);

    // Adds the record's key; false when an equal key was there already. The
    // record must outlive this set.
    bool insert(const QsoRecord &r);

private:
    using Parts = std::array<QStringView, 7>;
    struct Slot {
        quint64 hash = 0;
        qsizetype index = 0; // into m_parts, plus one; 0 is a free slot
    };

    static quint64 hashOf(const Parts &parts);
    static bool sameText(const Parts &a, const Parts &b);

    std::vector<Slot> m_slots;
    std::vector<Parts> m_parts;
};

} // namespace qso_dedup_keys
