/*
 * Maps a satellite name to its spelling in a fixed list of LoTW names, falling back to the trimmed
 * input. lotwWireSatName normalises the name through QsoRecord::wireSatName. It then tries,
 * without regard to case, the canonical list, a table of aliases, the text inside the first
 * parentheses and the text before them.
 */
#include "utils/lotw_sat_names.h"

#include "models/qso_record.h"

namespace lotw_sat_names {

const QHash<QString, QString> &byUpper()
{
    static const QHash<QString, QString> map = [] {
        static const char *const names[] = {
            "AISAT1", "AO-10",  "AO-109", "AO-123", "AO-13",  "AO-16",  "AO-21",  "AO-27",  "AO-3",   "AO-4",
            "AO-40",  "AO-51",  "AO-6",   "AO-7",   "AO-73",  "AO-8",   "AO-85",  "AO-91",  "AO-92",  "ARISS",
            "Arsene", "BO-102", "BY70-1", "CAS-2T", "CAS-3H", "CAS-4A", "CAS-4B", "DO-64",  "EO-79",  "EO-88",
            "FO-118", "FO-12",  "FO-20",  "FO-29",  "FO-99",  "FS-3",   "HO-107", "HO-113", "HO-119", "HO-68",
            "INSPR7", "IO-117", "IO-86",  "JO-97",  "KEDR",   "LEDSAT", "LO-19",  "LO-78",  "LO-87",  "LO-90",
            "MAYA-3", "MAYA-4", "MIREX",  "MO-112", "MO-122", "NO-103", "NO-104", "NO-44",  "NO-83",  "NO-84",
            "PO-101", "QO-100", "RS-1",   "RS-10",  "RS-11",  "RS-12",  "RS-13",  "RS-15",  "RS-2",   "RS-44",
            "RS-5",   "RS-6",   "RS-7",   "RS-8",   "SAREX",  "SO-121", "SO-124", "SO-125", "SO-35",  "SO-41",
            "SO-50",  "SO-67",  "SONATE", "TAURUS", "TEV2-1", "TEV2-2", "TEV2-3", "TEV2-4", "TEV2-5", "TEV2-6",
            "TEV2-7", "TEV2-8", "TEV2-9", "TEVEL1", "TEVEL2", "TEVEL3", "TEVEL4", "TEVEL5", "TEVEL6", "TEVEL7",
            "TEVEL8", "TO-108", "UKUBE1", "UO-14",  "UVSQ",   "VO-52",  "XW-2A",  "XW-2B",  "XW-2C",  "XW-2D",
            "XW-2E",  "XW-2F"};
        QHash<QString, QString> m;
        for (const char *name : names)
            m.insert(QString::fromLatin1(name).toUpper(), QString::fromLatin1(name));
        return m;
    }();
    return map;
}

const QHash<QString, QString> &aliasByUpper()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        // Alias keys are upper case to match the upper-cased lookup, and each value is a name from
        // the canonical list. For example, "TEVEL-3" gives "TEVEL3" and "TEVEL2-3" gives "TEV2-3".
        for (int i = 1; i <= 8; ++i)
            m.insert(QStringLiteral("TEVEL-%1").arg(i), QStringLiteral("TEVEL%1").arg(i));
        for (int i = 1; i <= 9; ++i)
            m.insert(QStringLiteral("TEVEL2-%1").arg(i), QStringLiteral("TEV2-%1").arg(i));
        m.insert(QStringLiteral("SONATE-2"), QStringLiteral("SONATE"));
        m.insert(QStringLiteral("GREENCUBE"), QStringLiteral("IO-117"));
        return m;
    }();
    return map;
}

QString lotwWireSatName(const QString &name)
{
    const QString text = QsoRecord::wireSatName(name).trimmed();
    const QString upper = text.toUpper();
    if (auto it = byUpper().constFind(upper); it != byUpper().cend())
        return *it;
    if (auto it = aliasByUpper().constFind(upper); it != aliasByUpper().cend())
        return *it;
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open >= 0) {
        // The inner and leading parts are looked up only in the canonical list. For example,
        // "GreenCube (IO-117)" matches neither table whole, and then "IO-117" is found inside the
        // parentheses.
        const qsizetype close = text.indexOf(QLatin1Char(')'), open + 1);
        if (close > open) {
            const QString inside = text.mid(open + 1, close - open - 1).trimmed().toUpper();
            if (auto it = byUpper().constFind(inside); it != byUpper().cend())
                return *it;
        }
        // Without a closing parenthesis the inner part is skipped, but the leading part is still
        // tried; a name starting with "(" has no leading part.
        if (open > 0) {
            const QString before = text.left(open).trimmed().toUpper();
            if (auto it = byUpper().constFind(before); it != byUpper().cend())
                return *it;
        }
    }
    // A name found nowhere is returned trimmed, in its original case.
    return text;
}

} // namespace lotw_sat_names
