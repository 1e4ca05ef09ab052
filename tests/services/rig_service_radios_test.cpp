/*
 * Drives full passes of the rig service over each radio link built by the rig controller: a
 * swapped-in codec, serial bridges carrying every CAT family, the radio's UDP network link and a
 * network command server. Each test builds an in-process fake radio, points a LiveRigService at
 * its loopback port, starts a pass, feeds Doppler shifts and polls the fake until its VFOs match
 * the DopplerDial values, then checks the mode, split and error list and ends the pass. Several
 * tests replace static factories (codec builder, client factory, default password), and these must
 * be reset at the end because the controller keeps them across tests. Degrade cases check the
 * service's exact error text and whether auto-tuning stayed on.
 */
#include "rig_control/protocol/codec_rig_client.h"
#include "rig_control/rig_controller.h"
#include "rig_control/transport/kns_transport.h"
#include "rig_control/transport/rig_icom_udp_transport.h"
#include "services/doppler_dial.h"
#include "services/rig_service.h"

#include "support/cat_bridge.h"
#include "support/civ_bridge.h"
#include "support/icom_udp_radio.h"
#include "support/kns_server.h"
#include "support/loopback_line_peer.h"
#include "support/rig_service_fixture.h"
#include "support/scripted_rig_codec.h"
#include "support/test_support.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

// A pass end to end over each kind of radio link: a codec link, serial
// bridges to every CAT family, the Icom network link and the Kenwood network
// server.

namespace {

namespace rig_service_radios_test {

using namespace rig_service_fixture;

// A radio on a loopback port that speaks the scripted codec's language: it
// answers "FA;" and "MD;" and takes every set command silently.
struct ScriptedRadio {
    // Listens on a free loopback port; the radio state below is read and written only from its
    // socket handlers on the test thread.
    QTcpServer server;
    qint64 freqA = 145000000;
    qint64 freqB = 0;
    QByteArray mode = "USB";
    bool split = false;
    QList<QByteArray> heard;

    ScriptedRadio()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                // Each connection gets its own buffer, shared by the handler, so a command split
                // across two reads is kept until its ';' arrives.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    // Takes one ';'-ended command at a time; "FA145000000;MD;" gives "FA145000000"
                    // and then "MD", and any text after the last ';' waits for the next read.
                    for (qsizetype end = buffer->indexOf(';'); end >= 0; end = buffer->indexOf(';')) {
                        const QByteArray command = buffer->left(end);
                        buffer->remove(0, end + 1);
                        heard << command;
                        // A bare "FA" or "MD" is a query and gets a reply; the same prefix
                        // followed by digits or text is a set, stored without a reply.
                        if (command == "FA")
                            s->write("FA" + QByteArray::number(freqA) + ';');
                        else if (command == "MD")
                            s->write("MD" + mode + ';');
                        else if (command.startsWith("FA"))
                            freqA = command.mid(2).toLongLong();
                        else if (command.startsWith("FB"))
                            freqB = command.mid(2).toLongLong();
                        else if (command.startsWith("MD"))
                            mode = command.mid(2);
                        else if (command == "SP1")
                            split = true;
                    }
                });
            }
        });
    }
};

TEST(RigServiceOverACodecLink, APassTunesTheRadioThroughTheCodecClient)
{
    ScriptedRadio radio;
    // Checks that the flrig profile would have built the FlrigCodec, then substitutes the scripted
    // codec that speaks to ScriptedRadio.
    rig_controller::setCodecBuilderForTests([](const rig_controller::RigCodecChoice &choice) -> std::unique_ptr<RigCodec> {
        EXPECT_EQ(choice.codecClass, QStringLiteral("FlrigCodec"));
        return std::make_unique<ScriptedRigCodec>();
    });
    const quint16 port = radio.server.serverPort();
    LiveRigService live(loopbackProfile(QStringLiteral("flrig"), port));
    RigService &rig = live.rig;
    const QStringList &errors = live.errors;

    runTask(rig.startPass(fmPlan()));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
    rig.onFreshDoppler(9.5, -3.2);
    const qint64 rx = DopplerDial::rxDialHz(436.795, 9.5);
    const qint64 tx = DopplerDial::txDialHz(145.850, -3.2);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return radio.freqA == rx && radio.freqB == tx; }))
        << radio.freqA << " " << radio.freqB;
    EXPECT_EQ(radio.mode, QByteArray("FM"));
    EXPECT_TRUE(radio.split);
    EXPECT_TRUE(rig.autoTuning());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();

    runTask(rig.endPass());
    EXPECT_EQ(rig.status(), RigConnectionStatus::off);
    // The builder override is static, so it is removed before the next test builds a codec.
    rig_controller::setCodecBuilderForTests(nullptr);
}

TEST(RigServiceOverASerialBridge, APassSetsModeAndSplitAndTunesACivRadioEndToEnd)
{
    struct Row {
        const char *profileId;
        quint8 address;
    };
    // One radio that tunes the transmit VFO with command 25, one that swaps VFOs.
    for (const Row &row : {Row{"icom_ic9700", 0xA2}, Row{"icom_ic7100", 0x88}}) {
        SCOPED_TRACE(row.profileId);
        CivBridge bridge(row.address);
        const quint16 port = bridge.port();
        const QString profileId = QString::fromLatin1(row.profileId);
        LiveRigService live(loopbackProfile(QStringLiteral("serial_tcp"), port, profileId));
        RigService &rig = live.rig;
        const QStringList &errors = live.errors;

        runTask(rig.startPass(fmPlan()));
        ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
        const double shifts[][2] = {{9.5, -3.2}, {8.7, -2.9}};
        for (const auto &shift : shifts) {
            rig.onFreshDoppler(shift[0], shift[1]);
            const qint64 rx = DopplerDial::rxDialHz(436.795, shift[0]);
            const qint64 tx = DopplerDial::txDialHz(145.850, shift[1]);
            // Also requires the radio to end on VFO A, so a model that swaps VFOs to tune the
            // uplink must swap back before the condition holds.
            EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return bridge.freqA == rx && bridge.freqB == tx && !bridge.vfoB; }))
                << bridge.freqA << " " << bridge.freqB;
            LoopbackLinePeer::waitUntil([] { return false; }, 300);
        }
        // The first cycle armed the radio.
        EXPECT_TRUE(bridge.split);
        EXPECT_EQ(bridge.mode, 0x05);
        EXPECT_FALSE(bridge.data);
        EXPECT_TRUE(rig.autoTuning());
        EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();

        runTask(rig.endPass());
        EXPECT_EQ(rig.status(), RigConnectionStatus::off);
    }
}

// The radio's own network link: the real codec of the chosen radio over the
// UDP transport, against a fake network server with a CI-V radio behind it.
// Only the two ports differ from what the factory builds.
TEST(RigServiceOverTheIcomNetworkLink, APassSetsModeAndSplitAndTunesTheRadioEndToEnd)
{
    IcomUdpRadio server;
    CivRadio radio(0xA2);
    server.radio = &radio;
    // Builds the codec and transport as the factory would, checks that the UDP transport was
    // chosen, and hands the transport the fake server's timing. It returns null when no codec can
    // be built, so the service sees no client.
    RigController::setClientFactoryForTests([&server](const RigConnectionProfile &profile) -> RigClient * {
        rig_controller::BuiltCodec codec = rig_controller::buildRigCodec(profile);
        const rig_controller::RigTransportChoice choice = rig_controller::chooseRigByteTransport(profile);
        EXPECT_EQ(choice.transportClass, QStringLiteral("RigIcomUdpTransport"));
        if (!codec.codec)
            return nullptr;
        return new CodecRigClient(std::move(codec.codec),
                                  new RigIcomUdpTransport(choice.host, choice.password, choice.username, server.timing()));
    });
    RigConnectionProfile profile = loopbackProfile(QStringLiteral("icom_udp"), 0, QStringLiteral("icom_ic9700"));
    profile.password = QStringLiteral("pw");
    LiveRigService live(profile);
    RigService &rig = live.rig;
    const QStringList &errors = live.errors;

    runTask(rig.startPass(fmPlan()));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
    ASSERT_EQ(server.logins.size(), 1);
    // Compares the passcode field of the single login with the one icomPasscode gives for User1.
    EXPECT_EQ(server.logins.first().mid(0x40, 16).left(5), icom_udp_transport::icomPasscode(QStringLiteral("User1")).value());
    const double shifts[][2] = {{9.5, -3.2}, {8.7, -2.9}, {7.9, -2.6}};
    for (const auto &shift : shifts) {
        const qint64 rx = DopplerDial::rxDialHz(436.795, shift[0]);
        const qint64 tx = DopplerDial::txDialHz(145.850, shift[1]);
        // Shifts are sent again on every poll because an update that arrives while a cycle is
        // running is dropped; polling until the radio matches ensures each shift gets through
        // once.
        EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] {
            rig.onFreshDoppler(shift[0], shift[1]); // dropped while the last cycle still runs
            return radio.freqA == rx && radio.freqB == tx;
        }, 10000)) << radio.freqA << " " << radio.freqB;
    }
    EXPECT_TRUE(radio.split);
    EXPECT_EQ(radio.mode, 0x05);
    EXPECT_FALSE(radio.data);
    EXPECT_TRUE(rig.autoTuning());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();

    runTask(rig.endPass());
    EXPECT_EQ(rig.status(), RigConnectionStatus::off);
    RigController::setClientFactoryForTests(nullptr);
}

// A pass over a serial bridge, one radio model per CAT family: the service
// arms mode and split and keeps both VFOs on the Doppler-corrected dials.
struct FamilyPass {
    const char *name;
    const char *profileId;
    std::function<std::unique_ptr<CatRadio>()> radio;
    // Selects hfPlan over fmPlan for radios that cannot tune the V/U frequencies.
    bool hf; // an HF-only radio gets a 10 m / 15 m pass
    // Makes the bridge repeat every command back, as some cables do, so the client must skip its
    // own echo.
    bool echo;
    // Bytes the bridge sends before each reply, which the client must discard.
    QByteArray noise;
    // Where the radio's VFOs stand and what was armed.
    std::function<qint64(CatRadio &)> freqA;
    std::function<std::optional<qint64>(CatRadio &)> freqB; // absent: no split frequency on this radio
    // True once the pass has set this radio's split and mode as expected.
    std::function<bool(CatRadio &)> armed;
};

// A 10 m downlink with a 15 m uplink in USB, tuned in 10 Hz steps, for radios that cover only HF.
SatelliteRigPlan hfPlan()
{
    SatelliteRigPlan plan;
    plan.downlinkMode = QStringLiteral("USB");
    plan.uplinkMode = QStringLiteral("USB");
    plan.downlinkMHz = 29.410;
    plan.uplinkMHz = 21.260;
    plan.stepHz = 10;
    return plan;
}

// An unchecked downcast; the caller must pass a radio of type R, which each row guarantees by
// pairing its accessors with the type its factory creates.
template <typename R>
R &as(CatRadio &radio)
{
    return static_cast<R &>(radio);
}

// One row per CAT family. Every accessor casts to the same type the row's factory builds, so a row
// that mixes types would read the wrong object.
const QList<FamilyPass> kFamilyPasses = {
    {"classic Kenwood, FM with the data flag cleared", "kenwood_ts590sg",
     [] { return std::make_unique<KenwoodRadio>(KenwoodRadio::Dialect::classic); }, false, false, {},
     [](CatRadio &r) { return as<KenwoodRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<KenwoodRadio>(r).freqB); },
     [](CatRadio &r) { auto &k = as<KenwoodRadio>(r); return k.split && k.modeDigit == '4' && !k.data; }},
    {"TS-890 over a cable that echoes", "kenwood_ts890s",
     [] { return std::make_unique<KenwoodRadio>(KenwoodRadio::Dialect::ts890); }, false, true, {},
     [](CatRadio &r) { return as<KenwoodRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<KenwoodRadio>(r).freqB); },
     [](CatRadio &r) { auto &k = as<KenwoodRadio>(r); return k.split && k.omMode == '4'; }},
    {"Elecraft with stray end marks on the line", "elecraft_kx3",
     [] { return std::make_unique<KenwoodRadio>(KenwoodRadio::Dialect::elecraft); }, false, false, ";",
     [](CatRadio &r) { return as<KenwoodRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<KenwoodRadio>(r).freqB); },
     [](CatRadio &r) { auto &k = as<KenwoodRadio>(r); return k.split && k.modeDigit == '4'; }},
    {"QRP Labs", "qrplabs_qdx",
     [] { return std::make_unique<KenwoodRadio>(KenwoodRadio::Dialect::qrpLabs); }, false, false, {},
     [](CatRadio &r) { return as<KenwoodRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<KenwoodRadio>(r).freqB); },
     [](CatRadio &r) { auto &k = as<KenwoodRadio>(r); return k.split && k.modeDigit == '4'; }},
    {"FT-991A splits with FT", "yaesu_ft991a", [] { return std::make_unique<YaesuRadio>(true); }, false, false, {},
     [](CatRadio &r) { return as<YaesuRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<YaesuRadio>(r).freqB); },
     [](CatRadio &r) { auto &y = as<YaesuRadio>(r); return y.split && y.mode == '4'; }},
    {"FTDX10 splits with ST", "yaesu_ftdx10", [] { return std::make_unique<YaesuRadio>(false); }, false, true, {},
     [](CatRadio &r) { return as<YaesuRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<YaesuRadio>(r).freqB); },
     [](CatRadio &r) { auto &y = as<YaesuRadio>(r); return y.split && y.mode == '4'; }},
    {"five-byte Yaesu tunes the downlink only", "yaesu_ft817", [] { return std::make_unique<YaesuLegacyRadio>(); }, false, false, {},
     [](CatRadio &r) { return as<YaesuLegacyRadio>(r).freqA; }, [](CatRadio &) { return std::optional<qint64>(); },
     [](CatRadio &r) { auto &y = as<YaesuLegacyRadio>(r); return y.split && y.mode == 0x08 && y.splitFrequencyCommands == 0; }},
    {"Ten-Tec Orion II in ASCII", "tentec_orion2_566", [] { return std::make_unique<TenTecRadio>(TenTecRadio::Family::ascii); }, true, false, {},
     [](CatRadio &r) { return as<TenTecRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<TenTecRadio>(r).freqB); },
     [](CatRadio &r) { auto &t = as<TenTecRadio>(r); return t.split && t.mainMode == '0'; }},
    {"Ten-Tec Omni VII in binary", "tentec_omni7_588", [] { return std::make_unique<TenTecRadio>(TenTecRadio::Family::binary); }, true, false, {},
     [](CatRadio &r) { return as<TenTecRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<TenTecRadio>(r).freqB); },
     [](CatRadio &r) { auto &t = as<TenTecRadio>(r); return t.split && t.mainMode == '1'; }},
    {"Ten-Tec Argonaut V with its trailing bytes", "tentec_argonaut5_516",
     [] { return std::make_unique<TenTecRadio>(TenTecRadio::Family::binary, true); }, true, false, {},
     [](CatRadio &r) { return as<TenTecRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<TenTecRadio>(r).freqB); },
     [](CatRadio &r) { auto &t = as<TenTecRadio>(r); return t.split && t.mainMode == '1'; }},
    {"Alinco DX-77 with its echo and OK", "alinco_dx77", [] { return std::make_unique<AlincoRadio>(true); }, true, false, {},
     // The DX-77 tunes in 10 Hz steps.
     [](CatRadio &r) { return as<AlincoRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<AlincoRadio>(r).freqB); },
     [](CatRadio &r) { auto &a = as<AlincoRadio>(r); return a.split && a.mode == "01"; }},
};

TEST(RigServiceOverASerialBridge, APassTunesARadioOfEveryCatFamily)
{
    for (const FamilyPass &row : kFamilyPasses) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<CatRadio> radio = row.radio();
        CatBridge bridge(*radio);
        bridge.echo = row.echo;
        bridge.noiseBeforeReplies = row.noise;
        const quint16 port = bridge.port();
        const QString profileId = QString::fromLatin1(row.profileId);
        LiveRigService live(loopbackProfile(QStringLiteral("serial_tcp"), port, profileId));
        RigService &rig = live.rig;
        const QStringList &errors = live.errors;

        // A single plan object feeds both startPass and the expected dials, so the expected values
        // always match what the service was given.
        const SatelliteRigPlan plan = row.hf ? hfPlan() : fmPlan();
        runTask(rig.startPass(plan));
        ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
        // Small shifts keep the corrected dials inside the bands the HF radios accept.
        const double shifts[][2] = {{0.6, -0.4}, {0.5, -0.3}};
        for (const auto &shift : shifts) {
            rig.onFreshDoppler(shift[0], shift[1]);
            const qint64 rx = DopplerDial::rxDialHz(plan.downlinkMHz, shift[0]);
            const qint64 tx = DopplerDial::txDialHz(*plan.uplinkMHz, shift[1]);
            // Within 5 Hz: the DX-77 tunes in 10 Hz steps.
            auto near = [](qint64 a, qint64 b) { return std::abs(a - b) <= 5; };
            EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] {
                const std::optional<qint64> b = row.freqB(*radio);
                // With no split frequency on the radio, only VFO A is checked.
                return near(row.freqA(*radio), rx) && (!b || near(*b, tx));
            }, 5000)) << row.freqA(*radio) << " " << row.freqB(*radio).value_or(-1) << " want " << rx << " " << tx;
            // The 600 ms pause lets the slow serial radios finish a cycle before the next shift.
            LoopbackLinePeer::waitUntil([] { return false; }, 600);
        }
        EXPECT_TRUE(row.armed(*radio));
        EXPECT_TRUE(rig.autoTuning());
        EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();

        runTask(rig.endPass());
        EXPECT_EQ(rig.status(), RigConnectionStatus::off);
    }
}

// Runs one pass over a bridge for the radio and profile; answers what the
// service said.
QStringList passOverBridge(CatRadio &radio, const char *profileId, const SatelliteRigPlan &plan, int ticks,
                           bool *autoTuning)
{
    CatBridge bridge(radio);
    const quint16 port = bridge.port();
    const QString id = QString::fromLatin1(profileId);
    LiveRigService live(loopbackProfile(QStringLiteral("serial_tcp"), port, id));
    RigService &rig = live.rig;
    const QStringList &errors = live.errors;
    runTask(rig.startPass(plan));
    // EXPECT rather than ASSERT, because ASSERT cannot return from a function that yields a value;
    // a failed connection is recorded and the pass still runs.
    EXPECT_EQ(rig.status(), RigConnectionStatus::connected);
    for (int i = 0; i < ticks; ++i) {
        rig.onFreshDoppler(1.0 + i, -1.0 - i);
        // A slow radio needs a quarter second between writes.
        LoopbackLinePeer::waitUntil([] { return false; }, 1500);
    }
    *autoTuning = rig.autoTuning();
    runTask(rig.endPass());
    return errors;
}

// The five-byte protocol cannot set a split frequency, so every uplink write
// fails; only receive writes count towards giving up, so the downlink stays
// tuned and the operator tunes the uplink by hand.
TEST(RigServiceOverASerialBridge, AFiveByteYaesuKeepsTheDownlinkTunedThoughEveryUplinkWriteFails)
{
    YaesuLegacyRadio radio;
    // Starts false so the assertion shows the service set auto-tuning on.
    bool autoTuning = false;
    const QStringList errors = passOverBridge(radio, "yaesu_ft857", linearPlan(), 7, &autoTuning);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    EXPECT_TRUE(autoTuning);
    // The last of seven ticks sends 7.0, so VFO A must hold the dial for that shift.
    EXPECT_EQ(radio.freqA, DopplerDial::rxDialHz(145.900, 7.0));
    EXPECT_EQ(radio.splitFrequencyCommands, 0);
}

// The DX-SR8 has no split: an uplink pass cannot be armed and stays untuned,
// without a message.
TEST(RigServiceOverASerialBridge, ADxSr8LeavesAnUplinkPassUntunedWithoutAMessage)
{
    AlincoRadio radio(false);
    const qint64 before = radio.freqA;
    // Starts true so the assertion proves the service turned auto-tuning off.
    bool autoTuning = true;
    const QStringList errors = passOverBridge(radio, "alinco_dxsr8", hfPlan(), 3, &autoTuning);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    EXPECT_FALSE(autoTuning);
    // No write reached the radio, so VFO A keeps its starting value.
    EXPECT_EQ(radio.freqA, before);
}

// An HF radio builds no frame for a V/U pass: the receive writes fail and the
// pass degrades once, with the service's own text.
TEST(RigServiceOverASerialBridge, AnHfOnlyRadioDegradesAVuPassOnce)
{
    TenTecRadio radio(TenTecRadio::Family::ascii);
    bool autoTuning = true;
    // Eight ticks give the failing receive writes enough attempts for the service to give up, yet
    // the error list must hold its message only once.
    const QStringList errors = passOverBridge(radio, "tentec_eagle_599", fmPlan(), 8, &autoTuning);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Pelorin could not tune your radio — automatic tuning has stopped for "
                                                 "this pass. The corrected frequencies below are still live for manual "
                                                 "tuning.")});
    EXPECT_FALSE(autoTuning);
    // No frame was ever sent, so the radio stays at its starting frequency.
    EXPECT_EQ(radio.freqA, 14'200'000);
}

// A TS-890 over its network command server: the empty profile password logs
// in with the configured default, and a pass tunes the radio.
TEST(RigServiceOverKns, APassLogsInWithTheDefaultPasswordAndTunesTheRadio)
{
    KnsServer kns;
    // The profile leaves the password empty, so the transport logs in with this default, which
    // appears in the login frame checked below.
    rig_controller::setDefaultKnsPassword(QStringLiteral("vexto"));
    const quint16 port = kns.port();
    LiveRigService live(loopbackProfile(QStringLiteral("kns"), port, QStringLiteral("kenwood_ts890s")));
    RigService &rig = live.rig;
    const QStringList &errors = live.errors;

    runTask(rig.startPass(fmPlan()));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
    EXPECT_EQ(kns.loginFrame, QByteArray("##ID00705kenwoodvexto;"));
    rig.onFreshDoppler(9.5, -3.2);
    const qint64 rx = DopplerDial::rxDialHz(436.795, 9.5);
    const qint64 tx = DopplerDial::txDialHz(145.850, -3.2);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return kns.radio.freqA == rx && kns.radio.freqB == tx; }))
        << kns.radio.freqA << " " << kns.radio.freqB;
    EXPECT_TRUE(kns.radio.split);
    EXPECT_EQ(kns.radio.omMode, '4');
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    runTask(rig.endPass());
    rig_controller::setDefaultKnsPasswordProvider(nullptr);
}

// A refused login is shown once and not retried.
TEST(RigServiceOverKns, ARefusedLoginSaysToCheckTheUserNameAndPassword)
{
    KnsServer kns;
    // The server answers the login with a refusal frame.
    kns.loginAnswer = {"##ID0;"};
    const quint16 port = kns.port();
    RigConnectionProfile profile = loopbackProfile(QStringLiteral("kns"), port, QStringLiteral("kenwood_ts990s"));
    profile.password = QStringLiteral("wrong");
    LiveRigService live(profile);
    RigService &rig = live.rig;
    const QStringList &errors = live.errors;
    runTask(rig.startPass(fmPlan()));
    LoopbackLinePeer::waitUntil([&] { return !errors.isEmpty(); }, 3000);
    // Waits 1.5 s more after the first error, so a retry would have time to open a second
    // connection; the count below must stay at one.
    LoopbackLinePeer::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(kns.loginFrame, QByteArray("##ID075kenwoodwrong;"));
    EXPECT_TRUE(errors.contains(KnsTransport::kRejected)) << errors.join(" | ").toStdString();
    EXPECT_NE(rig.status(), RigConnectionStatus::connected);
    EXPECT_EQ(kns.connections, 1);
    runTask(rig.endPass());
}

TEST(RigServiceOverACodecLink, ALinkNotAvailableYetSaysSoAndStaysOff)
{
    // Every codec is built now; a build without this one stands in for a future protocol.
    rig_controller::setCodecBuilderForTests([](const rig_controller::RigCodecChoice &) -> std::unique_ptr<RigCodec> {
        return nullptr;
    });
    LiveRigService live(loopbackProfile(QStringLiteral("tci"), 0, QStringLiteral("expert_mb1")));
    RigService &rig = live.rig;
    const QStringList &errors = live.errors;
    runTask(rig.startPass(fmPlan()));
    // The status is checked only after the error arrives, or 2 s pass.
    LoopbackLinePeer::waitUntil([&] { return !errors.isEmpty(); }, 2000);
    EXPECT_EQ(errors, QStringList{QStringLiteral("The tci protocol (TciCodec) is not available yet.")});
    EXPECT_EQ(rig.status(), RigConnectionStatus::off);
    runTask(rig.endPass());
    rig_controller::setCodecBuilderForTests(nullptr);
}

} // namespace rig_service_radios_test

} // namespace
