#pragma once

#include "models/qso_record.h"
#include "qso_statistics.h"
#include "platform/clock.h"
#include "utils/rebuild_all_descendants.h"
#include "widgets/late_form.h"

#include <QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

#include <QDialog>
class QAction;
class QCompleter;
class QLabel;
class SatelliteDefaults;
class QLineEdit;
class QPushButton;
class QToolButton;
class QsoStatisticsCard;

// What a change of the satellite name does to mode, bands and frequencies.
enum class SatFieldsAction { fill, clear, leave };

namespace homepage2 {
// The trimmed name upper-cased when the transponder table holds it; none otherwise.
std::optional<QString> satelliteKeyOf(const QString &name);
SatFieldsAction satFieldsActionFor(const std::optional<QString> &newKey, const std::optional<QString> &lastKey);
} // namespace homepage2

// The QSO entry form: tab 3 logs a new contact; opened by the list with a
// record and its index, it corrects that contact.
class HomePage2 : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    enum Field { callsign, grid, date, time, satellite, mode, txBand, txFreq, rxBand, rxFreq, fieldCount };

    // The form is built at once, or the first time the page shows.
    using Build = late_form::Build;

    explicit HomePage2(std::optional<QsoRecord> editRecord = std::nullopt, std::optional<int> editIndex = std::nullopt,
                       QWidget *parent = nullptr, Build when = Build::now);
    ~HomePage2() override;

    bool isEditMode() const { return m_editRecord.has_value(); }
    QLineEdit *field(Field f) const { return m_fields[f]; }
    QLabel *requiredMark(Field f) const { return m_required[f]; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *viewListButton() const { return m_viewList; }
    QPushButton *clearButton() const { return m_clear; }
    QToolButton *clockButton() const { return m_clock; }
    QToolButton *clearCallsignGridButton() const { return m_clearCallGrid; }
    QToolButton *backButton() const { return m_back; }
    // The date or time picker now open, if any.
    QDialog *openPicker() const { return m_picker; }

    bool allFieldsFilled() const { return m_allFieldsFilled; }

    // Satellite input and transponder fill.
    QToolButton *fillButton() const { return m_fill; }
    QCompleter *satelliteCompleter() const { return m_completer; }
    const std::optional<QString> &lastFilledSatKey() const { return m_lastFilledSatKey; }
    int satFieldGeneration() const { return m_satFieldGeneration; }
    static const QStringList &satelliteNames();
    static bool isReceiveOnly(const SatelliteDefaults &row);
    // The satellite now typed has a row without uplink: TX band and frequency may stay empty.
    bool txIsOptional() const;
    // "Required" for an empty TX value unless txIsOptional; empty otherwise.
    QString requiredUnlessReceiveOnly(const QString &value) const;

    // ADIF marks on mode, band and frequency fields; the picker they open.
    static QStringList bandOptions();
    static QStringList modeOptions();
    // The field's mark, hidden when the field has none now.
    QAction *markAction(Field f) const { return m_marks[f]; }
    bool markWarns(Field f) const;
    QDialog *tokenPicker() const { return m_tokenPicker; }
    bool isSaving() const { return m_isSaving; }
    bool isUpdated() const { return m_isUpdated; }

    static QString normalizeTimeFormat(const QString &text);
    // Deletes statistics pictures at least an hour old directly in the temporary folder.
    static void cleanupOldTempFiles();

    // The yearly statistics under the form: the year asked, or the shown one.
    QCoro::Task<> loadStatistics(std::optional<int> year = std::nullopt);
    // Shares the off-screen statistics card as a picture.
    QCoro::Task<> exportStatisticsAsImage();
    const QsoStatistics &statistics() const { return m_stats; }
    bool isExportingStatistics() const { return m_isExportingStatistics; }
    // Null in edit mode.
    QsoStatisticsCard *statisticsCard() const { return m_statsCard; }
    QsoStatisticsCard *exportStatisticsCard() const { return m_exportStatsCard; }

    // Where the page closes itself (edit mode); the list page waits for it.
    void closePage();
    void rebuild() override;

Q_SIGNALS:
    void closed();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void build();
    void retranslate();
    void applyThemeColours();
    void checkAllFieldsFilled();
    void updateSaveButton();
    bool validateFields();
    void fillCurrentDateTime();
    void pickDateUtc();
    void pickTimeUtc();
    void addToQsoList();
    QCoro::Task<> doAddOrUpdate();
    void clearForNextQso();
    void clearData();
    void clearCallsignAndGrid();
    void viewQsoList();
    void buildSatelliteInput();
    void onSatelliteNameChanged(const QString &text);
    void fillSatelliteDefaults();
    void updateTxHints();
    void updateMarks();
    void showTokenPicker(Field f);
    bool isRequired(Field f) const;

    std::optional<QsoRecord> m_editRecord;
    std::optional<int> m_editIndex;
    std::array<QLineEdit *, fieldCount> m_fields{};
    std::array<QLabel *, fieldCount> m_required{};
    QWidget *m_content = nullptr;
    QWidget *m_formCard = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_viewList = nullptr;
    QPushButton *m_clear = nullptr;
    QToolButton *m_clock = nullptr;
    QToolButton *m_clearCallGrid = nullptr;
    QToolButton *m_back = nullptr;
    QPointer<QDialog> m_picker;
    bool m_allFieldsFilled = false;
    bool m_isSaving = false;
    bool m_isUpdated = false;
    TimerHandle m_closeTimer;
    QToolButton *m_fill = nullptr;
    QCompleter *m_completer = nullptr;
    std::optional<QString> m_lastFilledSatKey;
    int m_satFieldGeneration = 0;
    std::array<QAction *, fieldCount> m_marks{};
    QPointer<QDialog> m_tokenPicker;

    void showStatistics();
    void startStatisticsLoad(std::optional<int> year = std::nullopt);
    QsoStatistics m_stats;
    bool m_statisticsRead = false;
    bool m_isExportingStatistics = false;
    QsoStatisticsCard *m_statsCard = nullptr;
    QsoStatisticsCard *m_exportStatsCard = nullptr;
};
