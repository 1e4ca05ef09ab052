// A terrain elevation reply into its reader.
#include "fuzz_support.h"
#include "services/elevation_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ElevationService::parseReply(fuzzBytes(data, size));
    return 0;
}
