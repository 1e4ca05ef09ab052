#pragma once

#include "endpoints.h"

// Every web address on a closed loopback port, so that nothing a test or the
// screens program builds reaches the internet; tests point single addresses
// at their own servers.
inline void pointEndpointsAtLoopback()
{
    const QString base = QStringLiteral("http://127.0.0.1:9");
    Endpoints e = Endpoints::publicServices();
    e.n2yoBase = base;
    e.amsatStatus = base + QStringLiteral("/status/");
    e.elevationBase = base;
    e.skedwireBase = base;
    e.aprsLookupBase = base;
    e.aprsIsHost = QStringLiteral("127.0.0.1");
    e.aprsIsPort = 9;
    e.lightTiles = base + QStringLiteral("/{z}/{x}/{y}.png");
    e.darkTiles = base + QStringLiteral("/ArcGIS/rest/services/Canvas/World_Dark_Gray_Base/MapServer/tile/{z}/{y}/{x}");
    Endpoints::setDefaults(e);
}

// The pass services (passes and positions, and the AMSAT status under
// "/amsat/") at one test server's base address.
inline void pointPassServicesAt(const QString &base)
{
    Endpoints e;
    e.n2yoBase = base;
    e.amsatStatus = base + QStringLiteral("/amsat/");
    Endpoints::set(e);
}
