#pragma once

#include <QString>

// Base addresses of every web service the program talks to. Users set nothing;
// tests point them at servers of their own through Endpoints::set.
struct Endpoints {
    QString n2yoBase = QStringLiteral("https://api.n2yo.com");
    QString amsatStatus = QStringLiteral("https://www.amsat.org/status/");
    QString elevationBase = QStringLiteral("https://api.open-meteo.com");
    QString skedwireBase = QStringLiteral("https://skedwire.com");
    QString aprsLookupBase = QStringLiteral("https://api.aprs.fi");
    QString lightTiles = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    QString darkTiles = QStringLiteral("https://basemaps.cartocdn.com/dark_all/{z}/{x}/{y}.png");

    static const Endpoints &current();
    static void set(const Endpoints &endpoints);
    static void reset();
};
