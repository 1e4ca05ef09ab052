#pragma once

#include "label_key.h"
#include "rotor_control/model/rotor_connection.h"
#include "services/settings_manager.h"
#include "utils/rebuild_all_descendants.h"
#include "widgets/app_snackbar.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SettingsSectionHeader;
class TipsService;

// A validated field of the settings page: its check (a message, or none when
// the text is fine), the field, the settings key and the name its warning uses.
struct CheckedField {
    std::function<std::optional<QString>(const QString &)> check;
    QLineEdit *field = nullptr;
    QString key;
    QString name;
};

// Tab 4: every setting, saved change by change as the operator leaves a field
// or changes a control. It writes only what differs from what it last loaded
// or saved, inside one crash-safe save, validates four fields, resets to
// defaults, and keeps the other live settings pages up to date.
class SettingsPage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    explicit SettingsPage(bool isActiveTab = true, QWidget *parent = nullptr);
    ~SettingsPage() override;

    bool isActiveTab() const { return m_isActiveTab; }
    // Leaving the tab takes the focus from a typed field and saves.
    void setActiveTab(bool active);
    void rebuild() override;

    // Reads every value the page shows; never writes the stores.
    QCoro::Task<> loadSettings();
    // The settings map of the page's current values, at once.
    SettingsSnapshot captureFields() const;
    // What a save compares and writes: invalid validated fields carry their saved value.
    SettingsSnapshot pageState() const;

    // The change hook of the controls: warns while the settings are unreadable, then queues a save.
    void noteChange();
    // One save on the next turn of the event loop; requests of one turn give one save.
    void queueSave();
    // Starts the save loop now (or asks the running one for one more save) and
    // completes when that loop has ended.
    QCoro::Task<> saveChanges();
    // Asks for confirmation, then returns most settings to their defaults.
    QCoro::Task<> resetToDefaults();
    // The reset after the operator said yes (the dialog's answer is the caller's).
    QCoro::Task<> resetConfirmed();
    // Another page saved: save this page's own edits, then read the store again.
    QCoro::Task<> reloadFromStore();

    // Tells the operator, once per change, that nothing is saved while the settings are unreadable.
    void sayNotSavedIfUnread();
    // The warning of the next save for a newly invalid validated field, or none.
    std::optional<QString> newlyInvalidField();

    // Starts a save on every live page and waits for all save loops to end (quitting).
    static QCoro::Task<> finishPendingSaves();
    static const QList<SettingsPage *> &alive();

    static std::optional<QString> validateEmail(const QString &text);
    static std::optional<QString> validateApiKey(const QString &text);
    static int parseRigPort(const QString &text);
    static int parseRotorPort(const QString &text);
    static double parseRotorDeg(const QString &text, double fallback);
    static QString fmtDeg(double degrees);

    // ---- state, read by the page's views and by tests ----
    bool loaded() const;
    bool loadFailed() const;
    bool busy() const { return m_busy; }
    bool saving() const;
    const SettingsSnapshot &savedState() const;
    QLineEdit *field(const QString &key) const { return m_fields.value(key); }
    const QList<QLineEdit *> &typedControllers() const { return m_typed; }
    const QList<CheckedField> &checkedFields() const { return m_checkedFields; }
    QString languageCode() const { return m_languageCode; }
    void chooseLanguage(const QString &code);
    double minPassAngle() const { return m_minPassAngle; }
    void setMinPassAngle(double degrees, bool noteIt = true);
    const std::vector<std::pair<QString, bool>> &satelliteSelection() const { return m_satelliteSelection; }
    void setSatellite(const QString &name, bool on);
    void setAllSatellites(bool on);
    void replaceSatelliteSelection(const std::vector<std::pair<QString, bool>> &selection);
    std::optional<QString> satelliteFilter() const { return m_satelliteFilter; }
    void toggleSatelliteFilter(const QString &label);
    bool satellitePassesFilter(const QString &name) const;
    QStringList previousCallsigns() const { return m_previousCallsigns; }
    // Satellites shown in the grid, left column first.
    QStringList gridSatellites() const;

    // ---- advanced panel ----
    // Web-lookup key test: 0 idle, 1 testing, 2 valid, 3 invalid.
    int velloxKeyTestStatus() const { return m_velloxKeyTestStatus; }
    bool qslBackgroundExists() const { return m_qslBackgroundExists; }
    const QSet<QString> &revealedKeys() const { return m_revealedKeys; }
    // The key test of the button; completes when the answer is in.
    QCoro::Task<> testVelloxApiKey();
    QCoro::Task<> showRandomTip();
    QCoro::Task<> pickQslBackground();
    // The station the key test asks for: the operator's APRS call, or N0CALL.
    QString keyTestCallsign() const;
    static constexpr double fontScaleMin = 0.85;
    static constexpr double fontScaleMax = 1.40;
    static constexpr double fontScaleStep = 0.05;

    // Opens the easy-view dialog over the page and returns it.
    QDialog *showSatelliteAccessibilityDialog();

    // ---- rig and rotator rows ----
    // Test status: 0 idle, 1 running, 2 answered, 3 failed.
    int rigTestStatus() const { return m_rigTestStatus; }
    QString rigTestMessage() const { return m_rigTestMessage; }
    int rotorTestStatus() const { return m_rotorTestStatus; }
    QString rotorTestMessage() const { return m_rotorTestMessage; }
    // The kind the rows show: the page's kind when it is offered, else the first offered one.
    QString shownRigTransport() const;
    QString rigTransportKind() const { return m_rigTransportKind; }
    QString rigProfileId() const { return m_rigProfileId; }
    QString rigProfileDisplayName() const;
    // The rotator profile of the typed values, with the test's defaults for unreadable degrees.
    RotorConnectionProfile rotorProfileFromFields() const;
    // Starts the connection tests (a tap on their buttons); complete when the test is over.
    QCoro::Task<> runRigTest();
    QCoro::Task<> runRotorTest();
    QCoro::Task<> openRigProfilePicker();

    struct Core;

protected:
    void showEvent(QShowEvent *event) override;

private:
    using SatSelection = std::vector<std::pair<QString, bool>>;

    void buildFields();
    void buildView();
    QWidget *buildForm();
    QWidget *buildSection(QWidget *&headerOut, const QString &title, const QList<QWidget *> &children,
                          bool experimental = false, QWidget *titleAction = nullptr);
    QWidget *buildTextFormField(QLineEdit *field, const QString &label, const QString &hint, bool caseSensitive,
                                bool gridFormatter, const QString &revealKey, QLabel **messageOut,
                                QWidget *trailing = nullptr);
    QToolButton *revealToggle(const QString &revealKey);
    QToolButton *infoButton(LabelKey tooltip, std::function<void()> onPressed);
    QWidget *buildLanguagePicker();
    QWidget *buildLegend();
    QWidget *buildQuickActions();
    QWidget *buildSatelliteCheckboxes();
    QWidget *buildMinAngleRow();
    QWidget *buildNotificationSettings();
    QWidget *buildAdvancedRows();
    QWidget *buildQslBackgroundRow();
    QWidget *buildZaroZeroduzSettings();
    QToolButton *buildAprsKeyTestButton();
    void updateAdvancedView();
    void setFontScaleStep(int step);
    QCheckBox *advancedBox(const QString &name, LabelKey label, bool *value, std::function<void(bool)> after = {});
    QWidget *buildRigRotorRows();
    void rebuildRigRotorRows();
    QList<QWidget *> rigControlChildren();
    QList<QWidget *> rotorControlChildren();
    QWidget *rigCompactField(const QString &key, const QString &label, const QString &hint);
    QToolButton *buildTestButton(int status, bool rig);
    QLabel *testMessageLine(const QString &message, bool answered);
    void clearRigTestStatus();
    void clearRotorTestStatus();
    // Back to idle; a result still on its way is dropped.
    void dropRigTest();
    void dropRotorTest();
    QCheckBox *rigTick(const QString &name, LabelKey label, bool *value, bool *mirror);
    QWidget *switchRow(QCheckBox *box, const QString &infoName, LabelKey tip, std::function<void()> showInfo);
    void setupRigRotorFields();
    static std::optional<QString> checkRotorDeg(const SettingsPage *page, const QString &key, const QString &text);
    void applyFieldFormatters();
    void updateView();
    void rebuildSatelliteGrid();
    // Tab follows the form as it reads, also through the parts built again since.
    void keepTabOrder();
    void validateForm();
    void setBusy(bool busy);
    void say(const QString &text, std::optional<AppSnackTone> tone, qint64 ms = AppSnackBarHost::defaultDurationMs);
    void onFocusMoved();
    QLineEdit *controllerWithFocus() const;
    void tellTheOtherPages();
    void setFieldText(const QString &key, const QString &text);
    QString text(const QString &key) const;

    static QCoro::Task<> loadInto(std::shared_ptr<Core> core, QPointer<SettingsPage> page);
    static QCoro::Task<> resetInto(std::shared_ptr<Core> core, QPointer<SettingsPage> page);
    static QCoro::Task<> maybeRememberPreviousCallsign(QPointer<SettingsPage> page, QString oldCall, QString newCall);

    friend struct SettingsPageSaving;
    friend class SatelliteEasyViewDialog;

    std::shared_ptr<Core> m_core;
    bool m_isActiveTab;
    bool m_busy = false;

    // Page values without a text field of their own.
    bool m_aprsEnabled = false;
    bool m_notifEnabled = false;
    bool m_notifSound = true;
    bool m_notifVibration = true;
    double m_notifMinutes = 5;
    bool m_gridHunting = false;
    bool m_placeWorkedGrids = false;
    bool m_placeWorkedGridRectangles = false;
    bool m_placeCoverageCircles = false;
    bool m_placeGridLines = false;
    bool m_darkMode = false;
    double m_fontScale = 1.0;
    bool m_tipsEnabled = true;
    QString m_languageCode = QStringLiteral("en");
    SatSelection m_satelliteSelection;
    double m_minPassAngle = 0;
    QStringList m_previousCallsigns;
    bool m_rigEnabled = false;
    bool m_rigAutoTune = true;
    bool m_rigKnsUser = false;
    QString m_rigProfileId = QStringLiteral("icom_ic9700");
    int m_rigMinFreqChange = 0;
    QString m_rigTransportKind = QStringLiteral("rigctld");
    bool m_rotorEnabled = false;
    bool m_rotorLimitsDeclared = false;
    bool m_rotorNoEndStop = false;
    QString m_rotorProtocol = QStringLiteral("rotctld");
    int m_rotorSouthZero = 0;
    QString m_rotorProsistelAxis = QStringLiteral("azimuth");
    int m_rigTestStatus = 0;
    QString m_rigTestMessage;
    quint64 m_rigTestRun = 0; // a result shows only while its number is still this one
    int m_rotorTestStatus = 0;
    QString m_rotorTestMessage;
    quint64 m_rotorTestRun = 0;
    QWidget *m_rigRows = nullptr;
    QWidget *m_rigRowsContent = nullptr;
    bool m_rigRowsRebuilding = false; // moving fields between rows is no edit

    // Page state that maps to no key.
    QPointer<QLineEdit> m_focusedController;
    std::optional<QString> m_satelliteFilter;
    QSet<QString> m_revealedKeys;
    bool m_qslBackgroundExists = false;
    int m_velloxKeyTestStatus = 0;

    QHash<QString, QLineEdit *> m_fields;
    QList<QLineEdit *> m_typed;
    QList<CheckedField> m_checkedFields;
    QHash<QString, QLabel *> m_fieldMessages;
    QHash<QString, QLabel *> m_fieldCaptions;
    QHash<QString, QToolButton *> m_revealButtons;

    // Views.
    QStackedWidget *m_stack = nullptr;
    QLabel *m_loadingLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_defaultsHeader = nullptr;
    QWidget *m_satellitesHeader = nullptr;
    QWidget *m_rigHeader = nullptr;
    QLabel *m_advancedTitle = nullptr;
    QLabel *m_notifNote = nullptr;
    QLabel *m_experimentalBadge = nullptr;
    QToolButton *m_languageButton = nullptr;
    QList<QPushButton *> m_legendChips;
    QPushButton *m_allOn = nullptr;
    QPushButton *m_allOff = nullptr;
    QVBoxLayout *m_gridHolder = nullptr;
    QWidget *m_grid = nullptr;
    // The hundred satellite rows are built the first time the page shows.
    bool m_shownOnce = false;
    QHash<QString, QCheckBox *> m_satBoxes;
    QLabel *m_angleLabel = nullptr;
    QSlider *m_angleSlider = nullptr;
    QPushButton *m_resetButton = nullptr;
    QList<QToolButton *> m_infoButtons;
    QList<std::pair<QToolButton *, LabelKey>> m_tooltips;
    QSlider *m_fontSlider = nullptr;
    QLabel *m_fontValue = nullptr;
    QWidget *m_gridChildren = nullptr;
    QWidget *m_aprsFields = nullptr;
    QToolButton *m_keyTestButton = nullptr;
    QPushButton *m_qslChoose = nullptr;
    QToolButton *m_qslRemove = nullptr;
    QPushButton *m_randomTip = nullptr;
    QHash<QString, QCheckBox *> m_advancedBoxes;
    QList<std::pair<QWidget *, LabelKey>> m_advancedTexts;
};
