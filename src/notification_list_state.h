#pragma once

#include "notification_service.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The pass-alert list's rules and files, apart from its view: how long a pass
// lasts, which alert collides with the one before, the countdown text, and the
// CSV and JSON exports of the listed alerts. Plain functions over values, so
// they run without a window.
class NotificationListPageState {
public:
    // An alert leaves the list once its LOS lies more than this far behind now.
    static constexpr qint64 losGraceMs = 5000;
    static constexpr qint64 countdownIntervalMs = 1000;
    // A shared export stays this long for the receiving app to read it.
    static constexpr qint64 removeAfterShareMs = 15000;
    // Left-over pictures at least this old are swept when the page opens.
    static constexpr qint64 leftOverAgeMs = 3600000;
    static constexpr const char *csvFileName = "pelorin_notifications.csv";
    static constexpr const char *jsonFileName = "pelorin_notifications.json";
    static constexpr const char *picturePrefix = "pelorin_notifications_";
    static constexpr const char *passCardPrefix = "pelorin_pass";

    // AOS plus the minutes and seconds of a duration text such as "12m 5s";
    // a text without them gives the AOS itself.
    static QDateTime calculateLosTime(const QDateTime &aos, const QString &duration);
    // "red" when the alert's pass starts inside the previous one, "yellow"
    // when it would fire before the previous pass ends, else "green".
    static QString detectConflict(const ScheduledNotification *previous, const ScheduledNotification &notification);
    static QColor conflictColor(const QString &conflict);
    // "Started", "2d 3h", "5h 7m", "42m" or "<1m".
    static QString getTimeUntilPass(const QDateTime &aos, const QDateTime &now);
    // HH:mm:ss and dd-MM-yyyy (year unpadded) in local time or UTC; "N/A" for an invalid time.
    // The list shows local times, the picture UTC.
    static QString formatTime(const QDateTime &time, Qt::TimeSpec zone);
    static QString formatDate(const QDateTime &time, Qt::TimeSpec zone);
    // The eight-point compass name; "N" also outside 0–360, empty for a non-number.
    static QString compassPoint(double azimuth);
    // "350.0° N".
    static QString azimuthText(double azimuth);
    // "Excellent", "Good", "Fair" or "Poor".
    static QString qualityGrade(double maxElevation);
    static QString elevationText(double degrees);

    // The listed alerts whose LOS lies more than losGraceMs behind now.
    static QList<ScheduledNotification> expiredAt(const QList<ScheduledNotification> &notifications, const QDateTime &now);

    // The whole CSV file: header and one line per alert, each ending in a line feed.
    static QString generateCsvContent(const QList<ScheduledNotification> &notifications);
    // One compact JSON array, keys in their fixed order, reals keep their ".0".
    static QByteArray generateJsonContent(const QList<ScheduledNotification> &notifications);

    // "Scheduled Notifications CSV - 3 Passes" and the like; kind is "CSV",
    // "JSON" or empty for the picture and the e-mail share.
    static QString shareSubject(const QString &kind, qsizetype count);
    // "3 notifications cleared", "1 notification cleared".
    static QString clearedText(qsizetype count);
    // "1 Active Alert", "2 Active Alerts".
    static QString activeAlertsText(qsizetype count);
    // The fixed message of a failed picture export, chosen by words of the error.
    static QString pictureFailureMessage(const QString &error);

    // Whether a file name in the temporary folder is an old picture or CSV of this list.
    static bool isLeftOverExport(const QString &fileName);
    // Removes those at least leftOverAgeMs old. Never throws.
    static void cleanupOldTempFiles();

    bool loading = true;
    bool exporting = false;
    QList<ScheduledNotification> notifications;
};
