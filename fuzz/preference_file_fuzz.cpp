// The preference file's bytes into its reader; what reads must write back and read the same.
#include "fuzz_support.h"
#include "platform/preference_store.h"

#include <QStringList>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList skipped;
    const auto entries = JsonFilePreferenceStore::parse(fuzzBytes(data, size), &skipped);
    if (!entries)
        return 0;
    const QByteArray again = JsonFilePreferenceStore::serialise(*entries);
    QStringList skippedAgain;
    const auto reread = JsonFilePreferenceStore::parse(again, &skippedAgain);
    if (!reread || reread->size() != entries->size() || !skippedAgain.isEmpty())
        std::abort();
    return 0;
}
