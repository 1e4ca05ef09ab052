/*
 * Decides whether top-level windows can be see-through, and makes widgets follow that answer. A
 * value pinned by the test hooks wins over everything else. Otherwise, on the xcb platform, the
 * answer is whether a compositing manager currently owns the screen's selection, and every other
 * platform answers yes. prepare() stores the answer on the window as WA_TranslucentBackground.
 * faceRadius() reads that attribute back, so painting matches what the window was prepared with
 * rather than what the platform says later.
 */
#include "widgets/window_translucency.h"

#include <QGuiApplication>
#include <QWidget>

#include <optional>

#if __has_include(<xcb/xcb.h>) && defined(PELORIN_HAVE_XCB)
#include <xcb/xcb.h>
#define PELORIN_CHECK_X11_COMPOSITOR 1
#endif

namespace window_translucency {
namespace {

// A function-local static gives supported(), overrideForTests() and resetOverride() one shared
// optional; empty means ask the platform.
std::optional<bool> &pinned()
{
    static std::optional<bool> value;
    return value;
}

#ifdef PELORIN_CHECK_X11_COMPOSITOR
// A compositing manager on X owns the selection _NET_WM_CM_S<screen>.
bool x11CompositorRunning()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t *connection = x11->connection();
    int screen = 0;
    if (const char *display = qgetenv("DISPLAY").constData()) {
        const QByteArray name(display);
        const int dot = name.lastIndexOf('.');
        const int colon = name.lastIndexOf(':');
        // The screen number follows the last dot only when that dot comes after the colon:
        // "host:0.1" gives screen 1, ":0" has no dot and gives 0, and in "a.b:0" the dot at 1
        // precedes the colon at 3, so the screen stays 0.
        if (dot > colon && colon >= 0)
            screen = name.mid(dot + 1).toInt();
    }
    const QByteArray atomName = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(atomName.size()), atomName.constData()), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    // A null reply counts as no compositor, the same as an owner of XCB_NONE.
    const bool running = owner && owner->owner != XCB_NONE;
    free(owner);
    free(atom);
    return running;
}
#endif

} // namespace

bool supported()
{
    if (pinned())
        return *pinned();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
#ifdef PELORIN_CHECK_X11_COMPOSITOR
        // Asked each time: a compositor may start or stop while the program runs.
        return x11CompositorRunning();
#else
        return false;
#endif
    }
    return true;
}

void prepare(QWidget *window)
{
    window->setAttribute(Qt::WA_TranslucentBackground, supported());
}

qreal faceRadius(const QWidget *window, qreal radius)
{
    // A window prepared while no compositor ran keeps radius 0 even if one starts afterwards,
    // because the attribute is not re-read from supported().
    return window->testAttribute(Qt::WA_TranslucentBackground) ? radius : 0.0;
}

void overrideForTests(bool value)
{
    pinned() = value;
}

void resetOverride()
{
    pinned().reset();
}

} // namespace window_translucency
