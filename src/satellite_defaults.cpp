/*
 * Holds a built-in table of radio settings per satellite name and serves it three ways: as a list
 * of entries, as a list of names, and as a lookup by name. Rows are compiled in as UTF-16 literals
 * and turned into QStrings once, on first use, in a function-local static vector. The name list
 * and the lookup hash are built from that vector on their own first use. The hash stores pointers
 * into the vector, so the vector must never change after it is built. Every value, frequencies and
 * tones included, stays text, and fields can hold the text N/A, which is passed through unchanged.
 */
#include "satellite_defaults.h"

#include "globaldata.h"

#include <utility>

namespace satellite_defaults_detail {

// One table row as raw UTF-16 literals. A constexpr array of them needs no QString built at
// start-up; text() makes each field a QString when defaults() is first called.
struct Row {
    // The name a row is looked up by; it also becomes the Entry's name and its item in names().
    const char16_t *name;
    // Operating mode, as text.
    const char16_t *mode;
    // Tone as text or N/A; it is never parsed here, so a value such as 67.0 stays the string it
    // is.
    const char16_t *tone;
    // Uplink band label; rows with no uplink have N/A here and in txFreq.
    const char16_t *txBand;
    // Uplink frequency as typed, for example 145.990; no unit or numeric form is applied here.
    const char16_t *txFreq;
    // Downlink band label, which some rows share with the uplink band.
    const char16_t *rxBand;
    // Downlink frequency as text, kept with as many decimals as the row has.
    const char16_t *rxFreq;
};

// Satellites known by two names have two rows with the same values.
constexpr Row kCatalogue[] = {
    {u"ISS", u"FM", u"67.0", u"2M", u"145.990", u"70CM", u"437.800"},
    {u"SO-50", u"FM", u"67.0", u"2M", u"145.850", u"70CM", u"436.795"},
    {u"IO-86", u"FM", u"88.5", u"2M", u"145.880", u"70CM", u"435.880"},
    {u"AO-91", u"FM", u"N/A", u"70CM", u"435.250", u"2M", u"145.960"},
    {u"AO-123", u"FM", u"67.0", u"2M", u"145.850", u"70CM", u"435.400"},
    {u"HADES-ICM (SO-125)", u"FM", u"N/A", u"2M", u"145.875", u"70CM", u"436.666"},
    {u"LILACSAT-2 (CAS-3H)", u"FM", u"N/A", u"2M", u"144.350", u"70CM", u"437.200"},
    {u"HADES-R (SO-124)", u"FM", u"N/A", u"2M", u"145.925", u"70CM", u"436.888"},
    {u"PO-101", u"FM", u"141.3", u"70CM", u"437.500", u"2M", u"145.900"},
    {u"RS-44", u"SSB", u"N/A", u"2M", u"145.965", u"70CM", u"435.640"},
    {u"AO-27", u"FM", u"N/A", u"2M", u"145.850", u"70CM", u"436.795"},
    {u"FO-29", u"SSB", u"N/A", u"2M", u"145.950", u"70CM", u"435.850"},
    {u"TO-108 (CAS-6)", u"SSB", u"N/A", u"70CM", u"435.280", u"2M", u"145.925"},
    {u"NOAA-15", u"APT", u"N/A", u"N/A", u"N/A", u"137MHZ", u"137.620"},
    {u"GO-32", u"FM", u"67.0", u"2M", u"145.890", u"70CM", u"435.225"},
    {u"NO-44", u"FM", u"N/A", u"2M", u"145.825", u"2M", u"145.825"},
    {u"CO-55", u"FM", u"67.0", u"2M", u"145.880", u"70CM", u"436.845"},
    {u"CO-57", u"FM", u"67.0", u"2M", u"145.880", u"70CM", u"436.847"},
    {u"RS-22", u"SSB", u"N/A", u"2M", u"145.910", u"10M", u"29.410"},
    {u"NOAA-18", u"APT", u"N/A", u"N/A", u"N/A", u"137MHZ", u"137.9125"},
    {u"CO-58", u"FM", u"67.0", u"2M", u"145.880", u"70CM", u"436.848"},
    {u"CO-65", u"FM", u"67.0", u"2M", u"145.880", u"70CM", u"436.855"},
    {u"CO-66", u"FM", u"67.0", u"2M", u"145.880", u"70CM", u"436.856"},
    {u"RS-30", u"SSB", u"N/A", u"2M", u"145.960", u"10M", u"29.460"},
    {u"NOAA-19", u"APT", u"N/A", u"N/A", u"N/A", u"137MHZ", u"137.100"},
    {u"SRMSAT", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.425"},
    {u"ZACUBE-1", u"FM", u"67.0", u"2M", u"145.860", u"70CM", u"437.350"},
    {u"Delfi-N3xt", u"FM", u"67.0", u"2M", u"145.870", u"70CM", u"437.490"},
    {u"GOMX-1", u"FM", u"67.0", u"2M", u"145.930", u"70CM", u"437.250"},
    {u"LO-74", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.445"},
    {u"AO-73", u"SSB", u"N/A", u"70CM", u"435.140", u"2M", u"145.960"},
    {u"AO-7", u"SSB", u"N/A", u"70CM", u"432.150", u"2M", u"145.950"},
    {u"DTUSAT-2", u"FM", u"67.0", u"2M", u"145.825", u"70CM", u"437.450"},
    {u"EO-80", u"FM", u"67.0", u"2M", u"145.890", u"70CM", u"435.180"},
    {u"Horyu-4", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.375"},
    {u"Lapan A3", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.425"},
    {u"CAS-2T", u"FM", u"67.0", u"2M", u"145.910", u"70CM", u"435.666"},
    {u"CAS-4B", u"FM", u"67.0", u"70CM", u"435.280", u"2M", u"145.925"},
    {u"CAS-4A", u"FM", u"67.0", u"70CM", u"435.220", u"2M", u"145.870"},
    {u"TechnoSat", u"FM", u"67.0", u"2M", u"145.960", u"70CM", u"435.525"},
    {u"S-Net D", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"435.950"},
    {u"S-Net B", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"435.950"},
    {u"S-Net A", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"435.950"},
    {u"S-Net C", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"435.525"},
    {u"Ten-Koh", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.390"},
    {u"QO-100", u"SSB", u"N/A", u"13CM", u"2400.200", u"3CM", u"10489.700"},
    {u"MinXSS-2", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.250"},
    {u"AO-95", u"FM", u"67.0", u"2M", u"145.880", u"70CM", u"435.250"},
    {u"RANGE-A", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.150"},
    {u"MOVE-II", u"FM", u"N/A", u"N/A", u"N/A", u"2M", u"145.950"},
    {u"SNUSat 2", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.625"},
    {u"SnugLite", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.275"},
    {u"ITASat 1", u"FM", u"N/A", u"N/A", u"N/A", u"2M", u"145.860"},
    {u"EAGLET 1", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"435.200"},
    {u"ESEO", u"FM", u"N/A", u"23CM", u"1263.500", u"2M", u"145.895"},
    {u"CSIM", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.250"},
    {u"JO-97", u"SSB", u"N/A", u"70CM", u"435.110", u"2M", u"145.865"},
    {u"Suomi 100", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.775"},
    {u"ISAT", u"FM", u"N/A", u"70CM", u"437.325", u"70CM", u"435.525"},
    {u"UWE-4", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.385"},
    {u"Sparrow", u"FM", u"N/A", u"70CM", u"437.325", u"70CM", u"435.525"},
    {u"Prox-1", u"FM", u"N/A", u"N/A", u"N/A", u"13CM", u"2306.500"},
    {u"SONATE", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.025"},
    {u"Taurus 1", u"FM", u"67.0", u"2M", u"145.820", u"70CM", u"435.840"},
    {u"Duchifat 3", u"FM", u"N/A", u"2M", u"145.970", u"70CM", u"436.400"},
    {u"TO-108", u"SSB", u"N/A", u"70CM", u"435.280", u"2M", u"145.925"},
    {u"FloripaSat 1", u"FM", u"N/A", u"70CM", u"436.100", u"70CM", u"436.100"},
    {u"UPMSat 2", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.405"},
    {u"SALSAT", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"435.950"},
    {u"CubeSX-Sirius-HSE", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.050"},
    {u"CubeSX-HSE", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"435.650"},
    {u"GRBAlpha", u"FM", u"N/A", u"70CM", u"437.025", u"70CM", u"437.025"},
    {u"TUBIN", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"435.950"},
    {u"LEDSAT", u"FM", u"N/A", u"70CM", u"435.310", u"70CM", u"435.190"},
    {u"CUTE", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.250"},
    {u"TeikyoSat 4", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.450"},
    {u"Z-Sat", u"FM", u"N/A", u"70CM", u"435.480", u"2M", u"145.875"},
    {u"KOSEN 1", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"435.525"},
    {u"HO-113 (XW-3)", u"SSB", u"N/A", u"2M", u"145.870", u"70CM", u"435.180"},
    {u"IRIS-A", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"436.915"},
    {u"Foresail-1", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.125"},
    {u"SNUGLITE 2", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"436.490"},
    {u"UmKA-1 (RS40S)", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.625"},
    {u"CubeBel-2 (EU11S)", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"436.990"},
    {u"VERONIKA", u"FM", u"N/A", u"2M", u"145.925", u"2M", u"145.925"},
    {u"ENSO", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"436.500"},
    {u"EIRSAT-1", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.100"},
    {u"SONATE-2", u"FM", u"N/A", u"2M", u"145.825", u"2M", u"145.825"},
    {u"MO-122", u"SSB", u"N/A", u"2M", u"145.925", u"70CM", u"435.825"},
    {u"GRBBeta", u"FM", u"N/A", u"70CM", u"436.785", u"70CM", u"436.785"},
    {u"Curium One", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"436.240"},
    {u"ROBUSTA-3A", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"436.750"},
    {u"CatSat", u"SSB", u"N/A", u"6CM", u"5663.000", u"3CM", u"10470.000"},
    {u"HYPERVIEW-1G (RS66S)", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"436.540"},
    {u"ZIMSAT 2", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"435.750"},
    {u"HYDRA-T", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.780"},
    {u"JINJUSat 1", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"435.185"},
    {u"NUSHSAT 1", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"436.200"},
    {u"TEVEL2-4", u"FM", u"N/A", u"2M", u"145.970", u"70CM", u"436.400"},
    {u"TEVEL2-5", u"FM", u"N/A", u"2M", u"145.970", u"70CM", u"436.400"},
    {u"TEVEL2-6", u"FM", u"N/A", u"2M", u"145.970", u"70CM", u"436.400"},
    {u"TEVEL2-1", u"FM", u"N/A", u"2M", u"145.970", u"70CM", u"436.400"},
    {u"TEVEL2-2", u"FM", u"N/A", u"2M", u"145.970", u"70CM", u"436.400"},
    {u"TEVEL2-3", u"FM", u"N/A", u"2M", u"145.970", u"70CM", u"436.400"},
    {u"TEVEL2-8", u"FM", u"N/A", u"2M", u"145.970", u"70CM", u"436.400"},
    {u"TEVEL2-9", u"FM", u"N/A", u"2M", u"145.970", u"70CM", u"436.400"},
    {u"TEVEL2-7", u"FM", u"N/A", u"2M", u"145.970", u"70CM", u"436.400"},
    {u"HYDRA-W", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.780"},
    {u"QMR-KWT-2", u"FM", u"67.0", u"2M", u"145.920", u"70CM", u"436.950"},
    {u"PARUS-T2", u"FM", u"67.0", u"2M", u"145.980", u"70CM", u"435.250"},
    {u"Tiangong (CSS)", u"FM", u"N/A", u"70CM", u"435.075", u"2M", u"145.985"},
    {u"Silent-Ghost", u"FM", u"N/A", u"2M", u"145.925", u"70CM", u"436.888"},
    {u"MESAT-1 (MO-122)", u"SSB", u"N/A", u"2M", u"145.925", u"70CM", u"435.825"},
    {u"Foresail-1p", u"FM", u"N/A", u"70CM", u"437.125", u"70CM", u"437.125"},
    {u"Lobachevsky (RS83S)", u"FM", u"67.0", u"70CM", u"435.500", u"2M", u"145.910"},
    {u"CroCube", u"FM", u"N/A", u"70CM", u"436.775", u"70CM", u"436.775"},
    {u"LASARsat", u"FM", u"N/A", u"70CM", u"436.925", u"70CM", u"436.925"},
    {u"CEVROSAT-1 (OK0CVR)", u"FM", u"N/A", u"70CM", u"436.025", u"70CM", u"436.025"},
    {u"FloripaSat-1", u"FM", u"N/A", u"70CM", u"436.100", u"70CM", u"436.100"},
    {u"KNACKSAT-2 (HS0K)", u"FM", u"N/A", u"2M", u"145.825", u"2M", u"145.825"},
    {u"D-STAR ONE iSat", u"FM", u"N/A", u"70CM", u"437.325", u"70CM", u"435.525"},
    {u"D-STAR ONE Sparrow", u"FM", u"N/A", u"70CM", u"437.325", u"70CM", u"435.525"},
    {u"MAGNARO-II Piscis (JJ2YXG)", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"436.325"},
    {u"ARICA-2 (JS1YSD)", u"FM", u"N/A", u"70CM", u"436.830", u"70CM", u"436.830"},
    {u"Meteor-M N2-3", u"APT", u"N/A", u"N/A", u"N/A", u"137MHZ", u"137.900"},
    {u"Meteor-M N2-4", u"APT", u"N/A", u"N/A", u"N/A", u"137MHZ", u"137.900"},
    {u"SNUGLITE-3 HANA", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"436.460"},
    {u"SNUGLITE-3 DURI", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"436.788"},
    {u"HADES-SA (SO-127)", u"FM", u"N/A", u"2M", u"145.875", u"70CM", u"436.875"},
    {u"PARUS-6U1 (BN0TIT)", u"FM", u"N/A", u"2M", u"145.825", u"2M", u"145.825"},
    {u"FSI-SAT2 (JS1YQU)", u"FM", u"N/A", u"N/A", u"N/A", u"70CM", u"437.175"},
    {u"Gemini-Pollux", u"FM", u"N/A", u"2M", u"145.900", u"70CM", u"436.500"},
    {u"GREENCUBE", u"FM", u"N/A", u"70CM", u"435.310", u"70CM", u"435.310"},
    {u"AO-92", u"FM", u"67.0", u"70CM", u"435.350", u"2M", u"145.880"},
    {u"AO-109", u"SSB", u"N/A", u"2M", u"145.860", u"70CM", u"435.760"},
    {u"CAS-10", u"SSB", u"N/A", u"2M", u"145.855", u"70CM", u"435.165"},
    {u"FO-118", u"SSB", u"N/A", u"2M", u"145.805", u"70CM", u"435.525"},
    {u"SO-121", u"FM", u"N/A", u"2M", u"145.875", u"70CM", u"436.666"},
    {u"UVSQ-SAT", u"FM", u"N/A", u"2M", u"145.905", u"70CM", u"437.020"},
    {u"CAS-7B (PO-102)", u"FM", u"N/A", u"2M", u"145.900", u"70CM", u"435.690"},
    {u"EO-79 (QB50p1)", u"SSB", u"N/A", u"70CM", u"435.047", u"2M", u"145.935"},
    {u"EO-88 (Nayif-1)", u"SSB", u"N/A", u"70CM", u"435.015", u"2M", u"145.960"},
    {u"FO-99 (NEXUS)", u"SSB", u"N/A", u"2M", u"145.900", u"70CM", u"435.880"},
    {u"HO-68 (XW-1)", u"FM", u"N/A", u"2M", u"145.825", u"70CM", u"435.675"},
    {u"HO-107 (HuskySat-1)", u"SSB", u"N/A", u"2M", u"145.910", u"70CM", u"435.810"},
    {u"LO-19 (LUSAT)", u"FM", u"N/A", u"2M", u"145.840", u"70CM", u"437.150"},
    {u"LO-78 (LituanicaSAT-1)", u"FM", u"N/A", u"2M", u"145.950", u"70CM", u"435.180"},
    {u"LO-87 (NuSat-1)", u"SSB", u"N/A", u"70CM", u"436.935", u"2M", u"145.935"},
    {u"LO-90 (LilacSat-1)", u"FM", u"N/A", u"2M", u"145.985", u"70CM", u"436.510"},
    {u"MO-112 (MIR-SAT1)", u"FM", u"N/A", u"2M", u"145.9875", u"70CM", u"436.925"},
    {u"NO-84 (PSAT)", u"FM", u"N/A", u"2M", u"145.825", u"2M", u"145.825"},
    {u"NO-103 (BRICSat-2)", u"FM", u"N/A", u"2M", u"145.825", u"2M", u"145.825"},
    {u"NO-104 (PSAT-2)", u"FM", u"N/A", u"2M", u"145.825", u"2M", u"145.825"},
    {u"XW-2A (CAS-3A)", u"SSB", u"N/A", u"70CM", u"435.030", u"2M", u"145.665"},
    {u"XW-2B (CAS-3B)", u"SSB", u"N/A", u"70CM", u"435.090", u"2M", u"145.730"},
    {u"XW-2C (CAS-3C)", u"SSB", u"N/A", u"70CM", u"435.150", u"2M", u"145.795"},
    {u"XW-2D (CAS-3D)", u"SSB", u"N/A", u"70CM", u"435.210", u"2M", u"145.860"},
    {u"XW-2E (CAS-3E)", u"SSB", u"N/A", u"70CM", u"435.270", u"2M", u"145.915"},
    {u"XW-2F (CAS-3F)", u"SSB", u"N/A", u"70CM", u"435.330", u"2M", u"145.980"},
    {u"UNNE-1B (HADES-E2)", u"FM", u"N/A", u"2M", u"145.925", u"70CM", u"436.888"},
    {u"HADES-L", u"SSB", u"N/A", u"10M", u"29.472", u"70CM", u"436.665"},
    {u"ERMINAZ-2V (DP0PQB)", u"FM", u"N/A", u"2M", u"145.920", u"2M", u"145.920"},
    {u"ERMINAZ-2U (AO-129)", u"FM", u"N/A", u"70CM", u"435.900", u"70CM", u"435.900"},
    {u"CPSAT", u"FM", u"N/A", u"2M", u"145.835", u"70CM", u"437.265"},
    {u"MarmotSat (CO-128)", u"FM", u"N/A", u"2M", u"145.875", u"2M", u"145.875"},
    {u"KOYO", u"FM", u"N/A", u"2M", u"145.825", u"2M", u"145.825"},
    {u"SCION-X (BN0SCX)", u"FM", u"N/A", u"2M", u"145.825", u"2M", u"145.825"},
    {u"MARINA (OM9MAR)", u"FM", u"N/A", u"2M", u"145.925", u"2M", u"145.925"},
    {u"KOSTKA (OK0KST)", u"FM", u"N/A", u"70CM", u"436.870", u"70CM", u"436.870"},
    {u"JAMX01", u"FM", u"67.0", u"2M", u"145.950", u"70CM", u"435.500"},
    {u"VIZARD-METEO (RS38S)", u"SSTV", u"N/A", u"N/A", u"N/A", u"70CM", u"437.825"},
    {u"GALAPAGOS-UTE-SWSU (HC1PX)", u"SSTV", u"N/A", u"N/A", u"N/A", u"70CM", u"437.050"},
    {u"MONITOR-3 (RS58S)", u"SSTV", u"N/A", u"N/A", u"N/A", u"70CM", u"435.290"},
    {u"MONITOR-4 (RS57S)", u"SSTV", u"N/A", u"N/A", u"N/A", u"70CM", u"436.080"},
    {u"UTMN-2 (RS27S)", u"SSTV", u"N/A", u"N/A", u"N/A", u"70CM", u"436.125"},
    {u"Sakhacube (RS18S)", u"SSTV", u"N/A", u"N/A", u"N/A", u"70CM", u"437.350"},
    {u"Luca (RS90S)", u"SSTV", u"N/A", u"N/A", u"N/A", u"70CM", u"437.180"},
};

// Reads up to the terminating null, since no length is passed, and yields the literal as a
// QString.
QString text(const char16_t *s)
{
    // Every Row field is a literal in the table, so none of the pointers passed here is null.
    return QString::fromUtf16(s);
}

} // namespace satellite_defaults_detail

// Stores the six text fields as given, with no check or normalising, so N/A passes through. The
// parameters follow Row's field order after the name, and defaults() relies on that when it passes
// them by position.
SatelliteDefaults::SatelliteDefaults(QString mode, QString tone, QString txBand, QString txFreq,
                                     QString rxBand, QString rxFreq)
    : m_mode(std::move(mode))
    , m_tone(std::move(tone))
    , m_txBand(std::move(txBand))
    , m_txFreq(std::move(txFreq))
    , m_rxBand(std::move(rxBand))
    , m_rxFreq(std::move(rxFreq))
{
}

// Builds the entry table the first time it is asked for. The language runs the lambda for a local
// static only once, even when several threads arrive together, and every later call returns the
// same vector.
const std::vector<SatelliteDefaultsData::Entry> &SatelliteDefaultsData::defaults()
{
    static const std::vector<Entry> table = [] {
        using satellite_defaults_detail::text;
        std::vector<Entry> rows;
        // Reserving the table's size means the loop never reallocates while it fills the vector.
        rows.reserve(std::size(satellite_defaults_detail::kCatalogue));
        // Rows are copied in table order, duplicates included, so a satellite known by two names
        // becomes two entries with equal defaults.
        for (const auto &r : satellite_defaults_detail::kCatalogue)
            rows.push_back({text(r.name), SatelliteDefaults(text(r.mode), text(r.tone), text(r.txBand),
                                                            text(r.txFreq), text(r.rxBand), text(r.rxFreq))});
        // The finished vector initialises the static and is never modified afterwards, which
        // _normalized() depends on.
        return rows;
    }();
    // The reference stays valid for the life of the program because it points at a static.
    return table;
}

// One name per entry, in the same order as defaults(), so index i here matches defaults()[i], and
// a repeated name is listed twice.
const QStringList &SatelliteDefaultsData::names()
{
    static const QStringList list = [] {
        QStringList out;
        // reserve takes a qsizetype, hence the cast from the vector's size.
        out.reserve(qsizetype(defaults().size()));
        for (const auto &e : defaults())
            out.append(e.name);
        return out;
    }();
    return list;
}

// Keys are normalised names, and getDefaults() normalises its query the same way, so both sides
// are compared only after SatelliteData::normalise.
const QHash<QString, const SatelliteDefaults *> &SatelliteDefaultsData::_normalized()
{
    // Points into defaults(), which is never changed after it is built.
    static const QHash<QString, const SatelliteDefaults *> map = [] {
        QHash<QString, const SatelliteDefaults *> out;
        out.reserve(qsizetype(defaults().size()));
        // Iterating by reference makes &e.defaults point at the stored element in the static
        // vector, not at a loop copy.
        for (const auto &e : defaults())
            out.insert(SatelliteData::normalise(e.name), &e.defaults);
        // Built only after defaults() is complete, so every stored pointer refers to its final
        // element.
        return out;
    }();
    return map;
}

// A name with no matching key after normalising gives nullptr. A match is a pointer into the
// static table, valid for the life of the program and not the caller's to delete.
const SatelliteDefaults *SatelliteDefaultsData::getDefaults(const QString &name)
{
    return _normalized().value(SatelliteData::normalise(name), nullptr);
}

// True exactly when getDefaults() finds a row, so it follows the same normalising.
bool SatelliteDefaultsData::hasDefaults(const QString &name)
{
    return getDefaults(name) != nullptr;
}
