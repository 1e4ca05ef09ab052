/*
 * Keeps the list of service events as one JSON array string under a single preference key.
 * ServiceEvent converts to and from JSON objects, with dates written as zero-padded day-month-year
 * text. loadEvents returns an empty list when nothing is stored, when the text is not a JSON
 * array, or when any element fails to convert. removeExpiredEvents loads the list, keeps only
 * events whose end date is not before today's local date, and writes the list back only when
 * something was dropped. Listeners are notified only after that write succeeds.
 */
#include "service_events_service.h"

#include "models/date_rollover.h"
#include "platform/clock.h"
#include "platform/preference_store.h"

#include <array>

namespace service_events_service_detail {

const QString kStoreKey = QStringLiteral("sstv_events");

// The position of each name is the enum value: toJson indexes this array by the type, and fromJson
// casts the matching index back.
constexpr std::array<const char *, 5> kTypeNames{"sstv", "ssdv", "digital", "weather", "music"};

QString dayMonthYear(const QDate &d)
{
    // Only day and month are padded: 3 March 2025 becomes "03-03-2025".
    return QStringLiteral("%1-%2-%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

// Day-month-year with calendar roll-over: 31-02-2025 is 3 March 2025.
std::optional<QDate> parseDayMonthYear(const nlohmann::ordered_json &v)
{
    if (!v.is_string())
        return std::nullopt;
    const QStringList parts = QString::fromStdString(v.get<std::string>()).split(QLatin1Char('-'));
    // Parts after the third are ignored, so "01-02-2025-x" still parses.
    if (parts.size() < 3)
        return std::nullopt;
    bool okDay = false, okMonth = false, okYear = false;
    const int day = parts.at(0).toInt(&okDay);
    const int month = parts.at(1).toInt(&okMonth);
    const int year = parts.at(2).toInt(&okYear);
    if (!okDay || !okMonth || !okYear)
        return std::nullopt;
    return date_rollover::rolledDate(year, month, day);
}

} // namespace service_events_service_detail

QString ServiceEvent::formattedStart() const
{
    return service_events_service_detail::dayMonthYear(startDate);
}

QString ServiceEvent::formattedEnd() const
{
    return service_events_service_detail::dayMonthYear(endDate);
}

nlohmann::ordered_json ServiceEvent::toJson() const
{
    nlohmann::ordered_json j;
    j["type"] = service_events_service_detail::kTypeNames[static_cast<std::size_t>(type)];
    j["satellite"] = satellite.toStdString();
    j["startDate"] = formattedStart().toStdString();
    j["endDate"] = formattedEnd().toStdString();
    j["frequency"] = frequency;
    return j;
}

std::optional<ServiceEvent> ServiceEvent::fromJson(const nlohmann::ordered_json &j)
{
    using namespace service_events_service_detail;
    if (!j.is_object())
        return std::nullopt;
    ServiceEvent e;
    // A missing or null type keeps the event's default type, while a type that is present but not
    // a string rejects the whole event.
    if (auto it = j.find("type"); it != j.end() && !it->is_null()) {
        if (!it->is_string())
            return std::nullopt;
        const std::string name = it->get<std::string>();
        for (std::size_t i = 1; i < kTypeNames.size(); ++i) { // anything unknown stays sstv
            if (name == kTypeNames[i])
                e.type = static_cast<ServiceEventType>(i);
        }
    }
    auto sat = j.find("satellite");
    if (sat == j.end() || !sat->is_string())
        return std::nullopt;
    e.satellite = QString::fromStdString(sat->get<std::string>());
    auto startIt = j.find("startDate");
    auto endIt = j.find("endDate");
    // Both dates are required, and each must parse before the event is accepted.
    if (startIt == j.end() || endIt == j.end())
        return std::nullopt;
    auto start = parseDayMonthYear(*startIt);
    auto end = parseDayMonthYear(*endIt);
    if (!start || !end)
        return std::nullopt;
    e.startDate = *start;
    e.endDate = *end;
    auto freq = j.find("frequency");
    // Any JSON number is accepted, so an integer frequency is read as a double.
    if (freq == j.end() || !freq->is_number())
        return std::nullopt;
    e.frequency = freq->get<double>();
    return e;
}

ServiceEventsNotifier &ServiceEventsNotifier::instance()
{
    static ServiceEventsNotifier *notifier = new ServiceEventsNotifier(); // lives as long as the process
    return *notifier;
}

QCoro::Task<QList<ServiceEvent>> ServiceEventsService::loadEvents()
{
    auto prefs = co_await PreferenceStore::instance();
    const auto text = prefs->getString(service_events_service_detail::kStoreKey);
    if (!text)
        co_return QList<ServiceEvent>();
    // The parse does not throw; malformed text comes back as a discarded value and is treated the
    // same as no stored list.
    const auto j = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_array())
        co_return QList<ServiceEvent>();
    QList<ServiceEvent> events;
    for (const auto &element : j) {
        auto e = ServiceEvent::fromJson(element);
        if (!e)
            co_return QList<ServiceEvent>(); // one bad element loses the whole list
        events.append(std::move(*e));
    }
    co_return events;
}

QCoro::Task<bool> ServiceEventsService::saveEvents(QList<ServiceEvent> events)
{
    // Any exception thrown while building, dumping or storing the array becomes a false result
    // instead of leaving the coroutine.
    try {
        nlohmann::ordered_json arr = nlohmann::ordered_json::array();
        for (const auto &e : events)
            arr.push_back(e.toJson());
        auto prefs = co_await PreferenceStore::instance();
        co_return co_await prefs->setString(service_events_service_detail::kStoreKey, QString::fromStdString(arr.dump()));
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> ServiceEventsService::removeExpiredEvents()
{
    try {
        const QList<ServiceEvent> events = co_await loadEvents();
        // Dates are compared against the local calendar day, so an event ending today is kept
        // until the local date changes.
        const QDate today = Clock::instance().nowLocal().date();
        QList<ServiceEvent> kept;
        for (const auto &e : events) {
            if (e.endDate >= today)
                kept.append(e);
        }
        // An unchanged count means nothing was removed, so the write and the notification are both
        // skipped.
        if (kept.size() == events.size())
            co_return;
        const bool stored = co_await saveEvents(kept);
        // Listeners are told only when the shorter list was actually stored.
        if (stored)
            ServiceEventsNotifier::instance().notifyListeners();
    } catch (...) {
        // Pruning is housekeeping: a failure leaves the stored list as it was.
    }
}

#include "moc_service_events_service.cpp"
