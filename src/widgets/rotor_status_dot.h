#pragma once

#include "rotor_control/model/rotor_connection.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class RigStatusChip;
class RotorService;

// How the rotator chip looks for one state of the rotator service.
struct RotorDotVisual {
    QColor color;
    QString tooltip;
};

// The "ROT" chip of the desk-tracking page: follows the rotator service's link
// status, pointing, resting and idle reason, drawn as the rig's chip.
class RotorStatusDot : public QWidget {
    Q_OBJECT
public:
    explicit RotorStatusDot(std::function<void()> onTap, QWidget *parent = nullptr);

    // First matching rule wins.
    static RotorDotVisual resolve(RotorConnectionStatus status, bool autoPointing, bool resting,
                                  RotorIdleReason idleReason);

    RigStatusChip *chip() const { return m_chip; }
    RotorDotVisual visual() const { return m_visual; }
    // Re-reads the rotator service's four values.
    void refresh();

private:
    RotorService *m_service = nullptr; // the one taken at construction, for the chip's whole life
    RigStatusChip *m_chip;
    RotorDotVisual m_visual;
};
