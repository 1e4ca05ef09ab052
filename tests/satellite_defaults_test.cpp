/*
 * Checks the catalogue of per-satellite radio defaults in SatelliteDefaultsData against its stored
 * rows, its value counts and shapes, the pass-page list and the SSTV table. A lookup takes a name
 * that may differ from the row in case and outer white space, and returns a pointer into the
 * shared table, or null. CatalogueRow's parameterised cases compare whole records built from the
 * six texts of a RowCase. The other tests walk defaults() once each to count values and check
 * every field.
 */
#include "satellite_defaults.h"

#include "globaldata.h"
#include "satellite_service_freqs.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

namespace satellite_defaults_test {

// Builds a QString from UTF-8 so the literal tables below can stay as plain char pointers.
QString q(const char *s)
{
    return QString::fromUtf8(s);
}

// One expected catalogue row: the lookup text, then the six stored strings in the constructor
// order of SatelliteDefaults.
struct RowCase {
    const char *query;
    const char *mode;
    const char *tone;
    const char *txBand;
    const char *txFreq;
    const char *rxBand;
    const char *rxFreq;
};

// gtest prints each parameter through this operator when it names or reports a case.
std::ostream &operator<<(std::ostream &os, const RowCase &c)
{
    // Escape white space so the test names stay on one line.
    const QString shown = q(c.query).replace(QLatin1Char('\t'), q("\\t")).replace(QLatin1Char('\n'), q("\\n"));
    return os << '"' << shown.toStdString() << '"';
}

class CatalogueRow : public testing::TestWithParam<RowCase> {};

TEST_P(CatalogueRow, GivesStoredTexts)
{
    const RowCase &c = GetParam();
    // The query may carry outer white space or different case, as in "  iss  " and "\tIsS\n", and
    // must still find the row.
    const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(q(c.query));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(SatelliteDefaultsData::hasDefaults(q(c.query)));
    EXPECT_EQ(*row, SatelliteDefaults(q(c.mode), q(c.tone), q(c.txBand), q(c.txFreq), q(c.rxBand), q(c.rxFreq)));
}

// Covers rows of each mode and a row whose uplink equals its downlink. It also covers four-decimal
// downlinks and receive-only rows whose two transmit fields are "N/A".
INSTANTIATE_TEST_SUITE_P(
    Samples, CatalogueRow,
    testing::Values(RowCase{"ISS", "FM", "67.0", "2M", "145.990", "70CM", "437.800"},
                    RowCase{"  iss  ", "FM", "67.0", "2M", "145.990", "70CM", "437.800"},
                    RowCase{"\tIsS\n", "FM", "67.0", "2M", "145.990", "70CM", "437.800"},
                    RowCase{"IO-86", "FM", "88.5", "2M", "145.880", "70CM", "435.880"},
                    RowCase{"PO-101", "FM", "141.3", "70CM", "437.500", "2M", "145.900"},
                    RowCase{"QO-100", "SSB", "N/A", "13CM", "2400.200", "3CM", "10489.700"},
                    RowCase{"CatSat", "SSB", "N/A", "6CM", "5663.000", "3CM", "10470.000"},
                    RowCase{"NOAA-18", "APT", "N/A", "N/A", "N/A", "137MHZ", "137.9125"},
                    RowCase{"MO-112 (MIR-SAT1)", "FM", "N/A", "2M", "145.9875", "70CM", "436.925"},
                    RowCase{"NO-44", "FM", "N/A", "2M", "145.825", "2M", "145.825"},
                    RowCase{"RS-22", "SSB", "N/A", "2M", "145.910", "10M", "29.410"},
                    RowCase{"RS-30", "SSB", "N/A", "2M", "145.960", "10M", "29.460"},
                    RowCase{"HADES-L", "SSB", "N/A", "10M", "29.472", "70CM", "436.665"},
                    RowCase{"SRMSAT", "FM", "N/A", "N/A", "N/A", "70CM", "437.425"},
                    RowCase{"ESEO", "FM", "N/A", "23CM", "1263.500", "2M", "145.895"},
                    RowCase{"Prox-1", "FM", "N/A", "N/A", "N/A", "13CM", "2306.500"},
                    RowCase{"meteor-m n2-4", "APT", "N/A", "N/A", "N/A", "137MHZ", "137.900"},
                    RowCase{"Luca (RS90S)", "SSTV", "N/A", "N/A", "N/A", "70CM", "437.180"}));

TEST(SatelliteDefaults, TableHas177RowsInOrder)
{
    const auto &rows = SatelliteDefaultsData::defaults();
    // names() must list the same names as defaults() in the same order. No two rows may normalise
    // to the same text.
    ASSERT_EQ(rows.size(), 177u);
    EXPECT_EQ(rows.front().name, q("ISS"));
    EXPECT_EQ(rows.at(1).name, q("SO-50"));
    EXPECT_EQ(rows.at(45).name, q("QO-100"));
    EXPECT_EQ(rows.back().name, q("Luca (RS90S)"));

    const QStringList &names = SatelliteDefaultsData::names();
    ASSERT_EQ(names.size(), 177);
    QSet<QString> normal;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(names.at(qsizetype(i)), rows[i].name);
        normal.insert(SatelliteData::normalise(rows[i].name));
        // The lookup hands out the shared record itself.
        EXPECT_EQ(SatelliteDefaultsData::getDefaults(rows[i].name), &rows[i].defaults) << rows[i].name.toStdString();
    }
    EXPECT_EQ(normal.size(), 177);
}

TEST(SatelliteDefaults, ValueCountsAndShapes)
{
    QMap<QString, int> modes, tones;
    int receiveOnly = 0, sameUpAndDown = 0;
    // Matches two to five integer digits, a dot and three or four decimals. "137.9125" and
    // "10489.700" both pass; "N/A" does not.
    const QRegularExpression freq(QStringLiteral("^\\d{2,5}\\.\\d{3,4}$"));
    // Transmit bands allow "N/A" for receive-only rows. Receive bands do not, since every row has
    // a downlink.
    const QSet<QString> txBands{q("2M"), q("70CM"), q("10M"), q("23CM"), q("13CM"), q("6CM"), q("N/A")};
    const QSet<QString> rxBands{q("2M"), q("70CM"), q("10M"), q("13CM"), q("3CM"), q("137MHZ")};
    // Band edges in MHz, to show each frequency lies in the band its row names.
    const QMap<QString, std::pair<double, double>> edges{
        {q("10M"), {28.0, 29.7}},        {q("2M"), {144.0, 146.0}},     {q("137MHZ"), {137.0, 138.0}},
        {q("70CM"), {430.0, 440.0}},     {q("23CM"), {1240.0, 1300.0}}, {q("13CM"), {2300.0, 2450.0}},
        {q("6CM"), {5650.0, 5925.0}},    {q("3CM"), {10000.0, 10500.0}}};
    // A band missing from edges gives the default pair {0, 0}, so any real frequency in it fails
    // the check.
    const auto inBand = [&](const QString &band, const QString &text) {
        const double mhz = text.toDouble();
        return mhz >= edges.value(band).first && mhz <= edges.value(band).second;
    };

    for (const auto &e : SatelliteDefaultsData::defaults()) {
        const SatelliteDefaults &d = e.defaults;
        const std::string name = e.name.toStdString();
        // No field may be empty; absent values are spelled "N/A".
        for (const QString *f : {&d.mode(), &d.tone(), &d.txBand(), &d.txFreq(), &d.rxBand(), &d.rxFreq()})
            EXPECT_FALSE(f->isEmpty()) << name;
        ++modes[d.mode()];
        ++tones[d.tone()];
        // A tone is only stored on FM rows.
        if (d.tone() != q("N/A")) {
            EXPECT_EQ(d.mode(), q("FM")) << name;
        }
        EXPECT_TRUE(txBands.contains(d.txBand())) << name;
        EXPECT_TRUE(rxBands.contains(d.rxBand())) << name;
        // Transmit band and transmit frequency are "N/A" together or not at all. The transmit
        // frequency checks below therefore run only on rows with an uplink.
        EXPECT_EQ(d.txBand() == q("N/A"), d.txFreq() == q("N/A")) << name;
        EXPECT_TRUE(freq.match(d.rxFreq()).hasMatch()) << name;
        EXPECT_TRUE(inBand(d.rxBand(), d.rxFreq())) << name;
        if (d.txBand() == q("N/A")) {
            ++receiveOnly;
        } else {
            EXPECT_TRUE(freq.match(d.txFreq()).hasMatch()) << name;
            EXPECT_TRUE(inBand(d.txBand(), d.txFreq())) << name;
        }
        if (d.txBand() == d.rxBand() && d.txFreq() == d.rxFreq())
            ++sameUpAndDown;
    }
    // Both tallies sum to 177, modes as 136 + 29 + 7 + 5 and tones as 25 + 1 + 1 + 150, so every
    // row is counted once.
    EXPECT_EQ(modes, (QMap<QString, int>{{q("FM"), 136}, {q("SSB"), 29}, {q("SSTV"), 7}, {q("APT"), 5}}));
    EXPECT_EQ(tones, (QMap<QString, int>{{q("67.0"), 25}, {q("88.5"), 1}, {q("141.3"), 1}, {q("N/A"), 150}}));
    EXPECT_EQ(receiveOnly, 60);
    EXPECT_EQ(sameUpAndDown, 25);
}

TEST(SatelliteDefaults, NoAliasesOrPartialMatches)
{
    // Empty and blank queries all miss, and so do prefixes, added suffixes, changed inner spacing
    // and missing hyphens.
    for (const char *miss : {"", "   ", "BALKAN-1", "IS", "ISS (ZARYA)", "Suomi  100", "TO108", "QO-100 (Es'hail-2)",
                             "NOAA 18", "Luca"}) {
        EXPECT_EQ(SatelliteDefaultsData::getDefaults(q(miss)), nullptr) << miss;
        EXPECT_FALSE(SatelliteDefaultsData::hasDefaults(q(miss))) << miss;
    }
    // Satellites with two names have two rows holding the same values.
    const std::pair<const char *, const char *> twins[] = {{"TO-108", "TO-108 (CAS-6)"},
                                                          {"MO-122", "MESAT-1 (MO-122)"},
                                                          {"ISAT", "D-STAR ONE iSat"},
                                                          {"Sparrow", "D-STAR ONE Sparrow"},
                                                          {"FloripaSat 1", "FloripaSat-1"}};
    // Each pair must be two distinct rows, so each name returns its own pointer, yet the two
    // records compare equal.
    for (const auto &[a, b] : twins) {
        const SatelliteDefaults *first = SatelliteDefaultsData::getDefaults(q(a));
        const SatelliteDefaults *second = SatelliteDefaultsData::getDefaults(q(b));
        ASSERT_TRUE(first && second) << a;
        EXPECT_NE(first, second) << a;
        EXPECT_EQ(*first, *second) << a;
    }
}

TEST(SatelliteDefaults, CoversTheAppSatellitesItShould)
{
    // The 39 pass-page names that have no row, in pass-page order.
    const QStringList expectedWithout{
        q("BALKAN-1"), q("Flamingo-1"), q("OTP-2"), q("T.MicroSat-1"), q("T.MicroSat-2"), q("Out of the Box"),
        q("239Alferov (RS61S)"), q("GEOSCAN-1 (RS92S1)"), q("GEOSCAN-2 (RS92S2)"), q("GEOSCAN-3 (RS92S3)"),
        q("GEOSCAN-4 (RS92S4)"), q("GEOSCAN-5 (RS92S5)"), q("GEOSCAN-6 (RS92S6)"), q("Vizard Ion (RS68S)"),
        q("INNOSAT16 (RS92S7)"), q("INNOSAT3 (RS92S0)"), q("SPIRONE"), q("STARS (JR5YBO)"), q("Ten-Koh 2 (JS1YKI)"),
        q("WASEDA-SAT-ZERO-II (JK1UDE)"), q("OrigamiSat-2 (FO-126)"), q("OOV-Cube"), q("POLYTECH-UNIVERSE-3"),
        q("KUZGTU-1 (RS47S)"), q("COLIBRI-S (RS67S)"), q("HORS 3 (RS81S)"), q("HORS 4 (RS82S)"),
        q("SVYATOBOR-1 (RS60S)"), q("MONITOR-2 (RS39S)"), q("Scorpion (RS89S)"), q("SamSat-Ionosphere (RS75S)"),
        q("CubeSX-HSE-3 (RS42S)"), q("EMISAR"), q("OPTISAT"), q("UVSQ-SAT-NG"), q("Replicator-2"), q("BY70-4"),
        q("Platform-6"), q("PADRE")};

    QStringList without;
    int with = 0;
    for (const QString &name : SatelliteData::appSatellites()) {
        if (SatelliteDefaultsData::hasDefaults(name))
            ++with;
        else
            without.append(name);
        // Whatever the case and outer spacing, a pass-page name is answered the same way.
        EXPECT_EQ(SatelliteDefaultsData::getDefaults(name),
                  SatelliteDefaultsData::getDefaults(QStringLiteral(" ") + name.toLower() + QStringLiteral(" ")));
    }
    // 62 of the 101 pass-page names have rows and 39 do not. The other 115 of the 177 rows belong
    // to names not on the pass page.
    EXPECT_EQ(with, 62);
    EXPECT_EQ(without, expectedWithout);
    EXPECT_EQ(int(SatelliteDefaultsData::defaults().size()) - with, 115);
}

TEST(SatelliteDefaults, SstvRowsDownlinkOnTheirSstvFrequency)
{
    int sstvRows = 0;
    for (const auto &e : SatelliteDefaultsData::defaults()) {
        if (e.defaults.mode() != q("SSTV"))
            continue;
        ++sstvRows;
        EXPECT_EQ(e.defaults.txBand(), q("N/A")) << e.name.toStdString();
        // The SSTV table is keyed by the same catalogue name, and freqText must format its value
        // exactly as the row stores its downlink.
        const auto sstv = SstvSatelliteData::getSstvFrequency(e.name);
        ASSERT_TRUE(sstv.has_value()) << e.name.toStdString();
        EXPECT_EQ(SatelliteServiceFreqs::freqText(*sstv), e.defaults.rxFreq()) << e.name.toStdString();
    }
    // Seven agrees with the SSTV mode count in ValueCountsAndShapes.
    EXPECT_EQ(sstvRows, 7);
}

} // namespace satellite_defaults_test

} // namespace
