// The AMSAT cache file into its reader; every cell read back must lie in its day.
#include "fuzz_support.h"
#include "models/amsat_models.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const auto json = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded())
        return 0;
    try {
        const AmsatSnapshot snap = AmsatSnapshot::fromJson(json);
        for (const auto &[key, rows] : snap.rowsByLocalKey.entries)
            for (const AmsatRow &row : rows)
                for (const AmsatDayCell &cell : row.cells) {
                    if (cell.slotIndex < 0 || cell.slotIndex > 11)
                        std::abort();
                    (void)cell.windowStartUtc();
                }
        (void)snap.toJson().dump();
    } catch (const amsat_models::AmsatFormatError &) {
        // The whole file is unreadable: a clear answer.
    }
    return 0;
}
