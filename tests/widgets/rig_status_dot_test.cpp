/*
 * Checks how the rig and rotor status dots pick colour, label and tooltip from a connection
 * status, an activity flag and an idle reason, and how the chip they share handles taps. Each case
 * table mixes inputs so that several rules could apply, and the expected row shows which one takes
 * priority. The chip tests send raw press and release events and count calls to the tap action.
 * The last test builds both dots with no pass and checks they start grey and share font, border
 * and height.
 */
#include "rig_control/widgets/rig_status_chip.h"
#include "services/rig_service.h"
#include "services/rotor_service.h"
#include "widgets/rig_status_dot.h"
#include "widgets/rotor_status_dot.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {
namespace rig_status_dot_test {

// Colours are written as ARGB with full alpha and compared through QColor::fromRgba.
constexpr QRgb grey = 0xFF9E9E9E;
constexpr QRgb amber = 0xFFFFB300;
constexpr QRgb orange = 0xFFF57C00;
constexpr QRgb green = 0xFF00E676;

TEST(RigStatusDotVisual, FirstMatchingRuleWins)
{
    using S = RigConnectionStatus;
    using R = RigIdleReason;
    // Rows pair a status with flags that would otherwise win: readOnly stays orange even while
    // tuning, and off stays grey even with tuning on.
    const struct {
        S status;
        bool tuning;
        R reason;
        QRgb color;
        const char *tooltipStart;
    } cases[] = {
        {S::readOnly, true, R::apiLimit, orange, "Your radio refused a tuning command."},
        {S::readOnly, false, R::none, orange, "Your radio refused a tuning command."},
        {S::stale, true, R::noApiKey, amber, "Reconnecting to your radio."},
        {S::connecting, false, R::awaitingData, amber, "Connecting to your radio…"},
        {S::off, true, R::apiLimit, grey, "Not connected to a radio."},
        {S::connected, true, R::awaitingData, green, "Tuning your radio automatically."},
        {S::connected, false, R::apiLimit, amber, "Your radio is connected, but N2YO's hourly limit is reached"},
        {S::connected, false, R::noApiKey, amber, "Your radio is connected, but there is no N2YO API key"},
        {S::connected, false, R::awaitingData, amber,
         "Your radio is connected, but satellite position data has stopped arriving"},
        {S::connected, false, R::none, amber,
         "Connected. Not tuning right now — the radio follows your hand while you tune it."},
    };
    // The trace names a failing row by its tooltip start; tooltips are matched only by prefix, so
    // their endings can change without breaking the table.
    for (const auto &c : cases) {
        const RigDotVisual v = RigStatusDot::visualFor(c.status, c.tuning, c.reason);
        SCOPED_TRACE(c.tooltipStart);
        EXPECT_EQ(v.color, QColor::fromRgba(c.color));
        EXPECT_EQ(v.label, QStringLiteral("CAT"));
        EXPECT_TRUE(v.tooltip.startsWith(QString::fromUtf8(c.tooltipStart))) << v.tooltip.toStdString();
    }
    // The full off tooltip is checked once, including the advice about tuning by hand.
    EXPECT_EQ(RigStatusDot::visualFor(RigConnectionStatus::off, false, RigIdleReason::none).tooltip,
              QStringLiteral("Not connected to a radio. The frequencies below are corrected for Doppler — tune them "
                             "by hand."));
}

TEST(RotorStatusDotVisual, FirstMatchingRuleWins)
{
    using S = RotorConnectionStatus;
    using R = RotorIdleReason;
    // The rotor adds a resting flag: refused wins over everything, and when connected, pointing
    // beats resting and resting beats the idle reason.
    const struct {
        S status;
        bool pointing;
        bool resting;
        R reason;
        QRgb color;
        const char *tooltipStart;
    } cases[] = {
        {S::refused, true, true, R::apiLimit, orange, "Your rotator refused a pointing command."},
        {S::stale, true, false, R::none, amber, "Reconnecting to your rotator."},
        {S::connecting, false, false, R::none, amber, "Connecting to your rotator…"},
        {S::off, true, true, R::noApiKey, grey, "Not connected to a rotator."},
        {S::connected, true, true, R::apiLimit, green, "Pointing your antenna automatically."},
        {S::connected, false, true, R::apiLimit, amber, "Resting the rotator briefly"},
        {S::connected, false, false, R::apiLimit, amber, "Your rotator is connected, but N2YO's hourly limit"},
        {S::connected, false, false, R::noApiKey, amber, "Your rotator is connected, but there is no N2YO API key"},
        {S::connected, false, false, R::awaitingData, amber,
         "Your rotator is connected, but satellite position data has stopped"},
        {S::connected, false, false, R::none, amber, "Connected. Not pointing right now."},
    };
    for (const auto &c : cases) {
        // Only colour and tooltip are checked for the rotor here; its label is checked in the last
        // test.
        const RotorDotVisual v = RotorStatusDot::resolve(c.status, c.pointing, c.resting, c.reason);
        SCOPED_TRACE(c.tooltipStart);
        EXPECT_EQ(v.color, QColor::fromRgba(c.color));
        EXPECT_TRUE(v.tooltip.startsWith(QString::fromUtf8(c.tooltipStart))) << v.tooltip.toStdString();
    }
}

// A press then a release at the same point; the release reports NoButton because the button is
// already up.
void click(QWidget *w, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

TEST(RigStatusChip, ATapRunsTheActionOnlyWhenThereIsOne)
{
    int taps = 0;
    RigStatusChip chip(Qt::red, QStringLiteral("CAT"), RigStatusChip::standardLabelFont(), Qt::white,
                       RigStatusChip::standardBorderColor(), [&] { ++taps; });
    chip.resize(chip.sizeHint());
    // A press and release at the centre run the action once.
    click(&chip, chip.rect().center());
    EXPECT_EQ(taps, 1);
    // Released outside the chip: no tap, as with a button.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(chip.rect().center()), QPointF(), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&chip, &press);
    // Releasing at (-50, -50), outside the chip's rect, leaves the count at 1.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-50, -50), QPointF(), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&chip, &release);
    EXPECT_EQ(taps, 1);

    // An empty action clears the tap, so later clicks do nothing and hasTapAction reports false.
    chip.setTapAction({});
    click(&chip, chip.rect().center());
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(chip.hasTapAction());
}

TEST(RigStatusChip, BothDotsFollowTheirServiceAndShareOneShape)
{
    // With no pass both services report off.
    int taps = 0;
    // With no pass both services report off, so both dots start grey.
    RigStatusDot rig([&] { ++taps; });
    RotorStatusDot rotor([&] { ++taps; });
    EXPECT_EQ(rig.chip()->dotColor(), QColor::fromRgba(grey));
    EXPECT_EQ(rotor.chip()->dotColor(), QColor::fromRgba(grey));
    // The rig chip shows the visual's whole tooltip, not just its opening.
    EXPECT_EQ(rig.chip()->toolTip(), rig.visual().tooltip);
    EXPECT_TRUE(rotor.chip()->toolTip().startsWith(QStringLiteral("Not connected to a rotator.")));
    EXPECT_EQ(rig.chip()->label(), QStringLiteral("CAT"));
    EXPECT_EQ(rotor.chip()->label(), QStringLiteral("ROT"));
    const QFont f = RigStatusChip::standardLabelFont();
    EXPECT_EQ(f.pointSizeF(), 9);
    EXPECT_EQ(f.weight(), QFont::DemiBold);
    EXPECT_EQ(rig.chip()->borderColor(), QColor::fromRgba(0x3DFFFFFF));
    EXPECT_EQ(rotor.chip()->borderColor(), rig.chip()->borderColor());
    // Equal heights let the two chips line up side by side.
    EXPECT_EQ(rig.chip()->sizeHint().height(), rotor.chip()->sizeHint().height());
    // tap() runs the action directly, once for each dot, giving 2.
    rig.chip()->tap();
    rotor.chip()->tap();
    EXPECT_EQ(taps, 2);
}

} // namespace rig_status_dot_test
} // namespace
