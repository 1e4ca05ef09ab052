#pragma once

#include <QString>

// Base addresses of every web service the program talks to. Users set nothing;
// tests point them at servers of their own through Endpoints::set.
struct Endpoints {
    QString n2yoBase;
    QString amsatStatus;
    QString elevationBase;
    QString skedwireBase;
    QString aprsLookupBase;
    // APRS-IS: plain TCP to the public rotating server pool.
    QString aprsIsHost;
    int aprsIsPort = 14580;
    // XYZ tile templates; the dark one names the row before the column.
    QString lightTiles;
    QString darkTiles;

    // The process's defaults: the public services, unless setDefaults replaced them.
    Endpoints();

    static Endpoints publicServices();
    // What a fresh Endpoints holds and reset() restores (test programs: loopback only).
    static void setDefaults(const Endpoints &endpoints);

    static const Endpoints &current();
    static void set(const Endpoints &endpoints);
    static void reset();

private:
    struct PublicTag {};
    explicit Endpoints(PublicTag);
};
