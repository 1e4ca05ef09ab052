/*
 * Tests the rotator service singleton and the small value types beside it. The fixture swaps the
 * service's static providers and controller factory for fakes before each test and puts the
 * defaults back afterwards. The fake controller's link never comes up, so the tests only cover
 * rules that hold before a rotator answers. Those rules are: when a pass may start, how idle
 * reasons are held back or shown during a pass, and what ending a pass clears. Separate tests pin
 * the default connection profile, the conservative limits and the protocol storage ids.
 */
#include "services/rotor_service.h"

#include "rotor_control/rotor_controller.h"

#include "support/test_support.h"


#include "support/signal_counter.h"

#include <gtest/gtest.h>

namespace {

namespace rotor_service_test {

class RotorServiceTest : public ::testing::Test {
protected:
    // Before each test, rotator control is switched on and a non-blank host is set, so `startPass`
    // arms the pass unless a test replaces these providers.
    void SetUp() override
    {
        RotorService::enabledProvider = [] { return true; };
        RotorService::profileProvider = [] {
            RotorConnectionProfile p;
            p.host = QStringLiteral("192.0.2.9");
            return p;
        };
        // A link that never comes up: these rules hold before any rotator answers.
        RotorService::controllerFactory = [](const RotorConnectionProfile &p) { return new RotorController(p, nullptr); };
    }
    // The pass is ended before the providers are restored, so pass state, idle reason and the
    // awaiting-data count don't carry into the next test through the shared singleton.
    void TearDown() override
    {
        runTask(rotor().endPass());
        RotorService::restoreDefaultProviders();
    }
    // Every test reaches the same process-wide instance, which is why `SetUp` and `TearDown` must
    // put it back in a known state.
    static RotorService &rotor() { return RotorService::instance(); }
};

} // namespace rotor_service_test

using namespace rotor_service_test;

TEST_F(RotorServiceTest, StartPassNeedsRotatorControlAndAHost)
{
    // `armed` is the expected `passActive()` after `startPass` for that combination of switch and
    // host.
    struct Case {
        const char *what;
        bool enabled;
        const char *host;
        bool armed;
    };
    // A host made only of spaces is refused like an empty one, so the host is judged after
    // surrounding blanks are dropped.
    const Case cases[] = {
        {"on with host", true, "192.0.2.9", true},
        {"switched off", false, "192.0.2.9", false},
        {"host of spaces", true, "   ", false},
        {"empty host", true, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The lambdas capture `c` by reference; this holds because `startPass` runs to its end
        // through `runTask` inside the same loop pass.
        RotorService::enabledProvider = [&c] { return c.enabled; };
        RotorService::profileProvider = [&c] {
            RotorConnectionProfile p;
            p.host = QString::fromLatin1(c.host);
            return p;
        };
        // Arming alone emits neither signal, and the status stays off, since the fake link never
        // connects.
        SignalCounter idle(&rotor(), &RotorService::idleReasonChanged);
        SignalCounter status(&rotor(), &RotorService::statusChanged);
        runTask(rotor().startPass());
        EXPECT_EQ(rotor().passActive(), c.armed);
        EXPECT_EQ(rotor().status(), RotorConnectionStatus::off);
        EXPECT_EQ(idle.count(), 0);
        EXPECT_EQ(status.count(), 0);
        // Each case ends its pass so the next one starts unarmed.
        runTask(rotor().endPass());
    }
}

// Two awaiting-data notes in a row stay hidden and the third shows: note 1 and note 2 leave
// `none`, note 3 sets `awaitingData`.
TEST_F(RotorServiceTest, AwaitingDataShowsFromTheThirdCall)
{
    runTask(rotor().startPass());
    ASSERT_TRUE(rotor().passActive());
    rotor().noteNoFreshPosition(RotorIdleReason::awaitingData);
    rotor().noteNoFreshPosition(RotorIdleReason::awaitingData);
    EXPECT_EQ(rotor().idleReason(), RotorIdleReason::none);
    rotor().noteNoFreshPosition(RotorIdleReason::awaitingData);
    EXPECT_EQ(rotor().idleReason(), RotorIdleReason::awaitingData);
    EXPECT_FALSE(rotor().autoPointing());
}

// Outside a pass any reason is dropped. During a pass, reasons other than awaiting data show on
// the first note, and a later reason replaces the earlier one.
TEST_F(RotorServiceTest, OtherReasonsShowAtOnceAndNothingWithoutAPass)
{
    rotor().noteNoFreshPosition(RotorIdleReason::noApiKey);
    EXPECT_EQ(rotor().idleReason(), RotorIdleReason::none);

    runTask(rotor().startPass());
    rotor().noteNoFreshPosition(RotorIdleReason::noApiKey);
    EXPECT_EQ(rotor().idleReason(), RotorIdleReason::noApiKey);
    rotor().noteNoFreshPosition(RotorIdleReason::apiLimit);
    EXPECT_EQ(rotor().idleReason(), RotorIdleReason::apiLimit);
}

// Two awaiting-data notes before `endPass` would make a third note show if the count survived.
// After a new `startPass`, one note still gives `none`, so the count starts again from zero.
TEST_F(RotorServiceTest, EndPassResetsStateAndTheCount)
{
    runTask(rotor().startPass());
    rotor().onTick(120.0, 180.0, 10.0); // no link yet: nothing to point
    rotor().noteNoFreshPosition(RotorIdleReason::awaitingData);
    rotor().noteNoFreshPosition(RotorIdleReason::awaitingData);
    runTask(rotor().endPass());
    EXPECT_FALSE(rotor().passActive());
    EXPECT_EQ(rotor().idleReason(), RotorIdleReason::none);
    EXPECT_FALSE(rotor().autoPointing());
    EXPECT_FALSE(rotor().resting());

    runTask(rotor().startPass());
    rotor().noteNoFreshPosition(RotorIdleReason::awaitingData);
    EXPECT_EQ(rotor().idleReason(), RotorIdleReason::none); // counted afresh
}

// This test doesn't use the fixture, so it installs the defaults itself. The default profile has
// an empty host, and that empty host is what makes `isConfigured()` false.
TEST(RotorServiceDefaults, DefaultProfile)
{
    RotorService::restoreDefaultProviders();
    EXPECT_FALSE(RotorService::enabledProvider());
    const RotorConnectionProfile p = RotorService::profileProvider();
    EXPECT_TRUE(p.host.isEmpty());
    EXPECT_EQ(p.port, 4533);
    EXPECT_EQ(p.protocol, RotorProtocol::rotctld);
    EXPECT_TRUE(p.password.isEmpty());
    EXPECT_FALSE(p.declaredLimits.has_value());
    EXPECT_FALSE(p.southZero.has_value());
    EXPECT_FALSE(p.noEndStop);
    EXPECT_EQ(p.parkAz, 0.0);
    EXPECT_EQ(p.parkEl, 0.0);
    EXPECT_EQ(p.prosistelAxis, ProsistelAxis::azimuth);
    EXPECT_FALSE(p.isConfigured());
}

TEST(RotorLimits, ConservativeDefault)
{
    const RotorLimits &d = RotorLimits::conservativeDefault;
    EXPECT_EQ(d.minAz, 0.0);
    EXPECT_EQ(d.maxAz, 360.0);
    EXPECT_EQ(d.minEl, 0.0);
    EXPECT_EQ(d.maxEl, 90.0);
    EXPECT_FALSE(d.southZero);
    EXPECT_EQ(d.type, QStringLiteral("AzEl"));
    EXPECT_EQ(d.source, RotorLimitsSource::conservativeDefault);
}

// The table lists every protocol in enum order, pairing each with its exact storage id.
TEST(RotorProtocol, FromStorageIdMatchesExactly)
{
    const std::pair<const char *, RotorProtocol> ids[] = {
        {"rotctld", RotorProtocol::rotctld},       {"gs232_auto", RotorProtocol::gs232Auto},
        {"gs232a", RotorProtocol::gs232a},         {"gs232b", RotorProtocol::gs232b},
        {"easycomm1", RotorProtocol::easycomm1},   {"easycomm2", RotorProtocol::easycomm2},
        {"easycomm3", RotorProtocol::easycomm3},   {"spid_rot1prog", RotorProtocol::spidRot1Prog},
        {"spid_rot2prog", RotorProtocol::spidRot2Prog}, {"spid_md01", RotorProtocol::spidMd01},
        {"dcu1", RotorProtocol::dcu1},             {"rt21", RotorProtocol::rt21},
        {"prosistel_d", RotorProtocol::prosistelD}, {"rc2800", RotorProtocol::rc2800},
        {"rc2800_early", RotorProtocol::rc2800Early},
    };
    // With this size check, a protocol added to the enum but not to the table fails here.
    ASSERT_EQ(std::size(ids), static_cast<std::size_t>(RotorProtocol::count));
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        const auto &[id, protocol] = ids[i];
        EXPECT_EQ(RotorProtocol::fromStorageId(QString::fromLatin1(id)), protocol) << id;
        EXPECT_EQ(protocol.storageId(), QString::fromLatin1(id));
        // The numeric value of each protocol must equal its place in the table, and `values()`
        // must give the same order.
        EXPECT_EQ(static_cast<std::size_t>(static_cast<int>(protocol)), i); // index order
        EXPECT_EQ(RotorProtocol::values()[i], protocol);
    }
    // Matching is exact: a change of case, a leading or trailing space, a hyphen for an
    // underscore, an empty id or an unknown id all fall back to `rotctld`.
    for (const char *other : {"GS232A", "", " gs232a", "gs232a ", "rc2800-early", "unknown"})
        EXPECT_EQ(RotorProtocol::fromStorageId(QString::fromLatin1(other)), RotorProtocol::rotctld) << other;
    EXPECT_EQ(RotorProtocol(RotorProtocol::spidMd01).label(), QStringLiteral("SPID MD-01/02/03 (ROT2 mode)"));
    EXPECT_EQ(RotorProtocol(RotorProtocol::rotctld).label(), QStringLiteral("Hamlib rotctld (network)"));
}

} // namespace
