#include "screens.h"

#include "globaldata.h"
#include "platform/clock.h"
#include "skedwire_page.h"
#include "widgets/skedwire_announce_sheet.h"
#include "widgets/skedwire_share_card.h"

#include <QDateTime>

namespace {

namespace skedwire_screens_detail {

QList<SkedwireRecord> sampleRecords()
{
    const qint64 now = Clock::instance().nowMs();
    auto at = [now](qint64 minutes) {
        return QDateTime::fromMSecsSinceEpoch(now + minutes * 60'000, Qt::UTC).toString(Qt::ISODate).toStdString();
    };
    return {
        SkedwireRecord{{"callsign", "EA4XYZ"}, {"satellite", {{"name", "SO-50"}}}, {"grids", {"IN80", "IN81"}},
                       {"aos_at", at(30)}, {"los_at", at(42)}, {"mode", "FM"}, {"mhz", 436.795}, {"mhz_direction", "down"},
                       {"comment", "Rover on the grid line, QRV with a handheld"}},
        SkedwireRecord{{"callsign", "K5ABC"}, {"satellite_name", "RS-44"}, {"grid", "DM79"}, {"aos", at(95)},
                       {"los", at(110)}, {"mode", "SSB"}},
        SkedwireRecord{{"user", {{"callsign", "JA1QRP"}}}, {"sat", "AO-91"}, {"locator", "PM95"}, {"start", at(200)}},
    };
}

QWidget *pageWith(const QList<SkedwireRecord> &records, int unreadable)
{
    SkedwireCache::alerts = records;
    SkedwireCache::unreadable = unreadable;
    SkedwireCache::loaded = true;
    return new SkedwirePage();
}

const screens::Registrar tiles({QStringLiteral("skedwire_page_tiles"), QSize(420, 720),
                                [] { return pageWith(sampleRecords(), 2); }});

const screens::Registrar unreadableOnly({QStringLiteral("skedwire_page_unreadable_hint"), QSize(420, 400),
                                         [] { return pageWith({}, 3); }});

const screens::Registrar shareOne({QStringLiteral("skedwire_sharecard_one"), QSize(640, 280), [] {
    return new SkedwireShareCard(SkedwirePageState::shareData(sampleRecords().first()), true);
}});

const screens::Registrar shareAll({QStringLiteral("skedwire_sharecard_all"), QSize(640, 560), [] {
    QList<ActivationView> views;
    for (const SkedwireRecord &record : sampleRecords())
        views.append(SkedwirePageState::shareData(record));
    return SkedwireShareCard::buildAll(views);
}});

const screens::Registrar sheet({QStringLiteral("skedwire_announce_sheet_form"), QSize(460, 640),
                                [] { return new SkedwireAnnounceSheet(QStringLiteral("screens-key")); }});

const screens::Registrar outcome({QStringLiteral("skedwire_announced_panel"), QSize(420, 320), [] {
    const SkedwireRecord record{{"callsign", "N0CALL"}, {"satellite", {{"name", "SO-50"}}}, {"grids", {"FN31", "FN32"}},
                                {"aos_at", "2026-01-01T10:15:00"}, {"los_at", "2026-01-01T10:27:00Z"},
                                {"max_elevation", 47.25}, {"mode", "FM"}, {"mhz", "436.795"}, {"mhz_direction", "down"},
                                {"url", "https://skedwire.invalid/a/1"}};
    auto *panel = new SkedwireAnnouncedPanel(record, GlobalData::languageCode);
    panel->setAutoFillBackground(true);
    return panel;
}});

} // namespace skedwire_screens_detail

} // namespace
