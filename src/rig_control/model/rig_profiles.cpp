/*
 * Holds the fixed catalogue of radios and the lookups the connection settings make over it: by id,
 * by search text, by protocol, and which transport to preselect. The catalogue is built once, on
 * the first call to rigProfiles, and every other lookup reads that single list in its stored
 * order. rigTransportFields tells the settings which inputs a transport kind needs, while
 * rigTransportsOffered and rigTransportForPickedRadio choose a transport kind that both the picker
 * offers and the radio lists. isNoCatRadio works on free text only and never consults the
 * catalogue.
 */
#include "rig_control/model/rig_profiles.h"

#include <algorithm>

namespace rig_profiles_detail {

// The link lists the rows share, each in the radio's order of preference.
const QStringList kLinks1 = {QStringLiteral("ble"), QStringLiteral("icom_udp"), QStringLiteral("usb"), QStringLiteral("serial_tcp"), QStringLiteral("rigctld"), QStringLiteral("flrig")};
// The same links as kLinks1 without "ble"; used by catalogue rows whose radios have the network
// link but no Bluetooth LE.
const QStringList kLinks2 = {QStringLiteral("icom_udp"), QStringLiteral("usb"), QStringLiteral("serial_tcp"), QStringLiteral("rigctld"), QStringLiteral("flrig")};
// The common serial set: "usb", "serial_tcp", "rigctld", "flrig". Most rows use it, and since
// "usb" is not offered by rigTransportsOffered, rigTransportForPickedRadio picks "serial_tcp" for
// these rows unless the current kind is kept.
const QStringList kLinks3 = {QStringLiteral("usb"), QStringLiteral("serial_tcp"), QStringLiteral("rigctld"), QStringLiteral("flrig")};
// Adds "kns" in front of the serial set; used by the two kenwoodTs890 rows. rigTransportFields
// asks for a username and password for that kind.
const QStringList kLinks4 = {QStringLiteral("kns"), QStringLiteral("usb"), QStringLiteral("serial_tcp"), QStringLiteral("rigctld"), QStringLiteral("flrig")};
// Adds "k4_tcp" in front of the serial set; a single row uses it.
const QStringList kLinks5 = {QStringLiteral("k4_tcp"), QStringLiteral("usb"), QStringLiteral("serial_tcp"), QStringLiteral("rigctld"), QStringLiteral("flrig")};
// The serial set plus the Bluetooth kinds "ble_uart" and "spp"; used by the yaesuLegacy rows and
// the generic legacy row, though not by every yaesuLegacy row.
const QStringList kLinks6 = {QStringLiteral("usb"), QStringLiteral("serial_tcp"), QStringLiteral("ble_uart"), QStringLiteral("spp"), QStringLiteral("rigctld"), QStringLiteral("flrig")};
// One link only, used by the single flexSmartSdr row: rigTransportForPickedRadio returns
// "flex_api" for it, since that kind is offered.
const QStringList kLinks7 = {QStringLiteral("flex_api")};
// Used by the tci rows; "tci" comes first, so it is preferred when the current kind cannot be
// kept.
const QStringList kLinks8 = {QStringLiteral("tci"), QStringLiteral("rigctld"), QStringLiteral("flrig")};
// The same kinds as kLinks1 in a different order, with serial links ahead of the network and
// Bluetooth ones; used only by the generic CI-V row.
const QStringList kLinks9 = {QStringLiteral("usb"), QStringLiteral("serial_tcp"), QStringLiteral("icom_udp"), QStringLiteral("ble"), QStringLiteral("rigctld"), QStringLiteral("flrig")};

// Builds the whole catalogue in one expression. Rows use designated initializers, which C++
// requires in member declaration order, so a new field must sit in its declared place (as
// usbPortIndex does between baud and stopBits in the one row that sets it). Members a row leaves
// out take RigProfileInfo's defaults.
QList<RigProfileInfo> buildCatalogue()
{
    // The row order here is the order rigProfiles, searchRigProfiles and rigProfileById see; rows
    // of one protocol are not kept together, so nothing may rely on grouping.
    return {
        {.id = QStringLiteral("icom_ic705"), .name = QStringLiteral("Icom IC-705"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks1, .civAddress = QStringLiteral("A4"), .usbDriver = QStringLiteral("cdc_acm"), .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::verified, .note = QStringLiteral("Native BLE + WLAN CI-V; USB is CDC-ACM (Icom VID 0x0C26).")},
        {.id = QStringLiteral("icom_ic9700"), .name = QStringLiteral("Icom IC-9700"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks2, .civAddress = QStringLiteral("A2"), .usbDriver = QStringLiteral("cp210x"), .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::verified, .note = QStringLiteral("CP210x dual port — CI-V on port 0.")},
        {.id = QStringLiteral("icom_ic7300"), .name = QStringLiteral("Icom IC-7300"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("94"), .usbDriver = QStringLiteral("cp210x"), .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::verified, .note = QStringLiteral("CI-V address 94 at 115200 baud on the remote jack. USB through its CP210x port.")},
        {.id = QStringLiteral("icom_ic7300mk2"), .name = QStringLiteral("Icom IC-7300MK2"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks2, .civAddress = QStringLiteral("B6"), .usbDriver = QStringLiteral("cp210x"), .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address B6, not the MkI 94.")},
        {.id = QStringLiteral("icom_ic7610"), .name = QStringLiteral("Icom IC-7610"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks2, .civAddress = QStringLiteral("98"), .usbDriver = QStringLiteral("cp210x"), .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("icom_ic7100"), .name = QStringLiteral("Icom IC-7100"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("88"), .usbDriver = QStringLiteral("cp210x"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::verified, .note = QStringLiteral("DATA mode via 1A 06 (no 25/26).")},
        {.id = QStringLiteral("icom_ic905"), .name = QStringLiteral("Icom IC-905"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks2, .civAddress = QStringLiteral("AC"), .usbDriver = QStringLiteral("cdc_acm"), .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("6-byte frequency on the 10 GHz band; dual CDC-ACM.")},
        {.id = QStringLiteral("icom_ic718"), .name = QStringLiteral("Icom IC-718"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("5E"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::verified, .note = QStringLiteral("CI-V address 5E at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic7000"), .name = QStringLiteral("Icom IC-7000"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("70"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::verified, .note = QStringLiteral("CI-V address 70 at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("kenwood_ts590sg"), .name = QStringLiteral("Kenwood TS-590SG"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::verified, .note = QStringLiteral("Kenwood ASCII CAT, 115200 baud 8N1 on the COM port.")},
        {.id = QStringLiteral("kenwood_ts480"), .name = QStringLiteral("Kenwood TS-480"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("kenwood_ts2000"), .name = QStringLiteral("Kenwood TS-2000"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 57600, .stopBits = 1, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("kenwood_ts570"), .name = QStringLiteral("Kenwood TS-570"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 57600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec},
        {.id = QStringLiteral("kenwood_ts890s"), .name = QStringLiteral("Kenwood TS-890S"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodTs890, .transports = kLinks4, .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::verified, .note = QStringLiteral("Direct KNS on TCP 60000 (##CN/##ID login), verified per spec §4.")},
        {.id = QStringLiteral("kenwood_ts990s"), .name = QStringLiteral("Kenwood TS-990S"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodTs890, .transports = kLinks4, .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("KNS login uses 1-digit lengths / <=8-char creds.")},
        {.id = QStringLiteral("elecraft_k3"), .name = QStringLiteral("Elecraft K3"), .maker = QStringLiteral("Elecraft"), .protocol = RigCodecProtocol::elecraft, .transports = kLinks3, .baud = 38400, .stopBits = 1, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("elecraft_k3s"), .name = QStringLiteral("Elecraft K3S"), .maker = QStringLiteral("Elecraft"), .protocol = RigCodecProtocol::elecraft, .transports = kLinks3, .baud = 38400, .stopBits = 1, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("elecraft_k4"), .name = QStringLiteral("Elecraft K4"), .maker = QStringLiteral("Elecraft"), .protocol = RigCodecProtocol::elecraft, .transports = kLinks5, .usbDriver = QStringLiteral("ftdi"), .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CAT over Ethernet TCP 9200 (per-spec until bench); USB = dual FTDI.")},
        {.id = QStringLiteral("elecraft_kx2"), .name = QStringLiteral("Elecraft KX2"), .maker = QStringLiteral("Elecraft"), .protocol = RigCodecProtocol::elecraft, .transports = kLinks3, .usbDriver = QStringLiteral("ftdi"), .baud = 38400, .stopBits = 1, .supportLevel = RigSupportLevel::verified, .note = QStringLiteral("Elecraft CAT, 38400 baud 8N1. USB through its FTDI port.")},
        {.id = QStringLiteral("elecraft_kx3"), .name = QStringLiteral("Elecraft KX3"), .maker = QStringLiteral("Elecraft"), .protocol = RigCodecProtocol::elecraft, .transports = kLinks3, .usbDriver = QStringLiteral("ftdi"), .baud = 38400, .stopBits = 1, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("yaesu_ft991a"), .name = QStringLiteral("Yaesu FT-991A"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::verified, .note = QStringLiteral("Yaesu ASCII CAT, 38400 baud 8N2; CAT is on the enhanced COM port.")},
        {.id = QStringLiteral("yaesu_ftdx10"), .name = QStringLiteral("Yaesu FTDX10"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("yaesu_ftdx101d"), .name = QStringLiteral("Yaesu FTDX101D"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("yaesu_ftdx101mp"), .name = QStringLiteral("Yaesu FTDX101MP"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec},
        {.id = QStringLiteral("yaesu_ft710"), .name = QStringLiteral("Yaesu FT-710"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec},
        {.id = QStringLiteral("yaesu_ftx1"), .name = QStringLiteral("Yaesu FTX-1"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Yaesu ASCII CAT, 38400 baud 8N1; CAT is on the enhanced COM port.")},
        {.id = QStringLiteral("yaesu_ft817"), .name = QStringLiteral("Yaesu FT-817"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuLegacy, .transports = kLinks6, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::verified, .note = QStringLiteral("Five-byte Yaesu CAT, 4800 baud 8N2 on the CAT/ACC jack.")},
        {.id = QStringLiteral("yaesu_ft817nd"), .name = QStringLiteral("Yaesu FT-817ND"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuLegacy, .transports = kLinks6, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("yaesu_ft818"), .name = QStringLiteral("Yaesu FT-818"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuLegacy, .transports = kLinks6, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("yaesu_ft857"), .name = QStringLiteral("Yaesu FT-857"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuLegacy, .transports = kLinks6, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("yaesu_ft857d"), .name = QStringLiteral("Yaesu FT-857D"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuLegacy, .transports = kLinks6, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("yaesu_ft897"), .name = QStringLiteral("Yaesu FT-897"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuLegacy, .transports = kLinks6, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("yaesu_ft897d"), .name = QStringLiteral("Yaesu FT-897D"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuLegacy, .transports = kLinks6, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("qrplabs_qdx"), .name = QStringLiteral("QRP Labs QDX"), .maker = QStringLiteral("QRP Labs"), .protocol = RigCodecProtocol::qrpLabs, .transports = kLinks3, .usbDriver = QStringLiteral("cdc_acm"), .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::verified, .note = QStringLiteral("TS-480 subset; never emits CR/LF (a CR drops it into its shell).")},
        {.id = QStringLiteral("qrplabs_qmx"), .name = QStringLiteral("QRP Labs QMX"), .maker = QStringLiteral("QRP Labs"), .protocol = RigCodecProtocol::qrpLabs, .transports = kLinks3, .usbDriver = QStringLiteral("cdc_acm"), .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::verified},
        {.id = QStringLiteral("qrplabs_qmxplus"), .name = QStringLiteral("QRP Labs QMX+"), .maker = QStringLiteral("QRP Labs"), .protocol = RigCodecProtocol::qrpLabs, .transports = kLinks3, .usbDriver = QStringLiteral("cdc_acm"), .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec},
        {.id = QStringLiteral("xiegu_g90"), .name = QStringLiteral("Xiegu G90"), .maker = QStringLiteral("Xiegu"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("A4"), .usbDriver = QStringLiteral("ftdi"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::verified, .note = QStringLiteral("CI-V address A4 at 19200 baud on the remote jack. USB through its FTDI port.")},
        {.id = QStringLiteral("xiegu_x6100"), .name = QStringLiteral("Xiegu X6100"), .maker = QStringLiteral("Xiegu"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("A4"), .usbDriver = QStringLiteral("ch34x"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec},
        {.id = QStringLiteral("xiegu_x6200"), .name = QStringLiteral("Xiegu X6200"), .maker = QStringLiteral("Xiegu"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("A4"), .usbDriver = QStringLiteral("ch34x"), .baud = 19200, .usbPortIndex = 1, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CH342 dual — CAT is on SERIAL-B (USB port index 1).")},
        {.id = QStringLiteral("trusdx"), .name = QStringLiteral("(tr)uSDX"), .maker = QStringLiteral("QRP"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .usbDriver = QStringLiteral("ch34x"), .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 115200 baud 8N1 on the COM port. USB through its CH34x port.")},
        {.id = QStringLiteral("fx4cr"), .name = QStringLiteral("FX-4CR"), .maker = QStringLiteral("Tavrik"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 115200 baud 8N1 on the COM port.")},
        {.id = QStringLiteral("tx500"), .name = QStringLiteral("Lab599 TX-500"), .maker = QStringLiteral("Lab599"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 9600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 9600 baud 8N1 on the COM port.")},
        {.id = QStringLiteral("icom_ic275"), .name = QStringLiteral("Icom IC-275"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("10"), .baud = 9600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 10 at 9600 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic475"), .name = QStringLiteral("Icom IC-475"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("14"), .baud = 9600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 14 at 9600 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic703"), .name = QStringLiteral("Icom IC-703"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("68"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 68 at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic706"), .name = QStringLiteral("Icom IC-706"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("48"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 48 at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic706mkii"), .name = QStringLiteral("Icom IC-706MKII"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("4E"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 4E at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic706mkiig"), .name = QStringLiteral("Icom IC-706MKIIG"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("58"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 58 at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic7200"), .name = QStringLiteral("Icom IC-7200"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("76"), .usbDriver = QStringLiteral("cp210x"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 76 at 19200 baud on the remote jack. USB through its CP210x port.")},
        {.id = QStringLiteral("icom_ic7410"), .name = QStringLiteral("Icom IC-7410"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("80"), .usbDriver = QStringLiteral("cp210x"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 80 at 19200 baud on the remote jack. USB through its CP210x port.")},
        {.id = QStringLiteral("icom_ic746"), .name = QStringLiteral("Icom IC-746"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("56"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 56 at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic746pro"), .name = QStringLiteral("Icom IC-746PRO"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("66"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 66 at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic756"), .name = QStringLiteral("Icom IC-756"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("50"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 50 at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic756pro"), .name = QStringLiteral("Icom IC-756PRO"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("5C"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 5C at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic756proii"), .name = QStringLiteral("Icom IC-756PROII"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("64"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 64 at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic756proiii"), .name = QStringLiteral("Icom IC-756PROIII"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("6E"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 6E at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic7600"), .name = QStringLiteral("Icom IC-7600"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("7A"), .usbDriver = QStringLiteral("cp210x"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 7A at 19200 baud on the remote jack. USB through its CP210x port.")},
        {.id = QStringLiteral("icom_ic7700"), .name = QStringLiteral("Icom IC-7700"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks2, .civAddress = QStringLiteral("74"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 74 at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic7800"), .name = QStringLiteral("Icom IC-7800"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks2, .civAddress = QStringLiteral("6A"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 6A at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic7851"), .name = QStringLiteral("Icom IC-7851"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks2, .civAddress = QStringLiteral("8E"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 8E at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic9100"), .name = QStringLiteral("Icom IC-9100"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("7C"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 7C at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_ic910h"), .name = QStringLiteral("Icom IC-910H"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("60"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 60 at 19200 baud on the remote jack.")},
        {.id = QStringLiteral("icom_icr8600"), .name = QStringLiteral("Icom IC-R8600 (RX)"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks2, .civAddress = QStringLiteral("96"), .usbDriver = QStringLiteral("cp210x"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address 96 at 19200 baud on the remote jack. USB through its CP210x port.")},
        {.id = QStringLiteral("yaesu_ft2000"), .name = QStringLiteral("Yaesu FT-2000"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Yaesu ASCII CAT, 38400 baud 8N2; CAT is on the enhanced COM port.")},
        {.id = QStringLiteral("yaesu_ft2000d"), .name = QStringLiteral("Yaesu FT-2000D"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Yaesu ASCII CAT, 38400 baud 8N2; CAT is on the enhanced COM port.")},
        {.id = QStringLiteral("yaesu_ft450"), .name = QStringLiteral("Yaesu FT-450"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Yaesu ASCII CAT, 38400 baud 8N2; CAT is on the enhanced COM port.")},
        {.id = QStringLiteral("yaesu_ft450d"), .name = QStringLiteral("Yaesu FT-450D"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Yaesu ASCII CAT, 38400 baud 8N2; CAT is on the enhanced COM port.")},
        {.id = QStringLiteral("yaesu_ft891"), .name = QStringLiteral("Yaesu FT-891"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Yaesu ASCII CAT, 38400 baud 8N2; CAT is on the enhanced COM port.")},
        {.id = QStringLiteral("yaesu_ft950"), .name = QStringLiteral("Yaesu FT-950"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Yaesu ASCII CAT, 38400 baud 8N2; CAT is on the enhanced COM port.")},
        {.id = QStringLiteral("yaesu_ft991"), .name = QStringLiteral("Yaesu FT-991"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Yaesu ASCII CAT, 38400 baud 8N2; CAT is on the enhanced COM port.")},
        {.id = QStringLiteral("yaesu_ftdx1200"), .name = QStringLiteral("Yaesu FTDX1200"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Yaesu ASCII CAT, 38400 baud 8N2; CAT is on the enhanced COM port.")},
        {.id = QStringLiteral("yaesu_ftdx3000"), .name = QStringLiteral("Yaesu FTDX3000"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Yaesu ASCII CAT, 38400 baud 8N2; CAT is on the enhanced COM port.")},
        {.id = QStringLiteral("yaesu_ftdx5000"), .name = QStringLiteral("Yaesu FTDX5000"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Yaesu ASCII CAT, 38400 baud 8N2; CAT is on the enhanced COM port.")},
        {.id = QStringLiteral("yaesu_ftdx9000"), .name = QStringLiteral("Yaesu FTDX9000"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Yaesu ASCII CAT, 38400 baud 8N2; CAT is on the enhanced COM port.")},
        {.id = QStringLiteral("kenwood_ts140s"), .name = QStringLiteral("Kenwood TS-140S"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 4800 baud 8N2 on the COM port.")},
        {.id = QStringLiteral("kenwood_ts2000x"), .name = QStringLiteral("Kenwood TS-2000X"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 57600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 57600 baud 8N1 on the COM port.")},
        {.id = QStringLiteral("kenwood_ts450s"), .name = QStringLiteral("Kenwood TS-450S"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 4800 baud 8N2 on the COM port.")},
        {.id = QStringLiteral("kenwood_ts480hx"), .name = QStringLiteral("Kenwood TS-480HX"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 115200 baud 8N1 on the COM port.")},
        {.id = QStringLiteral("kenwood_ts480sat"), .name = QStringLiteral("Kenwood TS-480SAT"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 115200 baud 8N1 on the COM port.")},
        {.id = QStringLiteral("kenwood_ts590s"), .name = QStringLiteral("Kenwood TS-590S"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .usbDriver = QStringLiteral("cp210x"), .baud = 115200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 115200 baud 8N1 on the COM port. USB through its CP210x port.")},
        {.id = QStringLiteral("kenwood_ts680s"), .name = QStringLiteral("Kenwood TS-680S"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 4800 baud 8N2 on the COM port.")},
        {.id = QStringLiteral("kenwood_ts690s"), .name = QStringLiteral("Kenwood TS-690S"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 4800 baud 8N2 on the COM port.")},
        {.id = QStringLiteral("kenwood_ts790"), .name = QStringLiteral("Kenwood TS-790"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 4800 baud 8N2 on the COM port.")},
        {.id = QStringLiteral("kenwood_ts850s"), .name = QStringLiteral("Kenwood TS-850S"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 4800 baud 8N2 on the COM port.")},
        {.id = QStringLiteral("kenwood_ts870s"), .name = QStringLiteral("Kenwood TS-870S"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 57600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 57600 baud 8N1 on the COM port.")},
        {.id = QStringLiteral("kenwood_ts950sdx"), .name = QStringLiteral("Kenwood TS-950SDX"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Kenwood ASCII CAT, 4800 baud 8N2 on the COM port.")},
        {.id = QStringLiteral("elecraft_k2"), .name = QStringLiteral("Elecraft K2"), .maker = QStringLiteral("Elecraft"), .protocol = RigCodecProtocol::elecraft, .transports = kLinks3, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Elecraft CAT, 4800 baud 8N2.")},
        {.id = QStringLiteral("xiegu_g1m"), .name = QStringLiteral("Xiegu G1M"), .maker = QStringLiteral("Xiegu"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("A4"), .usbDriver = QStringLiteral("ch34x"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address A4 at 19200 baud on the remote jack. USB through its CH34x port.")},
        {.id = QStringLiteral("xiegu_x108g"), .name = QStringLiteral("Xiegu X108G"), .maker = QStringLiteral("Xiegu"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("A4"), .usbDriver = QStringLiteral("ch34x"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address A4 at 19200 baud on the remote jack. USB through its CH34x port.")},
        {.id = QStringLiteral("xiegu_x5105"), .name = QStringLiteral("Xiegu X5105"), .maker = QStringLiteral("Xiegu"), .protocol = RigCodecProtocol::civ, .transports = kLinks3, .civAddress = QStringLiteral("A4"), .usbDriver = QStringLiteral("ch34x"), .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("CI-V address A4 at 19200 baud on the remote jack. USB through its CH34x port.")},
        {.id = QStringLiteral("flexradio_smartsdr_cat"), .name = QStringLiteral("FlexRadio (SmartSDR CAT)"), .maker = QStringLiteral("FlexRadio"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 9600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Any FLEX-6000/8000: run SmartSDR CAT on a Windows PC, set its CAT port to TCP + TS-2000 protocol, then point Serial over TCP at that PC/port. TS-2000 (classic Kenwood) dialect.")},
        {.id = QStringLiteral("flexradio_smartsdr_api"), .name = QStringLiteral("FlexRadio 6000/8000 (SmartSDR API)"), .maker = QStringLiteral("FlexRadio"), .protocol = RigCodecProtocol::flexSmartSdr, .transports = kLinks7, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("EXPERIMENTAL. Straight to the radio on TCP 4992 — no PC. Open the slices in SmartSDR first: one for the downlink and one set to TX for the uplink; the app retunes those two and never creates, removes or keys anything. Only the FLEX-6700 receives 2 m natively; 70 cm needs a transverter on every model.")},
        {.id = QStringLiteral("tentec_orion_565"), .name = QStringLiteral("Ten-Tec Orion (TT-565)"), .maker = QStringLiteral("Ten-Tec"), .protocol = RigCodecProtocol::tenTec, .transports = kLinks3, .baud = 57600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Ten-Tec CAT, 57600 baud 8N1 on the rear serial port.")},
        {.id = QStringLiteral("tentec_orion2_566"), .name = QStringLiteral("Ten-Tec Orion II (TT-566)"), .maker = QStringLiteral("Ten-Tec"), .protocol = RigCodecProtocol::tenTec, .transports = kLinks3, .baud = 57600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Ten-Tec CAT, 57600 baud 8N1 on the rear serial port.")},
        {.id = QStringLiteral("tentec_eagle_599"), .name = QStringLiteral("Ten-Tec Eagle (TT-599)"), .maker = QStringLiteral("Ten-Tec"), .protocol = RigCodecProtocol::tenTec, .transports = kLinks3, .baud = 57600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Ten-Tec CAT, 57600 baud 8N1 on the rear serial port.")},
        {.id = QStringLiteral("tentec_argonaut6_539"), .name = QStringLiteral("Ten-Tec Argonaut VI (TT-539)"), .maker = QStringLiteral("Ten-Tec"), .protocol = RigCodecProtocol::tenTec, .transports = kLinks3, .baud = 57600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Ten-Tec CAT, 57600 baud 8N1 on the rear serial port.")},
        {.id = QStringLiteral("tentec_omni7_588"), .name = QStringLiteral("Ten-Tec Omni VII (TT-588)"), .maker = QStringLiteral("Ten-Tec"), .protocol = RigCodecProtocol::tenTec, .transports = kLinks3, .baud = 57600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Ten-Tec CAT, 57600 baud 8N1 on the rear serial port.")},
        {.id = QStringLiteral("tentec_jupiter_538"), .name = QStringLiteral("Ten-Tec Jupiter (TT-538)"), .maker = QStringLiteral("Ten-Tec"), .protocol = RigCodecProtocol::tenTec, .transports = kLinks3, .baud = 57600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Ten-Tec CAT, 57600 baud 8N1 on the rear serial port.")},
        {.id = QStringLiteral("tentec_argonaut5_516"), .name = QStringLiteral("Ten-Tec Argonaut V (TT-516)"), .maker = QStringLiteral("Ten-Tec"), .protocol = RigCodecProtocol::tenTec, .transports = kLinks3, .baud = 1200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Ten-Tec CAT, 1200 baud 8N1 on the rear serial port.")},
        {.id = QStringLiteral("alinco_dxsr8"), .name = QStringLiteral("Alinco DX-SR8"), .maker = QStringLiteral("Alinco"), .protocol = RigCodecProtocol::alinco, .transports = kLinks3, .baud = 9600, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("EXPERIMENTAL. ERW-4C/ERW-7 cable into the SP jack, 9600 8N2. One VFO: no split, so it follows a downlink only. HF.")},
        {.id = QStringLiteral("alinco_dxsr9"), .name = QStringLiteral("Alinco DX-SR9"), .maker = QStringLiteral("Alinco"), .protocol = RigCodecProtocol::alinco, .transports = kLinks3, .baud = 9600, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("EXPERIMENTAL. ERW cable into the remote jack, 9600 8N2. HF.")},
        {.id = QStringLiteral("alinco_dx77"), .name = QStringLiteral("Alinco DX-77"), .maker = QStringLiteral("Alinco"), .protocol = RigCodecProtocol::alinco, .transports = kLinks3, .baud = 9600, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("EXPERIMENTAL. ERW-4 cable into the rear remote jack, 9600 8N2; 10 Hz steps. Split supported. HF.")},
        {.id = QStringLiteral("mchf_uhsdr"), .name = QStringLiteral("mcHF / RS-918 (UHSDR)"), .maker = QStringLiteral("UHSDR"), .protocol = RigCodecProtocol::yaesuLegacy, .transports = kLinks3, .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Five-byte Yaesu CAT, 38400 baud 8N2 on the CAT/ACC jack.")},
        {.id = QStringLiteral("ubitx"), .name = QStringLiteral("uBITX (Olmen)"), .maker = QStringLiteral("QRP"), .protocol = RigCodecProtocol::yaesuLegacy, .transports = kLinks3, .usbDriver = QStringLiteral("ch34x"), .baud = 38400, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Five-byte Yaesu CAT, 38400 baud 8N2 on the CAT/ACC jack. USB through its CH34x port.")},
        {.id = QStringLiteral("expert_sunsdr2pro"), .name = QStringLiteral("Expert SunSDR2 PRO"), .maker = QStringLiteral("Expert Electronics"), .protocol = RigCodecProtocol::tci, .transports = kLinks8, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("TCI over WebSocket (ExpertSDR3, port 40001). Enable TCI in ExpertSDR3 > Options.")},
        {.id = QStringLiteral("expert_sunsdr2dx"), .name = QStringLiteral("Expert SunSDR2 DX"), .maker = QStringLiteral("Expert Electronics"), .protocol = RigCodecProtocol::tci, .transports = kLinks8, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("TCI over WebSocket (ExpertSDR3, port 40001).")},
        {.id = QStringLiteral("expert_sunsdr2qrp"), .name = QStringLiteral("Expert SunSDR2 QRP"), .maker = QStringLiteral("Expert Electronics"), .protocol = RigCodecProtocol::tci, .transports = kLinks8, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("TCI over WebSocket (ExpertSDR3, port 40001).")},
        {.id = QStringLiteral("expert_sunsdr2"), .name = QStringLiteral("Expert SunSDR2"), .maker = QStringLiteral("Expert Electronics"), .protocol = RigCodecProtocol::tci, .transports = kLinks8, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("TCI over WebSocket (ExpertSDR3, port 40001).")},
        {.id = QStringLiteral("expert_mb1"), .name = QStringLiteral("Expert MB1"), .maker = QStringLiteral("Expert Electronics"), .protocol = RigCodecProtocol::tci, .transports = kLinks8, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("TCI over WebSocket (ExpertSDR3, port 40001).")},
        {.id = QStringLiteral("generic_icom_civ"), .name = QStringLiteral("Generic Icom (CI-V)"), .maker = QStringLiteral("Icom"), .protocol = RigCodecProtocol::civ, .transports = kLinks9, .baud = 19200, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Any CI-V Icom — set the rig CI-V address.")},
        {.id = QStringLiteral("generic_kenwood"), .name = QStringLiteral("Generic Kenwood (ASCII CAT)"), .maker = QStringLiteral("Kenwood"), .protocol = RigCodecProtocol::kenwoodClassic, .transports = kLinks3, .baud = 9600, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Any classic Kenwood ASCII-CAT rig.")},
        {.id = QStringLiteral("generic_elecraft"), .name = QStringLiteral("Generic Elecraft"), .maker = QStringLiteral("Elecraft"), .protocol = RigCodecProtocol::elecraft, .transports = kLinks3, .baud = 38400, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Any Elecraft extended-Kenwood-CAT rig.")},
        {.id = QStringLiteral("generic_yaesu_newcat"), .name = QStringLiteral("Generic Yaesu (new CAT)"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuNewCat, .transports = kLinks3, .baud = 38400, .stopBits = 1, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Any modern Yaesu ASCII-CAT rig.")},
        {.id = QStringLiteral("generic_yaesu_legacy"), .name = QStringLiteral("Generic Yaesu FT-8x7 (legacy)"), .maker = QStringLiteral("Yaesu"), .protocol = RigCodecProtocol::yaesuLegacy, .transports = kLinks6, .baud = 4800, .stopBits = 2, .supportLevel = RigSupportLevel::perSpec, .note = QStringLiteral("Any FT-817/857/897-class 5-byte-binary rig (8N2).")},
    };
}

} // namespace rig_profiles_detail

using namespace rig_profiles_detail;

namespace rig_profiles {


// Starts from the default spec, whose existing comment says host and port, and adjusts it per
// kind. A kind with no branch below, such as "flrig", "serial_tcp", "k4_tcp", "tci", "flex_api" or
// an unknown string, gets the default spec unchanged. Kinds are compared exactly and
// case-sensitively.
RigTransportFieldSpec rigTransportFields(const QString &kind)
{
    RigTransportFieldSpec s; // host and port on the network
    if (kind == QLatin1String("rigctld")) {
        // Keeps host and port and adds a password.
        s.usesPassword = true;
    } else if (kind == QLatin1String("icom_udp")) {
        // No port input for this kind; host, username and password are used.
        s.usesPort = false;
        s.usesPassword = true;
        s.usesUsername = true;
    } else if (kind == QLatin1String("kns")) {
        // Keeps host and port, and adds both credentials.
        s.usesPassword = true;
        s.usesUsername = true;
    } else if (kind == QLatin1String("usb")) {
        // USB has no network address: host and port are hidden, the USB picker is shown, and no
        // host role is given.
        s.usesHost = false;
        s.usesPort = false;
        s.usesUsb = true;
        s.hostRole = RigHostRole::none;
    } else if (kind == QLatin1String("spp")) {
        // Only the host input is used, with the mac role.
        s.usesPort = false;
        s.hostRole = RigHostRole::mac;
    } else if (kind == QLatin1String("ble")) {
        // Only the host input is used, with the device role.
        s.usesPort = false;
        s.hostRole = RigHostRole::device;
    } else if (kind == QLatin1String("ble_uart")) {
        s.usesPort = false;
        // Same as "ble", plus the UUID inputs.
        s.usesBleUuids = true;
        s.hostRole = RigHostRole::device;
    }
    return s;
}


// A function-local static, so the catalogue is built on the first call and shared after that; C++
// makes that first initialization run once, even when threads race. The returned reference stays
// valid for the rest of the program.
const QList<RigProfileInfo> &rigProfiles()
{
    static const QList<RigProfileInfo> catalogue = buildCatalogue();
    return catalogue;
}

std::optional<RigProfileInfo> rigProfileById(const QString &id)
{
    // Linear, exact and case-sensitive; the first row with the id wins, and the caller gets its
    // own copy.
    for (const RigProfileInfo &row : rigProfiles())
        if (row.id == id)
            return row;
    // An unknown id, including an empty one, gives nothing.
    return std::nullopt;
}

bool rigProfileUsesCivAddress(const QString &id)
{
    const std::optional<RigProfileInfo> row = rigProfileById(id);
    // False for an unknown id as well as for any protocol other than civ.
    return row && row->protocol == RigCodecProtocol::civ;
}

// The transport kinds the picker may choose; rigTransportForPickedRadio's final fallback is the
// first of these, "rigctld".
QStringList rigTransportsOffered()
{
    // USB, Bluetooth SPP and the two Bluetooth LE links are not offered here.
    return {QStringLiteral("rigctld"), QStringLiteral("flrig"), QStringLiteral("icom_udp"), QStringLiteral("kns"),
            QStringLiteral("k4_tcp"), QStringLiteral("serial_tcp"), QStringLiteral("tci"), QStringLiteral("flex_api")};
}

// Keeps the current kind when it is offered and the radio lists it, or lists nothing. Otherwise it
// takes the radio's first offered link, in the radio's order of preference, and failing that the
// first offered kind. E.g. a row with kLinks3 and current kind "usb": "usb" is not offered, so the
// loop moves on and returns "serial_tcp".
QString rigTransportForPickedRadio(const std::optional<RigProfileInfo> &row, const QString &currentKind,
                                   const QStringList &offered)
{
    // No row (an unknown or generic choice) is treated as a radio with no link list, which places
    // no limit on the current kind.
    const QStringList radioLinks = row ? row->transports : QStringList();
    if (offered.contains(currentKind) && (radioLinks.isEmpty() || radioLinks.contains(currentKind)))
        return currentKind;
    for (const QString &kind : radioLinks)
        if (offered.contains(kind))
            return kind;
    // Reached when none of the radio's links is offered, e.g. if offered lacks "flex_api" for a
    // kLinks7 row; an empty offered list falls back to "rigctld".
    return offered.isEmpty() ? QStringLiteral("rigctld") : offered.first();
}

QList<RigProfileInfo> searchRigProfiles(const QString &query)
{
    // Matching ignores case and surrounding spaces on the query side by lower-casing both sides.
    const QString q = query.trimmed().toLower();
    // A query that trims to nothing returns the whole catalogue.
    if (q.isEmpty())
        return rigProfiles();
    QList<RigProfileInfo> found;
    // A row matches when the query is a substring of its name, maker or id, in catalogue order,
    // e.g. "sdr" would match ids and names containing that text wherever it falls.
    for (const RigProfileInfo &row : rigProfiles())
        if (row.name.toLower().contains(q) || row.maker.toLower().contains(q) || row.id.toLower().contains(q))
            found << row;
    return found;
}

// Tells from free text whether the query names a radio of the "ftm" series that these rules treat
// as having no CAT; the catalogue is not consulted.
bool isNoCatRadio(const QString &query)
{
    QString q;
    // Lower-cases and drops whitespace, '_' and '-', so "FTM-400 XD" becomes "ftm400xd".
    for (const QChar c : query.toLower())
        if (!c.isSpace() && c != QLatin1Char('_') && c != QLatin1Char('-'))
            q += c;
    static const QStringList series = {QStringLiteral("ftm100"), QStringLiteral("ftm200"), QStringLiteral("ftm300"),
                                       QStringLiteral("ftm400"), QStringLiteral("ftm500")};
    // Any of the five stems anywhere in the text counts, e.g. "ftm400xd" contains "ftm400", so it
    // is true.
    if (std::any_of(series.begin(), series.end(), [&q](const QString &s) { return q.contains(s); }))
        return true;
    // A bare "ftm" prefix counts only up to six characters, e.g. "ftm3" is true while "ftm12345",
    // with eight characters and no stem, is false.
    return q.startsWith(QLatin1String("ftm")) && q.size() <= 6;
}

QString supportLevelName(RigSupportLevel level)
{
    // Only verified gets its own name; every other level is reported as perSpec.
    return level == RigSupportLevel::verified ? QStringLiteral("RigSupportLevel.verified")
                                              : QStringLiteral("RigSupportLevel.perSpec");
}

} // namespace rig_profiles
