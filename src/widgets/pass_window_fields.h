#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QWidget>

class QCompleter;
class QLabel;
class QLineEdit;

// The pass window of the pass pages: a start date and time, picked and never
// typed, that follow the clock until the operator picks one, and a duration of
// 1 to 72 hours typed or chosen from suggestions.
class PassWindowFields : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxDuration = 72;
    static constexpr int defaultDuration = 6;

    explicit PassWindowFields(QWidget *parent = nullptr);

    // Field texts and labels; the owning page styles them with its own inputs.
    void retranslate();
    QList<QLabel *> labels() const;
    QList<QLineEdit *> fields() const;

    QLineEdit *startDateField() const { return m_startDateField; }
    QLineEdit *startTimeField() const { return m_startTimeField; }
    QLineEdit *durationField() const { return m_durationField; }
    QCompleter *durationCompleter() const { return m_completer; }

    int durationHours() const { return m_durationHours; }
    const QString &durationText() const { return m_durationText; }
    bool startTouched() const { return m_startTouched; }
    // The local start of the two fields; invalid when they do not read.
    QDateTime windowStart() const;

    // Untouched start fields show the clock's present minute.
    void followClockIfStartUntouched();
    // What the operator picked in the date or time picker.
    void setPickedStartDate(const QDate &date);
    void setPickedStartTime(const QTime &time);
    void pickStartDate();
    void pickStartTime();

    // The suggestions for a typed text: all 72 when empty, else those starting with it.
    static QStringList durationOptionsFor(const QString &typed);
    // "1 hour", "2 hours", …
    static QString durationOptionLabel(const QString &option);

private:
    void onDurationFieldChanged(const QString &text);

    QString m_durationText = QString::number(defaultDuration);
    int m_durationHours = defaultDuration;
    bool m_startTouched = false;

    QLabel *m_startDateLabel = nullptr;
    QLineEdit *m_startDateField = nullptr;
    QLabel *m_startTimeLabel = nullptr;
    QLineEdit *m_startTimeField = nullptr;
    QLabel *m_durationLabel = nullptr;
    QLineEdit *m_durationField = nullptr;
    QCompleter *m_completer = nullptr;
};
