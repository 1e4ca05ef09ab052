// The APRS session of the map page: one APRS-IS client at a time, the stations
// heard, the gateways that heard them and the operator's own last positions.
#include "grid_locator/grid_locator_state.h"

#include "aprs/aprs_is_source.h"
#include "aprs/aprs_location_lookup.h"
#include "aprs/aprs_message.h"
#include "aprs/aprs_messenger.h"
#include "aprs/lat_lon_to_grid.h"
#include "globaldata.h"
#include "platform/async_util.h"
#include "platform/completer.h"
#include "platform/preference_store.h"
#include "services/diagnostics_service.h"
#include "settings/secret_mirrors.h"
#include "utils/error_sanitizer.h"

namespace {

// Clears the busy flag on every way out of a start, resume or reconnect.
struct BusyGuard {
    // A guarded pointer, so the destructor writes nothing when the page state was destroyed while
    // the owning coroutine was suspended.
    QPointer<GridLocatorPageState> state;
    // Runs when the coroutine frame that holds the guard ends, on each co_return and also when an
    // exception leaves it. Callers therefore set aprsBusy only once and never clear it by hand.
    ~BusyGuard()
    {
        if (state)
            state->aprsBusy = false;
    }
};

// The messenger's line sink. A client already gone yields false instead of a call on a deleted
// object; otherwise it yields the client's own send result.
QCoro::Task<bool> sendVia(QPointer<AprsIsSource> client, QString line)
{
    if (!client)
        co_return false;
    co_return co_await client->send(std::move(line));
}

// The pointer is checked again after the await because the client can be destroyed while it
// disposes. deleteLater leaves the deletion to the event loop, after any of the client's queued
// signals.
QCoro::Task<> disposeClient(QPointer<AprsIsSource> client)
{
    if (!client)
        co_return;
    co_await client->dispose();
    if (client)
        client->deleteLater();
}

// Parameters are taken by value and the page through a QPointer, because the lookup outlives the
// call that started it.
QCoro::Task<> lookUpHeardBy(QPointer<GridLocatorPageState> self, QString callsign, QString key, QDateTime heardAt)
{
    const std::optional<AprsLocation> location = co_await AprsLocationLookup::instance().lookup(callsign, key);
    // An answer for a session that was cleared meanwhile is not kept.
    if (!self || !self->mounted() || !location || !self->heardByPending.contains(callsign))
        co_return;
    self->safeSetState([&] {
        // An existing entry is updated in place and an unknown one is appended, so each call sign
        // appears once in heardBy.
        for (HeardByEntry &e : self->heardBy) {
            if (e.callsign == callsign) {
                e.location = *location;
                e.time = heardAt;
                return;
            }
        }
        self->heardBy.append(HeardByEntry{callsign, *location, heardAt});
    });
}

// The base call without its SSID, upper-cased: "ab1cd-9" gives "AB1CD" and "ab1cd" gives "AB1CD".
// Own-station checks and historical lookups compare call signs in this form.
QString beforeFirstDash(const QString &call)
{
    const qsizetype dash = call.indexOf(u'-');
    return (dash < 0 ? call : call.left(dash)).toUpper();
}

} // namespace

// The task is moved into a shared_ptr so the copyable lambda handed to detach can own it and await
// it later. Errors escaping it are sanitised and recorded under "AprsSession" instead of reaching
// the caller.
void GridLocatorPageState::runAprsDetached(QCoro::Task<> task)
{
    auto shared = std::make_shared<QCoro::Task<>>(std::move(task));
    async_util::detach([shared]() -> QCoro::Task<> { co_await std::move(*shared); }, [](const QString &error) {
        DiagnosticsService::instance().recordError(error_sanitizer::sanitiseError(error), QString(),
                                                   QStringLiteral("AprsSession"));
    });
}

// The client is parented to the page state and stored in aprsSource before the caller awaits
// anything. It replaces aprsStreamSubs outright, so releaseAprsClient must run first or an older
// client's connections stay live.
AprsIsSource *GridLocatorPageState::makeAprsClient()
{
    auto *client = new AprsIsSource(this);
    aprsSource = client;
    aprsStreamSubs = {
        connect(client, &AprsIsSource::stations, this, &GridLocatorPageState::onAprsStation),
        connect(client, &AprsIsSource::errors, this, &GridLocatorPageState::onAprsError),
        connect(client, &AprsIsSource::auxiliary, this, &GridLocatorPageState::onAprsAuxiliary),
    };
    return client;
}

QCoro::Task<> GridLocatorPageState::releaseAprsClient()
{
    // Unsubscribed first, so no event of the released client reaches the page.
    for (const auto &c : std::exchange(aprsStreamSubs, {}))
        disconnect(c);
    detachAprsMessaging();
    // Copied to a local and cleared at once, so aprsSource is already null while the old client
    // disposes and a new connect can proceed.
    QPointer<AprsIsSource> client = aprsSource;
    aprsSource.clear();
    co_await disposeClient(client);
}

QCoro::Task<bool> GridLocatorPageState::connectAprsClient(QString call)
{
    QPointer<GridLocatorPageState> self(this);
    // The passcode's mirror may still wait for the keychain.
    co_await secret_mirrors::filled();
    if (!self)
        co_return false;
    // Messaging is attached before open, so messages and verification changes emitted during the
    // handshake already have a receiver.
    AprsIsSource *client = makeAprsClient();
    QPointer<AprsIsSource> mine(client);
    attachAprsMessaging(client, call);
    // The passcode is read only after the mirrors were filled above.
    const AprsIsResult opened = co_await client->open(call, GlobalData::aprsIsPasscode);
    if (!self)
        co_return false;
    if (!opened.ok) {
        // The client's own text is queued on its error stream: let it reach the bar first.
        co_await yieldToEventLoop();
        if (self)
            co_await shutdownAprs();
        co_return false;
    }
    // A different aprsSource means another connect or a release replaced this client during open.
    // The newer state stays, and this client is disposed without touching it.
    if (!m_mounted || aprsSource != mine) {
        co_await disposeClient(mine);
        co_return false;
    }
    co_return true;
}

// One messenger lives across reconnects. reset runs only when the normalized call differs, so
// reconnecting with the same call keeps the conversation. Verification starts as unknown until the
// client reports it.
void GridLocatorPageState::attachAprsMessaging(AprsIsSource *client, const QString &callsign)
{
    const QString call = AprsIsSource::normalize(callsign);
    if (!aprsMessenger)
        aprsMessenger = new AprsMessenger(call, this);
    else if (aprsMessenger->myCall() != call)
        aprsMessenger->reset(call);
    QPointer<AprsIsSource> guarded(client);
    // The sink holds a guarded pointer, so a line sent after this client is released yields false
    // instead of reaching it.
    aprsMessenger->setLineSink([guarded](QString line) { return sendVia(guarded, std::move(line)); });
    aprsMessenger->setVerified(std::nullopt);
    // Recorded so onAprsCallsignChangedTask can tell a passcode change from an unchanged setting.
    aprsPasscodeInUse = GlobalData::aprsIsPasscode;
    // Subscriptions of the previous client are dropped first, so a reattach never delivers a
    // message twice.
    for (const auto &c : std::exchange(aprsMessageSubs, {}))
        disconnect(c);
    aprsMessageSubs = {
        connect(client, &AprsIsSource::messages, this, &GridLocatorPageState::onAprsMessage),
        connect(client, &AprsIsSource::verifiedChanged, this, [this](std::optional<bool> verified) {
            if (aprsMessenger)
                aprsMessenger->setVerified(verified);
            // An empty update, only to request a redraw of the verification state.
            safeSetState([] {});
        }),
    };
}

// With an empty sink the messenger has nowhere to send lines until the next attach.
void GridLocatorPageState::detachAprsMessaging()
{
    for (const auto &c : std::exchange(aprsMessageSubs, {}))
        disconnect(c);
    if (aprsMessenger) {
        aprsMessenger->setLineSink({});
        aprsMessenger->setVerified(std::nullopt);
    }
}

// aprsBusy rejects a second toggle while a start or stop is still awaiting. After a successful
// connect the order is: mark on, pulse, redraw timer, first historical seed, then the refresh
// timer.
QCoro::Task<> GridLocatorPageState::toggleAprs()
{
    if (aprsBusy)
        co_return;
    aprsBusy = true;
    QPointer<GridLocatorPageState> self(this);
    BusyGuard guard{self};
    if (aprsOn) {
        co_await shutdownAprs();
        co_return;
    }
    // A call sign made only of whitespace counts as none.
    const QString call = GlobalData::aprsCallsign;
    if (call.trimmed().isEmpty()) {
        if (m_mounted)
            Q_EMIT warningRequested(aprsNoCallText);
        co_return;
    }
    if (!co_await connectAprsClient(call))
        co_return;
    // aprsOn is set only after the client connected. A failed connect already ran shutdownAprs
    // inside connectAprsClient.
    safeSetState([&] {
        aprsOn = true;
        aprsCallsignInUse = AprsIsSource::normalize(call);
    });
    startAprsPulseTimer();
    startAprsRedrawTimer();
    // Detached, so the toggle finishes without waiting on the network. aprsCallsignInUse was set
    // just above.
    runAprsDetached(seedFromHistorical(aprsCallsignInUse.value_or(QString())));
    startAprsHistoricalRefreshTimer();
}

// Clearing the pause flags keeps a later return from navigation from reconnecting. clearStations
// is false after a stream error, so the stations heard stay drawn. The busy flag is left to the
// caller.
QCoro::Task<> GridLocatorPageState::shutdownAprs(bool clearStations)
{
    QPointer<GridLocatorPageState> self(this);
    aprsPausedByRoute = false;
    aprsPausedByTab = false;
    stopAprsPulseTimer();
    stopAprsRedrawTimer();
    aprsHistoricalTimer.stop();
    co_await releaseAprsClient();
    if (!self)
        co_return;
    if (clearStations) {
        aprsStations.clear();
        selectedAprsStation.reset();
        heardBy.clear();
        heardByPending.clear();
        selectedHeardByCall.reset();
        // Clearing heardByPending makes any lookUpHeardBy answer still on its way discard itself.
        AprsLocationLookup::instance().clear();
    }
    aprsCallsignInUse.reset();
    aprsOn = false;
    safeSetState([] {});
}

// aprsOn and the pulse timer stay untouched, which is how resumeAprsAfterNavigation knows a
// session was running.
QCoro::Task<> GridLocatorPageState::pauseAprsForNavigation()
{
    // The stations, selections and the pulse stay: the layer stays drawn.
    stopAprsRedrawTimer();
    aprsHistoricalTimer.stop();
    co_await releaseAprsClient();
}

// The layer is shut down fully when it was off, APRS was disabled in settings, or the call sign
// was cleared while paused. aprsOn stays true and the pulse keeps running, so neither is restarted
// here.
QCoro::Task<> GridLocatorPageState::resumeAprsAfterNavigation()
{
    if (!m_mounted || aprsBusy)
        co_return;
    aprsBusy = true;
    QPointer<GridLocatorPageState> self(this);
    BusyGuard guard{self};
    const QString call = GlobalData::aprsCallsign;
    if (!aprsOn || !GlobalData::aprsEnabled || call.trimmed().isEmpty()) {
        co_await shutdownAprs();
        co_return;
    }
    // A reconnect after a call-sign change may have run while paused.
    if (aprsSource) {
        co_await releaseAprsClient();
        if (!self)
            co_return;
    }
    if (!co_await connectAprsClient(call))
        co_return;
    aprsCallsignInUse = AprsIsSource::normalize(call);
    startAprsRedrawTimer();
    runAprsDetached(seedFromHistorical(*aprsCallsignInUse));
    startAprsHistoricalRefreshTimer();
    safeSetState([] {});
}

void GridLocatorPageState::onAprsCallsignChanged()
{
    runAprsDetached(onAprsCallsignChangedTask());
}

// Nothing happens when both the normalized call and the passcode match the running session. While
// another start or reconnect is busy, the change is not applied here.
QCoro::Task<> GridLocatorPageState::onAprsCallsignChangedTask()
{
    if (!m_mounted || !aprsOn)
        co_return;
    QPointer<GridLocatorPageState> self(this);
    const QString call = AprsIsSource::normalize(GlobalData::aprsCallsign);
    if (call.isEmpty()) {
        co_await shutdownAprs();
        if (self && m_mounted)
            Q_EMIT warningRequested(aprsCallClearedText);
        co_return;
    }
    if (aprsCallsignInUse == call && GlobalData::aprsIsPasscode == aprsPasscodeInUse)
        co_return;
    if (aprsBusy)
        co_return;
    aprsBusy = true;
    BusyGuard guard{self};
    // The call sign in use is reset before the release awaits, so a historical seed finishing
    // meanwhile sees a changed call and drops its results.
    aprsHistoricalTimer.stop();
    aprsCallsignInUse.reset();
    co_await releaseAprsClient();
    if (!self)
        co_return;
    // Stations and heard-by gateways belong to the old call, so they are cleared before the new
    // session connects.
    aprsStations.clear();
    heardBy.clear();
    heardByPending.clear();
    AprsLocationLookup::instance().clear();
    selectedAprsStation.reset();
    selectedHeardByCall.reset();
    // The messenger starts a new conversation only when the call itself changed.
    if (!co_await connectAprsClient(call))
        co_return;
    // The refresh timer is restarted, while the redraw and pulse timers kept running through the
    // reconnect.
    aprsCallsignInUse = call;
    runAprsDetached(seedFromHistorical(call));
    startAprsHistoricalRefreshTimer();
    safeSetState([] {});
}

// The station list stays unique by call sign, because a record is appended only when no entry
// matches. A known station moves its previous position into its history before being overwritten.
// Its heard-by set is merged, not replaced, and status and bulletins are left to onAprsAuxiliary.
// There is no redraw here; aprsRedrawTick draws the changes.
void GridLocatorPageState::onAprsStation(const AprsStation &s)
{
    if (!m_mounted)
        return;
    AprsStation *known = nullptr;
    for (AprsStation &e : aprsStations)
        if (e.callsign == s.callsign)
            known = &e;
    if (!known) {
        aprsStations.append(s);
    } else {
        AprsStation &e = *known;
        e.recordPositionFix(AprsPosition{e.lat, e.lon, e.heardAt});
        e.lat = s.lat;
        e.lon = s.lon;
        e.grid6 = s.grid6;
        e.comment = s.comment;
        e.symbol = s.symbol;
        e.weather = s.weather;
        e.courseDeg = s.courseDeg;
        e.speedKt = s.speedKt;
        e.altitudeFt = s.altitudeFt;
        e.phg = s.phg;
        e.stationType = s.stationType;
        e.heardAt = s.heardAt;
        for (const QString &call : s.rfHeardBy)
            e.addHeardBy(call);
    }
    // Lookups are scheduled for new and known stations alike; scheduleHeardByLookups skips
    // gateways already known or pending.
    if (!s.rfHeardBy.isEmpty())
        scheduleHeardByLookups(s.rfHeardBy, s.heardAt);
}

// A record is kept only for a station already heard; the first match takes it. Bulletins stay in
// arrival order, and a repeated id replaces that bulletin's text.
void GridLocatorPageState::onAprsAuxiliary(const AprsAuxiliary &a)
{
    if (!m_mounted)
        return;
    for (AprsStation &e : aprsStations) {
        if (e.callsign != a.from)
            continue;
        if (a.kind == QLatin1String("status")) {
            e.status = a.text;
        } else if (a.kind == QLatin1String("bulletin") && a.bulletinId) {
            if (!e.bulletins)
                e.bulletins = AprsOrderedMap{};
            auto it = std::find_if(e.bulletins->begin(), e.bulletins->end(),
                                   [&](const auto &p) { return p.first == *a.bulletinId; });
            if (it != e.bulletins->end())
                it->second = a.text;
            else
                e.bulletins->append({*a.bulletinId, a.text});
        }
        return;
    }
}

// Any stream error ends the session but keeps the stations on the map.
void GridLocatorPageState::onAprsError(const QString &text)
{
    if (m_mounted)
        Q_EMIT warningRequested(text);
    runAprsDetached(shutdownAprs(false));
}

// The page is told only when onIncoming grew the entry list; a message that adds no entry raises
// no bar. The messenger is checked again because onIncoming could have ended it.
void GridLocatorPageState::onAprsMessage(const AprsMessage &message)
{
    if (!aprsMessenger)
        return;
    const qsizetype before = aprsMessenger->entries().size();
    aprsMessenger->onIncoming(message);
    if (!m_mounted || !aprsMessenger || aprsMessenger->entries().size() <= before)
        return;
    safeSetState([] {});
    Q_EMIT aprsMessageArrived(message.from);
}

// The lookup uses the base call, so results may cover several SSIDs, each matched by its own name.
// A stored fix replaces a station only when newer: a station heard at 10:00 ignores a result from
// 09:58. The time falls back to fetchedAt when lastHeard is missing, and comment and symbol are
// overwritten only when present.
QCoro::Task<> GridLocatorPageState::seedFromHistorical(QString callsign)
{
    QPointer<GridLocatorPageState> self(this);
    co_await secret_mirrors::filled();
    if (!self)
        co_return;
    const QString key = GlobalData::velloxApiKey;
    if (key.isEmpty())
        co_return;
    const std::optional<QString> remembered = aprsCallsignInUse;
    const QList<AprsLocation> found =
        co_await AprsLocationLookup::instance().lookupHistoricalForCallsign(beforeFirstDash(callsign), key);
    // remembered catches a reconnect or shutdown that ran during the lookup; results for an older
    // session are dropped.
    if (!self || !m_mounted || !aprsOn || aprsCallsignInUse != remembered)
        co_return;
    bool moved = false;
    for (const AprsLocation &p : found) {
        const QDateTime t = p.lastHeard.value_or(p.fetchedAt);
        const QString grid = lat_lon_to_grid::latLonToMaidenhead6(p.lat, p.lon);
        AprsStation *known = nullptr;
        for (AprsStation &e : aprsStations)
            if (e.callsign == p.name)
                known = &e;
        if (!known) {
            aprsStations.append(AprsStation(p.name, grid, t, p.lat, p.lon, p.comment, std::nullopt,
                                            AprsPacketKind::position, {}, std::nullopt, p.symbol));
            moved = true;
        } else if (known->heardAt < t) {
            known->recordPositionFix(AprsPosition{known->lat, known->lon, known->heardAt});
            known->lat = p.lat;
            known->lon = p.lon;
            known->grid6 = grid;
            if (p.comment)
                known->comment = p.comment;
            if (p.symbol)
                known->symbol = p.symbol;
            known->heardAt = t;
            moved = true;
        }
    }
    if (moved)
        safeSetState([] {});
}

// The callback re-seeds from the stored history only while a session with a non-empty call sign is
// on (aprsHistoricalMs is 60000 ms).
void GridLocatorPageState::startAprsHistoricalRefreshTimer()
{
    aprsHistoricalTimer.start(aprsHistoricalMs, true, [this] {
        if (m_mounted && aprsOn && aprsCallsignInUse && !aprsCallsignInUse->isEmpty())
            runAprsDetached(seedFromHistorical(*aprsCallsignInUse));
    });
}

// Gateways are compared trimmed and upper-cased, so " ab1cd " and "AB1CD" in one packet start one
// lookup. A gateway already in heardBy only gets its time refreshed. Without an API key nothing is
// looked up.
void GridLocatorPageState::scheduleHeardByLookups(const QStringList &callsigns, const QDateTime &heardAt)
{
    const QString key = GlobalData::velloxApiKey;
    if (key.isEmpty())
        return;
    for (const QString &raw : callsigns) {
        const QString call = raw.trimmed().toUpper();
        if (call.isEmpty())
            continue;
        bool known = false;
        for (HeardByEntry &e : heardBy) {
            if (e.callsign == call) {
                e.time = heardAt;
                known = true;
            }
        }
        if (known || heardByPending.contains(call))
            continue;
        // Looked up once a session, found or not.
        heardByPending.insert(call);
        runAprsDetached(lookUpHeardBy(QPointer<GridLocatorPageState>(this), call, key, heardAt));
    }
}

void GridLocatorPageState::startAprsRedrawTimer()
{
    aprsRedrawTimer.start(aprsRedrawMs, true, [this] { aprsRedrawTick(); });
}

void GridLocatorPageState::stopAprsRedrawTimer()
{
    aprsRedrawTimer.stop();
}

// Disabling APRS in settings ends the session at the next tick. Stations older than
// aprsMaxAgeSeconds (3600 s) are pruned, and the selection is dropped when its station was among
// them; heard-by gateways are not pruned here.
void GridLocatorPageState::aprsRedrawTick()
{
    if (!m_mounted)
        return;
    if (!GlobalData::aprsEnabled) {
        runAprsDetached(shutdownAprs());
        return;
    }
    const QDateTime now = Clock::instance().nowUtc();
    aprsStations.removeIf([&](const AprsStation &s) { return s.ageSeconds(now) > aprsMaxAgeSeconds; });
    if (selectedAprsStation && !findAprsStation(*selectedAprsStation))
        selectedAprsStation.reset();
    safeSetState([] {});
}

// The level drops by 0.05 per tick from 1.0 to the 0.3 floor and then climbs back, about 14 steps
// each way. Each step only emits aprsPulseChanged, a repaint without a state rebuild.
void GridLocatorPageState::startAprsPulseTimer()
{
    aprsPulse = 1.0;
    aprsPulseRising = false;
    aprsPulseTimer.start(aprsPulseMs, true, [this] {
        if (!m_mounted) {
            aprsPulseTimer.stop();
            return;
        }
        if (aprsPulseRising) {
            aprsPulse += 0.05;
            if (aprsPulse >= 1.0) {
                aprsPulse = 1.0;
                aprsPulseRising = false;
            }
        } else {
            aprsPulse -= 0.05;
            if (aprsPulse <= 0.3) {
                aprsPulse = 0.3;
                aprsPulseRising = true;
            }
        }
        Q_EMIT aprsPulseChanged();
    });
}

// Resets the level to 1.0, so a stopped pulse leaves the button fully drawn.
void GridLocatorPageState::stopAprsPulseTimer()
{
    aprsPulseTimer.stop();
    aprsPulse = 1.0;
    aprsPulseRising = false;
}

// The grid is derived from the entry's location, so the card for a gateway has the same fields as
// a heard station.
AprsStation GridLocatorPageState::heardByStationFor(const HeardByEntry &entry)
{
    return AprsStation(entry.callsign, lat_lon_to_grid::latLonToMaidenhead6(entry.location.lat, entry.location.lon),
                       entry.time, entry.location.lat, entry.location.lon);
}

// Any SSID of the call in use counts as own: with "AB1CD-9" in use, "ab1cd-7" matches. Without a
// session call nothing does.
bool GridLocatorPageState::isOwnAprsStation(const QString &callsign) const
{
    if (!aprsCallsignInUse || aprsCallsignInUse->isEmpty())
        return false;
    return beforeFirstDash(callsign) == beforeFirstDash(*aprsCallsignInUse);
}

// Own stations pass every filter other than all. The result is a copy, so later changes to
// aprsStations do not affect it.
QList<AprsStation> GridLocatorPageState::filteredAprsStations() const
{
    if (aprsSsidFilter == AprsSsidFilter::all)
        return aprsStations;
    QList<AprsStation> out;
    for (const AprsStation &s : aprsStations)
        if (isOwnAprsStation(s.callsign) || AprsSsidFilterUtil::matches(aprsSsidFilter, s.callsign))
            out.append(s);
    return out;
}

void GridLocatorPageState::selectAprsStation(const AprsStation &station)
{
    safeSetState([&] {
        selectedAprsStation = station.callsign;
        selectedHeardByCall.reset();
    });
}

void GridLocatorPageState::selectHeardByEntry(const HeardByEntry &entry)
{
    safeSetState([&] {
        selectedHeardByCall = entry.callsign;
        selectedAprsStation.reset();
    });
}

// Compares case-insensitively against the open card's station; false when no station is selected
// or the selected one was pruned.
bool GridLocatorPageState::isInSelectedRfHeardBy(const HeardByEntry &entry) const
{
    const std::optional<AprsStation> selected = selectedStation();
    if (!selected)
        return false;
    const QString call = entry.callsign.toUpper();
    return std::any_of(selected->rfHeardBy.begin(), selected->rfHeardBy.end(),
                       [&](const QString &c) { return c.toUpper() == call; });
}

const AprsStation *GridLocatorPageState::findAprsStation(const QString &callsign) const
{
    for (const AprsStation &s : aprsStations)
        if (s.callsign == callsign)
            return &s;
    return nullptr;
}

const HeardByEntry *GridLocatorPageState::findHeardBy(const QString &callsign) const
{
    for (const HeardByEntry &e : heardBy)
        if (e.callsign == callsign)
            return &e;
    return nullptr;
}

// A copy of the live record, so the card shows the latest fix; empty once the selected call is no
// longer held.
std::optional<AprsStation> GridLocatorPageState::selectedStation() const
{
    if (!selectedAprsStation)
        return std::nullopt;
    if (const AprsStation *s = findAprsStation(*selectedAprsStation))
        return *s;
    return std::nullopt;
}

// A missing store or an unmounted page changes nothing. A missing value reads as an empty string,
// which fromStored maps.
void GridLocatorPageState::applyStoredSsidFilter()
{
    const auto store = PreferenceStore::current();
    if (!store || !m_mounted)
        return;
    QString stored;
    try {
        stored = store->getString(QStringLiteral("aprs_ssid_filter")).value_or(QString());
    } catch (const std::exception &) {
        // A value of another type means "all".
    }
    const AprsSsidFilter filter = AprsSsidFilterUtil::fromStored(stored);
    if (filter != aprsSsidFilter)
        safeSetState([&] { aprsSsidFilter = filter; });
}

// The state changes before the preference write is awaited, so the map filters at once. The choice
// is stored only when a store is available.
QCoro::Task<> GridLocatorPageState::setAprsSsidFilter(AprsSsidFilter filter)
{
    if (filter == aprsSsidFilter)
        co_return;
    safeSetState([&] { aprsSsidFilter = filter; });
    const auto store = co_await PreferenceStore::instance();
    if (store)
        co_await store->setString(QStringLiteral("aprs_ssid_filter"), AprsSsidFilterUtil::storedForm(filter));
}

// Synchronous teardown: the messenger and timers stop, both subscription lists are dropped, and
// the client's disposal runs detached because nothing here can await it.
void GridLocatorPageState::disposeAprs()
{
    if (aprsMessenger)
        aprsMessenger->dispose();
    aprsHistoricalTimer.stop();
    aprsPulseTimer.stop();
    aprsRedrawTimer.stop();
    for (const auto &c : std::exchange(aprsStreamSubs, {}))
        disconnect(c);
    for (const auto &c : std::exchange(aprsMessageSubs, {}))
        disconnect(c);
    QPointer<AprsIsSource> client = aprsSource;
    aprsSource.clear();
    runAprsDetached(disposeClient(client));
    aprsStations.clear();
    heardBy.clear();
    heardByPending.clear();
}
