// An activation service reply into the list reader, the post reply readers
// and the tolerant field reader of every record it holds.
#include "fuzz_support.h"
#include "services/skedwire_parse.h"
#include "services/skedwire_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = skedwire_service::skedwireDecodeBody(fuzzBytes(data, size));
    (void)skedwire_service::skedwireServerErrors(body);
    (void)SkedwireService::unwrapAlert(body);
    QList<SkedwireRecord> records;
    try {
        records = skedwire_service::alertsFromBody(body);
    } catch (const SkedwireFormatError &) {
        return 0;
    }
    for (const SkedwireRecord &record : records) {
        using namespace skedwire_parse;
        (void)skedwireAos(record);
        (void)skedwireLos(record);
        (void)skedwireCallsign(record);
        (void)skedwireSatelliteName(record);
        (void)skedwireGrids(record);
        (void)skedwireFreq(record);
        (void)skedwireMode(record);
        (void)skedwireComment(record);
    }
    (void)skedwire_parse::skedwireFilterUpcoming(records);
    (void)skedwire_parse::skedwireUnreadableTimes(records);
    return 0;
}
