#pragma once

#include "services/qso_list_filter.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

#include <QDialog>
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QToolButton;
class QsoCardListView;
class QsoGroupListView;
class QVBoxLayout;

// The QSO log listed newest first, filtered by call sign, satellite and dates,
// grouped by year and month or flat; each contact can be edited or deleted.
class MyQsoListPage : public QWidget {
    Q_OBJECT
public:
    explicit MyQsoListPage(QWidget *parent = nullptr);
    ~MyQsoListPage() override;

    // Reloads the log and applies the filters again.
    QCoro::Task<> loadQsos();

    const QList<QsoRecord> &allQsos() const { return m_filter.all(); }
    QList<QsoRecord> filteredQsos() const;
    bool isLoading() const { return m_isLoading; }
    bool loadFailed() const { return m_loadFailed; }

    QLabel *titleLabel() const { return m_title; }
    QLineEdit *callsignFilter() const { return m_callFilter; }
    QLineEdit *satelliteFilter() const { return m_satFilter; }
    QLineEdit *fromDateField() const { return m_fromField; }
    QLineEdit *toDateField() const { return m_toField; }
    QToolButton *clearFiltersButton() const { return m_clearFilters; }
    QToolButton *menuButton() const { return m_menuButton; }
    QWidget *body() const { return m_body; }
    // The flat list (one view for all contacts); null until the flat form was first shown.
    QsoCardListView *flatList() const { return m_flatList; }
    // The grouped list (headers and cards in one view); null until the grouped form was first shown.
    QsoGroupListView *groupList() const { return m_groupList; }
    QDialog *openDialog() const { return m_dialog; }
    // The page opened over this one to edit a contact, while it is open.
    QWidget *editor() const { return m_editor; }

    // Shows the menu as built from the lists now (tests pick its actions).
    QMenu *buildMenu();

    // The text exports of the shown contacts, one at a time per page.
    QCoro::Task<> shareAsAdif();
    QCoro::Task<> shareAsCsv();
    QCoro::Task<> shareAsJson();
    QCoro::Task<> shareViaEmail();
    bool isExportingFile() const { return m_isExportingFile; }
    // The newest 20 shown contacts as one picture, one at a time per page.
    QCoro::Task<> shareAsImage();
    bool isExportingImage() const { return m_isExportingImage; }
    // The picture while it sits outside the visible area, waiting to be captured.
    QWidget *exportOverlay() const { return m_exportOverlay; }
    QWidget *buildExportOverlay(const QList<QsoRecord> &records, qsizetype total);
    QWidget *buildExportQsoCard(const QsoRecord &record);

    // Shares the QSL card of the shown contact at index.
    QCoro::Task<> shareQslCardOf(int index);
    // Shares the QSL cards of all shown contacts (up to 200) at once.
    QCoro::Task<> shareQslCards();
    // Merges a JSON log the operator picks into the log.
    QCoro::Task<> importFromJson();
    void closePage();

private:
    void applyFilters();
    void clearFilters();
    void pickDate(bool from);
    void updateDefaultExpansion();
    void redraw();
    QWidget *buildEmptyView() const;
    QWidget *buildQsoCard(const QsoRecord &record, int index, bool withButtons = true);
    int logPositionOf(int index) const;
    void editQso(int index);
    void showDeleteConfirmation(int index);
    QCoro::Task<> deleteQso(int index);
    void clearAllQsos();
    QCoro::Task<> doClearAll(int count);
    static void cleanupOldTempFiles();
    enum class TextExport { adif, csv, json, email };
    QCoro::Task<> shareText(TextExport kind);
    void startDetached(QCoro::Task<> (MyQsoListPage::*operation)());
    void startQslShare(int index);

    QsoListFilter m_filter;
    QList<int> m_filtered;
    bool m_loadFailed = false;
    bool m_isLoading = true;
    bool m_recoveryNoticeShown = false;
    bool m_isExportingFile = false;
    std::optional<QDateTime> m_fromDate;
    std::optional<QDateTime> m_toDate;
    QSet<int> m_expandedYears;
    QSet<QString> m_expandedMonths;

    QLabel *m_title = nullptr;
    QToolButton *m_menuButton = nullptr;
    QLineEdit *m_callFilter = nullptr;
    QLineEdit *m_satFilter = nullptr;
    QLineEdit *m_fromField = nullptr;
    QLineEdit *m_toField = nullptr;
    QToolButton *m_clearFilters = nullptr;
    QWidget *m_body = nullptr;
    QsoCardListView *m_flatList = nullptr;
    QsoGroupListView *m_groupList = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_editor;
    bool m_isExportingImage = false;
    QPointer<QWidget> m_exportOverlay;
};
