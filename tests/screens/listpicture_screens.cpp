#include "screens.h"

#include "globaldata.h"
#include "globallables.h"
#include "n2yo_service.h"
#include "pass_list_picture.h"
#include "platform/clock.h"

namespace {

namespace listpicture_screens_detail {

PassRecord pass(const QDateTime &aosUtc, int lengthSeconds, double startAz, double maxEl, double endAz)
{
    const qint64 aos = aosUtc.toSecsSinceEpoch();
    nlohmann::ordered_json item = {{"startUTC", aos},      {"endUTC", aos + lengthSeconds}, {"maxUTC", aos + lengthSeconds / 2},
                                   {"startAz", startAz},   {"maxAz", 110.0},                {"maxEl", maxEl},
                                   {"endAz", endAz}};
    return *N2YOService::transformN2YOPass(item, QStringLiteral("ISS"));
}

// The export view of three ISS passes (a catalogue row and two further
// services), in a host laid out as the page would be, so the Arabic variant
// shows the picture staying left to right.
QWidget *exportView()
{
    const QDateTime now = Clock::instance().nowUtc();
    pass_list_picture::ExportInput input;
    input.satelliteFieldText = QStringLiteral("iss");
    input.passes = {pass(now.addSecs(47 * 60), 628, 311.2, 62.4, 118.3), pass(now.addSecs(3 * 3600 + 12 * 60), 545, 250.0, 23.8, 20.5),
                    pass(now.addSecs(26 * 3600), 412, 160.4, 9.1, 95.0)};
    input.windowStartLocal = now.toLocalTime().addSecs(-600);
    input.durationHours = 48;

    auto *host = new QWidget;
    if (globallables::isRtlLang(GlobalData::languageCode))
        host->setLayoutDirection(Qt::RightToLeft);
    QWidget *view = pass_list_picture::buildExportView(input);
    view->setParent(host);
    view->move(0, 0);
    return host;
}

const screens::Registrar r({QStringLiteral("listpicture_export_view"), QSize(600, 845), exportView});

} // namespace listpicture_screens_detail

} // namespace
