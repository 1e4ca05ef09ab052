/*
 * Stores pass alerts as one compact JSON text per alert in a string list under a single preference
 * key, and runs every change to that list through a chain of write steps. Each change
 * (saveAllNotifications, removeNotification, removeAllNotifications) goes through queueWrite,
 * which waits for the step queued before it and then runs its own load, filter and store, so two
 * queued changes run one after the other. getScheduledNotifications waits on the current tail
 * before reading, drops alerts whose AOS has passed, and queues a rewrite when it dropped any.
 * Records round-trip through toJson and fromJson, and entries that cannot be read are skipped on
 * load. The platform scheduler hooks refuse everything here, so a cancel comes down to removing
 * the record.
 */
#include "notification_service.h"

#include "globallables.h"
#include "platform/clock.h"
#include "platform/preference_store.h"

#include <algorithm>
#include <limits>

namespace notification_service_detail {

const QString kStoreKey = QStringLiteral("scheduled_notifications");

QString isoUtc(const QDateTime &t)
{
    // Stored times are always written in UTC with milliseconds; for example, a local 14:30:00 at
    // UTC+2 is stored as 12:30:00.000Z, so the stored text does not depend on the machine's zone.
    return t.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> parseIsoToLocal(const nlohmann::ordered_json &v)
{
    if (!v.is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(v.get<std::string>());
    // Tries the millisecond form first and falls back to plain ISO parsing only when that form
    // rejects the text.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime(); // a text without a zone already counts as local time
}

// Empty when the key is absent or holds anything other than a string; a number is never turned
// into text here.
std::optional<QString> stringAt(const nlohmann::ordered_json &j, const char *key)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Only numbers written as reals count: 45 is not an angle here, 45.0 is.
std::optional<double> realAt(const nlohmann::ordered_json &j, const char *key)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_float())
        return std::nullopt;
    return it->get<double>();
}

QList<ScheduledNotification> decodeList(const QStringList &entries)
{
    QList<ScheduledNotification> out;
    for (const QString &entry : entries) {
        // With no callback and exceptions off, parse returns a discarded value instead of
        // throwing, so one damaged entry is skipped and the rest still load.
        const auto j = nlohmann::ordered_json::parse(entry.toStdString(), nullptr, false);
        if (j.is_discarded() || !j.is_object())
            continue;
        // An object with a missing or wrongly typed field yields no record and is dropped
        // silently; the store itself is not rewritten here.
        if (auto n = ScheduledNotification::fromJson(j))
            out.append(std::move(*n));
    }
    return out;
}

} // namespace notification_service_detail

nlohmann::ordered_json ScheduledNotification::toJson() const
{
    using notification_service_detail::isoUtc;
    // ordered_json keeps insertion order, so the keys come out in field order. The angles are
    // doubles, which dump with a fraction part (45 becomes 45.0), so realAt accepts them on
    // reload.
    nlohmann::ordered_json j;
    j["id"] = id.toStdString();
    j["satelliteName"] = satelliteName.toStdString();
    j["aosTime"] = isoUtc(aosTime).toStdString();
    j["notificationTime"] = isoUtc(notificationTime).toStdString();
    j["maxElevation"] = maxElevation;
    j["aosAzimuth"] = aosAzimuth;
    j["losAzimuth"] = losAzimuth;
    j["duration"] = duration.toStdString();
    j["minutesBefore"] = minutesBefore;
    return j;
}

std::optional<ScheduledNotification> ScheduledNotification::fromJson(const nlohmann::ordered_json &j)
{
    using namespace notification_service_detail;
    if (!j.is_object())
        return std::nullopt;
    auto id = stringAt(j, "id");
    auto name = stringAt(j, "satelliteName");
    auto duration = stringAt(j, "duration");
    auto aosIt = j.find("aosTime");
    auto notifIt = j.find("notificationTime");
    // The three text fields and both time keys must all exist before any parsing starts; one
    // missing key rejects the whole entry.
    if (!id || !name || !duration || aosIt == j.end() || notifIt == j.end())
        return std::nullopt;
    auto aos = parseIsoToLocal(*aosIt);
    auto notif = parseIsoToLocal(*notifIt);
    auto maxEl = realAt(j, "maxElevation");
    auto aosAz = realAt(j, "aosAzimuth");
    auto losAz = realAt(j, "losAzimuth");
    auto minutesIt = j.find("minutesBefore");
    // minutesBefore must be a JSON integer, so 5.0 is rejected here just as 45 is rejected for an
    // angle.
    if (!aos || !notif || !maxEl || !aosAz || !losAz || minutesIt == j.end() || !minutesIt->is_number_integer())
        return std::nullopt;
    // A lead time is never negative and must fit the field; anything else is a damaged entry.
    if (minutesIt->is_number_unsigned() ? minutesIt->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max())
                                        : (minutesIt->get<qint64>() < 0 || minutesIt->get<qint64>() > std::numeric_limits<int>::max()))
        return std::nullopt;
    ScheduledNotification n;
    n.id = *id;
    n.satelliteName = *name;
    n.aosTime = *aos;
    n.notificationTime = *notif;
    n.maxElevation = *maxEl;
    n.aosAzimuth = *aosAz;
    n.losAzimuth = *losAz;
    n.duration = *duration;
    // The range check above keeps this conversion within int; for example, a stored 30 stays 30.
    n.minutesBefore = minutesIt->get<int>();
    return n;
}

QString ScheduledNotification::formattedAosTime() const
{
    // Converts first so that a record holding a UTC time still prints local time; day 5, month 3,
    // hour 9 and minute 7 give 05-03-<year> 09:07.
    const QDateTime t = aosTime.toLocalTime();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // The year is not padded.
    return two(t.date().day()) + QLatin1Char('-') + two(t.date().month()) + QLatin1Char('-')
        + QString::number(t.date().year()) + QLatin1Char(' ') + two(t.time().hour()) + QLatin1Char(':')
        + two(t.time().minute());
}

namespace notification_service {

QString passAlertKey(const QString &satelliteName, const QDateTime &aos)
{
    // Epoch milliseconds make the same instant give the same key in local or UTC form; "ISS" with
    // epoch ms 1000 gives "ISS_1000". Two AOS times 1 ms apart give different keys.
    return satelliteName + QLatin1Char('_') + QString::number(aos.toMSecsSinceEpoch());
}

QString passAlertBlockedText(PassAlertBlock block, const QString &languageCode)
{
    switch (block) {
    case PassAlertBlock::none:
        return QString();
    case PassAlertBlock::notOnThisComputer:
        return globallables::tr(LabelKey::notifAlertsNotOnThisComputer, languageCode);
    case PassAlertBlock::offInSettings:
        // This text carries the {setting} and {settings} placeholders, which are filled with the
        // localised names of the enable switch and of the settings page, in the same language.
        return globallables::tr(LabelKey::notifAlertsOffInSettings, languageCode)
            .replace(QStringLiteral("{setting}"), globallables::tr(LabelKey::settingEnablePassNotifications, languageCode))
            .replace(QStringLiteral("{settings}"), globallables::tr(LabelKey::navSettings, languageCode));
    case PassAlertBlock::offOnDevice:
        return globallables::tr(LabelKey::notifAlertsOffOnDevice, languageCode);
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return QString();
}

} // namespace notification_service

NotificationService &NotificationService::instance()
{
    static NotificationService *service = new NotificationService(); // lives as long as the process
    return *service;
}

// This desktop has no local-notification scheduler: it refuses initialisation
// and every cancel.
bool NotificationService::initialiseScheduler()
{
    return false;
}

bool NotificationService::cancelScheduled(int)
{
    return false;
}

bool NotificationService::cancelAllScheduled()
{
    return false;
}

QCoro::Task<> NotificationService::initialize()
{
    // Once a scheduler has accepted, later calls return at once. Here initialiseScheduler always
    // returns false, so the flag stays clear and each call tries again.
    if (m_initialised)
        co_return;
    try {
        // Qt carries its own time-zone data, so only the scheduler needs setting up.
        if (initialiseScheduler())
            m_initialised = true;
    } catch (...) {
        // A refused scheduler leaves the flag clear; a later call tries again.
    }
    // Set on the first call whatever the scheduler answered, so the follow-up block runs at most
    // once per process.
    if (!m_followUpDone) {
        m_followUpDone = true;
        // Nothing follows the first initialisation on this desktop.
    }
    co_return;
}

QCoro::Task<int> NotificationService::cancelAllIfSwitchedOff()
{
    // Reports zero alerts cancelled, since with no scheduler there is nothing to cancel when
    // alerts are switched off.
    co_return 0;
}

QCoro::Task<bool> NotificationService::openExactAlarmSettings()
{
    co_return false;
}

QCoro::Task<PassAlertBlock> NotificationService::checkBeforeSettingAlert()
{
    // Every new alert is refused with notOnThisComputer, and pass_alert_toggle passes this on to
    // the page as the reason.
    co_return PassAlertBlock::notOnThisComputer;
}

QCoro::Task<> NotificationService::queueWrite(std::function<QCoro::Task<>()> write)
{
    // The tail is swapped before the first co_await, so steps queue in the order their coroutines
    // start, even while an earlier step is still waiting on the store.
    auto previous = m_writeTail;
    auto mine = std::make_shared<WriteStep>();
    m_writeTail = mine;
    // Named: g++ 12 destroys an aggregate temporary of a co_await expression twice.
    WriteStepAwaiter afterPrevious{previous};
    // Continues at once when there is no previous step or it has finished; otherwise this
    // coroutine is parked in the previous step's waiters until that step resumes it.
    co_await afterPrevious;
    try {
        co_await write();
    } catch (...) {
        // The store keeps what it held; later writes still run.
    }
    // done is set before waking the waiters, so an awaiter created from now on sees the step as
    // ready and never parks on a step that will not resume it. The waiters are moved out first, so
    // the loop walks its own list while the resumed coroutines run.
    mine->done = true;
    auto waiters = std::move(mine->waiters);
    mine->waiters.clear();
    for (auto h : waiters)
        h.resume();
}

QCoro::Task<QList<ScheduledNotification>> NotificationService::loadFromPrefsDirect()
{
    auto prefs = co_await PreferenceStore::instance();
    const auto entries = prefs->getStringList(notification_service_detail::kStoreKey);
    // Called here only inside a queued step or after waiting on the tail. An unset key yields an
    // empty list.
    if (!entries)
        co_return QList<ScheduledNotification>();
    co_return notification_service_detail::decodeList(*entries);
}

QCoro::Task<> NotificationService::writeAll(QList<ScheduledNotification> records)
{
    QStringList entries;
    // The whole list replaces whatever was stored, so writing an empty list stores an empty list
    // rather than removing the key.
    for (const auto &r : records)
        entries.append(QString::fromStdString(r.toJson().dump()));
    auto prefs = co_await PreferenceStore::instance();
    co_await prefs->setStringList(notification_service_detail::kStoreKey, entries);
}

QCoro::Task<> NotificationService::saveAllNotifications()
{
    return queueWrite([]() -> QCoro::Task<> {
        const qint64 now = Clock::instance().nowMs();
        QList<ScheduledNotification> keep;
        const QList<ScheduledNotification> stored = co_await loadFromPrefsDirect();
        for (const auto &r : stored) {
            // Keeps only alerts whose AOS is strictly after now, so an alert whose AOS equals now
            // is dropped. Entries that failed to decode also disappear, because only decoded
            // records are written back.
            if (r.aosTime.toMSecsSinceEpoch() > now)
                keep.append(r);
        }
        co_await writeAll(keep);
    });
}

QCoro::Task<> NotificationService::removeNotification(QString id)
{
    return queueWrite([id]() -> QCoro::Task<> {
        const qint64 now = Clock::instance().nowMs();
        QList<ScheduledNotification> keep;
        const QList<ScheduledNotification> stored = co_await loadFromPrefsDirect();
        for (const auto &r : stored) {
            // Drops every record with this id, duplicates included, and prunes past alerts in the
            // same write.
            if (r.aosTime.toMSecsSinceEpoch() > now && r.id != id)
                keep.append(r);
        }
        co_await writeAll(keep);
    });
}

QCoro::Task<> NotificationService::removeAllNotifications()
{
    return queueWrite([]() -> QCoro::Task<> {
        auto prefs = co_await PreferenceStore::instance();
        // Deletes the key itself rather than writing an empty list.
        co_await prefs->remove(notification_service_detail::kStoreKey);
    });
}

QCoro::Task<QList<ScheduledNotification>> NotificationService::getScheduledNotifications()
{
    // Waits only for the step that is the tail at this moment, so writes queued later may still
    // run while this read is in progress.
    WriteStepAwaiter afterWrites{m_writeTail};
    co_await afterWrites;
    try {
        const QList<ScheduledNotification> all = co_await loadFromPrefsDirect();
        const qint64 now = Clock::instance().nowMs();
        QList<ScheduledNotification> kept;
        for (const auto &r : all) {
            if (r.aosTime.toMSecsSinceEpoch() > now)
                kept.append(r);
        }
        // When past alerts were found, the store is pruned through the queue, and the await ends
        // after that rewrite. The kept list is returned either way.
        if (kept.size() < all.size())
            co_await saveAllNotifications();
        // stable_sort keeps the stored order among alerts that share the same AOS.
        std::stable_sort(kept.begin(), kept.end(), [](const ScheduledNotification &a, const ScheduledNotification &b) {
            return a.aosTime < b.aosTime;
        });
        co_return kept;
    } catch (...) {
        co_return QList<ScheduledNotification>();
    }
}

QCoro::Task<> NotificationService::cancelNotification(QString id)
{
    // A refused platform cancel still removes the record: otherwise an alert
    // could never be deleted where the scheduler is missing.
    try {
        bool ok = false;
        // Only an id that parses as an int reaches the platform cancel; a non-numeric id still has
        // its record removed below.
        const int numeric = id.toInt(&ok);
        if (ok)
            cancelScheduled(numeric);
    } catch (...) {
    }
    try {
        co_await removeNotification(std::move(id));
    } catch (...) {
    }
}

QCoro::Task<> NotificationService::cancelAllNotifications()
{
    // As with one alert: a refused platform cancel still clears the records.
    try {
        cancelAllScheduled();
    } catch (...) {
    }
    try {
        co_await removeAllNotifications();
    } catch (...) {
    }
}
