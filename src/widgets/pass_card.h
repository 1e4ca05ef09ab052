#pragma once

#include "models/pass_record.h"
#include "utils/rebuild_all_descendants.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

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
    // A listed pass ("Pass #n", with desk tracking) or a mutual window of two
    // grids ("Match #n", nothing to track from the second grid).
    enum class Kind { pass, match };

    // What a page does with the taps of its cards. Each handler gets the
    // card's own record (and position): the page's list may have moved on.
    struct Actions {
        std::function<void(const PassRecord &)> compass;
        std::function<void(const PassRecord &)> bell;
        std::function<void(const PassRecord &)> calendar;
        std::function<void(const PassRecord &, int index)> share;
        std::function<void(const PassRecord &)> track;
    };

    // index counts from 0; satelliteFieldText names the status mark's
    // satellite when the record carries no name.
    PassCard(PassRecord pass, int index, QString satelliteFieldText, bool alertSet, QWidget *parent = nullptr,
             Kind kind = Kind::pass);

    // Runs the receiver's handlers on the card's taps (an empty handler ignores its tap).
    void connectActions(QObject *receiver, const Actions &actions);
    // Puts a line of the page's own below the card's body, inside its frame.
    void addFooter(QWidget *footer);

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
    QToolButton *trackButton() const { return m_track; } // nullptr on a match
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

    QString numberText() const;

    PassRecord m_pass;
    int m_index;
    Kind m_kind;
    QVBoxLayout *m_column = nullptr;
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
