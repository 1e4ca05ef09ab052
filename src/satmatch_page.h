#pragma once

#include "models/pass_record.h"
#include "pass_alert_toggle.h"
#include "platform/clock.h"
#include "utils/rebuild_all_descendants.h"
#include "widgets/app_bar_actions.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class PassCard;
class QLabel;
class QLineEdit;
class QProgressBar;
struct PassShareCard;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// Sat Match: the windows in which one satellite is above the horizon at the
// home grid and at a destination grid at once, asked of N2YO for both places.
// Pushed over the shell and discarded when closed; its state lives on in
// SatMatchCache between visits.
class SatMatchPage : public QWidget, public Rebuildable, public AppBarActions {
    Q_OBJECT
public:
    explicit SatMatchPage(QWidget *parent = nullptr);
    ~SatMatchPage() override;

    // The usage bar and the export-all button, for the app bar the page is pushed under.
    QWidget *takeAppBarActions() override;

    QCoro::Task<> loadDefaults();
    QCoro::Task<> checkMatchings();
    QCoro::Task<> loadScheduledNotifications();
    QCoro::Task<> toggleFollow(PassRecord match);
    void addToCalendar(const PassRecord &match);
    void showCompassDialog(const PassRecord &match);
    QCoro::Task<> shareOne(PassRecord match, int index);
    // One picture of the cards of every match, shared with its count in the subject.
    QCoro::Task<> exportAllAsImage();
    PassShareCard buildShareCardFor(const PassRecord &match, int index, bool showWatermark = true) const;
    // The view of the picture of all matches: their cards without watermark, then one watermark. Owned by the caller.
    QWidget *buildAllMatchesView() const;
    void selectSatellite(const QString &name);
    void rebuild() override;

    // The key that joins a match and a stored alert: that of its home pass.
    static QString matchKey(const PassRecord &match);

    // State, for the views and tests.
    const QList<PassRecord> &results() const { return m_results; }
    const QStringList &enabledSatellites() const { return m_enabledSatellites; }
    const QString &selectedSatellite() const { return m_selectedSatellite; }
    bool isChecking() const { return m_isChecking; }
    bool hasSearched() const { return m_hasSearched; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    const QString &searchedHomeGrid() const { return m_searchedHomeGrid; }
    const QString &searchedDestGrid() const { return m_searchedDestGrid; }
    const QSet<QString> &followedKeys() const { return m_followedKeys; }
    bool isExporting() const { return m_isExporting; }

    QLineEdit *homeGridField() const { return m_homeField; }
    QLineEdit *destGridField() const { return m_destField; }
    QPushButton *checkButton() const { return m_checkButton; }
    QToolButton *satelliteButton() const { return m_satButton; }
    QToolButton *exportAllButton() const { return m_exportAll; }
    QLabel *hintText() const { return m_hint; }
    QList<PassCard *> tiles() const { return m_tiles; }

Q_SIGNALS:
    // The picture of all matches has ended, whatever the outcome.
    void exportFinished();

private:
    void buildUi();
    void rebuildResults();
    PassCard *buildTile(const PassRecord &match, int index);
    QString satelliteOf(const PassRecord &match) const;
    void pruneExpired();
    void saveToCache();
    void runDetached(std::function<QCoro::Task<>()> task, const QString &source);

    bool m_disposed = false;
    QStringList m_enabledSatellites;
    QString m_selectedSatellite;
    bool m_isChecking = false;
    bool m_hasSearched = false;
    bool m_isExporting = false;
    std::optional<QString> m_errorText;
    QString m_searchedHomeGrid;
    QString m_searchedDestGrid;
    QList<PassRecord> m_results;
    QSet<QString> m_followedKeys;
    pass_alert_toggle::InFlight m_togglingKeys = std::make_shared<QSet<QString>>();
    ClockTimer m_pruneTimer{this};

    QPointer<QWidget> m_actions;
    QToolButton *m_exportAll = nullptr;
    QLabel *m_homeLabel = nullptr;
    QLabel *m_destLabel = nullptr;
    QLineEdit *m_homeField = nullptr;
    QLineEdit *m_destField = nullptr;
    QToolButton *m_satButton = nullptr;
    QPushButton *m_checkButton = nullptr;
    QProgressBar *m_checkBusy = nullptr;
    QStackedWidget *m_area = nullptr;
    QLabel *m_hintIcon = nullptr;
    QLabel *m_hint = nullptr;
    QProgressBar *m_searching = nullptr;
    QWidget *m_listHolder = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<PassCard *> m_tiles;
};
