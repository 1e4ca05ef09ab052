#pragma once

#include "geo/geo_look_angle.h"
#include "utils/rebuild_all_descendants.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

enum class GeoVisibility { inView, belowMinimum, belowHorizon };

namespace geo_look_card {

GeoVisibility geoVisibility(const GeoLookAngle &look, double minElevation);
// Eight-point compass name of an azimuth in degrees (any value, negatives too).
QString compassPoint(double azimuthDeg);

// Badge text, badge fill and text colours, and the message for a visibility.
QString badgeText(GeoVisibility visibility);
QColor badgeFill(GeoVisibility visibility);
QColor badgeTextColor(GeoVisibility visibility);
QString message(GeoVisibility visibility, const QString &satellite, const QString &grid, double minElevation);

} // namespace geo_look_card

// Where a geostationary satellite stands from the home position, whether it can
// be worked from there, and a button that starts tracking it.
class GeoLookCard : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    GeoLookCard(QString satelliteName, GeoLookAngle look, double minElevation, QString gridText,
                std::function<void()> onTrack, QString trackLabel, QWidget *parent = nullptr);

    GeoVisibility visibility() const { return m_visibility; }
    QLabel *visibilityBadge() const { return m_visibilityBadge; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *azimuthValue() const { return m_azValue; }
    QLabel *elevationValue() const { return m_elValue; }
    QLabel *rangeValue() const { return m_rangeValue; }
    // nullptr when the satellite is below the horizon.
    QToolButton *trackButton() const { return m_track; }

    void rebuild() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_satellite;
    GeoLookAngle m_look;
    double m_minElevation;
    QString m_grid;
    GeoVisibility m_visibility;
    QLabel *m_nameBadge;
    QLabel *m_geoBadge;
    QLabel *m_visibilityBadge;
    QLabel *m_azLabel;
    QLabel *m_elLabel;
    QLabel *m_rangeLabel;
    QLabel *m_azValue;
    QLabel *m_elValue;
    QLabel *m_rangeValue;
    QLabel *m_message;
    QToolButton *m_track = nullptr;
};
