// A JSON file offered to the QSO import: every entry checked, repaired or
// rejected, the entries of a damaged or cut-short array read around the
// damage, and the summary texts composed.
#include "fuzz_support.h"
#include "services/qso_import.h"

#include <QTimeZone>

#include <algorithm>

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDate today(2026, 1, 10);
    const QDateTime now(today, QTime(8, 0), QTimeZone::utc());
    const qso_import::Parsed parsed = qso_import::parse(fuzzBytes(data, size), today, now);
    (void)qso_import::refusalMessage(parsed);
    (void)qso_import::summary(parsed, {int(parsed.accepted.size()), false}, false, std::nullopt);
    // A file that is whole JSON (and nested less deeply than the limit) has no
    // damaged stretch.
    const QByteArray bytes = fuzzBytes(data, size);
    if (bytes.count('[') + bytes.count('{') < qso_import::maxNesting
        && nlohmann::json::accept(bytes.constBegin(), bytes.constEnd()) && parsed.rejected.damaged != 0)
        __builtin_trap();
    for (const QsoRecord &r : parsed.accepted) {
        if (!QsoRecord::isPlausibleQsoDate(r.qsoDate) || !QsoRecord::isPlausibleTimeOn(r.timeOn))
            __builtin_trap();
    }
    return 0;
}
