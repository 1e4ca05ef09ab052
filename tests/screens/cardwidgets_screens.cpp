/*
 * Registers screenshot screens for the small card widgets: azimuth compasses, service frequency
 * rows, AMSAT status dots, the AMSAT status dialog and its share picture. Each Registrar pairs a
 * screen name and size with a factory lambda that builds and returns the widget. host() wraps a
 * layout in a card-coloured widget that follows dark mode and mirrors for right-to-left languages.
 * seedSnapshot() builds an AmsatSnapshot relative to Clock's current time, writes it to the
 * AmsatStatusService cache, resets the service and loads it back from disk, so the dots and the
 * dialog read seeded data. Every AMSAT screen except the dots screen seeds first; the dots screen
 * builds one dot before seeding so that dot is made while nothing is loaded.
 */
#include "screens.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "globaldata.h"
#include "globallables.h"
#include "platform/clock.h"
#include "services/amsat_status_service.h"
#include "support/test_support.h"
#include "utils/theme_colors.h"
#include "widgets/amsat_status_dialog.h"
#include "widgets/amsat_status_dot.h"
#include "widgets/azimuth_compass.h"
#include "widgets/service_freq_row.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

namespace cardwidgets_screens_detail {

// A card-coloured host so the small views show on the theme they live on.
QWidget *host(QLayout *layout)
{
    auto *w = new QWidget();
    // Without auto fill, the Window colour set below is never painted and the host shows whatever
    // lies behind it.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ThemeColors::cardBackgroundColor());
    // The text colour is chosen from GlobalData::darkModeEnabled once, when the host is built, so
    // a later theme switch does not recolour it.
    pal.setColor(QPalette::WindowText, GlobalData::darkModeEnabled ? QColor(Qt::white) : QColor(0x0D, 0x2B, 0x45));
    w->setPalette(pal);
    w->setLayout(layout);
    // Mirrors the whole host for right-to-left languages, so the screens show the layout direction
    // the app would use.
    if (globallables::isRtlLang(GlobalData::languageCode))
        w->setLayoutDirection(Qt::RightToLeft);
    return w;
}

QLabel *caption(const QString &text)
{
    auto *l = new QLabel(text);
    QFont f = l->font();
    // A pixel size, not a point size, so captions keep the same height at any screen density.
    f.setPixelSize(11);
    l->setFont(f);
    return l;
}

AmsatReport report(const char *status, const char *call, const char *grid, const QDateTime &at, bool corrected = false)
{
    // The two report strings and the grid are read as UTF-8, and corrected is false unless a
    // caller passes true.
    return AmsatReport{QString::fromUtf8(status), QString::fromUtf8(call), QString::fromUtf8(grid), at, corrected};
}

// A snapshot fetched a minute ago with two days of cells for a handful of satellites.
void seedSnapshot()
{
    // Every time comes from Clock, so a fixed test clock gives the same cells on every run.
    const QDateTime now = Clock::instance().nowUtc();
    const QDateTime today(now.date(), QTime(0, 0), Qt::UTC);
    const QDateTime yesterday = today.addDays(-1);
    // Slots count down in two-hour steps from 22:00 UTC; for example, 15:00 gives (22 - 15) / 2 =
    // 3, and 23:00 gives -1 / 2, which truncates to 0. qBound keeps the result in 0..11, and hours
    // 00 and 01 give 11.
    const int slotNow = qBound(0, (22 - now.time().hour()) / 2, 11);
    AmsatSnapshot s;
    s.fetchedAtUtc = now.addSecs(-60);
    // Builds one day cell; the reports list is moved into it.
    auto c = [](const QDateTime &day, int slot, AmsatStatusKind kind, QList<AmsatReport> reports = {}) {
        return AmsatDayCell{day, slot, kind, std::move(reports)};
    };
    QList<AmsatDayCell> fm;
    // Today's FM cells run from the current slot to slot 11. Slots 1, 5 and 9 are noSignal and the
    // rest are active. The first report lands ten minutes into the slot's start hour, so slot 3
    // gives 16:10 UTC, and the second lands at 16:25. The second report is marked corrected on
    // slots 0, 3, 6 and 9.
    for (int slot = slotNow; slot < 12; ++slot)
        fm.append(c(today, slot, slot % 4 == 1 ? AmsatStatusKind::noSignal : AmsatStatusKind::active,
                    {report("Heard", "K1AB", "FN42", today.addSecs((22 - 2 * slot) * 3600 + 600)),
                     report("Not Heard", "DL2XYZ", "", today.addSecs((22 - 2 * slot) * 3600 + 1500), slot % 3 == 0)}));
    // Yesterday gets six telemetry cells on the even slots 0 to 10, and slot 4 is a conflict.
    for (int slot = 0; slot < 12; slot += 2)
        fm.append(c(yesterday, slot, slot == 4 ? AmsatStatusKind::conflict : AmsatStatusKind::telemetry,
                    {report("Telemetry Only", "VK3ABC", "QF22", yesterday.addSecs((22 - 2 * slot) * 3600))}));
    // AO-91 gets three rows: FM with all the cells above, a V/U voice repeater row with a single
    // crewActive cell from yesterday, and an SSB row whose only cell is empty.
    s.rowsByLocalKey[QStringLiteral("AO-91")] = {
        AmsatRow{QStringLiteral("AO-91"), QStringLiteral("AO-91"), QStringLiteral("FM"), fm},
        AmsatRow{QStringLiteral("AO-91_VU"), QString(), QStringLiteral("V/U_FM_VOICE_REPEATER"),
                 {c(yesterday, 3, AmsatStatusKind::crewActive, {report("Crew Active", "NA1SS", "", yesterday.addSecs(16 * 3600))})}},
        AmsatRow{QStringLiteral("AO-91_SSB"), QString(), QStringLiteral("SSB"),
                 {c(today, slotNow, AmsatStatusKind::empty)}},
    };
    // The dropdown lists APRS_DIGI and SSTV, modes that have no row in the snapshot.
    s.allDropdownModesByLocalKey[QStringLiteral("AO-91")] = {QStringLiteral("FM"), QStringLiteral("APRS_DIGI"),
                                                              QStringLiteral("SSTV")};
    // Gives a satellite a single FM row with one cell of the given kind in the current slot, so
    // its dot shows that kind.
    auto one = [&](const char *name, AmsatStatusKind kind) {
        s.rowsByLocalKey[QString::fromUtf8(name)] = {AmsatRow{QString::fromUtf8(name), QString(), QStringLiteral("FM"),
                                                              {c(today, slotNow, kind, {report("Heard", "K1AB", "", now)})}}};
    };
    one("ISS", AmsatStatusKind::crewActive);
    one("SO-50", AmsatStatusKind::telemetry);
    one("PO-101", AmsatStatusKind::noSignal);
    one("IO-117", AmsatStatusKind::conflict);
    // RS-44's only cell is three days old, outside the today-and-yesterday span of the other
    // cells.
    s.rowsByLocalKey[QStringLiteral("RS-44")] = {AmsatRow{QStringLiteral("RS-44"), QString(), QStringLiteral("SSB"),
                                                          {c(today.addDays(-3), 0, AmsatStatusKind::active)}}};
    // The order matters: the cache is written first, then the in-memory state is dropped, then it
    // is loaded from disk. Readers therefore see the snapshot as it comes back through the disk
    // cache.
    runTask(AmsatStatusService::instance().writeCache(s));
    AmsatStatusService::instance().resetForTests();
    runTask(AmsatStatusService::instance().ensureDiskLoaded());
}

} // namespace cardwidgets_screens_detail

using namespace cardwidgets_screens_detail;

const screens::Registrar compass({QStringLiteral("card_compass"), QSize(420, 200), [] {
    auto *grid = new QGridLayout();
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(10);
    // Four AOS/LOS cases: both azimuths with AOS below LOS, both with AOS above LOS, LOS alone,
    // and neither.
    const struct { std::optional<double> aos; std::optional<double> los; const char *text; } cases[] = {
        {20, 200, "20 → 200"}, {300, 100, "300 → 100"}, {std::nullopt, 135, "LOS only"}, {std::nullopt, std::nullopt, "none"}};
    int col = 0;
    // Each case fills one column: a caption in row 0, then the compass at 30, 40 and 56 in rows 1
    // to 3.
    for (const auto &c : cases) {
        int row = 0;
        grid->addWidget(caption(QString::fromUtf8(c.text)), row++, col, Qt::AlignHCenter);
        for (double size : {30.0, 40.0, 56.0})
            grid->addWidget(new AzimuthCompass(c.aos, c.los, size), row++, col, Qt::AlignHCenter);
        ++col;
    }
    return host(grid);
}});

const screens::Registrar compassLarge({QStringLiteral("card_compass_large"), QSize(220, 220), [] {
    auto *l = new QVBoxLayout();
    // A single compass at 200 in a 220 square screen.
    l->addWidget(new AzimuthCompass(45, 260, 200), 0, Qt::AlignCenter);
    return host(l);
}});

const screens::Registrar serviceRow({QStringLiteral("card_service_row"), QSize(420, 240), [] {
    auto *l = new QVBoxLayout();
    l->setContentsMargins(12, 12, 12, 12);
    const QColor label = GlobalData::darkModeEnabled ? QColor(0x90, 0xCA, 0xF9) : QColor(0x0D, 0x47, 0xA1);
    const QColor value = GlobalData::darkModeEnabled ? QColor(Qt::white) : QColor(0x0D, 0x2B, 0x45);
    // Two names at size 10 without the unit flag, then ISS twice at size 13 with it.
    for (const auto &[name, size, unit] : {std::tuple("ISS", 10.0, false), std::tuple("UmKA-1 (RS40S)", 10.0, false),
                                            std::tuple("ISS", 13.0, true), std::tuple("ISS", 13.0, true)}) {
        l->addWidget(caption(QString::fromUtf8(name)));
        auto *row = new ServiceFreqRow(QString::fromUtf8(name), label, value, size, unit);
        // Each pass adds a caption and then a row. The count reaches 7 only after the fourth
        // caption (after the third it is 5), so only the last ISS row is narrowed to 150.
        if (size == 13.0 && l->count() > 6)
            row->setFixedWidth(150); // a narrow cell cuts the text at its edge
        l->addWidget(row);
    }
    l->addWidget(caption(QStringLiteral("AO-91 (no services, empty row below)")));
    l->addWidget(new ServiceFreqRow(QStringLiteral("AO-91"), label, value, 10, false));
    l->addStretch(1);
    return host(l);
}});

const screens::Registrar dots({QStringLiteral("amsat_dots"), QSize(460, 120), [] {
    // Clears the service before the first dot is built, so column 0 shows a dot with no snapshot
    // loaded.
    AmsatStatusService::instance().resetForTests();
    auto *grid = new QGridLayout();
    grid->setContentsMargins(12, 12, 12, 12);
    grid->addWidget(caption(QStringLiteral("loading")), 0, 0);
    grid->addWidget(new AmsatStatusDot(QStringLiteral("AO-91"), std::nullopt), 1, 0);
    seedSnapshot();
    int col = 1;
    // XW-2A has no row in the seeded snapshot. Each name gets a live dot in row 1 and a static one
    // in row 2.
    for (const char *name : {"AO-91", "ISS", "SO-50", "PO-101", "IO-117", "RS-44", "XW-2A"}) {
        grid->addWidget(caption(QString::fromUtf8(name)), 0, col);
        grid->addWidget(new AmsatStatusDot(QString::fromUtf8(name), std::nullopt), 1, col);
        grid->addWidget(new AmsatStatusDotStatic(QString::fromUtf8(name)), 2, col);
        ++col;
    }
    return host(grid);
}});

const screens::Registrar dialog({QStringLiteral("amsat_status_dialog"), QSize(360, 560), [] {
    seedSnapshot();
    auto *d = new AmsatStatusDialog(QStringLiteral("AO-91"), QStringLiteral("FM"));
    const QList<AmsatRow> rows = AmsatStatusService::instance().rowsFor(QStringLiteral("AO-91"));
    // Picks the first cell of the first row that rowsFor returns; the seeded AO-91 has three rows,
    // so both first() calls have data.
    d->selectCell(rows.first(), rows.first().cells.first());
    d->toggleSource();
    return static_cast<QWidget *>(d);
}});

const screens::Registrar dialogEmpty({QStringLiteral("amsat_status_dialog_untracked"), QSize(360, 220), [] {
    seedSnapshot();
    // XW-2A is absent from the snapshot and no mode is given.
    return static_cast<QWidget *>(new AmsatStatusDialog(QStringLiteral("XW-2A"), std::nullopt));
}});

const screens::Registrar picture({QStringLiteral("amsat_share_picture"), QSize(300, 254), [] {
    seedSnapshot();
    // The dialog lives on this lambda's stack and is destroyed when the lambda returns. Only the
    // card built from shareContent() is returned.
    AmsatStatusDialog d(QStringLiteral("AO-91"), QStringLiteral("FM"));
    const QList<AmsatRow> rows = AmsatStatusService::instance().rowsFor(QStringLiteral("AO-91"));
    d.selectCell(rows.first(), rows.first().cells.first());
    return static_cast<QWidget *>(new AmsatShareCard(d.shareContent()));
}});

} // namespace
