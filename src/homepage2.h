#pragma once

#include "models/qso_record.h"
#include "platform/clock.h"

#include <QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

#include <QDialog>
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The QSO entry form: tab 3 logs a new contact; opened by the list with a
// record and its index, it corrects that contact.
class HomePage2 : public QWidget {
    Q_OBJECT
public:
    enum Field { callsign, grid, date, time, satellite, mode, txBand, txFreq, rxBand, rxFreq, fieldCount };

    explicit HomePage2(std::optional<QsoRecord> editRecord = std::nullopt, std::optional<int> editIndex = std::nullopt,
                       QWidget *parent = nullptr);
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
    bool isSaving() const { return m_isSaving; }
    bool isUpdated() const { return m_isUpdated; }

    static QString normalizeTimeFormat(const QString &text);
    // Deletes statistics pictures at least an hour old directly in the temporary folder.
    static void cleanupOldTempFiles();

    // Where the page closes itself (edit mode); the list page waits for it.
    void closePage();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    void retranslate();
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

    std::optional<QsoRecord> m_editRecord;
    std::optional<int> m_editIndex;
    std::array<QLineEdit *, fieldCount> m_fields{};
    std::array<QLabel *, fieldCount> m_required{};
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
};
