#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

// Follows one satellite live: look angle, range rate and Doppler-corrected dial
// frequencies once a second, and the rig and rotator passes while it is open.
// Pushed over the shell; AOS and LOS are absent for a geostationary satellite.
class DeskTrackingPage : public QWidget {
    Q_OBJECT
public:
    DeskTrackingPage(int noradId, QString satelliteName, double latitude, double longitude,
                     std::optional<QDateTime> aos, std::optional<QDateTime> los, QWidget *parent = nullptr);
};
