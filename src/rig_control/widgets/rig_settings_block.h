#pragma once

#include <QString>

// The rig section of the settings page. For now it only names the links its
// link choice offers.
class RigSettingsBlock {
public:
    // "rigctld (Hamlib daemon)" and the like; an unknown kind names itself.
    static QString defaultTransportLabel(const QString &kind);
};
