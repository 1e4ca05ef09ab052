/*
 * Keeps the CAT chip's dot colour and tooltip in step with the rig service. The constructor builds
 * the chip with an empty colour and takes the service singleton once. It connects the service's
 * status, auto-tuning and idle-reason signals to refresh, then calls refresh at once so the chip
 * never shows the empty colour. refresh reads the three values and passes them to the static
 * visualFor, which holds all the rules and needs no widget. The result is cached in m_visual so
 * visual() returns what the chip shows.
 */
#include "widgets/rig_status_dot.h"

#include "rig_control/widgets/rig_status_chip.h"
#include "services/rig_service.h"

#include <QHBoxLayout>

namespace rig_status_dot_detail {
const QColor orange = QColor::fromRgba(0xFFF57C00);
const QColor amber = QColor::fromRgba(0xFFFFB300);
const QColor grey = QColor::fromRgba(0xFF9E9E9E);
const QColor green = QColor::fromRgba(0xFF00E676);
} // namespace rig_status_dot_detail

// The link status is checked first and every status except connected returns at once. After that,
// automatic tuning outranks any idle reason. For example, connected with autoTuning false and
// apiLimit gives amber with the hourly-limit text, while stale with autoTuning true still gives
// amber with the reconnecting text, because the status switch returns before tuning is looked at.
RigDotVisual RigStatusDot::visualFor(RigConnectionStatus status, bool autoTuning, RigIdleReason idleReason)
{
    using namespace rig_status_dot_detail;
    // Every branch returns this same label, so only the colour and tooltip ever differ.
    const QString cat = QStringLiteral("CAT");
    switch (status) {
    case RigConnectionStatus::readOnly:
        return {orange, cat,
                QStringLiteral("Your radio refused a tuning command. The frequencies below are still correct for "
                               "manual tuning.")};
    case RigConnectionStatus::stale:
        return {amber, cat,
                QStringLiteral("Reconnecting to your radio. The frequencies below are still correct for manual "
                               "tuning.")};
    case RigConnectionStatus::connecting:
        return {amber, cat, QStringLiteral("Connecting to your radio…")};
    case RigConnectionStatus::off:
        return {grey, cat,
                QStringLiteral("Not connected to a radio. The frequencies below are corrected for Doppler — tune "
                               "them by hand.")};
    // The one status that falls through, so that tuning and the idle reason can decide.
    case RigConnectionStatus::connected:
        break;
    }
    // Green is returned only here, and the idle reason is reached only when the rig is not tuning.
    if (autoTuning)
        return {green, cat, QStringLiteral("Tuning your radio automatically.")};
    switch (idleReason) {
    case RigIdleReason::apiLimit:
        return {amber, cat,
                QStringLiteral("Your radio is connected, but N2YO's hourly limit is reached, so no new satellite "
                               "positions are arriving. It clears by itself within the hour.")};
    case RigIdleReason::noApiKey:
        return {amber, cat,
                QStringLiteral("Your radio is connected, but there is no N2YO API key, so there are no satellite "
                               "positions to tune from. Tap to add one in Settings.")};
    case RigIdleReason::awaitingData:
        return {amber, cat,
                QStringLiteral("Your radio is connected, but satellite position data has stopped arriving, so "
                               "tuning is paused. The frequencies below are the last good ones — tune by hand until "
                               "it returns.")};
    case RigIdleReason::none:
        break;
    }
    // Reached for idle reason none and for any value the switch does not list: connected and idle,
    // with no cause to show.
    return {amber, cat,
            QStringLiteral("Connected. Not tuning right now — the radio follows your hand while you tune it.")};
}

RigStatusDot::RigStatusDot(std::function<void()> onTap, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The invalid QColor is replaced by the refresh at the end of the constructor. onTap is moved
    // into the chip, which handles the taps.
    m_chip = new RigStatusChip(QColor(), QStringLiteral("CAT"), RigStatusChip::standardLabelFont(),
                               RigStatusChip::standardLabelColor(), RigStatusChip::standardBorderColor(),
                               std::move(onTap), this);
    layout->addWidget(m_chip);
    // Kept so that refresh reads the same instance the signals below are connected to.
    m_service = &RigService::instance();
    RigService &rig = *m_service;
    // All three signals run the same full refresh, so the visual is always worked out from all
    // three values together.
    connect(&rig, &RigService::statusChanged, this, &RigStatusDot::refresh);
    connect(&rig, &RigService::autoTuningChanged, this, &RigStatusDot::refresh);
    connect(&rig, &RigService::idleReasonChanged, this, &RigStatusDot::refresh);
    refresh();
}

void RigStatusDot::refresh()
{
    const RigService &rig = *m_service;
    // Cached before the chip is touched, so visual() and the shown chip agree.
    m_visual = visualFor(rig.status(), rig.autoTuning(), rig.idleReason());
    m_chip->setDotColor(m_visual.color);
    m_chip->setToolTip(m_visual.tooltip);
}

#include "moc_rig_status_dot.cpp"
