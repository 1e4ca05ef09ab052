/*
 * Keeps the ROT chip's dot colour and tooltip in step with the rotator service. The constructor
 * builds the chip with an empty colour and a fixed "ROT" label, then takes the service singleton
 * once. It connects four signals (status, auto-pointing, resting and idle reason) to refresh and
 * calls refresh at once. refresh reads those four values and hands them to the static resolve,
 * which holds every rule and can be tested without a widget. The result is cached for visual().
 * Unlike the rig's visual, the result carries no label, because the chip's text never changes.
 */
#include "widgets/rotor_status_dot.h"

#include "rig_control/widgets/rig_status_chip.h"
#include "services/rotor_service.h"

#include <QHBoxLayout>

namespace rotor_status_dot_detail {
const QColor grey500 = QColor::fromRgba(0xFF9E9E9E);
const QColor amber600 = QColor::fromRgba(0xFFFFB300);
const QColor orange700 = QColor::fromRgba(0xFFF57C00);
const QColor greenAccent400 = QColor::fromRgba(0xFF00E676);
} // namespace rotor_status_dot_detail

// Checked in this order: link status, automatic pointing, resting, then idle reason, and the first
// rule that matches returns. For example, connected with autoPointing false, resting true and
// apiLimit gives amber with the resting text, because resting is tested before the idle reason.
// Refused with autoPointing true gives orange, because the status switch returns first.
RotorDotVisual RotorStatusDot::resolve(RotorConnectionStatus status, bool autoPointing, bool resting,
                                       RotorIdleReason idleReason)
{
    using namespace rotor_status_dot_detail;
    switch (status) {
    case RotorConnectionStatus::refused:
        return {orange700,
                QStringLiteral("Your rotator refused a pointing command. Point it by hand — the bearing and "
                               "elevation below are still live.")};
    case RotorConnectionStatus::stale:
        return {amber600,
                QStringLiteral("Reconnecting to your rotator. The bearing and elevation below are still live for "
                               "manual pointing.")};
    case RotorConnectionStatus::connecting:
        return {amber600, QStringLiteral("Connecting to your rotator…")};
    case RotorConnectionStatus::off:
        return {grey500,
                QStringLiteral("Not connected to a rotator. The bearing and elevation below guide you to point by "
                               "hand.")};
    // The only status that falls through to the pointing, resting and idle checks.
    case RotorConnectionStatus::connected:
        break;
    }
    // The only green result, and it outranks both resting and any idle reason.
    if (autoPointing)
        return {greenAccent400, QStringLiteral("Pointing your antenna automatically.")};
    // Resting is only considered while connected and not pointing automatically.
    if (resting)
        return {amber600,
                QStringLiteral("Resting the rotator briefly so the motors do not overheat. It resumes on its own.")};
    switch (idleReason) {
    case RotorIdleReason::apiLimit:
        return {amber600,
                QStringLiteral("Your rotator is connected, but N2YO's hourly limit is reached, so no new positions "
                               "are arriving. It clears by itself within the hour — the antenna holds its heading.")};
    case RotorIdleReason::noApiKey:
        return {amber600,
                QStringLiteral("Your rotator is connected, but there is no N2YO API key, so there are no satellite "
                               "positions to point from. Tap to add one in Settings.")};
    case RotorIdleReason::awaitingData:
        return {amber600,
                QStringLiteral("Your rotator is connected, but satellite position data has stopped, so pointing is "
                               "paused. The antenna holds its last heading — the bearing and elevation on screen "
                               "guide you to correct it by hand.")};
    case RotorIdleReason::none:
        break;
    }
    // Reached for idle reason none and for any value the switch does not list.
    return {amber600, QStringLiteral("Connected. Not pointing right now.")};
}

RotorStatusDot::RotorStatusDot(std::function<void()> onTap, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The invalid QColor is replaced by the refresh at the end of the constructor. The chip
    // receives onTap and handles the taps.
    m_chip = new RigStatusChip(QColor(), QStringLiteral("ROT"), RigStatusChip::standardLabelFont(),
                               RigStatusChip::standardLabelColor(), RigStatusChip::standardBorderColor(),
                               std::move(onTap), this);
    layout->addWidget(m_chip);
    // Kept so that refresh reads the same instance the four signals are connected to.
    m_service = &RotorService::instance();
    RotorService &rotor = *m_service;
    // Each of the four signals runs the same full refresh, so no single change is shown without
    // the others.
    connect(&rotor, &RotorService::statusChanged, this, &RotorStatusDot::refresh);
    connect(&rotor, &RotorService::autoPointingChanged, this, &RotorStatusDot::refresh);
    connect(&rotor, &RotorService::restingChanged, this, &RotorStatusDot::refresh);
    connect(&rotor, &RotorService::idleReasonChanged, this, &RotorStatusDot::refresh);
    refresh();
}

void RotorStatusDot::refresh()
{
    const RotorService &rotor = *m_service;
    // Cached before the chip is updated so that visual() matches the chip.
    m_visual = resolve(rotor.status(), rotor.autoPointing(), rotor.resting(), rotor.idleReason());
    m_chip->setDotColor(m_visual.color);
    m_chip->setToolTip(m_visual.tooltip);
}

#include "moc_rotor_status_dot.cpp"
