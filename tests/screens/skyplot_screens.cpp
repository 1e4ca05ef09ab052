#include "screens.h"

#include "compass_dialog.h"

#include <QDateTime>

namespace {

// A north-to-west pass of about twelve minutes: [azimuth, elevation, unix time].
nlohmann::ordered_json passTrack()
{
    nlohmann::ordered_json track = nlohmann::ordered_json::array();
    const double az[] = {158, 170, 184, 201, 222, 243, 259, 271, 280, 287, 292};
    const double el[] = {0, 8.5, 19.2, 31.7, 43.8, 47.3, 39.6, 27.4, 15.8, 6.1, 0};
    for (int i = 0; i < 11; ++i)
        track.push_back({az[i], el[i], 1797415200 + i * 72});
    return track;
}

QDateTime passStart()
{
    return QDateTime::fromSecsSinceEpoch(1797415200, Qt::UTC).toLocalTime();
}

const screens::Registrar dialog({QStringLiteral("skyplot_dialog"), QSize(420, 560), [] {
    auto *d = new CompassDialog(158.0, 292.0, 47.3, passTrack(), QStringLiteral("AO-91"), passStart(),
                                QStringLiteral("JO62qm"));
    return static_cast<QWidget *>(d);
}});

// With service lines below the plot, and the maximum computed without a track.
const screens::Registrar services({QStringLiteral("skyplot_dialog_services"), QSize(420, 620), [] {
    auto *d = new CompassDialog(350.0, 10.0, 82.0, std::nullopt, QStringLiteral("ISS"), passStart(),
                                QStringLiteral("FN31pr"));
    return static_cast<QWidget *>(d);
}});

// Only azimuths, no catalogue row, no start and no grid.
const screens::Registrar sparse({QStringLiteral("skyplot_dialog_sparse"), QSize(420, 520), [] {
    auto *d = new CompassDialog(45.0, 130.0, std::nullopt, std::nullopt, QStringLiteral("UmKA-1 (RS40S)"),
                                std::nullopt, QString());
    return static_cast<QWidget *>(d);
}});

// The picture that save and share write.
const screens::Registrar exportPicture({QStringLiteral("skyplot_export"), QSize(400, 620), [] {
    auto *d = new CompassDialog(158.0, 292.0, 47.3, passTrack(), QStringLiteral("ISS"), passStart(),
                                QStringLiteral("JO62qm"));
    QWidget *picture = d->exportWidget();
    picture->setParent(nullptr);
    return picture;
}});

} // namespace
