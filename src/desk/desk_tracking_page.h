#pragma once

#include "geo/geo_look_angle.h"
#include "label_key.h"
#include "platform/clock.h"
#include "rig_control/model/rig_connection.h"
#include "rotor_control/model/rotor_connection.h"
#include "services/n2yo_request.h"
#include "utils/rebuild_all_descendants.h"
#include "widgets/rig_status_dot.h"
#include "widgets/rotor_status_dot.h"
#include "widgets/app_bar_actions.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class RigService;
class RotorService;
class SatelliteDefaults;

// The tracking logic of one desk-tracking page: the one-minute position
// buffer, the 1 s tick that turns it into a look angle, range rate and Doppler
// shifts, and the rig and rotator passes it drives. The page draws what it
// holds whenever changed() fires.
class DeskTrackingPageState : public QObject {
    Q_OBJECT
public:
    // A failed or refused fetch is not retried sooner than this.
    static constexpr qint64 retryDelayMs = 30000;
    static constexpr qint64 requestTimeoutMs = 10000;
    static constexpr qint64 tickMs = 1000;

    // page is the context of the request-budget warnings; it owns the state.
    DeskTrackingPageState(int noradId, QString satelliteName, double latitude, double longitude,
                          std::optional<QDateTime> aos, std::optional<QDateTime> los, QWidget *page);
    ~DeskTrackingPageState() override;

    // The page opened: first fetch, the 1 s timer, then the passes (nothing awaited).
    void open();
    // The page closed: timer and error subscriptions go, an in-flight request is
    // abandoned, and both services are told to end their pass.
    void close();
    bool isClosed() const { return m_closed; }

    // Starts the rig and rotator passes; with onlyClosed, only a pass its
    // service does not have running.
    QCoro::Task<> startSessions(bool onlyClosed = false);
    // Fills the position buffer, from the geostationary table or one N2YO request.
    QCoro::Task<> fetch();
    // Installs a new buffer and ticks at once.
    void setBuffer(PositionRows rows);
    // One tracking step.
    void onTick();
    // Tells the services that run a pass for this page that this tick has no fresh data.
    void noFreshData(RigIdleReason rigReason, RotorIdleReason rotorReason);
    // Opens the settings page and, once it is gone, brings the passes in line with the settings.
    QCoro::Task<> openSettings();
    // What to do once the settings page has closed (also the second half of openSettings).
    QCoro::Task<> afterSettings();

    std::optional<QString> countdown() const;
    // The dial frequency in MHz with four decimals for a catalogue frequency
    // text, or "—" when the text is no frequency.
    static QString mhz(const QString &frequencyText, bool uplink, double shiftKHz);
    // Runs a task without awaiting it; a stray exception goes to diagnostics.
    static void runDetached(QCoro::Task<> task);

    // ---- read by the page and by tests ----
    int noradId() const { return m_noradId; }
    const QString &satelliteName() const { return m_satelliteName; }
    bool isGeostationary() const;
    const SatelliteDefaults *catalogueRow() const;
    const PositionRows &buffer() const { return m_buffer; }
    std::int64_t cursor() const { return m_cursor; }
    bool fetchInProgress() const { return m_fetching; }
    std::optional<qint64> nextFetchAtMs() const { return m_nextFetchAtMs; }
    std::optional<QString> errorText() const { return m_errorText; }
    std::optional<GeoLookAngle> lookAngle() const { return m_look; }
    std::optional<double> rangeRateKmS() const { return m_rangeRate; }
    double uplinkShiftKHz() const { return m_uplinkShiftKHz; }
    double downlinkShiftKHz() const { return m_downlinkShiftKHz; }
    bool rigPassActive() const { return m_rigPassActive; }
    bool rotorPassActive() const { return m_rotorPassActive; }
    bool errorSnackShown() const { return m_errorSnackShown; }
    bool timerActive() const { return m_timer.isActive(); }

Q_SIGNALS:
    // Redraw.
    void changed();
    // The first rig or rotator message of the page's life, to show once.
    void errorSnackRequested(const QString &message);

private:
    void onServiceError(const QString &message);
    void failFetch(LabelKey text, RigIdleReason rigReason, RotorIdleReason rotorReason);

    const int m_noradId;
    const QString m_satelliteName;
    const double m_latitude;
    const double m_longitude;
    const std::optional<QDateTime> m_aos;
    const std::optional<QDateTime> m_los;
    QPointer<QWidget> m_page;

    RigService *m_rig;
    RotorService *m_rotor;

    mutable std::optional<bool> m_geostationary;
    mutable std::optional<const SatelliteDefaults *> m_row;

    PositionRows m_buffer;
    std::int64_t m_cursor = 0;
    bool m_fetching = false;
    std::optional<qint64> m_nextFetchAtMs;
    std::optional<QString> m_errorText;
    // Why the last fetch failed, until a new buffer arrives: a pass that starts
    // meanwhile hears it at once instead of at the next retry.
    std::optional<std::pair<RigIdleReason, RotorIdleReason>> m_failureReasons;
    ClockTimer m_timer{this};
    std::optional<GeoLookAngle> m_look;
    std::optional<double> m_previousRangeKm;
    std::optional<std::int64_t> m_previousTimestamp;
    std::optional<double> m_rangeRate;
    double m_uplinkShiftKHz = 0.0;
    double m_downlinkShiftKHz = 0.0;
    bool m_rigPassActive = false;
    bool m_rotorPassActive = false;
    QMetaObject::Connection m_rigErrors;
    QMetaObject::Connection m_rotorErrors;
    bool m_errorSnackShown = false;
    bool m_closed = false;
    n2yo_request::OneOffGet m_request;
};

// A label over a value, both centred; the pair shrinks as a whole when its
// share of the row is narrower than the value.
class DeskValueBlock : public QWidget {
    Q_OBJECT
public:
    DeskValueBlock(QString label, double valuePointSize, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QString value() const { return m_value; }
    void setValue(const QString &value);
    void setColors(const QColor &labelColor, const QColor &valueColor);
    // Re-reads the fonts (text scale).
    void refreshFonts();
    // Blocks of one row shrink together, so their texts keep one size and one baseline.
    void setRow(const QList<DeskValueBlock *> &row);
    // How far this block alone would shrink to fit its width (1 when it fits).
    double fitScale() const;
    // The scale the whole row is drawn at: that of its narrowest fit.
    double rowScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QString m_value;
    double m_valuePointSize;
    QFont m_labelFont;
    QFont m_valueFont;
    QColor m_labelColor;
    QColor m_valueColor;
    QList<QPointer<DeskValueBlock>> m_row;
};

// Follows one satellite live: look angle, range rate and Doppler-corrected dial
// frequencies once a second, and the rig and rotator passes while it is open.
// Pushed over the shell; AOS and LOS are absent for a geostationary satellite.
class DeskTrackingPage : public QWidget, public Rebuildable, public AppBarActions {
    Q_OBJECT
public:
    DeskTrackingPage(int noradId, QString satelliteName, double latitude, double longitude,
                     std::optional<QDateTime> aos, std::optional<QDateTime> los, QWidget *parent = nullptr);
    ~DeskTrackingPage() override;

    DeskTrackingPageState *state() const { return m_state; }
    void rebuild() override;
    QWidget *takeAppBarActions() override;

    // ---- views, read by tests ----
    QLabel *errorLabel() const { return m_error; }
    QProgressBar *progress() const { return m_progress; }
    QWidget *lookRow() const { return m_lookRow; }
    DeskValueBlock *azimuthBlock() const { return m_az; }
    DeskValueBlock *elevationBlock() const { return m_el; }
    DeskValueBlock *rangeBlock() const { return m_range; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *countdownLabel() const { return m_countdown; }
    QWidget *frequencyRow() const { return m_freqRow; }
    DeskValueBlock *uplinkBlock() const { return m_uplink; }
    DeskValueBlock *downlinkBlock() const { return m_downlink; }
    QLabel *dopplerLabel() const { return m_doppler; }
    RigStatusDot *rigDot() const { return m_rigDot.data(); }
    RotorStatusDot *rotorDot() const { return m_rotorDot.data(); }

private:
    void buildView();
    void redraw();
    void showErrorSnack(const QString &message);
    void syncChips();

    DeskTrackingPageState *m_state;
    QWidget *m_chipHolder = nullptr;
    // They live in the app bar once it took them, which may go before the page.
    QPointer<RotorStatusDot> m_rotorDot;
    QPointer<RigStatusDot> m_rigDot;
    QLabel *m_error = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_lookRow = nullptr;
    DeskValueBlock *m_az = nullptr;
    DeskValueBlock *m_el = nullptr;
    DeskValueBlock *m_range = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_countdown = nullptr;
    QWidget *m_freqRow = nullptr;
    DeskValueBlock *m_uplink = nullptr;
    DeskValueBlock *m_downlink = nullptr;
    QLabel *m_doppler = nullptr;
};
