#include "widgets/desk_tracking_opener.h"

#include "desk/desk_tracking_page.h"
#include "myapp.h"
#include "platform/async_util.h"

#include <QPointer>

QCoro::Task<> DeskTrackingOpener::open(Request request)
{
    QWidget *page = m_factory ? m_factory(request)
                              : new DeskTrackingPage(request.noradId, request.satelliteName, request.latitude,
                                                     request.longitude, request.aos, request.los);
    if (!page)
        co_return;
    const QPointer<QWidget> pushed(page);
    if (m_pusher)
        m_pusher(page, request.satelliteName);
    else if (MyApp *app = MyApp::instance())
        app->push(page, request.satelliteName);
    else
        delete page;
    // The root window deletes the page when it is popped.
    async_util::DestroyedAwaiter closed(pushed.data());
    co_await closed;
}
