/*
 * Checks the rig_controller factory functions that turn a RigConnectionProfile into a transport
 * choice, a codec choice and built objects. Every profile from the helper carries the host
 * radio.local, so each check can confirm the host passes through unchanged while transportKind,
 * port and profileId vary. The table test runs chooseRigByteTransport and then chooseRigCodec on
 * the same profile. The other tests cover the refusal path with its unknown flag, login defaults
 * including a process-wide default KNS password provider, the effective profile filled from the
 * catalogue, and the build functions that return live transport and codec objects, plus
 * RigController::build.
 */
#include "rig_control/rig_controller.h"

#include "rig_control/codec/civ_codec.h"

#include "rig_control/codec/alinco_codec.h"
#include "rig_control/codec/kenwood_codec.h"
#include "rig_control/codec/tentec_codec.h"
#include "rig_control/codec/yaesu_codec.h"
#include "rig_control/codec/yaesu_legacy_codec.h"
#include "rig_control/transport/kns_transport.h"
#include "rig_control/transport/rig_byte_tcp_transport.h"

#include <gtest/gtest.h>

namespace {

namespace rig_controller_test {

// Builds a minimal profile in which every other field keeps its default, so the factory sees no
// username, password, CI-V address or baud unless a test sets them afterwards.
RigConnectionProfile profile(const QString &kind, int port, const QString &id)
{
    RigConnectionProfile p;
    p.transportKind = kind;
    p.host = QStringLiteral("radio.local");
    p.port = port;
    p.profileId = id;
    return p;
}

// One expectation row: name labels failures, kind, port and profileId form the input, and the rest
// is what the choosers must return. expectedPort is optional because some transports report no
// port at all (nullopt), which differs from keeping the profile's port; an empty variant means the
// codec choice carries none.
struct Row {
    const char *name;
    QString kind;
    int port;
    QString profileId;
    QString transportClass;
    std::optional<int> expectedPort;
    QString codecClass;
    QString variant;
};

// Which transport and codec each link and radio get, and on which port.
const QList<Row> kLinks = {
    {"flrig on the rigctld default moves to flrig's port", "flrig", 4532, "icom_ic9700", "RigByteTcpTransport", 12345, "FlrigCodec", ""},
    {"flrig on a typed port keeps it", "flrig", 12346, "generic_hamlib", "RigByteTcpTransport", 12346, "FlrigCodec", ""},
    {"SmartSDR API", "flex_api", 4532, "icom_ic705", "RigByteTcpTransport", 4992, "FlexSmartSdrCodec", ""},
    {"KNS on the default port", "kns", 4532, "kenwood_ts890s", "KnsTransport", 60000, "KenwoodCodec", "RigCodecProtocol.kenwoodTs890"},
    {"KNS on a typed port", "kns", 50000, "kenwood_ts990s", "KnsTransport", 50000, "KenwoodCodec", "RigCodecProtocol.kenwoodTs890"},
    {"KNS with a classic Kenwood keeps its dialect", "kns", 4532, "kenwood_ts590sg", "KnsTransport", 60000, "KenwoodCodec", "RigCodecProtocol.kenwoodClassic"},
    {"KNS with an Icom radio still speaks Kenwood", "kns", 4532, "icom_ic9700", "KnsTransport", 60000, "KenwoodCodec", "RigCodecProtocol.kenwoodTs890"},
    {"K4 Ethernet", "k4_tcp", 4532, "elecraft_k4", "K4TcpTransport", 9200, "KenwoodCodec", "RigCodecProtocol.elecraft"},
    {"K4 Ethernet with a QRP Labs radio", "k4_tcp", 9300, "qrplabs_qdx", "K4TcpTransport", 9300, "KenwoodCodec", "RigCodecProtocol.qrpLabs"},
    {"K4 Ethernet with an Icom radio speaks Elecraft", "k4_tcp", 4532, "icom_ic705", "K4TcpTransport", 9200, "KenwoodCodec", "RigCodecProtocol.elecraft"},
    {"TCI with the default Icom radio builds TCI", "tci", 4532, "icom_ic9700", "TciWebSocketTransport", 40001, "TciCodec", ""},
    {"TCI with an SDR", "tci", 50001, "expert_sunsdr2pro", "TciWebSocketTransport", 50001, "TciCodec", ""},
    {"serial bridge never replaces the port", "serial_tcp", 4532, "yaesu_ft857d", "SerialTcpTransport", 4532, "YaesuLegacyCodec", "YaesuLegacyModel.ft857"},
    {"serial bridge, legacy Yaesu default", "serial_tcp", 7000, "yaesu_ft818", "SerialTcpTransport", 7000, "YaesuLegacyCodec", "YaesuLegacyModel.ft817"},
    {"serial bridge, new Yaesu", "serial_tcp", 7000, "yaesu_ft991a", "SerialTcpTransport", 7000, "YaesuCodec", "YaesuModel.ft991a"},
    {"serial bridge, Yaesu outside the model list", "serial_tcp", 7000, "yaesu_ft891", "SerialTcpTransport", 7000, "YaesuCodec", "YaesuModel.ftdx10"},
    {"serial bridge, Orion II", "serial_tcp", 7000, "tentec_orion2_566", "SerialTcpTransport", 7000, "TenTecCodec", "TenTecDialect.orion"},
    {"serial bridge, Orion", "serial_tcp", 7000, "tentec_orion_565", "SerialTcpTransport", 7000, "TenTecCodec", "TenTecDialect.orion"},
    {"serial bridge, Eagle", "serial_tcp", 7000, "tentec_eagle_599", "SerialTcpTransport", 7000, "TenTecCodec", "TenTecDialect.eagle"},
    {"serial bridge, Argonaut V", "serial_tcp", 7000, "tentec_argonaut5_516", "SerialTcpTransport", 7000, "TenTecCodec", "TenTecDialect.argonaut5"},
    {"serial bridge, DX-SR9", "serial_tcp", 7000, "alinco_dxsr9", "SerialTcpTransport", 7000, "AlincoCodec", "AlincoDialect.dxsr8"},
    {"serial bridge, DX-77", "serial_tcp", 7000, "alinco_dx77", "SerialTcpTransport", 7000, "AlincoCodec", "AlincoDialect.dx77"},
    {"Icom network without a catalogue radio", "icom_udp", 4532, "my_icom", "RigIcomUdpTransport", std::nullopt, "CivCodec", ""},
    {"Icom network with a Kenwood radio speaks CI-V", "icom_udp", 4532, "kenwood_ts480", "RigIcomUdpTransport", std::nullopt, "CivCodec", ""},
    {"USB", "usb", 4532, "xiegu_g90", "UsbSerialTransport", std::nullopt, "CivCodec", ""},
    {"Bluetooth SPP", "spp", 4532, "yaesu_ft817", "SppTransport", std::nullopt, "YaesuLegacyCodec", "YaesuLegacyModel.ft817"},
    {"Bluetooth LE without a catalogue radio", "ble", 4532, "generic_hamlib", "BleTransport", std::nullopt, "CivCodec", ""},
    {"Bluetooth LE serial bridge", "ble_uart", 4532, "trusdx", "BleUartTransport", std::nullopt, "KenwoodCodec", "RigCodecProtocol.kenwoodClassic"},
    {"an unknown link is plain TCP on the profile's port", "wifi_cat", 4532, "icom_ic7300", "RigByteTcpTransport", 4532, "CivCodec", ""},
};

// Both choosers get the same profile for each row. The first row passes flrig with port 4532 and
// expects 12345, while the second passes 12346 and keeps it, so 4532 is replaced and a typed port
// is kept; serial_tcp rows keep even 4532.
TEST(RigLinkFactory, EachLinkAndRadioGetsItsTransportPortAndCodec)
{
    for (const Row &row : kLinks) {
        const RigConnectionProfile p = profile(row.kind, row.port, row.profileId);
        const rig_controller::RigTransportChoice t = rig_controller::chooseRigByteTransport(p);
        EXPECT_EQ(t.transportClass, row.transportClass) << row.name;
        EXPECT_EQ(t.host, QStringLiteral("radio.local")) << row.name;
        EXPECT_EQ(t.port, row.expectedPort) << row.name;
        QString error;
        const std::optional<rig_controller::RigCodecChoice> c = rig_controller::chooseRigCodec(p, &error);
        // ASSERT_TRUE returns from the whole test function, so an empty codec choice skips all
        // later rows rather than dereferencing c; the error text is printed to show why the choice
        // failed.
        ASSERT_TRUE(c) << row.name << ": " << error.toStdString();
        EXPECT_EQ(c->codecClass, row.codecClass) << row.name;
        EXPECT_EQ(c->variant, row.variant) << row.name;
    }
}

// A shared serial, USB or BLE cable cannot tell which radio is attached, so a profile id outside
// the catalogue yields no codec, sets unknown and produces a message naming the transport.
TEST(RigLinkFactory, ASharedCableWithoutACatalogueRadioCannotChooseACodec)
{
    for (const QString &kind : {QStringLiteral("usb"), QStringLiteral("serial_tcp"), QStringLiteral("ble_uart")}) {
        QString error;
        bool unknown = false;
        EXPECT_FALSE(rig_controller::chooseRigCodec(profile(kind, 4532, QStringLiteral("my_radio")), &error, &unknown));
        EXPECT_TRUE(unknown);
        // The message is compared in full with %1 replaced by the kind, so any change to its
        // wording must be made here too.
        EXPECT_EQ(error, QStringLiteral("Unknown rig profile \"my_radio\" on transport \"%1\" — the codec cannot be "
                                        "inferred from a shared serial/USB/BLE cable. Pick a catalog rig or a generic_* "
                                        "family profile (generic_icom_civ / generic_kenwood / generic_elecraft / "
                                        "generic_yaesu_newcat / generic_yaesu_legacy).")
                             .arg(kind));
    }
    QString error;
    // unknown starts true, so this check shows the chooser writes false: rigctld is refused for a
    // different reason and is not reported as an unknown profile.
    bool unknown = true;
    EXPECT_FALSE(rig_controller::chooseRigCodec(profile(QStringLiteral("rigctld"), 4532, QStringLiteral("icom_ic705")), &error, &unknown));
    EXPECT_FALSE(unknown);
    EXPECT_EQ(error, QStringLiteral("rigctld is not a codec — use RigctldClient"));
}

// chooseRigByteTransport fills login fields in this order of precedence: a trimmed username typed
// by the operator, else a per-transport default user; a typed password, else whatever the default
// KNS password provider currently returns.
TEST(RigLinkFactory, LoginsTakeTheirDefaultsAndTheOperatorsValuesWin)
{
    // The default password is global state for the rig_controller functions, so later lines in
    // this test depend on the value set here until it is replaced.
    rig_controller::setDefaultKnsPassword(QStringLiteral("vexto"));
    RigConnectionProfile kns = profile(QStringLiteral("kns"), 4532, QStringLiteral("kenwood_ts990s"));
    // Three spaces count as no username, so the kns default user name is chosen; with knsUser true
    // the result has fullRights false.
    kns.username = QStringLiteral("   ");
    kns.knsUser = true;
    rig_controller::RigTransportChoice t = rig_controller::chooseRigByteTransport(kns);
    EXPECT_EQ(t.username, QStringLiteral("kenwood"));
    EXPECT_EQ(t.password, QStringLiteral("vexto"));
    EXPECT_FALSE(t.fullRights);
    EXPECT_EQ(t.variant, QStringLiteral("ts990"));

    kns.username = QStringLiteral(" op ");
    kns.password = QStringLiteral("s3cret");
    // With knsUser unset, fullRights comes back true, and the kenwood_ts890s id switches the
    // variant to ts890.
    kns.knsUser.reset();
    kns.profileId = QStringLiteral("kenwood_ts890s");
    t = rig_controller::chooseRigByteTransport(kns);
    EXPECT_EQ(t.username, QStringLiteral("op"));
    EXPECT_EQ(t.password, QStringLiteral("s3cret"));
    EXPECT_TRUE(t.fullRights);
    EXPECT_EQ(t.variant, QStringLiteral("ts890"));

    // The new default is used on the next choice, so the password is read from the provider at
    // choice time, not copied into the profile.
    rig_controller::setDefaultKnsPassword(QStringLiteral("other"));
    kns.password.clear();
    EXPECT_EQ(rig_controller::chooseRigByteTransport(kns).password, QStringLiteral("other"));
    // With a null provider there is no default, and the password comes back as an empty QString
    // rather than the last value set.
    rig_controller::setDefaultKnsPasswordProvider(nullptr);
    EXPECT_EQ(rig_controller::chooseRigByteTransport(kns).password, QString());

    RigConnectionProfile udp = profile(QStringLiteral("icom_udp"), 4532, QStringLiteral("icom_ic705"));
    // An empty username on icom_udp gets that transport's default user name, while the typed
    // password passes through as is.
    udp.username = QStringLiteral("");
    udp.password = QStringLiteral("pw");
    t = rig_controller::chooseRigByteTransport(udp);
    EXPECT_EQ(t.username, QStringLiteral("User1"));
    EXPECT_EQ(t.password, QStringLiteral("pw"));

    // Stop bits depend on the radio: this catalogue profile gets 2, and an id outside the
    // catalogue gets 1.
    EXPECT_EQ(rig_controller::chooseRigByteTransport(profile(QStringLiteral("usb"), 0, QStringLiteral("yaesu_ft857"))).stopBits, 2);
    EXPECT_EQ(rig_controller::chooseRigByteTransport(profile(QStringLiteral("usb"), 0, QStringLiteral("my_radio"))).stopBits, 1);
}

// effectiveProfile copies the profile and fills catalogue defaults only into fields the operator
// left empty.
TEST(RigLinkFactory, TheEffectiveProfileFillsOnlyWhatTheOperatorLeftOpen)
{
    RigConnectionProfile p = profile(QStringLiteral("icom_udp"), 4532, QStringLiteral("icom_ic9700"));
    RigConnectionProfile e = rig_controller::effectiveProfile(p);
    EXPECT_EQ(e.civAddress, QStringLiteral("A2"));
    EXPECT_EQ(e.usbDriverHint, QStringLiteral("cp210x"));
    EXPECT_EQ(e.serialBaud, 115200);
    // usbPortIndex stays unset for this radio, while xiegu_x6200 below gets 1, so the index is
    // filled per radio.
    EXPECT_EQ(e.usbPortIndex, std::nullopt);

    // Values the operator typed take precedence over the catalogue's.
    p.civAddress = QStringLiteral("94");
    p.serialBaud = 19200;
    e = rig_controller::effectiveProfile(p);
    EXPECT_EQ(e.civAddress, QStringLiteral("94"));
    EXPECT_EQ(e.serialBaud, 19200);
    EXPECT_EQ(rig_controller::effectiveProfile(profile(QStringLiteral("usb"), 0, QStringLiteral("xiegu_x6200"))).usbPortIndex, 1);

    const RigConnectionProfile unknown = profile(QStringLiteral("icom_udp"), 4532, QStringLiteral("my_icom"));
    // Whole-profile equality shows that nothing at all was added for an id outside the catalogue.
    EXPECT_EQ(rig_controller::effectiveProfile(unknown), unknown);
    // The codec gets the effective profile.
    EXPECT_EQ(rig_controller::chooseRigCodec(profile(QStringLiteral("icom_udp"), 4532, QStringLiteral("icom_ic9700")), nullptr)
                  ->profile.civAddress,
              QStringLiteral("A2"));
}

// The build functions construct the chosen objects; dynamic_cast checks the concrete type, and the
// getters check that the chosen host, port, user and variant reached the constructed object.
TEST(RigLinkFactory, BuildsTheTcpLinksAndNamesWhatIsNotAvailableYet)
{
    rig_controller::BuiltTransport flrig = rig_controller::buildRigByteTransport(profile(QStringLiteral("flrig"), 4532, QStringLiteral("x")));
    auto *tcp = dynamic_cast<RigByteTcpTransport *>(flrig.transport.get());
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(tcp->host(), QStringLiteral("radio.local"));
    // The 4532 in the profile became 12345 in the built transport, the same replacement as the
    // flrig row in the table.
    EXPECT_EQ(tcp->port(), 12345);

    rig_controller::BuiltTransport k4 = rig_controller::buildRigByteTransport(profile(QStringLiteral("k4_tcp"), 4532, QStringLiteral("elecraft_k4")));
    auto *k4Tcp = dynamic_cast<K4TcpTransport *>(k4.transport.get());
    ASSERT_NE(k4Tcp, nullptr);
    EXPECT_EQ(k4Tcp->port(), 9200);

    RigConnectionProfile knsProfile = profile(QStringLiteral("kns"), 4532, QStringLiteral("kenwood_ts990s"));
    knsProfile.knsUser = true;
    // The username is trimmed before it reaches the KnsTransport, knsUser true builds it without
    // full rights, and the profile id picks the ts990 variant.
    knsProfile.username = QStringLiteral(" op ");
    rig_controller::BuiltTransport kns = rig_controller::buildRigByteTransport(knsProfile);
    auto *knsLink = dynamic_cast<KnsTransport *>(kns.transport.get());
    ASSERT_NE(knsLink, nullptr);
    EXPECT_EQ(knsLink->port(), 60000);
    EXPECT_EQ(knsLink->username(), QStringLiteral("op"));
    EXPECT_FALSE(knsLink->fullRights());
    EXPECT_EQ(knsLink->variant(), KnsVariant::ts990);

    // Each CAT family gets its codec with the variant of the profile.
    auto built_ = [](const char *kind, const char *id) {
        // Each codec is built from a profile on port 7000; the lambda keeps only the codec and
        // drops the rest of the BuiltCodec.
        return rig_controller::buildRigCodec(profile(QString::fromLatin1(kind), 7000, QString::fromLatin1(id))).codec;
    };
    const std::unique_ptr<RigCodec> kenwoodCodec = built_("kns", "kenwood_ts890s");
    auto *kenwood = dynamic_cast<KenwoodCodec *>(kenwoodCodec.get());
    ASSERT_NE(kenwood, nullptr);
    EXPECT_EQ(kenwood->protocol(), RigCodecProtocol::kenwoodTs890);
    const std::unique_ptr<RigCodec> elecraftCodec = built_("serial_tcp", "elecraft_kx3");
    auto *elecraft = dynamic_cast<KenwoodCodec *>(elecraftCodec.get());
    ASSERT_NE(elecraft, nullptr);
    EXPECT_EQ(elecraft->protocol(), RigCodecProtocol::elecraft);
    const std::unique_ptr<RigCodec> yaesuCodec = built_("serial_tcp", "yaesu_ft991a");
    auto *yaesu = dynamic_cast<YaesuCodec *>(yaesuCodec.get());
    ASSERT_NE(yaesu, nullptr);
    EXPECT_EQ(yaesu->model(), YaesuModel::ft991a);
    const std::unique_ptr<RigCodec> legacyCodec = built_("serial_tcp", "yaesu_ft857d");
    auto *legacy = dynamic_cast<YaesuLegacyCodec *>(legacyCodec.get());
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->model(), YaesuLegacyModel::ft857);
    // tentec_omni7_588 is not in the table, so this adds a fourth dialect to the three the table
    // checks.
    const std::unique_ptr<RigCodec> tentecCodec = built_("serial_tcp", "tentec_omni7_588");
    auto *tentec = dynamic_cast<TenTecCodec *>(tentecCodec.get());
    ASSERT_NE(tentec, nullptr);
    EXPECT_EQ(tentec->dialect(), TenTecDialect::omni7);
    const std::unique_ptr<RigCodec> alincoCodec = built_("serial_tcp", "alinco_dx77");
    auto *alinco = dynamic_cast<AlincoCodec *>(alincoCodec.get());
    ASSERT_NE(alinco, nullptr);
    EXPECT_EQ(alinco->dialect(), AlincoDialect::dx77);

    rig_controller::BuiltCodec civ = rig_controller::buildRigCodec(profile(QStringLiteral("icom_udp"), 4532, QStringLiteral("icom_ic705")));
    auto *civCodec = dynamic_cast<CivCodec *>(civ.codec.get());
    ASSERT_NE(civCodec, nullptr);
    // The built CI-V codec takes its address and data mode from the catalogue entry for the
    // profile id, not from the profile's own fields.
    EXPECT_EQ(civCodec->address(), 0xA4);
    EXPECT_EQ(civCodec->model().dataMode, CivDataMode::cmd26);

    // A controller is built for the elecraft_k4 profile, since both a transport and a codec can be
    // chosen for it.
    EXPECT_TRUE(RigController::build(profile(QStringLiteral("k4_tcp"), 4532, QStringLiteral("elecraft_k4"))).controller);

    // The bridge links carry their own codec and link, whatever radio the profile names.
    struct Bridge {
        const char *kind;
        int savedPort;
        int port;
        const char *transport;
        const char *codec;
    };
    // flrig and tci replace 4532 but keep a typed port, and flex_api replaces 4532. The profile id
    // is icom_ic705 throughout, so the codec of these links comes from the link kind alone.
    const Bridge bridges[] = {
        {"flrig", 4532, 12345, "RigByteTcpTransport", "FlrigCodec"},
        {"flrig", 12346, 12346, "RigByteTcpTransport", "FlrigCodec"},
        {"flex_api", 4532, 4992, "RigByteTcpTransport", "FlexSmartSdrCodec"},
        {"tci", 4532, 40001, "TciWebSocketTransport", "TciCodec"},
        {"tci", 50001, 50001, "TciWebSocketTransport", "TciCodec"},
    };
    for (const Bridge &b : bridges) {
        // Rows share kinds, so the trace adds the saved port to tell failures apart.
        SCOPED_TRACE(std::string(b.kind) + " " + std::to_string(b.savedPort));
        const RigConnectionProfile p = profile(QString::fromLatin1(b.kind), b.savedPort, QStringLiteral("icom_ic705"));
        rig_controller::BuiltTransport t = rig_controller::buildRigByteTransport(p);
        ASSERT_TRUE(t.transport) << t.error.toStdString();
        EXPECT_EQ(t.choice.transportClass, QString::fromLatin1(b.transport));
        EXPECT_EQ(t.choice.port, b.port);
        rig_controller::BuiltCodec c = rig_controller::buildRigCodec(p);
        ASSERT_TRUE(c.codec) << c.error.toStdString();
        EXPECT_EQ(c.choice->codecClass, QString::fromLatin1(b.codec));
        EXPECT_TRUE(RigController::build(p).controller);
    }
    // BLE links are built with port 0 and still yield a transport object; no connect is attempted
    // here.
    for (const char *kind : {"ble", "ble_uart"}) {
        rig_controller::BuiltTransport t = rig_controller::buildRigByteTransport(profile(QString::fromLatin1(kind), 0, QStringLiteral("icom_ic705")));
        EXPECT_TRUE(t.transport) << kind;
    }

    // A usb profile with an id outside the catalogue cannot get a codec, so no controller is built
    // and Built carries unknownProfile true rather than only an empty controller.
    RigController::Built built = RigController::build(profile(QStringLiteral("usb"), 0, QStringLiteral("my_radio")));
    EXPECT_FALSE(built.controller);
    EXPECT_TRUE(built.unknownProfile);
}

} // namespace rig_controller_test

} // namespace
