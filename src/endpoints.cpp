/*
 * Keeps two process-wide copies of the service addresses: the defaults, and the set in use that
 * current() returns. Each is a function-local static built on first use, so the current set starts
 * as a copy of the defaults, which start as the public services.
 */
#include "endpoints.h"

namespace {
Endpoints &defaultsSlot()
{
    static Endpoints e = Endpoints::publicServices();
    return e;
}

Endpoints &slot()
{
    // The first call to slot() builds the defaults first, because its initializer reads them.
    static Endpoints e = defaultsSlot();
    return e;
}
} // namespace

Endpoints::Endpoints(PublicTag)
    : n2yoBase(QStringLiteral("https://api.n2yo.com")),
      amsatStatus(QStringLiteral("https://www.amsat.org/status/")),
      elevationBase(QStringLiteral("https://api.open-meteo.com")),
      skedwireBase(QStringLiteral("https://skedwire.com")),
      aprsLookupBase(QStringLiteral("https://api.aprs.fi")),
      aprsIsHost(QStringLiteral("rotate.aprs2.net")),
      aprsIsPort(14580),
      lightTiles(QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png")),
      darkTiles(QStringLiteral(
          "https://services.arcgisonline.com/ArcGIS/rest/services/Canvas/World_Dark_Gray_Base/MapServer/tile/{z}/{y}/{x}"))
{
}

Endpoints::Endpoints() : Endpoints(defaultsSlot()) {}

Endpoints Endpoints::publicServices()
{
    return Endpoints(PublicTag{});
}

void Endpoints::setDefaults(const Endpoints &endpoints)
{
    // Both are written, so a later reset() brings back these addresses and not the public ones.
    defaultsSlot() = endpoints;
    slot() = endpoints;
}

const Endpoints &Endpoints::current()
{
    return slot();
}

void Endpoints::set(const Endpoints &endpoints)
{
    slot() = endpoints;
}

void Endpoints::reset()
{
    slot() = defaultsSlot();
}
