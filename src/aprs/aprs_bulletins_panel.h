#pragma once

#include "aprs/aprs_station.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

class QWidget;

// One line of the bulletins list.
struct AprsBulletinEntry {
    QString sender;
    QString identifier;
    QString text;
    QDateTime time; // the sender's heard time: a bulletin carries none of its own
};

// The bulletins heard from the map's stations, newest first, in a dialog.
namespace AprsBulletinsPanel {

bool anyAvailable(const QList<AprsStation> &stations);
// Newest first; entries of equal time keep the order they were collected in.
QList<AprsBulletinEntry> collectEntries(const QList<AprsStation> &stations);
// Opens the dialog when there is at least one entry; completes when it is closed.
QCoro::Task<> show(QWidget *context, QList<AprsStation> stations);
QString ageLabel(const QDateTime &time, const QDateTime &nowUtc);
// The dialog itself, open and not yet awaited (for the screens program).
QDialog *openDialog(QWidget *context, const QList<AprsBulletinEntry> &entries, const QDateTime &nowUtc);

} // namespace AprsBulletinsPanel
