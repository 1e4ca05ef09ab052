// The QSO log file's bytes into its reader; a log that reads must write back
// and read again to the same contacts, and the elements' texts it kept must be
// what the writer writes for them.
#include "fuzz_support.h"
#include "services/qso_log_codec.h"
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
    const QByteArray bytes = fuzzBytes(data, size);
    const auto decoded = qso_log_codec::decode(bytes);
    if (!decoded
        || qso_log_codec::encode(decoded->records, {bytes, &decoded->spans}) != qso_log_codec::encode(decoded->records))
        std::abort();
    return 0;
}
