#pragma once

#include "services/qso_storage_manager.h"

#include <QDate>
#include <QFile>
#include <QTimeZone>

// The generated log the QSO benchmarks share: about twenty contacts a day over
// fourteen years, as a busy operator's file might hold.
namespace generated_qso_log {

inline QsoRecord contact(int i)
{
    static const char *const sats[] = {"ISS", "SO-50", "AO-91", "RS-44", "AO-7", "PO-101", "IO-117", "TEVEL-3"};
    static const char *const modes[] = {"FM", "USB", "CW", "FT4", "LSB"};
    const QDate day = QDate(2012, 1, 1).addDays(i % 5000);
    const QTime time(i % 24, (i * 7) % 60, (i * 13) % 60);
    const QString call = QStringLiteral("%1%2%3").arg(QChar('A' + i % 26)).arg(i % 10).arg(QString::number(i, 36).toUpper());
    const QString grid = QStringLiteral("%1%2%3%4ab").arg(QChar('A' + i % 18)).arg(QChar('A' + (i / 18) % 18)).arg(i % 10).arg((i / 10) % 10);
    return QsoRecord(call, QString::fromLatin1(sats[i % 8]), day.toString(QStringLiteral("yyyyMMdd")),
                     time.toString(QStringLiteral("HH:mm:ss")), QString::fromLatin1(modes[i % 5]), grid, "2M", "145.990",
                     "70CM", "437.800", "G0XYZ", "IO91wm", QDateTime(day, time, QTimeZone::utc()).addSecs(120));
}

// Writes `count` generated contacts as the store's log file.
inline void writeLog(int count)
{
    QList<QsoRecord> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i)
        records.append(contact(i));
    QFile f(QsoStorageManager::logPath());
    f.open(QIODevice::WriteOnly);
    f.write(QsoStorageManager::encode(records));
}

} // namespace generated_qso_log
