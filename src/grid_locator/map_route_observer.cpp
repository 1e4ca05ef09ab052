/*
 * Tracks which routes are shown over the root view and tells subscribers when their route is
 * covered or uncovered. The stack starts with the root route at index 0. didPush reports the new
 * route to the subscribers of the route just below it, and lastPushedRoute names the new route
 * while they are told. didPop removes a route, drops its subscribers and, when that route was on
 * top, tells the new top's subscribers that it is uncovered. routeObserver() hands out one shared
 * instance.
 */
#include "grid_locator/map_route_observer.h"

namespace {
// Only the address of this byte is used, as the root route's id; its value is never read.
const char rootTag = 0;
} // namespace

const void *MapRouteObserver::rootRoute()
{
    return &rootTag;
}

MapRouteObserver::MapRouteObserver()
{
    // The root sits at index 0 and didPop never looks below index 1, so the stack is never empty.
    m_stack.append(Route{rootRoute(), RouteKind::page});
}

void MapRouteObserver::subscribe(RouteAware *subscriber, const void *route)
{
    // operator[] creates an empty list the first time a route is subscribed to, and a repeated
    // subscribe is ignored.
    auto &list = m_subscribers[route];
    if (!list.contains(subscriber))
        list.append(subscriber);
}

void MapRouteObserver::unsubscribe(RouteAware *subscriber)
{
    for (auto &list : m_subscribers)
        list.removeAll(subscriber);
}

void MapRouteObserver::didPush(const Route &route)
{
    const void *below = m_stack.isEmpty() ? nullptr : m_stack.last().id;
    m_stack.append(route);
    // Cleared however the subscribers return, so no stale route is left behind.
    struct Clear {
        std::optional<Route> &r;
        ~Clear() { r.reset(); }
    } clear{lastPushedRoute};
    lastPushedRoute = route;
    if (below)
        notify(below, true);
}

void MapRouteObserver::didPop(const void *route)
{
    // Searching from the top down means the topmost entry is removed when the same id was pushed
    // twice.
    for (qsizetype i = m_stack.size() - 1; i >= 1; --i) {
        if (m_stack[i].id != route)
            continue;
        const bool wasTop = i == m_stack.size() - 1;
        m_stack.removeAt(i);
        // The popped route's subscribers are forgotten, so a route that is pushed again needs new
        // subscriptions.
        m_subscribers.remove(route);
        if (wasTop)
            notify(m_stack.last().id, false);
        return;
    }
}

void MapRouteObserver::notify(const void *route, bool covered)
{
    // A copy: a subscriber may unsubscribe while it is told.
    const QList<RouteAware *> subscribers = m_subscribers.value(route);
    for (RouteAware *s : subscribers) {
        if (covered)
            s->onRouteCovered();
        else
            s->onRouteUncovered();
    }
}

namespace map_route_observer {
MapRouteObserver &routeObserver()
{
    // A function-local static, built on the first call and the same object on every later call.
    static MapRouteObserver observer;
    return observer;
}
} // namespace map_route_observer
