/*
 * Maps transport kind keys to the labels the settings page shows for them.
 */
#include "rig_control/widgets/rig_settings_block.h"

#include <QHash>

QString RigSettingsBlock::defaultTransportLabel(const QString &kind)
{
    // A function-local static, built once on the first call and only read after that.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("rigctld"), QStringLiteral("rigctld (Hamlib daemon)")},
        {QStringLiteral("flrig"), QStringLiteral("FLRig (XML-RPC) — experimental")},
        {QStringLiteral("icom_udp"), QStringLiteral("Icom WLAN (CI-V over UDP)")},
        {QStringLiteral("kns"), QStringLiteral("Kenwood KNS (network)")},
        {QStringLiteral("k4_tcp"), QStringLiteral("Elecraft K4 (Ethernet)")},
        {QStringLiteral("serial_tcp"), QStringLiteral("Serial over TCP (ser2net / WiFi-serial)")},
        {QStringLiteral("usb"), QStringLiteral("USB (OTG serial)")},
        {QStringLiteral("spp"), QStringLiteral("Bluetooth SPP (classic)")},
        {QStringLiteral("ble"), QStringLiteral("Bluetooth LE (native)")},
        {QStringLiteral("ble_uart"), QStringLiteral("Bluetooth LE-UART bridge")},
        {QStringLiteral("tci"), QStringLiteral("TCI / WebSocket (SunSDR)")},
        {QStringLiteral("flex_api"), QStringLiteral("FlexRadio SmartSDR API — experimental")},
    };
    // A kind that is not in the table comes back unchanged as its own label; for example, "foo"
    // gives "foo".
    return labels.value(kind, kind);
}
