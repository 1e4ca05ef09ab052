#pragma once

#include "aprs/aprs_station.h"
#include "platform/clock.h"
#include "platform/slippy_map/lat_lng.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QFrame>

#include <optional>

class QVBoxLayout;
class QToolButton;

// Texts and colours of the station card, kept apart from the widget so they
// can be checked on plain values.
namespace aprs_tap_popup {

inline const QColor purple = QColor::fromRgba(0xFF9C27B0);

QString ageLabel(qint64 seconds);
QColor ageColor(qint64 seconds);
QString cardinal(double degrees);
double distanceKm(const LatLng &observer, double lat, double lon);
double bearingDeg(const LatLng &observer, double lat, double lon);
// "Moving": course, speed and altitude that exist, joined by " · "; none without any.
std::optional<QString> motionText(const AprsStation &station);
// "pelorin_aprs_<call>_<stamp>.png", the call cut to A–Z a–z 0–9 _ -.
QString exportFileName(const QString &callsign, const QDateTime &nowUtc);

} // namespace aprs_tap_popup

// The card of one APRS station at the bottom of the map: what is known of it,
// its live age, distance and bearing from home, and a share button that hands
// a picture of the card to the share sheet.
class AprsTapPopup : public QFrame {
    Q_OBJECT
public:
    static constexpr qint64 tickMs = 1000;

    explicit AprsTapPopup(QWidget *parent = nullptr);
    ~AprsTapPopup() override;

    // Given anew at every build of the map page; redraws.
    void setContent(const AprsStation &station, const std::optional<LatLng> &observer,
                    const std::optional<QString> &caption = std::nullopt,
                    const std::optional<QColor> &accentColor = std::nullopt);

    const AprsStation &station() const { return m_station; }
    bool exporting() const { return m_exporting; }
    QWidget *card() const { return m_card; }
    QToolButton *shareButton() const { return m_share; }
    QCoro::Task<> exportPng();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void build();
    void buildHeader(QVBoxLayout *column);
    void buildCoreRows(QVBoxLayout *column);
    void buildMotionSection(QVBoxLayout *column);
    void buildSection(QVBoxLayout *column, char16_t icon, const QString &title, const AprsOrderedMap &values,
                      const QColor &accent);
    void buildTextSection(QVBoxLayout *column, char16_t icon, const QString &title, const QString &text,
                          const QColor &accent);
    void buildBulletinSection(QVBoxLayout *column);
    void buildHeardBySection(QVBoxLayout *column);
    void buildFooter(QVBoxLayout *column);
    void row(QVBoxLayout *column, char16_t icon, const QString &label, const QString &value,
             const std::optional<QColor> &valueColor = std::nullopt);
    QColor primary() const;
    QColor secondary() const;

    AprsStation m_station;
    std::optional<LatLng> m_observer;
    std::optional<QString> m_caption;
    std::optional<QColor> m_accent;
    QDateTime m_nowUtc;
    ClockTimer m_clockTimer{this};
    bool m_exporting = false;
    QWidget *m_card = nullptr;
    QToolButton *m_share = nullptr;
};
