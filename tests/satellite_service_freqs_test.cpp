/*
 * Checks the per-satellite SSTV, SSDV, digital, music and weather frequency tables, and
 * SatelliteServiceFreqs, which merges them into labelled entries in a fixed order. Each lookup
 * trims outer white space and ignores case, but inner spacing must match exactly. The
 * parameterised cases compare whole entry lists with and without the " MHz" suffix. The other
 * tests count table sizes over every known name, check each pass-page satellite's entries for
 * order and format, and check freqText under a German default locale.
 */
#include "satellite_service_freqs.h"

#include "globaldata.h"
#include "satellite_defaults.h"

#include <QLocale>
#include <QSet>

#include <gtest/gtest.h>

namespace {

namespace satellite_service_freqs_test {

using Entries = QList<SatelliteServiceFreqs::Entry>;

QString q(const char *s)
{
    return QString::fromUtf8(s);
}

// Takes the label first to read like the shown row, but Entry is filled with the frequency text
// first and the label second.
SatelliteServiceFreqs::Entry entry(const char *label, const char *freq)
{
    return {q(freq), q(label)};
}

// Every name any service table can hold: the pass-page names and the catalogue.
QStringList everyKnownName()
{
    QStringList names = SatelliteData::appSatellites();
    for (const QString &n : SatelliteDefaultsData::names())
        if (!names.contains(n, Qt::CaseInsensitive))
            names.append(n);
    return names;
}

// One expected result: the queried name, whether the unit is asked for, and the exact entry list.
struct EntriesCase {
    const char *name;
    bool withUnit;
    Entries expected;
};

std::ostream &operator<<(std::ostream &os, const EntriesCase &c)
{
    return os << '"' << c.name << '"' << (c.withUnit ? " with unit" : "");
}

class ServiceEntries : public testing::TestWithParam<EntriesCase> {};

TEST_P(ServiceEntries, InFixedOrder)
{
    const EntriesCase &c = GetParam();
    EXPECT_EQ(SatelliteServiceFreqs::getEntries(q(c.name), c.withUnit), c.expected);
    // hasAnyService must agree with getEntries returning anything.
    EXPECT_EQ(SatelliteServiceFreqs::hasAnyService(q(c.name)), !c.expected.isEmpty());
}

// Entries follow SSTV, SSDV, Digital, Weather, Music, whichever services a satellite has. "AO-7",
// empty, blank and double-spaced names give an empty list.
INSTANTIATE_TEST_SUITE_P(
    Samples, ServiceEntries,
    testing::Values(
        EntriesCase{"IO-86", false,
                    {entry("SSTV:", "435.880"), entry("SSDV:", "435.880"), entry("Digital:", "145.825")}},
        EntriesCase{"ISS", false, {entry("SSTV:", "437.550"), entry("Digital:", "437.825")}},
        EntriesCase{"UmKA-1 (RS40S)", false, {entry("SSTV:", "437.625"), entry("Music:", "437.625")}},
        EntriesCase{"EMISAR", false, {entry("Digital:", "401.334"), entry("Music:", "401.334")}},
        EntriesCase{"MARINA (OM9MAR)", false, {entry("SSDV:", "436.680"), entry("Digital:", "145.925")}},
        EntriesCase{"SPIRONE", false, {entry("Digital:", "436.650")}},
        EntriesCase{"CPSAT", false, {entry("Digital:", "437.265")}},
        EntriesCase{"Meteor-M N2-3", false, {entry("Weather:", "137.900")}},
        EntriesCase{"Meteor-M N2-3", true, {entry("Weather:", "137.900 MHz")}},
        EntriesCase{"IO-86", true,
                    {entry("SSTV:", "435.880 MHz"), entry("SSDV:", "435.880 MHz"), entry("Digital:", "145.825 MHz")}},
        EntriesCase{"  jamx01 ", false, {entry("SSTV:", "435.175"), entry("SSDV:", "435.500")}},
        EntriesCase{"Tiangong (CSS)", false, {entry("SSTV:", "145.985")}},
        EntriesCase{"ERMINAZ-2U (AO-129)", false, {entry("SSDV:", "435.900"), entry("Digital:", "435.900")}},
        EntriesCase{"Out of the Box", false, {entry("Music:", "402.360")}},
        EntriesCase{"snuglite-3 hana", false, {entry("Digital:", "436.460")}},
        EntriesCase{"AO-7", false, {}},
        EntriesCase{"", false, {}},
        EntriesCase{"   ", true, {}},
        EntriesCase{"Meteor-M  N2-3", false, {}},
        EntriesCase{"NOAA-19", false, {}}));

TEST(ServiceFreqs, SingleLookupsFollowTheNameRules)
{
    EXPECT_EQ(SstvSatelliteData::getSstvFrequency(q(" iss")), 437.55);
    EXPECT_EQ(SstvSatelliteData::getSsdvFrequency(q("ao-123 ")), 436.21);
    EXPECT_EQ(SstvSatelliteData::getSsdvFrequency(q("ISS")), std::nullopt);
    EXPECT_EQ(MusicSatelliteData::getMusicFrequency(q("t.microsat-2")), 401.025);
    EXPECT_EQ(WeatherSatelliteData::getWeatherFrequency(q("METEOR-M N2-4")), 137.9);
    EXPECT_FALSE(WeatherSatelliteData::hasWeather(q("NOAA-19")));

    EXPECT_TRUE(DigitalSatelliteData::hasDigital(q("SPIRONE")));
    // SPIRONE has a digital downlink but no uplink. hasDigital therefore holds while the transmit
    // lookup gives nothing.
    EXPECT_EQ(DigitalSatelliteData::getDigitalTxFreq(q("SPIRONE")), std::nullopt);
    EXPECT_EQ(DigitalSatelliteData::getDigitalRxFreq(q("SPIRONE")), 436.65);
    EXPECT_EQ(DigitalSatelliteData::getDigitalTxFreq(q("cpsat")), 145.835);
    EXPECT_EQ(DigitalSatelliteData::getDigitalRxFreq(q("cpsat")), 437.265);
    EXPECT_EQ(DigitalSatelliteData::getDigitalRxFreq(q("AO-7")), std::nullopt);
    EXPECT_EQ(DigitalSatelliteData::getDigitalTxFreq(q("AO-7")), std::nullopt);

    // The doubled inner space and the bare name without its bracketed suffix both miss every
    // table.
    for (const char *miss : {"", " ", "IS", "GEOSCAN-1", "GEOSCAN-1  (RS92S1)"}) {
        EXPECT_FALSE(SstvSatelliteData::hasSstv(q(miss))) << miss;
        EXPECT_FALSE(SstvSatelliteData::hasSsdv(q(miss))) << miss;
        EXPECT_FALSE(DigitalSatelliteData::hasDigital(q(miss))) << miss;
        EXPECT_FALSE(MusicSatelliteData::hasMusic(q(miss))) << miss;
        EXPECT_FALSE(WeatherSatelliteData::hasWeather(q(miss))) << miss;
    }
}

TEST(ServiceFreqs, TableSizesAndCoverage)
{
    int sstv = 0, ssdv = 0, digital = 0, music = 0, weather = 0, noUplink = 0, uplinkIsDownlink = 0;
    int appWithService = 0;
    QStringList othersWithService;
    const QStringList &app = SatelliteData::appSatellites();
    for (const QString &name : everyKnownName()) {
        sstv += SstvSatelliteData::hasSstv(name);
        ssdv += SstvSatelliteData::hasSsdv(name);
        music += MusicSatelliteData::hasMusic(name);
        weather += WeatherSatelliteData::hasWeather(name);
        if (DigitalSatelliteData::hasDigital(name)) {
            ++digital;
            // Every digital satellite must have a downlink. A missing uplink adds to noUplink, and
            // an uplink equal to its downlink adds to uplinkIsDownlink.
            const auto tx = DigitalSatelliteData::getDigitalTxFreq(name);
            EXPECT_TRUE(DigitalSatelliteData::getDigitalRxFreq(name).has_value()) << name.toStdString();
            noUplink += !tx;
            uplinkIsDownlink += tx && tx == DigitalSatelliteData::getDigitalRxFreq(name);
        }
        if (!SatelliteServiceFreqs::hasAnyService(name))
            continue;
        // Only one catalogue-only name has a service. It appears in the catalogue's upper-case
        // spelling because no pass-page name matches it.
        if (app.contains(name))
            ++appWithService;
        else
            othersWithService.append(name);
    }
    EXPECT_EQ(sstv, 16);
    EXPECT_EQ(ssdv, 23);
    EXPECT_EQ(digital, 33);
    EXPECT_EQ(music, 12);
    EXPECT_EQ(weather, 2);
    EXPECT_EQ(noUplink, 12);
    EXPECT_EQ(uplinkIsDownlink, 18);
    EXPECT_EQ(appWithService, 68);
    EXPECT_EQ(othersWithService, QStringList{q("SNUGLITE-3 HANA")});
}

TEST(ServiceFreqs, EveryAppSatelliteGetsWellFormedEntries)
{
    const QStringList order{q("SSTV:"), q("SSDV:"), q("Digital:"), q("Weather:"), q("Music:")};
    for (const QString &name : SatelliteData::appSatellites()) {
        const Entries plain = SatelliteServiceFreqs::getEntries(name);
        const Entries withUnit = SatelliteServiceFreqs::getEntries(name, true);
        ASSERT_EQ(plain.size(), withUnit.size()) << name.toStdString();
        EXPECT_EQ(SatelliteServiceFreqs::hasAnyService(name), !plain.isEmpty()) << name.toStdString();
        // Starting at -1 forces the first label's index to be at least 0. An unknown label gives
        // indexOf -1 and fails, and a repeated or out-of-order label fails by not increasing.
        qsizetype last = -1;
        for (qsizetype i = 0; i < plain.size(); ++i) {
            const qsizetype pos = order.indexOf(plain[i].label);
            EXPECT_GT(pos, last) << name.toStdString(); // known label, fixed order, each at most once
            last = pos;
            // The text after the first dot must be exactly three characters, as in "435.880".
            EXPECT_EQ(plain[i].freqText.section(QLatin1Char('.'), 1).size(), 3) << name.toStdString();
            EXPECT_EQ(withUnit[i].freqText, plain[i].freqText + q(" MHz")) << name.toStdString();
            EXPECT_EQ(withUnit[i].label, plain[i].label);
        }
    }
}

TEST(ServiceFreqs, FreqTextIsThreeDecimalsWhateverTheLocale)
{
    const QLocale saved;
    // A German default locale writes a decimal comma. freqText must still give a dot and three
    // decimals, for example 400.5 as "400.500".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(SatelliteServiceFreqs::freqText(137.9), q("137.900"));
    EXPECT_EQ(SatelliteServiceFreqs::freqText(436.436, true), q("436.436 MHz"));
    EXPECT_EQ(SatelliteServiceFreqs::freqText(400.5), q("400.500"));
    EXPECT_EQ(SatelliteServiceFreqs::getEntries(q("BY70-4")), (Entries{entry("SSDV:", "437.443")}));
    // EXPECT failures do not return early, so the saved locale is always restored here.
    QLocale::setDefault(saved);
}

} // namespace satellite_service_freqs_test

} // namespace
