// A JSON file offered to the QSO import: every entry checked, repaired or
// rejected, and the summary texts composed.
#include "fuzz_support.h"
#include "services/qso_import.h"

#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDate today(2026, 1, 10);
    const QDateTime now(today, QTime(8, 0), QTimeZone::utc());
    const qso_import::Parsed parsed = qso_import::parse(fuzzBytes(data, size), today, now);
    (void)qso_import::refusalMessage(parsed);
    (void)qso_import::summary(parsed, {int(parsed.accepted.size()), false}, false, std::nullopt);
    for (const QsoRecord &r : parsed.accepted) {
        if (!QsoRecord::isPlausibleQsoDate(r.qsoDate) || !QsoRecord::isPlausibleTimeOn(r.timeOn))
            __builtin_trap();
    }
    return 0;
}
