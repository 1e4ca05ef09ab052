#pragma once

#include "models/pass_record.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// Opens live desk tracking over the shell and waits until it is closed; the
// pass pages share it.
class DeskTrackingOpener {
public:
    struct Request {
        int noradId = 0;
        QString satelliteName;
        double latitude = 0.0;
        double longitude = 0.0;
        std::optional<QDateTime> aos;
        std::optional<QDateTime> los;
    };
    // How the page is made and pushed: a DeskTrackingPage pushed on the root
    // window unless replaced (tests).
    // Desk tracking of a listed pass seen from the location text, or the
    // warning that refuses it and how long it shows.
    struct PassPlan {
        std::optional<Request> request;
        QString warning;
        int warningMs = 0;
    };
    // The satellite must name itself and be in the catalogue (else the rig,
    // rotator and Doppler would follow another one); the location must read as
    // a grid or "lat,lon". An AOS that is there but unreadable leaves the window unknown.
    static PassPlan planForPass(const PassRecord &pass, const QString &locationText);

    using PageFactory = std::function<QWidget *(const Request &request)>;
    using PagePusher = std::function<void(QWidget *page, const QString &title)>;
    void setPageFactory(PageFactory factory) { m_factory = std::move(factory); }
    void setPagePusher(PagePusher pusher) { m_pusher = std::move(pusher); }

    QCoro::Task<> open(Request request);

private:
    PageFactory m_factory;
    PagePusher m_pusher;
};
