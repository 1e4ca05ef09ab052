#pragma once

#include "geo/geo_look_angle.h"
#include "models/pass_record.h"
#include "n2yo_service.h"
#include "pass_alert_toggle.h"
#include "platform/clock.h"
#include "services/amsat_status_service.h"
#include "utils/rebuild_all_descendants.h"
#include "widgets/late_form.h"
#include "widgets/desk_tracking_opener.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class GeoLookCard;
class HttpClient;
class PassCard;
class PassResultStack;
class PassWindowFields;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The field-trip planner (tab 2): one position and window in, the passes of
// every switched-on satellite out, asked of N2YO one satellite after another,
// merged by AOS and counted down; geostationary satellites get their look
// angle without a request. Built once by the shell and kept for the run; built
// out of sight, it builds its form the first time it shows.
class PrepareFieldTripPage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    using Build = late_form::Build;

    explicit PrepareFieldTripPage(QWidget *parent = nullptr, Build when = Build::now);
    ~PrepareFieldTripPage() override;

    // The search button's action; what it finds lands in the page state.
    QCoro::Task<> fetchAllSatellitePasses();
    QCoro::Task<> loadSettings();
    QCoro::Task<> loadScheduledNotifications();
    void followClockIfStartUntouched();
    bool showsNoResults() const;
    void rebuild() override;
    // The summary's "Timeline": the listed passes over the window of the fields.
    void openTimeline();
    // Desk tracking of a listed geostationary satellite from the searched position.
    QCoro::Task<> navigateToGeoAr(QString satelliteName);

    // The card actions; every value, the name included, comes from the pass.
    void showCompassDialog(const PassRecord &pass);
    QCoro::Task<> navigateToARTracking(PassRecord pass);
    QCoro::Task<> sharePassCard(PassRecord pass, int index);
    void addToCalendar(const PassRecord &pass);
    QCoro::Task<> toggleNotification(PassRecord pass);
    // The summary's "Export CSV" and "Screenshot".
    QCoro::Task<> exportPassPredictions();
    QCoro::Task<> shareAsImage();

    struct GeoLook {
        QString satelliteName;
        GeoLookAngle look;
    };

    // State, for the views and tests.
    const QList<PassRecord> &passes() const { return m_passes; }
    const QList<GeoLook> &geoLooks() const { return m_geoLooks; }
    const QString &errorText() const { return m_errorText; }
    bool isLoading() const { return m_isLoading; }
    double minElevation() const { return m_minElevation; }
    const QStringList &enabledSatellites() const { return m_enabledSatellites; }
    const QSet<QString> &alertKeys() const { return m_alertKeys; }
    const QString &searchedLocation() const { return m_searchedLocation; }
    double searchedLat() const { return m_searchedLat; }
    double searchedLon() const { return m_searchedLon; }
    bool countdownActive() const { return m_countdownTimer.isActive(); }
    const QSet<QString> &togglingAlertKeys() const { return *m_togglingAlertKeys; }
    bool isSharingImage() const { return m_isSharingImage; }

    // Views, for tests and the screens.
    QLineEdit *locationField() const { return m_locationField; }
    PassWindowFields *windowFields() const { return m_window; }
    QPushButton *searchButton() const { return m_searchButton; }
    QLabel *loadingText() const { return m_loadingText; }
    QLabel *resultMessage() const { return m_resultMessage; }
    QLabel *noDataText() const { return m_noDataText; }
    QWidget *currentResultView() const;
    QWidget *passListView() const { return m_listPage; }
    QWidget *geoOnlyView() const { return m_geoOnlyView; }
    QList<PassCard *> passCards() const { return m_cards; }
    QList<GeoLookCard *> geoCards() const { return m_geoCards; }
    QWidget *summaryBlock() const { return m_summary; }
    QLabel *summaryTitle() const { return m_summaryTitle; }
    QLabel *summaryTotal() const { return m_summaryTotal; }
    QLabel *summaryUnique() const { return m_summaryUnique; }
    QLabel *summaryEnabled() const { return m_summaryEnabled; }
    QLabel *summaryMostActive() const { return m_summaryMostActive; }
    QToolButton *timelineButton() const { return m_timelineButton; }
    QToolButton *screenshotButton() const { return m_screenshotButton; }
    QToolButton *exportCsvButton() const { return m_exportCsvButton; }

    // How the timeline and desk tracking are pushed over the shell: on the
    // root window unless replaced (tests).
    using PagePusher = DeskTrackingOpener::PagePusher;
    void setPagePusher(PagePusher pusher);
    void setDeskPageFactory(DeskTrackingOpener::PageFactory factory) { m_deskOpener.setPageFactory(std::move(factory)); }

    static QString searchButtonText(double minElevation);

Q_SIGNALS:
    // Every search ends with this, whatever it found or refused.
    void searchEnded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    // Fonts, colours and texts of the form for the present theme and language.
    void restyle();
    void buildSummaryStats();
    PassCard *buildPassCard(const PassRecord &pass, int index);
    void rebuildResults();
    void refreshResultArea();
    void refreshCards();
    void setError(const QString &text);
    void startCountdownTimer();
    void onCountdownTick();
    QString alertKeyFor(const PassRecord &pass) const;
    void runDetached(std::function<QCoro::Task<>()> task, const QString &source);
    void showSnackBar(const QString &text);

    bool m_disposed = false;
    std::optional<QString> m_lastDefaultGrid;
    double m_minElevation = 0.0;
    QStringList m_enabledSatellites;

    HttpClient *m_http;
    N2YOService m_n2yoService;
    QList<PassRecord> m_passes;
    QList<GeoLook> m_geoLooks;
    QString m_searchedLocation;
    double m_searchedLat = 0.0;
    double m_searchedLon = 0.0;
    bool m_isLoading = false;
    QString m_errorText;
    QSet<QString> m_alertKeys;
    pass_alert_toggle::InFlight m_togglingAlertKeys = std::make_shared<QSet<QString>>();
    bool m_isSharingImage = false;
    ClockTimer m_countdownTimer{this};
    PageScopeHandle m_amsatScope;
    DeskTrackingOpener m_deskOpener;
    PagePusher m_pagePusher;

    QLabel *m_locationLabel = nullptr;
    QLineEdit *m_locationField = nullptr;
    PassWindowFields *m_window = nullptr;
    QPushButton *m_searchButton = nullptr;
    QWidget *m_geoHolder = nullptr;
    QVBoxLayout *m_geoLayout = nullptr;
    QList<GeoLookCard *> m_geoCards;
    PassResultStack *m_results = nullptr;
    QLabel *m_loadingText = nullptr;
    QLabel *m_resultMessage = nullptr;
    QWidget *m_geoOnlyView = nullptr;
    QWidget *m_listPage = nullptr;
    QWidget *m_summary = nullptr;
    QLabel *m_summaryTitle = nullptr;
    QLabel *m_summaryTotal = nullptr;
    QLabel *m_summaryUnique = nullptr;
    QLabel *m_summaryEnabled = nullptr;
    QLabel *m_summaryMostActive = nullptr;
    QToolButton *m_timelineButton = nullptr;
    QToolButton *m_screenshotButton = nullptr;
    QToolButton *m_exportCsvButton = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<PassCard *> m_cards;
    QLabel *m_noDataText = nullptr;
};
