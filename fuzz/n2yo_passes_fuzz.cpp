// A pass-prediction reply body, as the service reads it, into the pass reader.
#include "fuzz_support.h"
#include "n2yo_service.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = QString::fromLatin1(fuzzBytes(data, size));
    try {
        N2YOService::passesFromBody(body, QStringLiteral("ISS"));
    } catch (const N2YOError &) {
        // A refusal is a clear answer.
    }
    return 0;
}
