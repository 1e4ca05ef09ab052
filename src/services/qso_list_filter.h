#pragma once

#include "models/qso_record.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The QSO list's filters and groups, kept apart from the widgets. The texts
// and dates each filter run needs are computed once per load.
class QsoListFilter {
public:
    // Midnight UTC of the record's 8-character QSO date (out-of-range parts
    // carry over); 1 January 1970 for any other date text.
    static QDateTime qsoDateOnly(const QsoRecord &record);
    // The same in milliseconds since 1970.
    static qint64 qsoDateOnlyMs(const QsoRecord &record);

    void setRecords(QList<QsoRecord> records);
    const QList<QsoRecord> &all() const { return m_all; }

    struct Criteria {
        QString callsign;
        QString satellite;
        std::optional<QDateTime> from;
        std::optional<QDateTime> to;
    };
    // Positions in all() of the records that pass, in order.
    QList<int> filter(const Criteria &criteria) const;

    // Year and month (1-12) a record is grouped under.
    int yearOf(int position) const { return m_rows[position].year; }
    int monthOf(int position) const { return m_rows[position].month; }

    struct Month {
        int month = 0;
        QList<int> positions; // into the filtered list
    };
    struct Year {
        int year = 0;
        int count = 0;
        QList<Month> months; // newest first
    };
    // Groups a filter result (positions into all()), newest year and month first.
    QList<Year> group(const QList<int> &filtered) const;

    static QString monthKey(int year, int month);

private:
    struct Row {
        QString callLower;
        QString satLower;
        qint64 dateMs = 0;
        int year = 0;
        int month = 0;
    };
    QList<QsoRecord> m_all;
    QList<Row> m_rows;
};
