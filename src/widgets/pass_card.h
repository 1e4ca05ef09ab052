#pragma once

#include "models/pass_record.h"
#include "utils/rebuild_all_descendants.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class AmsatStatusDot;
class AzimuthCompass;
class QLabel;
class QToolButton;
class QVBoxLayout;
class ServiceFreqRow;

// One listed pass: a header with its number, name, maximum elevation, grade,
// time until AOS and its action buttons; a body with the AOS/LOS compass, the
// AOS and LOS times and directions, date and duration; and, for a named
// satellite, its transponder and service frequencies. The card only reports
// taps; the page decides what they do.
class PassCard : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    // index counts from 0; satelliteFieldText names the status mark's
    // satellite when the record carries no name.
    PassCard(PassRecord pass, int index, QString satelliteFieldText, bool alertSet, QWidget *parent = nullptr);

    // A bold label over its value, both centred.
    static QWidget *buildLabeledValue(const QString &label, const QString &value, QWidget *parent = nullptr);

    const PassRecord &pass() const { return m_pass; }
    int index() const { return m_index; }
    // Renumbers the card in place (the list dropped a pass above it).
    void setIndex(int index);
    const QString &name() const { return m_name; }
    bool alertSet() const { return m_alertSet; }
    void setAlertSet(bool alertSet);
    // Re-reads the time until AOS from the clock.
    void refreshCountdown();
    void rebuild() override;

    QLabel *numberLabel() const { return m_number; }
    QLabel *nameChip() const { return m_nameChip; }   // nullptr without a name
    QLabel *maxChip() const { return m_maxChip; }     // nullptr without a maximum elevation
    QLabel *gradeChip() const { return m_gradeChip; }
    QLabel *countdownChip() const { return m_countdownChip; }
    QToolButton *bellButton() const { return m_bell; }
    AmsatStatusDot *statusDot() const { return m_dot; }
    QToolButton *calendarButton() const { return m_calendar; }
    QToolButton *shareButton() const { return m_share; }
    QToolButton *trackButton() const { return m_track; }
    AzimuthCompass *compass() const { return m_compass; }
    QLabel *aosValue() const { return m_aosValue; }
    QLabel *losValue() const { return m_losValue; }
    QLabel *dateValue() const { return m_dateValue; }
    QLabel *durationValue() const { return m_durationValue; }
    // The TX/RX/Mode/Tone cells; nullptr without a catalogue row.
    QWidget *transponderRow() const { return m_transponder; }
    // nullptr when the satellite has no further services.
    ServiceFreqRow *serviceRow() const { return m_serviceRow; }

    // The text colours the card and the page's summary share.
    static QColor valueColor();
    static QColor labelColor();

Q_SIGNALS:
    void compassTapped();
    void bellTapped();
    void calendarTapped();
    void shareTapped();
    void trackTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTransponderRow(QVBoxLayout *column);
    void styleBell();
    void rebuildServiceRow();

    PassRecord m_pass;
    int m_index;
    QString m_name;
    QString m_grade;
    bool m_alertSet;
    bool m_hasServices = false;

    QLabel *m_number = nullptr;
    QLabel *m_nameChip = nullptr;
    QLabel *m_maxChip = nullptr;
    QLabel *m_gradeChip = nullptr;
    QLabel *m_countdownChip = nullptr;
    QToolButton *m_bell = nullptr;
    AmsatStatusDot *m_dot = nullptr;
    QToolButton *m_calendar = nullptr;
    QToolButton *m_share = nullptr;
    QToolButton *m_track = nullptr;
    AzimuthCompass *m_compass = nullptr;
    QList<QWidget *> m_labeledValues;
    QLabel *m_pathLabel = nullptr;
    QLabel *m_aosValue = nullptr;
    QLabel *m_losValue = nullptr;
    QLabel *m_dateValue = nullptr;
    QLabel *m_durationValue = nullptr;
    QWidget *m_transponder = nullptr;
    QList<QLabel *> m_transponderCells;
    QWidget *m_serviceHolder = nullptr;
    QVBoxLayout *m_serviceLayout = nullptr;
    ServiceFreqRow *m_serviceRow = nullptr;
};
