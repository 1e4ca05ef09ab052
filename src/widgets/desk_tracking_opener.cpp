/*
 * Turns a listed pass and the location text into a request for live desk tracking, or into a
 * warning and how long it shows; it then opens the tracking page and waits until the page is gone.
 * planForPass checks the satellite's name, its catalogue number, the location text and its parse,
 * in that order, and stops at the first failure. open makes the page through an optional factory
 * and pushes it through an optional pusher or the app's root window. Its task finishes when the
 * page is destroyed.
 */
#include "widgets/desk_tracking_opener.h"

#include "desk/desk_tracking_page.h"
#include "globaldata.h"
#include "grid_converter.h"
#include "homepage_style.h"
#include "myapp.h"
#include "n2yo_service.h"
#include "pass_readers.h"
#include "platform/async_util.h"

#include <QPointer>

DeskTrackingOpener::PassPlan DeskTrackingOpener::planForPass(const PassRecord &pass, const QString &locationText)
{
    const auto refuse = [](const QString &text, int ms) { return PassPlan{std::nullopt, text, ms}; };
    const QString name = pass_readers::getSatelliteName(pass);
    if (name.isEmpty())
        return refuse(QStringLiteral("Satellite name not available for this pass"), 2000);
    const std::optional<int> noradId = SatelliteData::getNoradId(name);
    if (!noradId)
        return refuse(N2YOService::unknownSatelliteText(), 3000);
    const QString location = locationText.trimmed();
    if (location.isEmpty())
        return refuse(QStringLiteral("Location not set. Please enter a grid location in the form above."), 3000);
    const std::optional<GridConverter::LatLon> position = GridConverter::parseLocation(location);
    if (!position)
        return refuse(QStringLiteral("Invalid grid location format. Please use format like HF25ab12"), 3000);
    std::optional<QDateTime> aos;
    std::optional<QDateTime> los;
    const std::optional<QString> aosText = pass_readers::aosText(pass);
    const QDateTime aosTime = homepage_detail::localTime(aosText);
    // With no AOS text, both times are read, and either can still stay unset. If the AOS text is
    // present but unreadable, AOS and LOS both stay unset, even when the LOS would read.
    if (!aosText || aosTime.isValid()) {
        if (aosTime.isValid())
            aos = aosTime;
        const QDateTime losTime = homepage_detail::localTime(pass_readers::losText(pass));
        if (losTime.isValid())
            los = losTime;
    }
    return PassPlan{Request{*noradId, name, position->latitude, position->longitude, aos, los}, QString(), 0};
}

QCoro::Task<> DeskTrackingOpener::open(Request request)
{
    // A factory that returns null ends the task at once.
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
    // The task resumes only when the page is destroyed, so a caller's co_await spans the whole
    // tracking session.
    co_await closed;
}
