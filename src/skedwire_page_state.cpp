/*
 * Keeps the activations page's list, its loading flag and its error, plus a process-wide cache
 * that a page opened again starts from. start() copies the cache, starts one load and then starts
 * a silent load on every timer tick. Each load is detached through startLoad() and numbered by one
 * shared counter, so a load that is no longer the newest drops both its result and its error. A
 * successful load writes the filtered list to the cache before it checks that the state still
 * exists, so a page closed mid-load still leaves the newest list behind. The static helpers build
 * the texts for tiles and share cards.
 */
#include "skedwire_page_state.h"

#include "platform/async_util.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "services/skedwire_parse.h"

#include <QPointer>

QList<SkedwireRecord> SkedwireCache::alerts;
int SkedwireCache::unreadable = 0;
bool SkedwireCache::loaded = false;

namespace {

// Loads may overlap (timer, refresh, reload after announcing); only the one
// started last may change what the page and the cache show.
quint64 latestLoad = 0;

} // namespace

void SkedwireCache::resetForTests()
{
    alerts.clear();
    unreadable = 0;
    loaded = false;
}

SkedwirePageState::SkedwirePageState(QObject *parent) : QObject(parent) {}

void SkedwirePageState::start()
{
    // Repeat calls do nothing, so each state has one timer and one first load.
    if (m_started)
        return;
    m_started = true;
    bool silent = false;
    if (SkedwireCache::loaded) {
        m_alerts = SkedwireCache::alerts;
        m_unreadable = SkedwireCache::unreadable;
        // A non-empty cached list is shown at once and the first load runs silently, keeping that
        // list if the load fails. An empty or missing cache gets a visible load with a spinner.
        silent = !m_alerts.isEmpty();
        Q_EMIT changed();
    }
    startLoad(silent);
    // Stops with the state, that is when the page goes.
    m_reloadTimer = std::make_unique<ClockTimer>(this);
    // The timer is owned through m_reloadTimer, so its ticks end when the state is destroyed.
    m_reloadTimer->start(reloadPeriodMs, true, [this] { startLoad(true); });
}

void SkedwirePageState::startLoad(bool silent)
{
    // The QPointer lets the detached task skip the load if the state was deleted before the task
    // ran. Errors handed to the second callback are dropped, because load() catches its own.
    QPointer<SkedwirePageState> self(this);
    async_util::detach([self, silent]() -> QCoro::Task<> {
        if (self)
            co_await self->load(silent);
    }, [](const QString &) {});
}

void SkedwirePageState::setSharing(bool sharing)
{
    // Nothing on screen depends on it: redrawing would take the tapped tile away mid-tap.
    m_sharing = sharing;
}

QCoro::Task<> SkedwirePageState::load(bool silent)
{
    QPointer<SkedwirePageState> self(this);
    // latestLoad is shared by every state in the process, so a load started by another page also
    // makes this page's pending load stale.
    const quint64 number = ++latestLoad;
    if (!silent) {
        m_loading = true;
        m_error.reset();
        Q_EMIT changed();
    }
    try {
        const QList<SkedwireRecord> fetched = co_await SkedwireService::instance().fetchAlerts();
        // This stale check comes before the cache write, so an older fetch that finishes late
        // never overwrites a newer list.
        if (number != latestLoad)
            co_return;
        const QList<SkedwireRecord> upcoming = skedwire_parse::skedwireFilterUpcoming(fetched);
        const int unreadable = skedwire_parse::skedwireUnreadableTimes(fetched);
        SkedwireCache::alerts = upcoming;
        SkedwireCache::unreadable = unreadable;
        SkedwireCache::loaded = true;
        // The cache has already been updated at this point; only the state's own fields need it to
        // still exist.
        if (!self)
            co_return;
        m_alerts = upcoming;
        m_unreadable = unreadable;
        m_loading = false;
        m_error.reset();
        Q_EMIT changed();
    } catch (const std::exception &failure) {
        if (!self || number != latestLoad)
            co_return;
        // A silent load that fails while a list is on screen shows no error.
        if (silent && !m_alerts.isEmpty()) {
            // The old list stays, without a sign; a spinner of an older load ends here.
            if (m_loading) {
                m_loading = false;
                Q_EMIT changed();
            }
            co_return;
        }
        m_loading = false;
        m_error = mapError(failure);
        Q_EMIT changed();
    } catch (...) {
        // Exceptions that are not std::exception always show tryLaterText, even after a silent
        // load.
        if (!self || number != latestLoad)
            co_return;
        m_loading = false;
        m_error = tryLaterText;
        Q_EMIT changed();
    }
}

QString SkedwirePageState::mapError(const std::exception &failure)
{
    // A timeout maps to timeoutText. A socket or host-lookup failure maps to noNetworkText. Every
    // other HTTP kind, and any other exception, maps to tryLaterText.
    if (const auto *http = dynamic_cast<const HttpError *>(&failure)) {
        switch (http->kind()) {
        case HttpError::Kind::timeout:
            return timeoutText;
        case HttpError::Kind::socket:
        case HttpError::Kind::hostLookup:
            return noNetworkText;
        default:
            break;
        }
    }
    return tryLaterText;
}

QString SkedwirePageState::fmtDateTimeNoZone(const std::optional<QDateTime> &time)
{
    if (!time)
        return QStringLiteral("\u2014");
    return time->toUTC().toString(QStringLiteral("dd-MM-yyyy HH:mm"));
}

QString SkedwirePageState::fmtTimeUtc(const std::optional<QDateTime> &time)
{
    if (!time)
        return QStringLiteral("\u2014");
    return time->toUTC().toString(QStringLiteral("HH:mm")) + QStringLiteral(" UTC");
}

QString SkedwirePageState::fmtDateTimeUtc(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("dd-MM-yyyy HH:mm")) + QStringLiteral(" UTC");
}

ActivationView SkedwirePageState::shareData(const SkedwireRecord &record)
{
    using namespace skedwire_parse;
    const auto aos = skedwireAos(record);
    const auto los = skedwireLos(record);
    // For example, AOS at 23:50 and LOS at 00:10 on the next UTC day gives an LOS of "dd-MM-yyyy
    // HH:mm UTC". On the same day it gives only "HH:mm UTC".
    const bool losWithDate = aos && los && aos->toUTC().date() != los->toUTC().date();
    auto orDash = [](const QString &text) { return text.isEmpty() ? QStringLiteral("\u2014") : text; };
    ActivationView view;
    view.satellite = orDash(skedwireSatelliteName(record));
    view.callsign = orDash(skedwireCallsign(record));
    view.grids = orDash(skedwireGrids(record));
    view.aosText = fmtDateTimeNoZone(aos);
    view.losText = losWithDate ? fmtDateTimeUtc(*los) : fmtTimeUtc(los);
    view.mode = skedwireMode(record);
    view.freq = skedwireFreq(record);
    view.comment = skedwireComment(record);
    return view;
}
