#include "screens.h"

#include "desk/desk_tracking_page.h"
#include "platform/clock.h"
#include "rig_control/widgets/rig_status_chip.h"
#include "utils/theme_colors.h"
#include "widgets/rig_status_dot.h"
#include "widgets/rotor_status_dot.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPalette>

namespace {

// Two rows one second apart, so the page shows a range rate as well as a look angle.
void feed(DeskTrackingPage *page, double lat, double lon)
{
    QCoreApplication::processEvents(); // let the first fetch end before the rows go in
    const qint64 now = Clock::instance().nowMs() / 1000;
    const auto row = [&](qint64 t, double alt) {
        return PositionRow{{"satlatitude", lat}, {"satlongitude", lon}, {"sataltitude", alt}, {"timestamp", t}};
    };
    page->state()->setBuffer({row(now - 1, 421.0)});
    page->state()->setBuffer({row(now, 424.5)});
}

const screens::Registrar deskPage({QStringLiteral("desk_page"), QSize(600, 560), [] {
    const QDateTime now = Clock::instance().nowUtc();
    auto *page = new DeskTrackingPage(25544, QStringLiteral("ISS"), 52.52, 13.40, now.addSecs(-120), now.addSecs(420));
    feed(page, 55.1, 16.9);
    return static_cast<QWidget *>(page);
}});

const screens::Registrar deskPageGeo({QStringLiteral("desk_page_geo"), QSize(600, 520), [] {
    auto *page = new DeskTrackingPage(43700, QStringLiteral("QO-100"), 52.52, 13.40, std::nullopt, std::nullopt);
    return static_cast<QWidget *>(page);
}});

const screens::Registrar deskPageWaiting({QStringLiteral("desk_page_no_key"), QSize(600, 420), [] {
    auto *page = new DeskTrackingPage(25544, QStringLiteral("ISS"), 52.52, 13.40, std::nullopt, std::nullopt);
    QCoreApplication::processEvents();
    return static_cast<QWidget *>(page);
}});

// The chips as the app bar shows them: the two live ones (no pass, so grey) and
// the other colours they take.
const screens::Registrar chips({QStringLiteral("desk_status_chips"), QSize(420, 64), [] {
    auto *bar = new QWidget();
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, ThemeColors::appBarColor());
    bar->setPalette(pal);
    auto *row = new QHBoxLayout(bar);
    row->addWidget(new RotorStatusDot([] {}));
    row->addWidget(new RigStatusDot([] {}));
    const auto chip = [](QRgb color, const char *label) {
        return new RigStatusChip(QColor::fromRgba(color), QString::fromLatin1(label), RigStatusChip::standardLabelFont(),
                                 RigStatusChip::standardLabelColor(), RigStatusChip::standardBorderColor());
    };
    row->addWidget(chip(0xFF00E676, "CAT"));
    row->addWidget(chip(0xFFFFB300, "ROT"));
    row->addWidget(chip(0xFFF57C00, "CAT"));
    row->addStretch(1);
    return bar;
}});

} // namespace
