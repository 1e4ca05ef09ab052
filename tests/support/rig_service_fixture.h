#pragma once

// What the rig service's tests share: the pass plans, a link to a peer on this
// machine, and the service switched on over one link with what it says
// recorded.

#include "services/rig_service.h"
#include "services/satellite_rig_plan.h"

#include "support/test_support.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Named, so the test files of one unity batch share these rather than clash.
namespace rig_service_fixture {

inline SatelliteRigPlan fmPlan()
{
    SatelliteRigPlan plan;
    plan.downlinkMode = QStringLiteral("FM");
    plan.uplinkMode = QStringLiteral("FM");
    plan.downlinkMHz = 436.795;
    plan.uplinkMHz = 145.850;
    plan.stepHz = 100;
    return plan;
}

inline SatelliteRigPlan linearPlan()
{
    SatelliteRigPlan plan;
    plan.downlinkMode = QStringLiteral("USB");
    plan.uplinkMode = QStringLiteral("LSB");
    plan.downlinkMHz = 145.900;
    plan.uplinkMHz = 435.250;
    plan.stepHz = 10;
    plan.kind = TransponderKind::inverting;
    return plan;
}

inline RigConnectionProfile profileWith(const QString &kind, const QString &host)
{
    RigConnectionProfile p;
    p.transportKind = kind;
    p.host = host;
    return p;
}

// A link to a peer on this machine.
inline RigConnectionProfile loopbackProfile(const QString &kind, quint16 port, const QString &profileId = QString())
{
    RigConnectionProfile p = profileWith(kind, QStringLiteral("127.0.0.1"));
    if (port != 0)
        p.port = port;
    if (!profileId.isEmpty())
        p.profileId = profileId;
    return p;
}

// The service with rig control and automatic tuning on over one link, with
// what it says recorded. The pass ends and the default providers come back
// when this goes, however the test left.
struct LiveRigService {
    explicit LiveRigService(const RigConnectionProfile &profile)
    {
        RigService::enabledProvider = [] { return true; };
        RigService::autoTuneProvider = [] { return true; };
        RigService::profileProvider = [profile] { return profile; };
        QObject::connect(&rig, &RigService::errors, &context, [this](const QString &m) { errors << m; });
    }
    ~LiveRigService()
    {
        runTask(rig.endPass());
        RigService::restoreDefaultProviders();
    }
    LiveRigService(const LiveRigService &) = delete;
    LiveRigService &operator=(const LiveRigService &) = delete;

    RigService &rig = RigService::instance();
    QStringList errors;
    QObject context;
};

} // namespace rig_service_fixture
