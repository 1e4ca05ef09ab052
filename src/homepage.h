#pragma once

#include "geo/geo_look_angle.h"
#include "n2yo_service.h"
#include "pass_alert_toggle.h"
#include "platform/clock.h"
#include "services/amsat_status_service.h"
#include "utils/rebuild_all_descendants.h"
#include "widgets/late_form.h"
#include "widgets/desk_tracking_opener.h"
#include "widgets/pass_window_fields.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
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
class PassCard;
class PassResultStack;

// The pass-prediction page: one switched-on satellite, a home position, a start
// and a window length in; the passes of that window (or, for a geostationary
// satellite, where to point) out. Built once by the shell and kept for the run;
// built out of sight, it builds its form the first time it shows.
class HomePage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    using Build = late_form::Build;

    explicit HomePage(QWidget *parent = nullptr, Build when = Build::now);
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
    int durationHours() const { return m_window ? m_window->durationHours() : PassWindowFields::defaultDuration; }
    bool startTouched() const { return m_window && m_window->startTouched(); }
    bool countdownActive() const { return m_countdownTimer.isActive(); }

    QString satelliteText() const { return m_satelliteText; }
    void setSatelliteText(const QString &text);
    // What the operator picked in the date or time picker.
    void setPickedStartDate(const QDate &date) { m_window->setPickedStartDate(date); }
    void setPickedStartTime(const QTime &time) { m_window->setPickedStartTime(time); }

    QToolButton *satelliteButton() const { return m_satelliteButton; }
    QMenu *satelliteMenu() const { return m_satelliteMenu; }
    QLineEdit *gridField() const { return m_gridField; }
    QLineEdit *startDateField() const { return m_window->startDateField(); }
    QLineEdit *startTimeField() const { return m_window->startTimeField(); }
    QLineEdit *durationField() const { return m_window->durationField(); }
    QPushButton *requestButton() const { return m_requestButton; }
    QLabel *resultMessage() const { return m_resultMessage; }
    QWidget *currentResultView() const;
    QList<PassCard *> passCards() const { return m_cards; }
    // The pass-list view: the summary block above the scrolling cards.
    QWidget *passListView() const { return m_listPage; }
    QWidget *summaryBlock() const { return m_summary; }
    QLabel *summaryTitle() const { return m_summaryTitle; }
    QLabel *summaryTotal() const { return m_summaryTotal; }
    QLabel *summaryBest() const { return m_summaryBest; }
    QToolButton *screenshotButton() const { return m_screenshotButton; }
    QToolButton *exportCsvButton() const { return m_exportCsvButton; }
    bool isExportingImage() const { return m_isExportingImage; }
    const QSet<QString> &alertTogglesInFlight() const { return *m_alertTogglesInFlight; }

    // The summary block over the list, and one card per listed pass (index from 0).
    void buildSummaryStats();
    PassCard *buildPassCard(const PassRecord &pass, int index);

    // Card actions.
    void showCompassDialog(const PassRecord &pass);
    QCoro::Task<> toggleNotification(PassRecord pass);
    QCoro::Task<> navigateToARTracking(PassRecord pass);
    QCoro::Task<> navigateToGeoAr();
    void addToCalendar(const PassRecord &pass);
    QCoro::Task<> sharePassCard(PassRecord pass, int index);
    QCoro::Task<> shareAsImage();
    QCoro::Task<> exportPassPredictions();
    // The NORAD id of a satellite; absent when the tables have none (tracking
    // another satellite instead would steer rig and rotator wrongly).
    static std::optional<int> getSatelliteIdFromName(const QString &name);
    // The pass's alert key: its name (or the satellite field's text, trimmed and
    // upper-cased) and its AOS; empty without a readable AOS.
    QString alertKeyFor(const PassRecord &pass) const;

    // What the track actions open live tracking for.
    using DeskTrackingRequest = DeskTrackingOpener::Request;
    using DeskPageFactory = DeskTrackingOpener::PageFactory;
    using PagePusher = DeskTrackingOpener::PagePusher;
    void setDeskPageFactory(DeskPageFactory factory) { m_deskOpener.setPageFactory(std::move(factory)); }
    void setPagePusher(PagePusher pusher) { m_deskOpener.setPagePusher(std::move(pusher)); }
    // Shows a list without a request (tests and screens).
    void setPassesForTests(const QList<PassRecord> &passes);

    // The duration options for a typed text: all 72 when empty, else those
    // starting with it.
    static QStringList durationOptionsFor(const QString &typed) { return PassWindowFields::durationOptionsFor(typed); }
    static QString durationOptionLabel(const QString &option) { return PassWindowFields::durationOptionLabel(option); }
    static QString requestButtonText(double minPassAngle);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    // Fonts, colours and texts of the form for the present theme and language.
    void restyle();
    void rebuildSatelliteMenu();
    void refreshResultArea();
    void rebuildPassList();
    void startCountdownTimer();
    void onCountdownTick();
    void showSnackBar(const QString &text);
    void setError(const QString &text);
    void refreshCards();
    QString satelliteForPass(const PassRecord &pass) const;
    // Pushes the desk-tracking page and waits until it is closed.
    QCoro::Task<> openDeskTracking(DeskTrackingRequest request);
    void runDetached(std::function<QCoro::Task<>()> task, const QString &source);

    QString m_satelliteText;
    std::optional<QString> m_loadedDefaultGrid;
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
    pass_alert_toggle::InFlight m_alertTogglesInFlight = std::make_shared<QSet<QString>>();
    bool m_isExportingImage = false;
    DeskTrackingOpener m_deskOpener;
    ClockTimer m_countdownTimer{this};
    PageScopeHandle m_amsatScope;

    QToolButton *m_satelliteButton = nullptr;
    QMenu *m_satelliteMenu = nullptr;
    QLabel *m_gridLabel = nullptr;
    QLineEdit *m_gridField = nullptr;
    PassWindowFields *m_window = nullptr;
    QPushButton *m_requestButton = nullptr;
    PassResultStack *m_results = nullptr;
    QLabel *m_loadingText = nullptr;
    QLabel *m_resultMessage = nullptr;
    QVBoxLayout *m_geoLayout = nullptr;
    QWidget *m_geoCard = nullptr;
    QWidget *m_listPage = nullptr;
    QVBoxLayout *m_summaryLayout = nullptr;
    QWidget *m_summary = nullptr;
    QLabel *m_summaryTitle = nullptr;
    QLabel *m_summaryTotal = nullptr;
    QLabel *m_summaryBest = nullptr;
    QToolButton *m_screenshotButton = nullptr;
    QToolButton *m_exportCsvButton = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<PassCard *> m_cards;
    QLabel *m_noDataText = nullptr;
};
