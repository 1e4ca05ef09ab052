#pragma once

#include "models/pass_record.h"
#include "pass_alert_toggle.h"
#include "platform/clock.h"
#include "utils/rebuild_all_descendants.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// Sat Match: the windows in which one satellite is above the horizon at the
// home grid and at a destination grid at once, asked of N2YO for both places.
// Pushed over the shell and discarded when closed; its state lives on in
// SatMatchCache between visits.
class SatMatchPage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    explicit SatMatchPage(QWidget *parent = nullptr);
    ~SatMatchPage() override;

    QCoro::Task<> loadDefaults();
    QCoro::Task<> checkMatchings();
    QCoro::Task<> loadScheduledNotifications();
    QCoro::Task<> toggleFollow(PassRecord match);
    void addToCalendar(const PassRecord &match);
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

    QLineEdit *homeGridField() const { return m_homeField; }
    QLineEdit *destGridField() const { return m_destField; }
    QPushButton *checkButton() const { return m_checkButton; }
    QToolButton *satelliteButton() const { return m_satButton; }
    QLabel *hintText() const { return m_hint; }
    QList<QWidget *> tiles() const { return m_tiles; }

private:
    void buildUi();
    void rebuildResults();
    QWidget *buildTile(const PassRecord &match, int index);
    void pruneExpired();
    void saveToCache();
    void runDetached(std::function<QCoro::Task<>()> task, const QString &source);

    bool m_disposed = false;
    QStringList m_enabledSatellites;
    QString m_selectedSatellite;
    bool m_isChecking = false;
    bool m_hasSearched = false;
    std::optional<QString> m_errorText;
    QString m_searchedHomeGrid;
    QString m_searchedDestGrid;
    QList<PassRecord> m_results;
    QSet<QString> m_followedKeys;
    pass_alert_toggle::InFlight m_togglingKeys = std::make_shared<QSet<QString>>();
    ClockTimer m_pruneTimer{this};

    QLineEdit *m_homeField = nullptr;
    QLineEdit *m_destField = nullptr;
    QToolButton *m_satButton = nullptr;
    QPushButton *m_checkButton = nullptr;
    QStackedWidget *m_area = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_listHolder = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<QWidget *> m_tiles;
};
