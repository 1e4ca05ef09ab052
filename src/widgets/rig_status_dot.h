#pragma once

#include "rig_control/model/rig_connection.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class RigStatusChip;
class RigService;

// How the rig chip looks for one state of the rig service.
struct RigDotVisual {
    QColor color;
    QString label;
    QString tooltip;
};

// The "CAT" chip of the desk-tracking page: follows the rig service's link
// status, automatic tuning and idle reason, and says in its tooltip why the
// radio is or is not being tuned.
class RigStatusDot : public QWidget {
    Q_OBJECT
public:
    explicit RigStatusDot(std::function<void()> onTap, QWidget *parent = nullptr);

    // First matching rule wins: a refused write, a reconnect, connecting and no
    // link outrank tuning; a connected rig that is not tuning says why.
    static RigDotVisual visualFor(RigConnectionStatus status, bool autoTuning, RigIdleReason idleReason);

    RigStatusChip *chip() const { return m_chip; }
    RigDotVisual visual() const { return m_visual; }
    // Re-reads the rig service's three values.
    void refresh();

private:
    RigService *m_service = nullptr; // the one taken at construction, for the chip's whole life
    RigStatusChip *m_chip;
    RigDotVisual m_visual;
};
