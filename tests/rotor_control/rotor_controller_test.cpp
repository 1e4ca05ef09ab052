/*
 * Checks that RotorController::create picks a client by protocol, and that the controller it
 * returns reports movement checks, limits and a park on the chosen branch. Each test builds a
 * loopback profile through profileFor, creates a controller from it and holds it in a unique_ptr.
 * The park test drives a scripted peer on a fake clock. There, start() must finish before park()
 * and getPosition() are awaited, and dispose() returns the status to off.
 */
#include "rotor_control/rotor_controller.h"

#include "rotor_control/protocol/codec_rotor_client.h"
#include "support/fake_clock.h"
#include "support/scripted_rotor_controller.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {
namespace rotor_controller_test {

// Only protocol and port vary between tests; the host is always the IPv4 loopback address.
RotorConnectionProfile profileFor(RotorProtocol protocol, quint16 port)
{
    RotorConnectionProfile p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = port;
    p.protocol = protocol;
    return p;
}

TEST(RotorControllerCodecBranch, BuildsACodecClientForEveryProtocolButRotctld)
{
    // For each protocol exactly one of the two client accessors is non-null. rotctld gets the
    // daemon client, and every other value gets a codec client whose codec reports the same
    // protocol. No controller is connected straight after creation.
    for (RotorProtocol protocol : RotorProtocol::values()) {
        std::unique_ptr<RotorController> controller(RotorController::create(profileFor(protocol, 1)));
        EXPECT_EQ(controller->rotctldClient() != nullptr, protocol == RotorProtocol::rotctld);
        EXPECT_EQ(controller->codecClient() != nullptr, protocol != RotorProtocol::rotctld);
        EXPECT_EQ(controller->status(), RotorConnectionStatus::off);
        if (CodecRotorClient *client = controller->codecClient())
            EXPECT_EQ(client->codec().protocol(), protocol);
    }
}

TEST(RotorControllerCodecBranch, MovementIsVerifiedOnlyWhereThePositionCanBeRead)
{
    std::unique_ptr<RotorController> one(RotorController::create(profileFor(RotorProtocol::easycomm1, 1)));
    std::unique_ptr<RotorController> two(RotorController::create(profileFor(RotorProtocol::easycomm2, 1)));
    std::unique_ptr<RotorController> daemon(RotorController::create(profileFor(RotorProtocol::rotctld, 1)));
    // easycomm1 is expected to give no way to confirm movement, while easycomm2 and rotctld are.
    EXPECT_FALSE(one->canVerifyMovement());
    EXPECT_TRUE(two->canVerifyMovement());
    EXPECT_TRUE(daemon->canVerifyMovement());
}

TEST(RotorControllerCodecBranch, LimitsAreDeclaredElseTheCodecsOwnBox)
{
    RotorConnectionProfile p = profileFor(RotorProtocol::rt21, 1);
    std::unique_ptr<RotorController> rt21(RotorController::create(p));
    // With no declared limits, the rt21 branch falls back to a conservative default box: azimuth 0
    // to 359.9 and elevation fixed at zero. This box is not counted as discovered.
    EXPECT_EQ(rt21->limits(),
              (RotorLimits{0, 359.9, 0, 0, false, QStringLiteral("Azimuth"), RotorLimitsSource::conservativeDefault}));
    EXPECT_FALSE(rt21->limitsDiscovered());
    // A declared box replaces the codec's default whole, including its source tag.
    p.declaredLimits = RotorLimits{0, 450, 0, 90, false, QStringLiteral("AzEl"), RotorLimitsSource::userDeclared};
    std::unique_ptr<RotorController> declared(RotorController::create(p));
    EXPECT_EQ(declared->limits(), *p.declaredLimits);
}

TEST(RotorControllerCodecBranch, AParkIsSentAsASetPosition)
{
    ScopedFakeClock clock;
    ScriptedRotorController fake;
    // The scripted peer answers the query "C2\r" with a fixed position reply, with '\r' given as
    // the table's terminator.
    fake.setScript(ScriptedRotorController::table({{"C2\r", "AZ=010 EL=020\r\n"}}, '\r'));
    std::unique_ptr<RotorController> controller(
        RotorController::create(profileFor(RotorProtocol::gs232b, fake.port()), ReconnectLadder([] { return 0.0; })));
    TaskProbe<bool> started(controller->start());
    ASSERT_TRUE(runVirtual(*clock, [&] { return started.done(); }));
    ASSERT_TRUE(started.value());
    TaskProbe<RotorError> parked(controller->park(90, 5));
    // park(90, 5) must finish, and the peer must have received a set-position command ending in
    // "W090 005\r". Both angles are written as three zero-padded digits.
    ASSERT_TRUE(runVirtual(*clock, [&] { return parked.done() && fake.received().endsWith("W090 005\r"); }));
    EXPECT_EQ(parked.value(), RotorError::ok());
    TaskProbe<std::optional<RotorPosition>> position(controller->getPosition());
    ASSERT_TRUE(runVirtual(*clock, [&] { return position.done(); }));
    // The scripted reply is parsed into azimuth 10 and elevation 20.
    EXPECT_EQ(position.value(), (RotorPosition{10, 20}));
    controller->dispose();
    EXPECT_EQ(controller->status(), RotorConnectionStatus::off);
}

} // namespace rotor_controller_test
} // namespace
