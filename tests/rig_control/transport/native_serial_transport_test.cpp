/*
 * Checks what the rig-controller factory builds from stored profiles. USB and SPP profiles yield
 * native serial transports that fail permanently on this device, report their message once through
 * the client and the transport, and close their method channel quietly on dispose. A network
 * profile yields the UDP transport with a default user and no port in the choice. A USB profile
 * takes its stop bits and baud from the radio's row. ChannelCalls records method-channel calls so
 * the close can be checked.
 */
#include "rig_control/transport/native_serial_transport.h"
#include "rig_control/transport/rig_icom_udp_transport.h"

#include "rig_control/codec/civ_codec.h"
#include "rig_control/protocol/codec_rig_client.h"
#include "rig_control/rig_controller.h"

#include "support/loopback_line_peer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

namespace native_serial_transport_test {

// Installs a test observer that logs each method-channel call as "channel method". The destructor
// clears it so the lambda does not outlive the captured object.
struct ChannelCalls {
    QStringList calls;
    ChannelCalls()
    {
        MethodChannel::setObserverForTests([this](const QString &channel, const QString &method, const QVariantMap &) {
            calls << channel + QLatin1Char(' ') + method;
        });
    }
    ~ChannelCalls() { MethodChannel::setObserverForTests(nullptr); }
};

struct Row {
    const char *kind;
    const char *profileId;
    const char *className;
    const char *channel;
    const char *text;
};

// One row per native kind: the profile to build, the class name the transport reports, the channel
// it closes and the message it gives.
const Row kRows[] = {
    {"usb", "icom_ic7300", "UsbSerialTransport", "com.brackwen.rigcontrol/usb_serial",
     "A USB rig cable cannot be used on this device."},
    {"spp", "xiegu_g90", "SppTransport", "com.brackwen.rigcontrol/bt_spp",
     "A classic Bluetooth (SPP) adapter cannot be used on this device."},
};

// Only kind and profile id are set; every other field keeps its default.
RigConnectionProfile profileFor(const Row &row)
{
    RigConnectionProfile profile;
    profile.transportKind = QString::fromLatin1(row.kind);
    profile.profileId = QString::fromLatin1(row.profileId);
    return profile;
}

TEST(NativeSerialTransport, AStoredProfileSaysOnceThatTheLinkCannotBeUsedAndNeverRetries)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.kind);
        ChannelCalls channel;
        rig_controller::BuiltTransport built = rig_controller::buildRigByteTransport(profileFor(row));
        ASSERT_TRUE(built.transport) << built.error.toStdString();
        // release() takes the transport out of built, so its unique_ptr no longer deletes it. The
        // raw pointer goes to the client and is still used below.
        auto *transport = static_cast<NativeSerialTransport *>(built.transport.release());
        EXPECT_EQ(transport->className(), QString::fromLatin1(row.className));
        auto *client = new CodecRigClient(std::make_unique<CivCodec>(CivCodec::forProfile(profileFor(row))), transport);
        QStringList errors;
        QObject::connect(client, &RigClient::errors, client, [&errors](const QString &m) { errors << m; });

        EXPECT_FALSE(runTask(client->start()));
        // The predicate never holds, so this is a fixed 1.5 s wait in which any retry would add a
        // second message.
        LoopbackLinePeer::waitUntil([] { return false; }, 1500);
        EXPECT_EQ(errors, QStringList{QString::fromLatin1(row.text)});
        EXPECT_EQ(client->status(), RigConnectionStatus::off);

        // The transport itself fails again, permanently, each time it is asked.
        QStringList direct;
        QObject::connect(transport, &RigByteTransport::errors, transport, [&direct](const QString &m) { direct << m; });
        const RigByteTransportResult again = runTask(transport->connect());
        ASSERT_TRUE(again.failure.has_value());
        EXPECT_TRUE(again.failure->permanent);
        EXPECT_EQ(again.failure->message, QString::fromLatin1(row.text));
        EXPECT_EQ(direct, QStringList{QString::fromLatin1(row.text)});
        // send() still reports kNotConnected after the failed connects.
        EXPECT_EQ(transport->send("\xFE").error, RigByteTransport::kNotConnected);

        // Disposing closes the channel once more; its failure stays quiet.
        channel.calls.clear();
        errors.clear();
        direct.clear();
        // dispose() is awaited inside a coroutine lambda called at once, because runTask takes a
        // task with a result.
        runTask([](CodecRigClient *c) -> QCoro::Task<bool> {
            co_await c->dispose();
            co_return true;
        }(client));
        LoopbackLinePeer::waitUntil([] { return false; }, 100);
        // Every call recorded during dispose must be a close on the row's channel, and neither
        // signal may carry that close's failure.
        ASSERT_FALSE(channel.calls.isEmpty());
        for (const QString &call : std::as_const(channel.calls))
            EXPECT_EQ(call, QString::fromLatin1(row.channel) + QStringLiteral(" close"));
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_TRUE(direct.isEmpty());
        // After dispose the transport refuses to connect, naming its own class.
        EXPECT_EQ(runTask(transport->connect()).error, QString::fromLatin1(row.className) + QStringLiteral(" used after dispose()"));
        delete client;
    }
}

TEST(RigLinkFactoryIcomNetwork, ABlankUserNameLogsInAsUser1AndThePortIsNotUsed)
{
    RigConnectionProfile profile;
    profile.transportKind = QStringLiteral("icom_udp");
    profile.profileId = QStringLiteral("icom_ic705");
    profile.host = QStringLiteral("192.0.2.9");
    profile.port = 7000;
    profile.username = QStringLiteral("   ");
    rig_controller::BuiltTransport built = rig_controller::buildRigByteTransport(profile);
    // dynamic_cast gives null when the factory chose another transport type, and the assertion
    // stops the test before any use.
    auto *udp = dynamic_cast<RigIcomUdpTransport *>(built.transport.get());
    ASSERT_NE(udp, nullptr) << built.error.toStdString();
    // A user name of only spaces is replaced by User1.
    EXPECT_EQ(udp->userName(), QStringLiteral("User1"));
    EXPECT_EQ(udp->host(), QStringLiteral("192.0.2.9"));
    // The profile's port 7000 is not carried into the choice.
    EXPECT_FALSE(built.choice.port.has_value());
}

TEST(NativeSerialTransport, UsbTakesTheStopBitsOfTheRadioRow)
{
    RigConnectionProfile profile;
    profile.transportKind = QStringLiteral("usb");
    profile.profileId = QStringLiteral("icom_ic7300");
    rig_controller::BuiltTransport built = rig_controller::buildRigByteTransport(profile);
    auto *usb = dynamic_cast<UsbSerialTransport *>(built.transport.get());
    ASSERT_NE(usb, nullptr);
    // Both values come from the radio row for the profile id, not from the profile itself.
    EXPECT_EQ(usb->stopBits(), 1);
    EXPECT_EQ(usb->profile().serialBaud, 115200);
}

} // namespace native_serial_transport_test

} // namespace
