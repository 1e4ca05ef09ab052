#pragma once

#include "geo/geo_look_angle.h"
#include "n2yo_service.h"
#include "platform/clock.h"
#include "services/amsat_status_service.h"
#include "utils/rebuild_all_descendants.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class HttpClient;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class PassSummaryCard;

// The pass-prediction page: one switched-on satellite, a home position, a start
// and a window length in; the passes of that window (or, for a geostationary
// satellite, where to point) out. Built once by the shell and kept for the run.
class HomePage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    explicit HomePage(QWidget *parent = nullptr);
    ~HomePage() override;

    // The request button: one request, its outcome lands in the page state.
    QCoro::Task<> submitRequest();
    QCoro::Task<> loadSavedSettings();
    QCoro::Task<> loadScheduledNotifications();
    void followClockIfStartUntouched();
    bool showsNoResults() const;
    void rebuild() override;

    // State, for the views and tests.
    const QList<PassRecord> &passes() const { return m_passes; }
    const QString &errorMessage() const { return m_errorMessage; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<GeoLookAngle> &geoLookAngle() const { return m_geoLookAngle; }
    const QString &geoSatelliteName() const { return m_geoSatelliteName; }
    double minPassAngle() const { return m_minPassAngle; }
    const QStringList &enabledSatellites() const { return m_enabledSatellites; }
    const QSet<QString> &alertKeys() const { return m_alertKeys; }
    int durationHours() const { return m_durationHours; }
    bool startTouched() const { return m_startTouched; }
    bool countdownActive() const { return m_countdownTimer.isActive(); }

    QString satelliteText() const { return m_satelliteText; }
    void setSatelliteText(const QString &text);
    // What the operator picked in the date or time picker.
    void setPickedStartDate(const QDate &date);
    void setPickedStartTime(const QTime &time);

    QToolButton *satelliteButton() const { return m_satelliteButton; }
    QMenu *satelliteMenu() const { return m_satelliteMenu; }
    QLineEdit *gridField() const { return m_gridField; }
    QLineEdit *startDateField() const { return m_startDateField; }
    QLineEdit *startTimeField() const { return m_startTimeField; }
    QLineEdit *durationField() const { return m_durationField; }
    QPushButton *requestButton() const { return m_requestButton; }
    QLabel *resultMessage() const { return m_resultMessage; }
    QWidget *currentResultView() const;
    QList<PassSummaryCard *> passCards() const { return m_cards; }

    // The duration options for a typed text: all 72 when empty, else those
    // starting with it.
    static QStringList durationOptionsFor(const QString &typed);
    static QString durationOptionLabel(const QString &option);
    static QString requestButtonText(double minPassAngle);

Q_SIGNALS:
    // The look card's "Track" button: live tracking of the geostationary satellite.
    void geoTrackRequested(const QString &satelliteName);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void onDurationFieldChanged(const QString &text);
    void rebuildSatelliteMenu();
    void refreshResultArea();
    void rebuildPassList();
    void startCountdownTimer();
    void onCountdownTick();
    void showSnackBar(const QString &text);
    void pickStartDate();
    void pickStartTime();
    void setError(const QString &text);
    void runDetached(std::function<QCoro::Task<>()> task, const QString &source);

    QString m_satelliteText;
    std::optional<QString> m_loadedDefaultGrid;
    QString m_durationText = QStringLiteral("6");
    int m_durationHours = 6;
    bool m_startTouched = false;
    bool m_disposed = false;

    HttpClient *m_http;
    N2YOService m_n2yoService;
    QList<PassRecord> m_passes;
    std::optional<GeoLookAngle> m_geoLookAngle;
    QString m_geoSatelliteName;
    QString m_geoLocationText;
    double m_geoLatitude = 0.0;
    double m_geoLongitude = 0.0;
    bool m_isLoading = false;
    QString m_errorMessage;
    double m_minPassAngle = 0.0;
    QStringList m_enabledSatellites;
    QSet<QString> m_alertKeys;
    ClockTimer m_countdownTimer{this};
    PageScopeHandle m_amsatScope;

    QToolButton *m_satelliteButton = nullptr;
    QMenu *m_satelliteMenu = nullptr;
    QLabel *m_gridLabel = nullptr;
    QLineEdit *m_gridField = nullptr;
    QLabel *m_startDateLabel = nullptr;
    QLineEdit *m_startDateField = nullptr;
    QLabel *m_startTimeLabel = nullptr;
    QLineEdit *m_startTimeField = nullptr;
    QLabel *m_durationLabel = nullptr;
    QLineEdit *m_durationField = nullptr;
    QPushButton *m_requestButton = nullptr;
    QStackedWidget *m_results = nullptr;
    QWidget *m_loadingView = nullptr;
    QLabel *m_loadingText = nullptr;
    QLabel *m_resultMessage = nullptr;
    QWidget *m_geoHolder = nullptr;
    QVBoxLayout *m_geoLayout = nullptr;
    QWidget *m_geoCard = nullptr;
    QScrollArea *m_listView = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<PassSummaryCard *> m_cards;
    QLabel *m_noDataText = nullptr;
};
