/*
 * Tests the static radio catalogue and its lookups. These cover the full list with its counts,
 * order and unique ids; exact-id lookup; search by name, maker or id; the civ-address check; the
 * no-CAT name check; and the choice of link when a radio is picked. Every count and id checked
 * here is pinned to this exact catalogue content.
 */
#include "rig_control/model/rig_profiles.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

namespace rig_profiles_test {

using namespace rig_profiles;

// Reduces profiles to their ids, so list comparisons ignore the other fields and print readably.
QStringList ids(const QList<RigProfileInfo> &rows)
{
    QStringList out;
    for (const RigProfileInfo &r : rows)
        out << r.id;
    return out;
}

TEST(RigCatalogue, HoldsTheRadiosWithTheirCountsAndOrder)
{
    const QList<RigProfileInfo> &all = rigProfiles();
    // Adding or removing a row changes this total and several of the counts below together.
    ASSERT_EQ(all.size(), 114);
    int verified = 0, twoStopBits = 0, withPort = 0, withoutNote = 0;
    QSet<QString> seen;
    for (const RigProfileInfo &r : all) {
        EXPECT_FALSE(seen.contains(r.id)) << r.id.toStdString();
        seen << r.id;
        // Each bool adds as 0 or 1, counting the rows that have that property.
        verified += r.supportLevel == RigSupportLevel::verified;
        twoStopBits += r.stopBits == 2;
        withPort += r.usbPortIndex.has_value();
        withoutNote += !r.note.has_value();
        // No row uses the flrig codec protocol, even though flrig appears as a transport.
        EXPECT_NE(r.protocol, RigCodecProtocol::flrig) << r.id.toStdString();
        EXPECT_FALSE(r.transports.isEmpty()) << r.id.toStdString();
        if (r.note) {
            // Notes are connection hints; none claims a test it never had.
            EXPECT_FALSE(r.note->contains(QLatin1String("tested"), Qt::CaseInsensitive)) << r.id.toStdString();
        }
    }
    EXPECT_EQ(verified, 28);
    // The 86 rows that are not verified make up the rest of the 114.
    EXPECT_EQ(all.size() - verified, 86);
    EXPECT_EQ(twoStopBits, 36);
    EXPECT_EQ(withPort, 1);
    EXPECT_EQ(withoutNote, 20);
    // mid(109) takes the last five rows: the generic entries close the list in this order.
    EXPECT_EQ(ids(all.mid(109)), (QStringList{"generic_icom_civ", "generic_kenwood", "generic_elecraft",
                                             "generic_yaesu_newcat", "generic_yaesu_legacy"}));
    EXPECT_EQ(all.first().id, QStringLiteral("icom_ic705"));
}

TEST(RigCatalogue, RowsCarryTheirDefaultsAndNotes)
{
    const std::optional<RigProfileInfo> ic705 = rigProfileById(QStringLiteral("icom_ic705"));
    ASSERT_TRUE(ic705);
    // The looked-up profile equals the first catalogue row field for field.
    EXPECT_EQ(*ic705, rigProfiles().first());
    EXPECT_EQ(ic705->transports, (QStringList{"ble", "icom_udp", "usb", "serial_tcp", "rigctld", "flrig"}));
    EXPECT_EQ(ic705->civAddress, QStringLiteral("A4"));
    EXPECT_EQ(ic705->usbDriver, QStringLiteral("cdc_acm"));
    EXPECT_EQ(ic705->baud, 115200);

    const std::optional<RigProfileInfo> x6200 = rigProfileById(QStringLiteral("xiegu_x6200"));
    ASSERT_TRUE(x6200);
    EXPECT_EQ(x6200->usbPortIndex, 1);
    EXPECT_EQ(x6200->note, QStringLiteral("CH342 dual — CAT is on SERIAL-B (USB port index 1)."));
    EXPECT_EQ(rigProfileById(QStringLiteral("icom_ic9700"))->note, QStringLiteral("CP210x dual port — CI-V on port 0."));
    EXPECT_EQ(rigProfileById(QStringLiteral("icom_ic7610"))->note, std::nullopt);
    EXPECT_EQ(rigProfileById(QStringLiteral("flexradio_smartsdr_api"))->transports, QStringList{"flex_api"});

    // Lookup is exact and case-sensitive, and an unknown id gives no profile.
    EXPECT_FALSE(rigProfileById(QStringLiteral("ICOM_IC705")));
    EXPECT_FALSE(rigProfileById(QStringLiteral("generic_hamlib")));
    // The level name comes back qualified with its enum type.
    EXPECT_EQ(supportLevelName(RigSupportLevel::perSpec), QStringLiteral("RigSupportLevel.perSpec"));
}

TEST(RigCatalogue, OnlyCivRadiosUseACivAddress)
{
    EXPECT_TRUE(rigProfileUsesCivAddress(QStringLiteral("xiegu_g90")));
    EXPECT_TRUE(rigProfileUsesCivAddress(QStringLiteral("generic_icom_civ")));
    EXPECT_FALSE(rigProfileUsesCivAddress(QStringLiteral("tx500")));
    // Ids outside the catalogue do not use a civ address.
    EXPECT_FALSE(rigProfileUsesCivAddress(QStringLiteral("my_radio")));
}

TEST(RigCatalogue, SearchMatchesNameMakerOrIdInCatalogueOrder)
{
    // Search trims the query and ignores case, returning rows in catalogue order.
    const QList<RigProfileInfo> yaesu = searchRigProfiles(QStringLiteral("  Yaesu "));
    EXPECT_EQ(yaesu.size(), 26);
    for (const RigProfileInfo &r : yaesu)
        EXPECT_EQ(r.maker, QStringLiteral("Yaesu"));
    EXPECT_EQ(ids(searchRigProfiles(QStringLiteral("x6"))), (QStringList{"xiegu_x6100", "xiegu_x6200"}));
    EXPECT_EQ(ids(searchRigProfiles(QStringLiteral("ORION"))), (QStringList{"tentec_orion_565", "tentec_orion2_566"}));
    EXPECT_EQ(ids(searchRigProfiles(QStringLiteral("sunsdr2_"))), (QStringList{}));
    // A blank query matches all 114 rows.
    EXPECT_EQ(searchRigProfiles(QStringLiteral("   ")).size(), 114);
    EXPECT_TRUE(searchRigProfiles(QStringLiteral("ftm400")).isEmpty());
}

TEST(RigCatalogue, TheFtmSeriesHasNoCat)
{
    // Case and separators are ignored, and the name may follow a maker word; ftm9000 and the empty
    // string do not count.
    const QList<std::pair<QString, bool>> rows = {
        {"FTM-400", true}, {"ftm 100", true}, {"ftm", true}, {"FTM_500DR", true}, {"ftm3", true},
        {"ftm9000", false}, {"ft-991a", false}, {"", false}, {"yaesu ftm-300d", true},
    };
    for (const auto &[query, noCat] : rows)
        EXPECT_EQ(isNoCatRadio(query), noCat) << query.toStdString();
}

TEST(RigCatalogue, APickedRadioKeepsOrChoosesItsLink)
{
    struct Row {
        const char *name;
        QString radio;
        QString current;
        QString expected;
    };
    // A current link that the radio lists and that is offered is kept; otherwise the first offered
    // link in the radio's own list is chosen. A radio outside the catalogue keeps an offered
    // current link and otherwise falls back to rigctld.
    const QList<Row> rows = {
        {"a USB-first radio on the Icom network moves to the serial bridge", "icom_ic7300", "icom_udp", "serial_tcp"},
        {"an IC-705 on Bluetooth LE moves to the Icom network", "icom_ic705", "ble", "icom_udp"},
        {"the SmartSDR API radio takes its only link", "flexradio_smartsdr_api", "rigctld", "flex_api"},
        {"rigctld stays for a radio that lists it", "yaesu_ft991a", "rigctld", "rigctld"},
        {"a radio outside the catalogue keeps an offered link", "my_radio", "kns", "kns"},
        {"a radio outside the catalogue leaves a link not offered", "my_radio", "usb", "rigctld"},
        {"a K4 takes its Ethernet link", "elecraft_k4", "tci", "k4_tcp"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(rigTransportForPickedRadio(rigProfileById(row.radio), row.current, rigTransportsOffered()), row.expected)
            << row.name;
    // With nothing offered, even a link the radio lists gives way to rigctld.
    EXPECT_EQ(rigTransportForPickedRadio(rigProfileById(QStringLiteral("icom_ic7300")), QStringLiteral("usb"), {}),
              QStringLiteral("rigctld"));
    // The offered links and their order are fixed by this list.
    EXPECT_EQ(rigTransportsOffered(), (QStringList{"rigctld", "flrig", "icom_udp", "kns", "k4_tcp", "serial_tcp", "tci", "flex_api"}));
}

} // namespace rig_profiles_test

} // namespace
