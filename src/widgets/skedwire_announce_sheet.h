#pragma once

#include "models/pass_record.h"
#include "services/skedwire_alert.h"
#include "services/skedwire_service.h"
#include "utils/rebuild_all_descendants.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// What the announce sheet holds and does, apart from drawing it.
class SkedwireAnnounceSheetState : public QObject {
    Q_OBJECT
public:
    static constexpr int searchDays = 7;
    static constexpr int maxOfferedPasses = 12;

    explicit SkedwireAnnounceSheetState(QString apiKey, QObject *parent = nullptr);

    QString callsign;
    QString grids;
    QString comment;
    QStringList satellites;
    std::optional<QString> selectedSatellite;
    QList<PassRecord> passes;
    std::optional<int> selectedPass; // index into passes
    std::optional<double> observerLat;
    std::optional<double> observerLon;
    std::optional<QString> mode;
    bool chatEnabled = true;
    bool searching = false;
    bool posting = false;
    std::optional<QString> error;
    std::optional<SkedwireRecord> announced;

    QCoro::Task<> loadDefaults();
    QCoro::Task<> findPasses();
    QCoro::Task<> post();
    void selectSatellite(const QString &name);
    void selectPass(int index);
    static QString firstErrorText(const QList<SkedwireAlertError> &errors);

Q_SIGNALS:
    void changed();

private:
    QString m_apiKey;
};

// The outcome view: what the service created.
class SkedwireAnnouncedPanel : public QWidget {
    Q_OBJECT
public:
    SkedwireAnnouncedPanel(SkedwireRecord record, QString languageCode, QWidget *parent = nullptr);
    // An http(s) address from the record, or none.
    static std::optional<QUrl> viewUrl(const SkedwireRecord &record);
};

// The dialog in which the operator announces one of their own passes.
// Accepted after a successful post closed with Close; rejected by Cancel.
class SkedwireAnnounceSheet : public QDialog, public Rebuildable {
    Q_OBJECT
public:
    explicit SkedwireAnnounceSheet(QString apiKey, QWidget *parent = nullptr);
    void rebuild() override;
    SkedwireAnnounceSheetState *state() const { return m_state; }

private:
    void redraw();
    QWidget *buildForm();
    void readFields();

    SkedwireAnnounceSheetState *m_state;
    QVBoxLayout *m_middle = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_post = nullptr;
    QPushButton *m_close = nullptr;
    QPointer<QLineEdit> m_callsignField;
    QPointer<QLineEdit> m_gridsField;
    QPointer<QPlainTextEdit> m_commentField;
    QPointer<QLabel> m_counter;
};
