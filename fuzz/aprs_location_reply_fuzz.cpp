// An APRS web position-lookup answer into both of its readers.
#include "aprs/aprs_location_lookup.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzzBytes(data, size);
    AprsLocationLookup::readSingleAnswer(body, QStringLiteral("OH7RDA"));
    AprsLocationLookup::readHistoricalAnswer(body, QStringLiteral("OH2XYZ"));
    return 0;
}
