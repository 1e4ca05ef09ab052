/*
 * Runs the real RotorService, with its production controller and codec client, against a scripted
 * TCP rotator under a fake clock. Gs232bRotator reads one CR-terminated command per script call.
 * It records each command, answers C2 with its simulated position and turns toward the last W
 * target at a fixed rate, timed by when each command was written. The fixture installs the
 * service's providers before every test. Afterwards it ends the pass in virtual time and restores
 * the default providers, so the singleton starts each test idle. Tests drive the service only
 * through startPass, onTick (via tick) and testRotor.
 */
#include "services/rotor_service.h"

#include "rotor_control/pointing_engine.h"
#include "rotor_control/rotor_controller.h"
#include "support/fake_clock.h"
#include "support/scripted_rotor_controller.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
namespace rotor_service_codec_test {

// A GS-232B controller whose motors turn at degPerSec toward the last W command,
// in the process clock's time as the service wrote each command; at 0 it
// accepts everything and never moves.
struct Gs232bRotator {
    // Scripted endpoint whose port becomes profile.port, so the service's real client connects to
    // this object.
    ScriptedRotorController fake;
    double degPerSec;
    double az;
    double el;
    double targetAz;
    double targetEl;
    // Motion is measured from the moment the rotator is built, so the first command's elapsed time
    // counts from construction.
    qint64 lastMs = Clock::instance().nowMs();
    QList<QByteArray> commands;

    Gs232bRotator(double speed, double startAz, double startEl)
        : degPerSec(speed), az(startAz), el(startEl), targetAz(startAz), targetEl(startEl)
    {
        fake.watchClient(&RotorService::instance());
        // The script sees all unconsumed input; an empty Step waits for more bytes, otherwise end
        // + 1 consumes the line and its CR.
        fake.setScript([this](const QByteArray &input) -> ScriptedRotorController::Step {
            const qsizetype end = input.indexOf('\r');
            if (end < 0)
                return {};
            const QByteArray line = input.left(end);
            // Position is advanced to the write time of this CR before the command acts, so C2
            // reports where the motors were then and a new W target only steers motion from this
            // moment on.
            move(fake.writtenAtMs(end));
            if (!line.isEmpty())
                commands << line;
            // Rounded, zero-padded reply: az 93.6 and el 2 give "AZ=094 EL=002\r\n".
            if (line == "C2")
                return {end + 1, QByteArray("AZ=") + QByteArray::number(std::lround(az)).rightJustified(3, '0')
                                     + " EL=" + QByteArray::number(std::lround(el)).rightJustified(3, '0') + "\r\n"};
            // Only the 8-byte form such as "W090 005" sets a target (bytes 1–3 azimuth, 5–7
            // elevation); other W lines are logged and ignored.
            if (line.startsWith('W') && line.size() == 8) {
                targetAz = line.mid(1, 3).toInt();
                targetEl = line.mid(5, 3).toInt();
            } else if (line == "S") {
                targetAz = az;
                targetEl = el;
            }
            return {end + 1, {}};
        });
    }
    // Each axis moves step = degPerSec × elapsed seconds toward its target and snaps onto it once
    // within one step. At 4°/s, az 90 and target 100 go to 96 after 1500 ms, then to 100 after
    // 1000 ms more, since the remaining 4 ≤ step 4.
    void move(qint64 now)
    {
        const double step = degPerSec * static_cast<double>(now - lastMs) / 1000.0;
        lastMs = now;
        auto toward = [step](double from, double to) {
            return std::abs(to - from) <= step ? to : from + (to > from ? step : -step);
        };
        az = toward(az, targetAz);
        el = toward(el, targetEl);
    }
};

class RotorServiceCodec : public ::testing::Test {
protected:
    void SetUp() override
    {
        RotorService::enabledProvider = [] { return true; };
        // Captures the fixture, so edits to profile made before startPass are what the service
        // reads.
        RotorService::profileProvider = [this] { return profile; };
        RotorService::controllerFactory = nullptr; // the real controller and codec client
        RotorService::monotonicNowMs = [] { return Clock::instance().nowMs(); };
        profile.host = QStringLiteral("127.0.0.1");
        profile.protocol = RotorProtocol::gs232b;
        profile.parkAz = 90;
        profile.parkEl = 5;
        // sink is the receiver context, so the connection is dropped when the fixture is
        // destroyed.
        QObject::connect(&rotor(), &RotorService::errors, &sink, [this](const QString &m) { errors << m; });
    }
    void TearDown() override
    {
        // The pass is ended in virtual time before the providers are restored, so no link outlives
        // the test's fake rotator.
        TaskProbe<bool> ended([]() -> QCoro::Task<bool> {
            co_await RotorService::instance().endPass();
            co_return true;
        }());
        runVirtual(*clock, [&] { return ended.done(); });
        RotorService::restoreDefaultProviders();
    }
    static RotorService &rotor() { return RotorService::instance(); }
    void startPass()
    {
        TaskProbe<bool> started([]() -> QCoro::Task<bool> {
            co_await RotorService::instance().startPass();
            co_return true;
        }());
        // In a helper, ASSERT only returns from the helper, so a failed start still lets the
        // calling test run on.
        ASSERT_TRUE(runVirtual(*clock, [&] { return started.done(); }));
        ASSERT_EQ(rotor().status(), RotorConnectionStatus::connected);
    }
    // One tick of the desk-tracking page, then a second of virtual time.
    void tick(double az, double el, double secondsToAos)
    {
        rotor().onTick(secondsToAos, az, el);
        runVirtual(*clock, [] { return false; }, 10, 100);
    }

    ScopedFakeClock clock;
    RotorConnectionProfile profile;
    QStringList errors;
    QObject sink;
};

TEST_F(RotorServiceCodec, APassPointsAMovingGs232bAndParksIt)
{
    // Starts 10° behind both first targets. Targets then climb 1°/s on each axis, reaching 119/29
    // by the last tick, and 4°/s is enough to catch up within the 6° tolerance.
    Gs232bRotator rotator(4.0, 90, 0);
    profile.port = rotator.fake.port();
    startPass();
    for (int s = 0; s < 20; ++s)
        tick(100 + s, 10 + s, -s);
    EXPECT_TRUE(rotor().autoPointing());
    EXPECT_NEAR(rotator.az, 119, 6);
    EXPECT_NEAR(rotator.el, 29, 6);
    tick(120, -1, -21); // LOS
    tick(120, -2, -22);
    tick(120, -3, -23);
    // Parking uses the profile's parkAz 90 and parkEl 5, encoded as a W command.
    EXPECT_TRUE(rotator.commands.contains("W090 005")) << rotator.commands.join(' ').constData();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // A pass that ends normally parks without ever sending a stop.
    EXPECT_EQ(rotator.commands.count("S"), 0);
    EXPECT_FALSE(rotor().engine()->tripped());
}

TEST_F(RotorServiceCodec, AStuckRotatorGetsOneStopFrameAndTheNotMovingMessage)
{
    // At speed 0 every W is accepted but the position never changes, so the engine sees no
    // progress.
    Gs232bRotator rotator(0.0, 0, 0);
    profile.port = rotator.fake.port();
    startPass();
    for (int s = 0; s < 40 && errors.isEmpty(); ++s)
        tick(100, 20, -s);
    for (int s = 0; s < 3; ++s)
        tick(100, 20, -50 - s); // after the trip nothing more is sent
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front(),
              QStringLiteral("Your rotator is accepting commands but not moving, so Pelorin has stopped controlling it "
                             "for this pass. Point it by hand — the bearing and elevation on screen are still live."));
    // Exactly one stop frame, even though three more ticks follow the trip.
    EXPECT_EQ(rotator.commands.count("S"), 1);
    EXPECT_FALSE(rotor().autoPointing());
}

TEST_F(RotorServiceCodec, TheRotatorTestExplainsSilenceAndAProtocolWithoutPosition)
{
    struct Row {
        const char *why;
        RotorProtocol protocol;
        bool ok;
        QString message;
    };
    ScriptedRotorController silent;
    // An empty table with a CR terminator consumes commands and never answers.
    silent.setScript(ScriptedRotorController::table({}, '\r'));
    const QString endpoint = QStringLiteral("127.0.0.1:") + QString::number(silent.port());
    const Row rows[] = {
        {"silent GS-232B", RotorProtocol::gs232b, false,
         QStringLiteral("Connected to ") + endpoint + QStringLiteral(" but the rotator did not answer. Is it set to ")
             + RotorProtocol(RotorProtocol::gs232b).label() + QStringLiteral("?")},
        {"EasyComm I", RotorProtocol::easycomm1, true,
         QStringLiteral("Connected. EasycommI cannot report where the rotator is pointing, so Pelorin will follow the "
                        "pass without being able to confirm the rotator moved.")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        RotorConnectionProfile p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = silent.port();
        p.protocol = r.protocol;
        TaskProbe<RotorTestResult> test(rotor().testRotor(p));
        ASSERT_TRUE(runVirtual(*clock, [&] { return test.done(); }));
        EXPECT_EQ(test.value().ok, r.ok);
        EXPECT_EQ(test.value().message, r.message);
    }
    // testRotor alone never starts a pass.
    EXPECT_FALSE(rotor().passActive());
}

TEST_F(RotorServiceCodec, AProsistelRefusalDegradesThePassWithTheLimitsText)
{
    ScriptedRotorController fake;
    // Replies to one exact query frame with a fixed frame and to any frame with a given prefix
    // with another fixed frame; every other frame is consumed silently.
    fake.setScript([](const QByteArray &input) -> ScriptedRotorController::Step {
        const qsizetype end = input.indexOf('\r');
        if (end < 0)
            return {};
        // Unlike the GS-232B script, the line keeps its CR, so the compared byte strings end in
        // 0d.
        const QByteArray line = input.left(end + 1);
        if (line == QByteArray::fromHex("02 41 3f 0d"))
            return {end + 1, QByteArray::fromHex("02 41 2c 3f 2c 31 30 0d")}; // A,?,10
        if (line.startsWith(QByteArray::fromHex("02 41 47")))
            return {end + 1, QByteArray::fromHex("02 41 3d 45 0d")}; // =E
        return {end + 1, {}};
    });
    profile.protocol = RotorProtocol::prosistelD;
    profile.port = fake.port();
    startPass();
    // Two ticks give the engine a move command and its refusal reply before the message is
    // checked.
    tick(100, 20, -1);
    tick(101, 20, -2);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.back(),
              QStringLiteral("Your rotator rejected that bearing as outside its limits, so Pelorin has stopped "
                             "controlling it for this pass. Check the azimuth and elevation range in Settings — the "
                             "bearing on screen is still live for pointing by hand."));
    EXPECT_FALSE(rotor().autoPointing());
}

} // namespace rotor_service_codec_test
} // namespace
