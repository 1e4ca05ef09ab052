#pragma once

#include "utils/change_notifier.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The kind of a satellite's special service.
enum class ServiceEventType {
    sstv,
    ssdv,
    digital,
    weather,
    music,
};

// A dated activity of one satellite's special service, from a start day to an
// end day (both included). The JSON keys are the field names, in this order.
struct ServiceEvent {
    ServiceEventType type = ServiceEventType::sstv;
    QString satellite;
    QDate startDate;
    QDate endDate;
    double frequency = 0.0;

    // Day-month-year: 05-03-2025.
    QString formattedStart() const;
    QString formattedEnd() const;

    nlohmann::ordered_json toJson() const;
    // Absent when the entry is unreadable.
    static std::optional<ServiceEvent> fromJson(const nlohmann::ordered_json &j);
};

// Fired when expired service events were removed.
class ServiceEventsNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    static ServiceEventsNotifier &instance();

private:
    ServiceEventsNotifier() = default;
};

// The stored list of service events (sstv_events, one JSON array text).
class ServiceEventsService {
public:
    // The events in stored order; empty when the key is absent or anything in it
    // is unreadable. A value that is not text under the key throws.
    static QCoro::Task<QList<ServiceEvent>> loadEvents();
    // Writes the whole list; false on any failure.
    static QCoro::Task<bool> saveEvents(QList<ServiceEvent> events);
    // Drops the events that ended before today and, when any were dropped and
    // the store took the rest, fires ServiceEventsNotifier. Never fails.
    static QCoro::Task<> removeExpiredEvents();
};
