#pragma once

#include <QHash>
#include <QList>
#include <QSet>

#include <optional>

// A route shown over the root view: a full page, or a popup (a dialog, a menu,
// a drop-down).
enum class RouteKind { page, popup };

struct Route {
    const void *id = nullptr;
    RouteKind kind = RouteKind::page;
    bool operator==(const Route &) const = default;
};

// Told when a route is pushed over the subscriber's route and when it is popped again.
class RouteAware {
public:
    virtual ~RouteAware() = default;
    virtual void onRouteCovered() = 0;
    virtual void onRouteUncovered() = 0;
};

// Keeps the stack of routes over the root view and, per route, its
// subscribers. While a push is reported, lastPushedRoute names the route that
// covers, so a subscriber can tell a popup from a page.
class MapRouteObserver {
public:
    // The root view's own route (the shell with its tabs).
    static const void *rootRoute();

    MapRouteObserver();

    void subscribe(RouteAware *subscriber, const void *route);
    void unsubscribe(RouteAware *subscriber);

    void didPush(const Route &route);
    // A route that is not on top leaves without telling anybody.
    void didPop(const void *route);

    const QList<Route> &routes() const { return m_stack; }
    std::optional<Route> lastPushedRoute;

private:
    void notify(const void *route, bool covered);

    QList<Route> m_stack;
    QHash<const void *, QList<RouteAware *>> m_subscribers;
};

namespace map_route_observer {
// The one observer of the process, listed by the root view.
MapRouteObserver &routeObserver();
} // namespace map_route_observer
