#include "services/doppler_dial.h"
#include "services/rig_service.h"

#include "support/test_support.h"


#include "support/signal_counter.h"

#include <gtest/gtest.h>

namespace {

namespace rig_service_test {

SatelliteRigPlan fmPlan()
{
    SatelliteRigPlan plan;
    plan.downlinkMode = QStringLiteral("FM");
    plan.uplinkMode = QStringLiteral("FM");
    plan.downlinkMHz = 436.795;
    plan.uplinkMHz = 145.850;
    plan.stepHz = 100;
    return plan;
}

RigConnectionProfile profileWith(const QString &kind, const QString &host)
{
    RigConnectionProfile p;
    p.transportKind = kind;
    p.host = host;
    return p;
}

class RigServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RigService::enabledProvider = [] { return true; };
        RigService::autoTuneProvider = [] { return true; };
        RigService::profileProvider = [] { return profileWith(QStringLiteral("rigctld"), QStringLiteral("192.0.2.7")); };
    }
    void TearDown() override
    {
        runTask(rig().endPass());
        RigService::restoreDefaultProviders();
    }
    static RigService &rig() { return RigService::instance(); }
};

} // namespace rig_service_test

using namespace rig_service_test;

TEST_F(RigServiceTest, StartPassArmsOnlyWhenEverythingAllows)
{
    struct Case {
        const char *what;
        bool enabled;
        bool autoTune;
        bool hasDownlinkMode;
        const char *kind;
        const char *host;
        bool armed;
    };
    const Case cases[] = {
        {"all set", true, true, true, "rigctld", "192.0.2.7", true},
        {"rig control off", false, true, true, "rigctld", "192.0.2.7", false},
        {"automatic tuning off", true, false, true, "rigctld", "192.0.2.7", false},
        {"plan without downlink mode", true, true, false, "rigctld", "192.0.2.7", false},
        {"network kind with blank host", true, true, true, "rigctld", "   ", false},
        {"Bluetooth address left blank", true, true, true, "spp", "", false},
        {"BLE device may be blank", true, true, true, "ble", "", true},
        {"USB has no host", true, true, true, "usb", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RigService::enabledProvider = [&c] { return c.enabled; };
        RigService::autoTuneProvider = [&c] { return c.autoTune; };
        RigService::profileProvider = [&c] { return profileWith(QString::fromLatin1(c.kind), QString::fromLatin1(c.host)); };
        SatelliteRigPlan plan = fmPlan();
        if (!c.hasDownlinkMode)
            plan.downlinkMode.reset();
        runTask(rig().startPass(plan));
        EXPECT_EQ(rig().passActive(), c.armed);
        EXPECT_EQ(rig().status(), RigConnectionStatus::off); // no link is faked
        runTask(rig().endPass());
        EXPECT_FALSE(rig().passActive());
    }
}

TEST_F(RigServiceTest, AwaitingDataShowsFromTheThirdCall)
{
    runTask(rig().startPass(fmPlan()));
    ASSERT_TRUE(rig().passActive());
    SignalCounter idle(&rig(), &RigService::idleReasonChanged);

    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    EXPECT_EQ(rig().idleReason(), RigIdleReason::none);
    EXPECT_EQ(idle.count(), 0);

    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    EXPECT_EQ(rig().idleReason(), RigIdleReason::awaitingData);
    EXPECT_FALSE(rig().autoTuning());
    EXPECT_EQ(idle.count(), 1);

    rig().noteNoFreshDoppler(RigIdleReason::none); // ignored
    EXPECT_EQ(rig().idleReason(), RigIdleReason::awaitingData);
}

TEST_F(RigServiceTest, OtherReasonsShowAtOnce)
{
    for (RigIdleReason reason : {RigIdleReason::noApiKey, RigIdleReason::apiLimit}) {
        runTask(rig().startPass(fmPlan()));
        rig().noteNoFreshDoppler(reason);
        EXPECT_EQ(rig().idleReason(), reason);
        runTask(rig().endPass());
    }
}

TEST_F(RigServiceTest, NotesWithoutAPassAreIgnored)
{
    rig().noteNoFreshDoppler(RigIdleReason::noApiKey);
    EXPECT_EQ(rig().idleReason(), RigIdleReason::none);
    rig().onFreshDoppler(1.5, -0.5);
    EXPECT_FALSE(rig().autoTuning());
}

TEST_F(RigServiceTest, EndPassResetsStateAndTheMissingTickCount)
{
    runTask(rig().startPass(fmPlan()));
    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    rig().noteNoFreshDoppler(RigIdleReason::apiLimit);
    ASSERT_EQ(rig().idleReason(), RigIdleReason::apiLimit);

    runTask(rig().endPass());
    EXPECT_FALSE(rig().passActive());
    EXPECT_EQ(rig().idleReason(), RigIdleReason::none);
    EXPECT_FALSE(rig().autoTuning());
    EXPECT_EQ(rig().status(), RigConnectionStatus::off);

    // A new pass counts its missing ticks from zero again.
    runTask(rig().startPass(fmPlan()));
    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    EXPECT_EQ(rig().idleReason(), RigIdleReason::none);

    runTask(rig().endPass());
    runTask(rig().endPass()); // without a pass it returns at once
    EXPECT_FALSE(rig().passActive());
}

TEST(RigServiceDefaults, DefaultProvidersKeepRigControlOff)
{
    RigService::restoreDefaultProviders();
    EXPECT_FALSE(RigService::enabledProvider());
    EXPECT_FALSE(RigService::autoTuneProvider());
    EXPECT_FALSE(RigService::bleIdentityStored());
    const RigConnectionProfile p = RigService::profileProvider();
    EXPECT_EQ(p.transportKind, QStringLiteral("rigctld"));
    EXPECT_TRUE(p.host.isEmpty());
    EXPECT_EQ(p.port, 4532);
    EXPECT_TRUE(p.password.isEmpty());
    EXPECT_EQ(p.pollIntervalMs, 1000);
    EXPECT_EQ(p.profileId, QStringLiteral("generic_hamlib"));
    EXPECT_FALSE(p.username || p.knsUser || p.civAddress || p.usbDriverHint || p.usbPortIndex || p.serialBaud
                 || p.bleServiceUuid || p.bleTxCharUuid || p.bleRxCharUuid || p.bleClientUuid || p.bleClientName);
    runTask(RigService::bleIdentityStore(QStringLiteral("x"), QStringLiteral("y")));
}

TEST(DopplerDial, DialFrequenciesFollowTheShift)
{
    EXPECT_EQ(DopplerDial::rxDialHz(436.795, 9.5), 436804500);
    EXPECT_EQ(DopplerDial::rxDialHz(436.795, -9.5), 436785500);
    EXPECT_EQ(DopplerDial::txDialHz(145.85, 3.2), 145846800);
    EXPECT_EQ(DopplerDial::txDialHz(145.85, -3.2), 145853200);
    EXPECT_EQ(DopplerDial::rxDialHz(10489.55, 0.0), 10489550000);
    EXPECT_EQ(DopplerDial::rxDialHz(145.8, 0.0004), 145800000); // 0.4 Hz rounds down
    EXPECT_EQ(DopplerDial::rxDialHz(145.8, 0.0006), 145800001); // 0.6 Hz rounds up
}

} // namespace
