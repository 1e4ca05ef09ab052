/*
 * Registers the Skedwire page, its share cards, the announce sheet and the announced panel. Sample
 * records are timed relative to the Clock's current time and spell the same facts with different
 * keys. Some page screens write the SkedwireCache statics directly. Others reset the cache and run
 * a real load against a loopback HTTP server, or against a local port when no body is given. The
 * sheet screens fill the sheet's state and then emit changed so the sheet redraws.
 */
#include "screens.h"

#include "endpoints.h"
#include "globaldata.h"
#include "n2yo_service.h"
#include "platform/clock.h"
#include "skedwire_page.h"
#include "support/loopback_http_server.h"
#include "support/test_support.h"
#include "widgets/pushed_page.h"
#include "widgets/skedwire_announce_sheet.h"
#include "widgets/skedwire_share_card.h"

#include <QDateTime>

namespace {

namespace skedwire_screens_detail {

QList<SkedwireRecord> sampleRecords()
{
    const qint64 now = Clock::instance().nowMs();
    // at(m) is now plus m × 60 000 ms, as an ISO UTC string, so at(30) is 30 minutes ahead of the
    // Clock.
    auto at = [now](qint64 minutes) {
        return QDateTime::fromMSecsSinceEpoch(now + minutes * 60'000, Qt::UTC).toString(Qt::ISODate).toStdString();
    };
    // There are three records, each using different key names for the callsign, satellite, grid
    // and times.
    return {
        SkedwireRecord{{"callsign", "EA4XYZ"}, {"satellite", {{"name", "SO-50"}}}, {"grids", {"IN80", "IN81"}},
                       {"aos_at", at(30)}, {"los_at", at(42)}, {"mode", "FM"}, {"mhz", 436.795}, {"mhz_direction", "down"},
                       {"comment", "Rover on the grid line, QRV with a handheld"}},
        SkedwireRecord{{"callsign", "K5ABC"}, {"satellite_name", "RS-44"}, {"grid", "DM79"}, {"aos", at(95)},
                       {"los", at(110)}, {"mode", "SSB"}},
        SkedwireRecord{{"user", {{"callsign", "JA1QRP"}}}, {"sat", "AO-91"}, {"locator", "PM95"}, {"start", at(200)}},
    };
}

// The page under the app bar the shell pushes it with, its actions in the bar.
QWidget *pushed(SkedwirePage *page)
{
    return new PushedPage(page, QStringLiteral("Skedwire"));
}

QWidget *pageWith(const QList<SkedwireRecord> &records, int unreadable)
{
    // Setting loaded to true lets the page show these records and the unreadable count, e.g. 2,
    // without loading anything.
    SkedwireCache::alerts = records;
    SkedwireCache::unreadable = unreadable;
    SkedwireCache::loaded = true;
    return pushed(new SkedwirePage());
}

// A first opening whose shown load ends against an activation service on
// this machine answering with body (none: nothing listens).
QWidget *pageAfterLoad(const std::optional<QByteArray> &body)
{
    // The server is static and lives for the whole run; each call with a body adds or replaces the
    // /api/alerts route.
    static LoopbackHttpServer service;
    // Resetting the cache stops an earlier screen's records from appearing here.
    SkedwireCache::resetForTests();
    Endpoints e = Endpoints::current();
    // Without a body the base stays at port 9 on this machine; the error-hint screen uses this
    // case.
    e.skedwireBase = QStringLiteral("http://127.0.0.1:9");
    if (body) {
        // The route serves the body as JSON; "[]" gives the empty-hint screen.
        service.route("/api/alerts", LoopbackHttpServer::Reply::json(*body));
        e.skedwireBase = service.baseUrl();
    }
    Endpoints::set(e);
    auto *page = new SkedwirePage();
    // runTask completes the load before the page is wrapped and returned.
    runTask(page->state()->load(false));
    return pushed(page);
}

// Five passes of AO-91 over the home grid, the second one chosen.
SkedwireAnnounceSheet *sheetWithPasses()
{
    QByteArray passes;
    // Times are in seconds, starting one hour after now.
    const qint64 start = Clock::instance().nowMs() / 1000 + 3600;
    for (int i = 0; i < 5; ++i) {
        // Passes start 6000 s apart; each peaks 300 s and ends 600 s after its start. maxEl runs
        // 12.5, 21.5, 30.5, 39.5 and 48.5.
        const qint64 aos = start + qint64(i) * 6000;
        // A leading comma on every object after the first makes the pieces one JSON array.
        passes += (i ? "," : "") + QByteArray(R"({"startAz":311.2,"startUTC":)") + QByteArray::number(aos)
                  + R"(,"maxAz":35.1,"maxEl":)" + QByteArray::number(12.5 + 9 * i) + R"(,"maxUTC":)"
                  + QByteArray::number(aos + 300) + R"(,"endAz":118.3,"endUTC":)" + QByteArray::number(aos + 600) + "}";
    }
    auto *sheet = new SkedwireAnnounceSheet(QStringLiteral("screens-key"));
    SkedwireAnnounceSheetState *state = sheet->state();
    state->satellites = {QStringLiteral("AO-91"), QStringLiteral("SO-50")};
    state->selectedSatellite = QStringLiteral("AO-91");
    state->callsign = QStringLiteral("N0CALL");
    state->grids = QStringLiteral("FN31");
    state->comment = QStringLiteral("Portable from the hill top");
    // The array is wrapped in an object with info and passes and parsed by passesFromBody, so the
    // state holds parsed passes.
    state->passes = N2YOService::passesFromBody(QString::fromLatin1(R"({"info":{"satid":43017},"passes":[)" + passes + "]}"),
                                                QStringLiteral("AO-91"));
    // Index 1 selects the second pass.
    state->selectedPass = 1;
    // The state was changed directly, so changed is emitted to make the sheet redraw.
    Q_EMIT state->changed();
    return sheet;
}

const screens::Registrar tiles({QStringLiteral("skedwire_page_tiles"), QSize(420, 720),
                                [] { return pageWith(sampleRecords(), 2); }});

const screens::Registrar unreadableOnly({QStringLiteral("skedwire_page_unreadable_hint"), QSize(420, 400),
                                         [] { return pageWith({}, 3); }});

const screens::Registrar emptyHint({QStringLiteral("skedwire_page_empty_hint"), QSize(420, 400),
                                     [] { return pageAfterLoad(QByteArray("[]")); }});

const screens::Registrar errorHint({QStringLiteral("skedwire_page_error_hint"), QSize(420, 400),
                                     [] { return pageAfterLoad(std::nullopt); }});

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

const screens::Registrar sheetPasses({QStringLiteral("skedwire_announce_sheet_passes"), QSize(460, 600),
                                       [] { return sheetWithPasses(); }});

const screens::Registrar sheetError({QStringLiteral("skedwire_announce_sheet_error"), QSize(460, 600), [] {
    SkedwireAnnounceSheet *sheet = sheetWithPasses();
    // The error is set on a sheet that already has passes, and changed is emitted again so the
    // error is shown.
    sheet->state()->error = QStringLiteral("Keep the comment to 50 characters.");
    Q_EMIT sheet->state()->changed();
    return sheet;
}});

const screens::Registrar outcome({QStringLiteral("skedwire_announced_panel"), QSize(420, 320), [] {
    const SkedwireRecord record{{"callsign", "N0CALL"}, {"satellite", {{"name", "SO-50"}}}, {"grids", {"FN31", "FN32"}},
                                {"aos_at", "2026-01-01T10:15:00"}, {"los_at", "2026-01-01T10:27:00Z"},
                                {"max_elevation", 47.25}, {"mode", "FM"}, {"mhz", "436.795"}, {"mhz_direction", "down"},
                                {"url", "https://skedwire.invalid/a/1"}};
    // The panel takes the variant's language code from GlobalData.
    auto *panel = new SkedwireAnnouncedPanel(record, GlobalData::languageCode);
    // Auto-fill paints the panel's background so the render is not left transparent.
    panel->setAutoFillBackground(true);
    return panel;
}});

} // namespace skedwire_screens_detail

} // namespace
