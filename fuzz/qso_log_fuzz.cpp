// The QSO log file's bytes into its reader; a log that reads must write back
// and read again to the same contacts.
#include "fuzz_support.h"
#include "services/qso_storage_manager.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto records = QsoStorageManager::decode(fuzzBytes(data, size));
    if (!records)
        return 0;
    for (const QsoRecord &r : *records) {
        (void)r.getFormattedDate();
        (void)r.getFormattedTime();
    }
    const auto again = QsoStorageManager::decode(QsoStorageManager::encode(*records));
    if (!again || *again != *records)
        std::abort();
    return 0;
}
