// One stored pass alert entry into its reader.
#include "fuzz_support.h"
#include "notification_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    // Exceptions are off, so bad JSON gives a discarded value rather than a throw.
    const auto json = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded())
        return 0;
    // An accepted entry is written back out, so the writer runs on whatever the reader lets
    // through.
    if (const auto alert = ScheduledNotification::fromJson(json))
        (void)alert->toJson().dump();
    return 0;
}
