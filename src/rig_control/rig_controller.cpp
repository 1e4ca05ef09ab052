/*
 * Turns a connection profile into a working RigController. rigctld profiles get a RigctldClient on
 * a RigctldTransport; every other link gets a codec and a byte transport joined in a
 * CodecRigClient; and a test factory, when set, replaces both paths. Choosing and building are
 * separate steps: chooseRigCodec and chooseRigByteTransport decide class names and settings after
 * effectiveProfile fills unset fields from the catalog row, and buildRigCodec and
 * buildRigByteTransport turn those names into objects or an error text. The controller owns the
 * client, forwards each call to it with the transmit VFO item from vfoTokens, and stops forwarding
 * status once disposed. Test hooks and the default kns password provider are process-wide
 * function-local statics.
 */
#include "rig_control/rig_controller.h"

#include "rig_control/codec/civ_codec.h"
#include "rig_control/codec/alinco_codec.h"
#include "rig_control/codec/flex_smartsdr_codec.h"
#include "rig_control/codec/flrig_codec.h"
#include "rig_control/codec/kenwood_codec.h"
#include "rig_control/codec/tci_codec.h"
#include "rig_control/codec/tentec_codec.h"
#include "rig_control/codec/yaesu_codec.h"
#include "rig_control/codec/yaesu_legacy_codec.h"
#include "rig_control/model/rig_profiles.h"
#include "rig_control/protocol/codec_rig_client.h"
#include "rig_control/protocol/rigctld_client.h"
#include "rig_control/transport/ble_transport.h"
#include "rig_control/transport/kns_transport.h"
#include "rig_control/transport/native_serial_transport.h"
#include "rig_control/transport/rig_byte_tcp_transport.h"
#include "rig_control/transport/rig_icom_udp_transport.h"
#include "rig_control/transport/serial_tcp_transport.h"
#include "rig_control/transport/tci_websocket_transport.h"
#include "rig_control/transport/rigctld_transport.h"

namespace {
// Empty by default; once setClientFactoryForTests fills it, it wins over every transport kind,
// rigctld included.
RigController::ClientFactory &testFactory()
{
    static RigController::ClientFactory factory;
    return factory;
}
} // namespace

// Process-wide; installing an empty factory restores the normal construction paths.
void RigController::setClientFactoryForTests(ClientFactory factory)
{
    testFactory() = std::move(factory);
}

RigController::Built RigController::build(const RigConnectionProfile &profile)
{
    // On any failure the returned Built has no controller and carries the error; only the codec
    // path sets unknownProfile.
    Built built;
    RigClient *client = nullptr;
    if (testFactory()) {
        client = testFactory()(profile);
    } else if (profile.transportKind == QLatin1String("rigctld")) {
        // Host and port go straight to the transport, with no default-port substitution; the
        // client then takes the transport as its child.
        auto *transport = new RigctldTransport(profile.host, profile.port);
        client = new RigctldClient(profile, transport);
    } else {
        rig_controller::BuiltCodec codec = rig_controller::buildRigCodec(profile);
        if (!codec.codec) {
            built.error = codec.error;
            built.unknownProfile = codec.unknownProfile;
            return built;
        }
        // The codec is settled first, so an unknown profile is reported before any transport is
        // made.
        rig_controller::BuiltTransport transport = rig_controller::buildRigByteTransport(profile);
        if (!transport.transport) {
            built.error = transport.error;
            return built;
        }
        // release hands the transport to the client, and the codec is moved in.
        client = new CodecRigClient(std::move(codec.codec), transport.transport.release());
    }
    // Reached when a test factory returns null.
    if (!client) {
        built.error = QStringLiteral("No rig client for this link.");
        return built;
    }
    built.controller.reset(new RigController(profile, client));
    return built;
}

RigController::RigController(RigConnectionProfile profile, RigClient *client)
    : m_profile(std::move(profile)), m_client(client)
{
    // As a child, the client is destroyed with the controller.
    m_client->setParent(this);
    // Status is filtered after dispose, while errors and infos are forwarded without that check.
    connect(m_client, &RigClient::statusChanged, this, [this](RigConnectionStatus s) {
        if (!m_disposed)
            Q_EMIT statusChanged(s);
    });
    connect(m_client, &RigClient::errors, this, &RigController::errors);
    connect(m_client, &RigClient::infos, this, &RigController::infos);
}

RigController::~RigController() = default;

QCoro::Task<bool> RigController::start()
{
    // Each forwarding call answers false or nullopt, or does nothing, when there is no client.
    if (!m_client)
        co_return false;
    co_return co_await m_client->start();
}

QCoro::Task<std::optional<RigState>> RigController::readState()
{
    if (!m_client)
        co_return std::nullopt;
    co_return co_await m_client->readState();
}

QCoro::Task<bool> RigController::setMode(QString mode)
{
    if (!m_client)
        co_return false;
    co_return co_await m_client->setMode(std::move(mode));
}

QCoro::Task<bool> RigController::setSplitMode(QString mode)
{
    if (!m_client)
        co_return false;
    co_return co_await m_client->setSplitMode(std::move(mode));
}

QCoro::Task<bool> RigController::setSplit()
{
    if (!m_client)
        co_return false;
    // Always turns split on, with the transmit VFO item taken from vfoTokens rather than from the
    // caller.
    co_return co_await m_client->setSplit(true, vfoTokens().tx);
}

QCoro::Task<bool> RigController::setCtcssTone(double toneHz)
{
    if (!m_client)
        co_return false;
    // The tone and the tone encoder also go to the transmit VFO item.
    co_return co_await m_client->setCtcssTone(vfoTokens().tx, toneHz);
}

QCoro::Task<bool> RigController::setToneEncoder(bool on)
{
    if (!m_client)
        co_return false;
    co_return co_await m_client->setToneEncoder(on, vfoTokens().tx);
}

QCoro::Task<> RigController::stop()
{
    if (m_client)
        co_await m_client->stop();
}

QCoro::Task<> RigController::dispose()
{
    if (m_disposed)
        co_return;
    // Set before awaiting the client, so a second dispose returns at once and status changes
    // raised while the client winds down are not emitted.
    m_disposed = true;
    if (QPointer<RigClient> client = m_client)
        co_await client->dispose();
}

namespace rig_controller {

namespace {
// The port the settings hold by default; see portOr.
constexpr int kRigctldDefaultPort = 4532;

CodecBuilder &testCodecBuilder()
{
    static CodecBuilder builder;
    return builder;
}

KnsPasswordProvider &knsPasswordProvider()
{
    static KnsPasswordProvider provider;
    return provider;
}

// The protocols that the kns and k4_tcp links accept from a catalog row.
bool isKenwoodFamily(RigCodecProtocol protocol)
{
    return protocol == RigCodecProtocol::kenwoodClassic || protocol == RigCodecProtocol::kenwoodTs890
        || protocol == RigCodecProtocol::elecraft || protocol == RigCodecProtocol::qrpLabs;
}

// The port of a link whose server listens elsewhere than rigctld: the
// settings keep 4532 when the operator never typed a port.
int portOr(const RigConnectionProfile &profile, int replacement)
{
    // A flrig profile left at 4532 connects to 12345, and one set to 4533 keeps 4533; a port
    // deliberately set to 4532 is replaced too.
    return profile.port == kRigctldDefaultPort ? replacement : profile.port;
}

QString trimmedOr(const std::optional<QString> &text, const QString &fallback)
{
    // Unset, empty and whitespace-only text all give the fallback; otherwise the trimmed text is
    // used.
    const QString trimmed = text ? text->trimmed() : QString();
    return trimmed.isEmpty() ? fallback : trimmed;
}

RigCodecChoice codecFor(RigCodecProtocol protocol, const RigConnectionProfile &effective)
{
    // The effective profile travels with the choice, and CivCodec is built from it.
    RigCodecChoice choice;
    choice.protocol = protocol;
    choice.profile = effective;
    const QString &id = effective.profileId;
    // variant is set only for the codecs built per model or dialect, named from the same lookups
    // that buildAvailableCodec uses, so the reported variant and the built codec agree.
    switch (protocol) {
    case RigCodecProtocol::civ:
        choice.codecClass = QStringLiteral("CivCodec");
        break;
    case RigCodecProtocol::kenwoodClassic:
    case RigCodecProtocol::kenwoodTs890:
    case RigCodecProtocol::elecraft:
    case RigCodecProtocol::qrpLabs:
        choice.codecClass = QStringLiteral("KenwoodCodec");
        choice.variant = rig_codec::name(protocol);
        break;
    case RigCodecProtocol::yaesuNewCat:
        choice.codecClass = QStringLiteral("YaesuCodec");
        choice.variant = rig_codec::name(yaesuModelForProfileId(id));
        break;
    case RigCodecProtocol::yaesuLegacy:
        choice.codecClass = QStringLiteral("YaesuLegacyCodec");
        choice.variant = rig_codec::name(yaesuLegacyModelForProfileId(id));
        break;
    case RigCodecProtocol::tci:
        choice.codecClass = QStringLiteral("TciCodec");
        break;
    case RigCodecProtocol::flrig:
        choice.codecClass = QStringLiteral("FlrigCodec");
        break;
    case RigCodecProtocol::flexSmartSdr:
        choice.codecClass = QStringLiteral("FlexSmartSdrCodec");
        break;
    case RigCodecProtocol::tenTec:
        choice.codecClass = QStringLiteral("TenTecCodec");
        choice.variant = rig_codec::name(tenTecDialectForProfileId(id));
        break;
    case RigCodecProtocol::alinco:
        choice.codecClass = QStringLiteral("AlincoCodec");
        choice.variant = rig_codec::name(alincoDialectForProfileId(id));
        break;
    }
    return choice;
}

// The codecs this version builds, by class; later protocols add their row.
std::unique_ptr<RigCodec> buildAvailableCodec(const RigCodecChoice &choice)
{
    // Matched on the class-name string, so an unknown class gives nullptr, which buildRigCodec
    // reports as not yet available.
    if (choice.codecClass == QLatin1String("CivCodec"))
        return std::make_unique<CivCodec>(CivCodec::forProfile(choice.profile));
    if (choice.codecClass == QLatin1String("FlrigCodec"))
        return std::make_unique<FlrigCodec>();
    if (choice.codecClass == QLatin1String("FlexSmartSdrCodec"))
        return std::make_unique<FlexSmartSdrCodec>();
    if (choice.codecClass == QLatin1String("TciCodec"))
        return std::make_unique<TciCodec>();
    // The remaining codecs take their model or dialect from the profile id, except KenwoodCodec,
    // which takes the protocol itself.
    const QString &id = choice.profile.profileId;
    if (choice.codecClass == QLatin1String("KenwoodCodec"))
        return std::make_unique<KenwoodCodec>(choice.protocol);
    if (choice.codecClass == QLatin1String("YaesuCodec"))
        return std::make_unique<YaesuCodec>(yaesuModelForProfileId(id));
    if (choice.codecClass == QLatin1String("YaesuLegacyCodec"))
        return std::make_unique<YaesuLegacyCodec>(yaesuLegacyModelForProfileId(id));
    if (choice.codecClass == QLatin1String("TenTecCodec"))
        return std::make_unique<TenTecCodec>(tenTecDialectForProfileId(id));
    if (choice.codecClass == QLatin1String("AlincoCodec"))
        return std::make_unique<AlincoCodec>(alincoDialectForProfileId(id));
    return nullptr;
}
} // namespace

RigConnectionProfile effectiveProfile(const RigConnectionProfile &profile)
{
    // Values set in the profile always win, and only unset fields are filled from the catalog row;
    // an id with no row leaves the profile as it is.
    const std::optional<RigProfileInfo> row = rig_profiles::rigProfileById(profile.profileId);
    if (!row)
        return profile;
    RigConnectionProfile effective = profile;
    if (!effective.civAddress)
        effective.civAddress = row->civAddress;
    if (!effective.usbDriverHint)
        effective.usbDriverHint = row->usbDriver;
    if (!effective.usbPortIndex)
        effective.usbPortIndex = row->usbPortIndex;
    if (!effective.serialBaud)
        effective.serialBaud = row->baud;
    return effective;
}

std::optional<RigCodecChoice> chooseRigCodec(const RigConnectionProfile &profile, QString *error, bool *unknownProfile)
{
    const QString &kind = profile.transportKind;
    // Both out-pointers may be null, and fail writes only the ones given.
    auto fail = [&](const QString &text, bool unknown) -> std::optional<RigCodecChoice> {
        if (error)
            *error = text;
        if (unknownProfile)
            *unknownProfile = unknown;
        return std::nullopt;
    };
    // rigctld speaks through RigctldClient and has no codec.
    if (kind == QLatin1String("rigctld"))
        return fail(QStringLiteral("rigctld is not a codec — use RigctldClient"), false);

    const RigConnectionProfile effective = effectiveProfile(profile);
    // A link that carries one CAT family takes that family, whatever the radio row says.
    if (kind == QLatin1String("flrig"))
        return codecFor(RigCodecProtocol::flrig, effective);
    if (kind == QLatin1String("flex_api"))
        return codecFor(RigCodecProtocol::flexSmartSdr, effective);
    if (kind == QLatin1String("tci"))
        return codecFor(RigCodecProtocol::tci, effective);

    const std::optional<RigProfileInfo> row = rig_profiles::rigProfileById(effective.profileId);
    if (kind == QLatin1String("icom_udp") || kind == QLatin1String("ble"))
        return codecFor(RigCodecProtocol::civ, effective);
    // These links take the row's protocol only when isKenwoodFamily accepts it; otherwise, or with
    // no row, kns falls back to kenwoodTs890 and k4_tcp to elecraft. So kns with a row of another
    // family still gets kenwoodTs890.
    if (kind == QLatin1String("kns") || kind == QLatin1String("k4_tcp")) {
        if (row && isKenwoodFamily(row->protocol))
            return codecFor(row->protocol, effective);
        return codecFor(kind == QLatin1String("kns") ? RigCodecProtocol::kenwoodTs890 : RigCodecProtocol::elecraft,
                        effective);
    }
    // Every other kind is a shared cable with no protocol of its own, so the catalog row decides;
    // without a row the profile is unknown and unknownProfile is set.
    if (row)
        return codecFor(row->protocol, effective);
    return fail(QStringLiteral("Unknown rig profile \"%1\" on transport \"%2\" — the codec cannot be inferred from a "
                               "shared serial/USB/BLE cable. Pick a catalog rig or a generic_* family profile "
                               "(generic_icom_civ / generic_kenwood / generic_elecraft / generic_yaesu_newcat / "
                               "generic_yaesu_legacy).")
                    .arg(profile.profileId, kind),
                true);
}

RigTransportChoice chooseRigByteTransport(const RigConnectionProfile &profile)
{
    // The port stays unset unless the kind below sets it; icom_udp, usb, spp and the BLE kinds
    // leave it unset.
    RigTransportChoice choice;
    // Settings come from the effective profile, while the kind is read from the profile as given;
    // effectiveProfile copies it unchanged.
    choice.profile = effectiveProfile(profile);
    choice.host = choice.profile.host;
    const QString &kind = profile.transportKind;
    const RigConnectionProfile &p = choice.profile;
    if (kind == QLatin1String("flrig")) {
        choice.transportClass = QStringLiteral("RigByteTcpTransport");
        choice.port = portOr(p, 12345);
    } else if (kind == QLatin1String("flex_api")) {
        choice.transportClass = QStringLiteral("RigByteTcpTransport");
        choice.port = portOr(p, 4992);
    } else if (kind == QLatin1String("icom_udp")) {
        // Its control and serial ports are fixed by the radio.
        choice.transportClass = QStringLiteral("RigIcomUdpTransport");
        choice.username = trimmedOr(p.username, QStringLiteral("User1"));
        choice.password = p.password;
    } else if (kind == QLatin1String("kns")) {
        choice.transportClass = QStringLiteral("KnsTransport");
        choice.port = portOr(p, 60000);
        choice.username = trimmedOr(p.username, QStringLiteral("kenwood"));
        // An empty password falls back to defaultKnsPassword, which is itself empty when no
        // provider was installed.
        choice.password = p.password.isEmpty() ? defaultKnsPassword() : p.password;
        // A set knsUser flag asks for restricted rights; unset means full rights.
        choice.fullRights = !p.knsUser.value_or(false);
        // Only the text after the first dot of the variant's name is kept, so a name "A.b" gives
        // "b".
        choice.variant = kns_transport::name(kns_transport::variantForProfileId(p.profileId)).section(QLatin1Char('.'), 1);
    } else if (kind == QLatin1String("k4_tcp")) {
        choice.transportClass = QStringLiteral("K4TcpTransport");
        choice.port = portOr(p, 9200);
    } else if (kind == QLatin1String("serial_tcp")) {
        choice.transportClass = QStringLiteral("SerialTcpTransport");
        // Uses the port as entered, with no replacement for the default.
        choice.port = p.port;
    } else if (kind == QLatin1String("tci")) {
        choice.transportClass = QStringLiteral("TciWebSocketTransport");
        choice.port = portOr(p, 40001);
    } else if (kind == QLatin1String("usb")) {
        choice.transportClass = QStringLiteral("UsbSerialTransport");
        const std::optional<RigProfileInfo> row = rig_profiles::rigProfileById(p.profileId);
        // Stop bits come from the catalog row, or 1 when there is no row.
        choice.stopBits = row ? row->stopBits : 1;
    } else if (kind == QLatin1String("spp")) {
        choice.transportClass = QStringLiteral("SppTransport");
    } else if (kind == QLatin1String("ble")) {
        choice.transportClass = QStringLiteral("BleTransport");
    } else if (kind == QLatin1String("ble_uart")) {
        choice.transportClass = QStringLiteral("BleUartTransport");
    } else {
        choice.transportClass = QStringLiteral("RigByteTcpTransport");
        choice.port = p.port;
    }
    return choice;
}

BuiltCodec buildRigCodec(const RigConnectionProfile &profile)
{
    BuiltCodec built;
    // On failure choice stays empty, and error and unknownProfile carry the reason.
    built.choice = chooseRigCodec(profile, &built.error, &built.unknownProfile);
    if (!built.choice)
        return built;
    // When set, a test builder replaces the real one for every class.
    built.codec = testCodecBuilder() ? testCodecBuilder()(*built.choice) : buildAvailableCodec(*built.choice);
    // A choice whose class cannot be built yields an error naming the protocol (the text after the
    // first dot of its name) and the class.
    if (!built.codec)
        built.error = QStringLiteral("The %1 protocol (%2) is not available yet.")
                          .arg(rig_codec::name(built.choice->protocol).section(QLatin1Char('.'), 1),
                               built.choice->codecClass);
    return built;
}

BuiltTransport buildRigByteTransport(const RigConnectionProfile &profile)
{
    BuiltTransport built;
    built.choice = chooseRigByteTransport(profile);
    const RigTransportChoice &c = built.choice;
    // Each class string from chooseRigByteTransport maps to one constructor. An unset port is
    // passed as 0, and the kinds that leave it unset use constructors that take no port.
    if (c.transportClass == QLatin1String("RigByteTcpTransport"))
        built.transport = std::make_unique<RigByteTcpTransport>(c.host, c.port.value_or(0));
    else if (c.transportClass == QLatin1String("K4TcpTransport"))
        built.transport = std::make_unique<K4TcpTransport>(c.host, c.port.value_or(0));
    else if (c.transportClass == QLatin1String("BleTransport"))
        built.transport = std::make_unique<BleTransport>(c.profile);
    else if (c.transportClass == QLatin1String("BleUartTransport"))
        built.transport = std::make_unique<BleUartTransport>(c.profile);
    else if (c.transportClass == QLatin1String("TciWebSocketTransport"))
        built.transport = std::make_unique<TciWebSocketTransport>(c.host, c.port.value_or(0));
    else if (c.transportClass == QLatin1String("SerialTcpTransport"))
        built.transport = std::make_unique<SerialTcpTransport>(c.host, c.port.value_or(0));
    else if (c.transportClass == QLatin1String("RigIcomUdpTransport"))
        built.transport = std::make_unique<RigIcomUdpTransport>(c.host, c.password, c.username);
    else if (c.transportClass == QLatin1String("KnsTransport"))
        built.transport = std::make_unique<KnsTransport>(c.fullRights, c.host, c.port.value_or(0), c.username, c.password,
                                                         kns_transport::variantForProfileId(c.profile.profileId));
    else if (c.transportClass == QLatin1String("SppTransport"))
        built.transport = std::make_unique<SppTransport>(c.profile);
    else if (c.transportClass == QLatin1String("UsbSerialTransport"))
        built.transport = std::make_unique<UsbSerialTransport>(c.profile, c.stopBits);
    else
        built.error = QStringLiteral("The \"%1\" link (%2) is not available yet.").arg(profile.transportKind, c.transportClass);
    return built;
}

bool isCodecAvailable(const QString &codecClass)
{
    // Probes by building one codec from an otherwise empty choice and discarding it; the test
    // builder is not consulted.
    RigCodecChoice probe;
    probe.codecClass = codecClass;
    return buildAvailableCodec(probe) != nullptr;
}

bool isTransportAvailable(const QString &transportClass)
{
    // Names the same ten classes that buildRigByteTransport constructs, so a transport added there
    // needs its name here too.
    static const QStringList available = {QStringLiteral("RigByteTcpTransport"), QStringLiteral("K4TcpTransport"),
                                          QStringLiteral("SerialTcpTransport"), QStringLiteral("SppTransport"),
                                          QStringLiteral("UsbSerialTransport"), QStringLiteral("RigIcomUdpTransport"),
                                          QStringLiteral("TciWebSocketTransport"), QStringLiteral("BleTransport"),
                                          QStringLiteral("BleUartTransport"), QStringLiteral("KnsTransport")};
    return available.contains(transportClass);
}

// Process-wide like the client factory; installing an empty builder restores the real codecs.
void setCodecBuilderForTests(CodecBuilder builder)
{
    testCodecBuilder() = std::move(builder);
}

QString defaultKnsPassword()
{
    // Empty when no provider is installed.
    return knsPasswordProvider() ? knsPasswordProvider()() : QString();
}

void setDefaultKnsPasswordProvider(KnsPasswordProvider provider)
{
    knsPasswordProvider() = std::move(provider);
}

void setDefaultKnsPassword(const QString &password)
{
    // The password is captured by value, so later changes to the caller's string do not reach it.
    knsPasswordProvider() = [password] { return password; };
}

YaesuModel yaesuModelForProfileId(const QString &profileId)
{
    // Called both by codecFor for the reported variant and by buildAvailableCodec for the codec,
    // so the two read the same id the same way.
    return yaesu_codec::modelForProfileId(profileId);
}

YaesuLegacyModel yaesuLegacyModelForProfileId(const QString &profileId)
{
    return yaesu_legacy_codec::modelForProfileId(profileId);
}

TenTecDialect tenTecDialectForProfileId(const QString &profileId)
{
    return tentec_codec::dialectForProfileId(profileId);
}

AlincoDialect alincoDialectForProfileId(const QString &profileId)
{
    return alinco_codec::dialectForProfileId(profileId);
}

} // namespace rig_controller

#include "moc_rig_controller.cpp"
