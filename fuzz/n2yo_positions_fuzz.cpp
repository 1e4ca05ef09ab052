// A positions reply body into the position reader, for a low and a geostationary satellite.
#include "fuzz_support.h"
#include "grid_locator/controllers/services/satellite_position_fetcher.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = QString::fromLatin1(fuzzBytes(data, size));
    SatellitePositionFetcher::positionsFromRows(QStringLiteral("ISS"), body, std::nullopt);
    SatellitePositionFetcher::positionsFromRows(QStringLiteral("QO-100"), body, 25.9);
    return 0;
}
