#pragma once

#include <QString>

// The two VFOs a Doppler command tunes.
enum class Vfo { rx, tx };

// The radio's names of its transmit and receive VFOs; only tx is ever sent.
struct VfoTokenMap {
    QString tx;
    QString rx;

    // hamlib's own names for the generic profile, the radios' Main/Sub otherwise.
    static VfoTokenMap forProfileId(const QString &profileId)
    {
        if (profileId == QLatin1String("generic_hamlib"))
            return {QStringLiteral("VFOA"), QStringLiteral("VFOB")};
        return {QStringLiteral("Main"), QStringLiteral("Sub")};
    }
    bool operator==(const VfoTokenMap &) const = default;
};
