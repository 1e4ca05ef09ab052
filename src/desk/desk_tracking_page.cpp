/*
 * Tracks one satellite on a page: DeskTrackingPageState obtains a buffer of position rows, either
 * computed for a geostationary satellite or fetched from the positions service, and turns the row
 * for the current second into a look angle, a range rate and Doppler shifts on each timer firing.
 * It feeds those values to rig and rotor pass sessions and emits changed, which DeskTrackingPage
 * answers by redrawing its labels and DeskValueBlock rows. The page builds its view, connects to
 * the state, rebuilds, and only then opens the state; its destruction closes the state, which ends
 * both passes. Every coroutine checks a QPointer to the state and the closed flag after each
 * suspension before touching further state.
 */
#include "desk/desk_tracking_page.h"

#include "desk/desk_tracking_math.h"
#include "globaldata.h"
#include "globallables.h"
#include "grid_locator/controllers/services/satellite_position_fetcher.h"
#include "grid_locator/doppler_shifts.h"
#include "grid_locator/position_buffer.h"
#include "myapp.h"
#include "platform/async_util.h"
#include "platform/http_client.h"
#include "rig_control/widgets/rig_status_chip.h"
#include "satellite_defaults.h"
#include "services/n2yo_request.h"
#include "services/diagnostics_service.h"
#include "services/doppler_dial.h"
#include "services/rig_service.h"
#include "services/rotor_service.h"
#include "services/satellite_rig_plan.h"
#include "settings_page.h"
#include "utils/font_constants.h"
#include "utils/http_helpers.h"
#include "widgets/app_snackbar.h"
#include "widgets/background.h"
#include "widgets/focus_ring.h"
#include "widgets/geo_look_card.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <coroutine>

namespace desk_tracking_page_detail {

// Tag under which this page's errors are recorded in diagnostics, both for detached tasks and for
// unexpected fetch exceptions.
const QString diagnosticsSource = QStringLiteral("desk_tracking");
// What a plain bar of the toolkit stays up for.
constexpr qint64 plainSnackDurationMs = 4000;
// The column never grows wider than this; buildView centres it and shares the remaining width
// between two stretches.
constexpr int maxBodyWidth = 560;
constexpr int bodyMargin = 16;

// A row value read as a number; a missing key or any other type is no value.
std::optional<double> rowNumber(const PositionRow &row, const char *key)
{
    // Rows that are not objects and non-finite numbers also give no value, so none of these
    // reaches the look-angle math.
    if (!row.is_object())
        return std::nullopt;
    const auto it = row.find(key);
    if (it == row.end() || !it->is_number())
        return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

// positions must be a non-empty list of objects to be used at all.
std::optional<PositionRows> positionsFrom(const QByteArray &body)
{
    // A single element that is not an object discards the whole list rather than being skipped;
    // the usable rows are moved out of the parsed list.
    std::optional<nlohmann::ordered_json> positions = n2yo_request::positionsList(body);
    if (!positions || positions->empty())
        return std::nullopt;
    PositionRows rows;
    rows.reserve(positions->size());
    for (auto &row : *positions) {
        if (!row.is_object())
            return std::nullopt;
        rows.push_back(std::move(row));
    }
    return rows;
}

QColor valueColor()
{
    return GlobalData::darkModeEnabled ? QColor::fromRgba(0xFFF0F8FF) : QColor(Qt::black);
}

QColor labelColor()
{
    return GlobalData::darkModeEnabled ? QColor::fromRgba(0xFFC8DCF0) : QColor(Qt::black);
}

QFont textFont(double pointSize, bool bold = false)
{
    return FontConstants::tarn_GlobalFontStyle()
        .withSize(pointSize)
        .withWeight(bold ? QFont::Bold : QFont::Normal)
        .font();
}

// The page redraws every second: a label is laid out and drawn again only for a new text.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

// A row whose items read left to right in every language, each given an equal
// share of the width (a block shrinks to fit its share).
QWidget *leftToRightRow(const QList<QWidget *> &items, QWidget *parent)
{
    auto *row = new QWidget(parent);
    // The direction is set on the row itself, so it stays left to right when rebuild turns the
    // page right to left for such languages, and Az, El and Range keep their order.
    row->setLayoutDirection(Qt::LeftToRight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Equal stretch, together with the value blocks' ignored horizontal size policy, gives each
    // item the same share of the width.
    for (QWidget *item : items)
        layout->addWidget(item, 1);
    return row;
}

} // namespace desk_tracking_page_detail

// ---------------------------------------------------------------------------
// DeskTrackingPageState

DeskTrackingPageState::DeskTrackingPageState(int noradId, QString satelliteName, double latitude, double longitude,
                                             std::optional<QDateTime> aos, std::optional<QDateTime> los,
                                             QWidget *page)
    : QObject(page),
      m_noradId(noradId),
      m_satelliteName(std::move(satelliteName)),
      m_latitude(latitude),
      m_longitude(longitude),
      m_aos(std::move(aos)),
      m_los(std::move(los)),
      m_page(page),
      m_rig(&RigService::instance()),
      m_rotor(&RotorService::instance())
{
}

DeskTrackingPageState::~DeskTrackingPageState()
{
    // Closing here ends the passes even when the page never called close; close is idempotent, so
    // a second call does nothing.
    close();
}

void DeskTrackingPageState::runDetached(QCoro::Task<> task)
{
    // The move-only task lives in a shared pointer, so the lambda that awaits it can be copied;
    // any error escaping the task is recorded under this page's diagnostics tag.
    auto shared = std::make_shared<QCoro::Task<>>(std::move(task));
    async_util::detach([shared]() -> QCoro::Task<> { co_await std::move(*shared); }, [](const QString &error) {
        DiagnosticsService::instance().recordError(error, QString(), desk_tracking_page_detail::diagnosticsSource);
    });
}

void DeskTrackingPageState::open()
{
    // A closed state is never reopened. The first fetch, the timer and the pass sessions all start
    // here, with the two tasks running detached.
    if (m_closed)
        return;
    runDetached(fetch());
    // Each firing runs onTick, which either uses the current row or asks for a new fetch.
    m_timer.start(tickMs, true, [this] { onTick(); });
    runDetached(startSessions());
}

void DeskTrackingPageState::close()
{
    if (m_closed)
        return;
    // The flag is set first so that every suspended coroutine sees it when it resumes and stops.
    m_closed = true;
    m_timer.stop();
    // Dropping both error connections keeps a late service error from asking for a bar;
    // onServiceError also checks the flag.
    QObject::disconnect(m_rigErrors);
    QObject::disconnect(m_rotorErrors);
    // The request's result would be dropped anyway; stop waiting for it.
    m_request.abort();
    // Whether or not this page started them: no pass outlives the tracking page.
    runDetached(m_rig->endPass());
    runDetached(m_rotor->endPass());
}

bool DeskTrackingPageState::isGeostationary() const
{
    // The answer is computed on the first call and cached in the mutable optional.
    if (!m_geostationary)
        m_geostationary = SatelliteData::isGeostationary(m_satelliteName);
    return *m_geostationary;
}

const SatelliteDefaults *DeskTrackingPageState::catalogueRow() const
{
    // The optional holds a pointer, so a missing catalogue row (null) is cached as well and never
    // looked up again.
    if (!m_row)
        m_row = SatelliteDefaultsData::getDefaults(m_satelliteName);
    return *m_row;
}

void DeskTrackingPageState::onServiceError(const QString &message)
{
    // The flag is never cleared in this code, so a page state shows at most one service error bar.
    if (m_closed || m_errorSnackShown)
        return;
    m_errorSnackShown = true;
    Q_EMIT errorSnackRequested(message);
}

QCoro::Task<> DeskTrackingPageState::startSessions(bool onlyClosed)
{
    // Guards every use of this after a suspension: once the state is destroyed, the coroutine
    // returns without touching members.
    const QPointer<DeskTrackingPageState> self(this);
    if (m_closed)
        co_return;

    const SatelliteDefaults *row = catalogueRow();
    // onlyClosed is set when returning from settings, so a pass that is already running is not
    // started twice. A rig pass also needs rig control with auto-tune and a catalogue row.
    if (GlobalData::rigEnabled && GlobalData::rigAutoTune && row && (!onlyClosed || !m_rig->passActive())) {
        const bool geo = isGeostationary();
        // Only a geostationary satellite passes the configured local-oscillator offsets; any other
        // satellite passes zero for both.
        const std::optional<SatelliteRigPlan> plan =
            SatelliteRigPlan::forSatellite(m_satelliteName, *row, GlobalData::rigMinFreqChange,
                                           geo ? GlobalData::rigGeoRxLoMHz : 0.0, geo ? GlobalData::rigGeoTxLoMHz : 0.0);
        // A plan without a downlink mode starts no rig pass and connects nothing.
        if (plan && plan->downlinkMode) {
            // The connection is made once and stays through later restarts until close drops it.
            if (!m_rigErrors)
                m_rigErrors = connect(m_rig, &RigService::errors, this, &DeskTrackingPageState::onServiceError);
            RigService *rig = m_rig;
            co_await rig->startPass(*plan);
            // While the pass was starting, the page may have been destroyed or closed; in either
            // case nothing more is recorded or emitted.
            if (!self || m_closed)
                co_return;
            m_rigPassActive = m_rig->passActive();
            // When a fetch failed before this pass started, the new pass is told the rig reason at
            // once rather than waiting for the next failure.
            if (m_rigPassActive && m_failureReasons)
                m_rig->noteNoFreshDoppler(m_failureReasons->first);
            Q_EMIT changed();
        }
    }

    if (GlobalData::rotorEnabled && (!onlyClosed || !m_rotor->passActive())) {
        if (!m_rotorErrors)
            m_rotorErrors = connect(m_rotor, &RotorService::errors, this, &DeskTrackingPageState::onServiceError);
        RotorService *rotor = m_rotor;
        co_await rotor->startPass();
        if (!self || m_closed)
            co_return;
        m_rotorPassActive = m_rotor->passActive();
        if (m_rotorPassActive && m_failureReasons)
            m_rotor->noteNoFreshPosition(m_failureReasons->second);
        Q_EMIT changed();
    }
}

void DeskTrackingPageState::failFetch(LabelKey text, RigIdleReason rigReason, RotorIdleReason rotorReason)
{
    // The reasons are stored so that a pass started later can be told why no data has come (see
    // startSessions); setBuffer clears them again.
    noFreshData(rigReason, rotorReason);
    m_failureReasons = std::make_pair(rigReason, rotorReason);
    m_errorText = globallables::tr(text);
    Q_EMIT changed();
    m_fetching = false;
}

QCoro::Task<> DeskTrackingPageState::fetch()
{
    using namespace desk_tracking_page_detail;
    // Only one fetch runs at a time, and after a failure none runs until the retry time. This is
    // why onTick may ask for a fetch on every firing without flooding the service.
    if (m_closed || m_fetching)
        co_return;
    if (m_nextFetchAtMs && Clock::instance().nowMs() < *m_nextFetchAtMs)
        co_return;
    m_fetching = true;

    // A geostationary satellite's buffer is computed; it never costs a request.
    if (std::optional<PositionRows> rows = geo_look_angle::geoPositionBuffer(m_satelliteName, Clock::instance().nowUtc())) {
        // setBuffer runs a tick at once, so the view shows values without waiting for the timer.
        setBuffer(std::move(*rows));
        m_fetching = false;
        co_return;
    }

    const QPointer<DeskTrackingPageState> self(this);
    const std::optional<QString> key = co_await n2yo_request::readApiKey();
    // The state may be gone, in which case not even the fetching flag may be touched; a closed
    // state clears the flag and stops.
    if (!self)
        co_return;
    if (m_closed) {
        m_fetching = false;
        co_return;
    }
    if (!key) {
        // Without a key, no request is made until the retry delay has passed.
        m_nextFetchAtMs = Clock::instance().nowMs() + retryDelayMs;
        failFetch(LabelKey::arTrackNoApiKey, RigIdleReason::noApiKey, RotorIdleReason::noApiKey);
        co_return;
    }

    std::optional<HttpResponse> response;
    try {
        // Named, not temporaries of the co_await: g++ 12 may destroy those twice.
        std::function<bool()> stillWanted = [self, this] { return self && !m_closed; };
        auto counting = n2yo_request::countRequest(m_page.data(), std::move(stillWanted));
        // A false result ends the fetch quietly, with no error text and no retry delay.
        const bool wanted = co_await std::move(counting);
        if (!self)
            co_return;
        if (!wanted) {
            m_fetching = false;
            co_return;
        }
        const QUrl address(n2yo_request::positionsAddress(m_noradId, m_latitude, m_longitude,
                                                          SatellitePositionFetcher::positionsSeconds, *key));
        // close aborts this request, and the time limit ends it otherwise; either way the
        // exception leaves response empty.
        auto exchange = m_request.get(address, requestTimeoutMs);
        HttpResponse reply = co_await std::move(exchange);
        response = std::move(reply);
    } catch (const std::exception &e) {
        // Transport errors are the expected kind; anything else is worth a record.
        if (!dynamic_cast<const HttpError *>(&e))
            DiagnosticsService::instance().recordError(e, QString(), diagnosticsSource);
    }
    // Past this check, an empty response means an exception was caught, and it falls through to
    // the final parse-error branch.
    if (!self)
        co_return;

    // A 200 reply whose rows are unusable also falls through to that branch; any other status
    // reaches the API-error branch below.
    if (response && response->status == 200) {
        if (std::optional<PositionRows> rows = positionsFrom(http_helpers::safeHttpBody(*response).toLatin1())) {
            if (m_closed) {
                m_fetching = false;
                co_return;
            }
            setBuffer(std::move(*rows));
            m_fetching = false;
            co_return;
        }
    } else if (response) {
        // This branch does not store failure reasons, unlike failFetch, so a pass started later is
        // not told about the status error.
        m_nextFetchAtMs = Clock::instance().nowMs() + retryDelayMs;
        if (m_closed) {
            m_fetching = false;
            co_return;
        }
        m_errorText = globallables::tr(LabelKey::arTrackApiError)
                          .replace(QStringLiteral("{code}"), QString::number(response->status));
        // Status 429 is told to the passes as the API limit; every other non-200 status counts as
        // still awaiting data.
        const bool limited = response->status == 429;
        noFreshData(limited ? RigIdleReason::apiLimit : RigIdleReason::awaitingData,
                    limited ? RotorIdleReason::apiLimit : RotorIdleReason::awaitingData);
        Q_EMIT changed();
        m_fetching = false;
        co_return;
    }

    // The time limit, a transport error or a reply without usable positions.
    m_nextFetchAtMs = Clock::instance().nowMs() + retryDelayMs;
    if (m_closed) {
        m_fetching = false;
        co_return;
    }
    failFetch(LabelKey::arTrackDataParseError, RigIdleReason::awaitingData, RotorIdleReason::awaitingData);
}

void DeskTrackingPageState::setBuffer(PositionRows rows)
{
    m_buffer = std::move(rows);
    // The cursor indexes the old rows, so it restarts at the first row of the new list.
    m_cursor = 0;
    m_errorText.reset();
    m_failureReasons.reset();
    // Clearing the retry time lets the next tick without a row fetch at once.
    m_nextFetchAtMs.reset();
    onTick();
}

void DeskTrackingPageState::noFreshData(RigIdleReason rigReason, RotorIdleReason rotorReason)
{
    // Only passes this state believes active are told; m_rigPassActive and m_rotorPassActive are
    // set in startSessions and cleared in afterSettings.
    if (m_rigPassActive)
        m_rig->noteNoFreshDoppler(rigReason);
    if (m_rotorPassActive)
        m_rotor->noteNoFreshPosition(rotorReason);
}

void DeskTrackingPageState::onTick()
{
    using namespace desk_tracking_page_detail;
    if (m_closed)
        return;
    const qint64 nowMs = Clock::instance().nowMs();
    // This is floor division of milliseconds into seconds: 1500 gives 1, while -1500 gives -(1500
    // + 999) / 1000 = -2, matching floor(-1.5).
    const std::int64_t nowSecs = nowMs >= 0 ? nowMs / 1000 : -((-nowMs + 999) / 1000);
    // No index means the buffer has no row to use for this second, for example an empty buffer
    // before the first fetch.
    const std::optional<std::size_t> index = PositionBuffer::selectIndexForNow(m_buffer, m_cursor, nowSecs);
    if (!index) {
        noFreshData(RigIdleReason::awaitingData, RotorIdleReason::awaitingData);
        runDetached(fetch());
        // The values on screen stay as they were, but the countdown must not stop.
        if (!m_closed && m_aos && m_los)
            Q_EMIT changed();
        return;
    }
    // The cursor is set to one past the row used and is passed to the next search.
    m_cursor = std::int64_t(*index) + 1;

    const PositionRow &row = m_buffer[*index];
    const std::optional<double> satLat = rowNumber(row, "satlatitude");
    const std::optional<double> satLon = rowNumber(row, "satlongitude");
    const std::optional<double> satAlt = rowNumber(row, "sataltitude");
    const std::optional<double> stamp = rowNumber(row, "timestamp");
    // A row missing any field changes nothing: no new values, no changed signal and nothing sent
    // to the passes this tick.
    if (!satLat || !satLon || !satAlt || !stamp)
        return;
    const auto timestamp = std::int64_t(std::trunc(*stamp));

    const GeoLookAngle look = geo_look_angle::lookAngleTo(m_latitude, m_longitude, *satAlt, *satLat, *satLon);

    std::optional<double> rate;
    // A rate needs a previous sample, so the first usable row only records its range and time. For
    // example, 1500 km then 1494 km one second later gives -6 km/s, with the satellite
    // approaching.
    if (m_previousRangeKm && m_previousTimestamp)
        rate = desk_tracking_math::radialVelocityKmS(m_previousTimestamp, timestamp, m_previousRangeKm,
                                                     look.rangeKm());
    // The previous sample is replaced even when the rate was rejected, so after a gap the pairing
    // starts again from the newest row.
    m_previousRangeKm = look.rangeKm();
    m_previousTimestamp = timestamp;

    bool fresh = false;
    if (rate) {
        if (const SatelliteDefaults *defaults = catalogueRow()) {
            // Only the halves the pair returns overwrite the stored shifts; a missing half keeps
            // its last value for display and for the rig.
            const DopplerShiftPair pair = DopplerShiftPair::forTick(defaults->rxFreq(), defaults->txFreq(), *rate);
            if (pair.uplinkKHz)
                m_uplinkShiftKHz = *pair.uplinkKHz;
            if (pair.downlinkKHz)
                m_downlinkShiftKHz = *pair.downlinkKHz;
            fresh = pair.fresh;
        }
    }

    m_look = look;
    // Without a new rate, the last one stays, so the Doppler line keeps showing it.
    if (rate)
        m_rangeRate = rate;
    Q_EMIT changed();

    if (m_rigPassActive) {
        // Each tick an active rig pass gets either fresh shifts or an awaiting-data note.
        if (fresh)
            m_rig->onFreshDoppler(m_downlinkShiftKHz, m_uplinkShiftKHz);
        else
            m_rig->noteNoFreshDoppler(RigIdleReason::awaitingData);
    }
    if (m_rotorPassActive) {
        std::optional<double> secondsToAos;
        if (m_aos)
            secondsToAos = double((m_aos->toMSecsSinceEpoch() - nowMs) / 1000); // truncated toward zero
        m_rotor->onTick(secondsToAos, look.azimuthDeg(), look.elevationDeg());
    }
}

QCoro::Task<> DeskTrackingPageState::openSettings()
{
    const QPointer<DeskTrackingPageState> self(this);
    MyApp *app = MyApp::instance();
    if (m_closed || !app)
        co_return;
    // The page pushed onto the app is watched through a QPointer; the coroutine resumes once it is
    // destroyed.
    auto *settings = new SettingsPage(true);
    const QPointer<SettingsPage> watched(settings);
    app->push(settings, globallables::tr(LabelKey::navSettings));
    async_util::DestroyedAwaiter gone(watched.data());
    co_await gone;
    // The state may be destroyed while settings are open; in that case afterSettings is never
    // reached.
    if (!self)
        co_return;
    co_await afterSettings();
}

QCoro::Task<> DeskTrackingPageState::afterSettings()
{
    if (m_closed)
        co_return;
    // Settings may have turned rig or rotor control off. Marking the pass inactive stops data
    // going to it and hides its chip; startSessions then starts only the passes that are not
    // running.
    if (!(GlobalData::rigEnabled && GlobalData::rigAutoTune))
        m_rigPassActive = false;
    if (!GlobalData::rotorEnabled)
        m_rotorPassActive = false;
    Q_EMIT changed();
    co_await startSessions(true);
}

std::optional<QString> DeskTrackingPageState::countdown() const
{
    // Both times are needed. Before AOS the text counts down to AOS, during the pass it counts
    // down to LOS, and afterwards it says the satellite is away; for example AOS 125000 ms ahead
    // reads "02:05".
    if (!m_aos || !m_los)
        return std::nullopt;
    const qint64 now = Clock::instance().nowMs();
    const qint64 aos = m_aos->toMSecsSinceEpoch();
    const qint64 los = m_los->toMSecsSinceEpoch();
    if (now < aos)
        return globallables::tr(LabelKey::arTrackAosIn)
            .replace(QStringLiteral("{time}"),
                     desk_tracking_math::formatCountdown(std::chrono::milliseconds(aos - now)));
    if (now < los)
        return globallables::tr(LabelKey::arTrackLosIn)
            .replace(QStringLiteral("{time}"),
                     desk_tracking_math::formatCountdown(std::chrono::milliseconds(los - now)));
    return globallables::tr(LabelKey::arTrackSatAway).replace(QStringLiteral("{sat}"), m_satelliteName);
}

QString DeskTrackingPageState::mhz(const QString &frequencyText, bool uplink, double shiftKHz)
{
    bool ok = false;
    const double base = frequencyText.trimmed().toDouble(&ok);
    // Text that is not a positive finite number shows a dash instead of a frequency.
    if (!ok || !std::isfinite(base) || !(base > 0.0))
        return QStringLiteral("—");
    const qint64 hz = uplink ? DopplerDial::txDialHz(base, shiftKHz) : DopplerDial::rxDialHz(base, shiftKHz);
    // The dial value in Hz is shown in MHz to four places; for example 145800000 reads "145.8000".
    return QString::number(double(hz) / 1e6, 'f', 4);
}

// ---------------------------------------------------------------------------
// DeskValueBlock

DeskValueBlock::DeskValueBlock(QString label, double valuePointSize, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_valuePointSize(valuePointSize)
{
    // Equal shares of the row whatever the texts: the block scales itself down instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Fonts must exist before the first sizeHint, which measures the texts with them.
    refreshFonts();
}

void DeskValueBlock::setValue(const QString &value)
{
    if (value == m_value)
        return;
    // The height and the row scale are measured before and after the change, so relayout and
    // repainting of the peers happen only when they are needed.
    const int heightBefore = sizeHint().height();
    const double scaleBefore = rowScale();
    m_value = value;
    // The width is an equal share of the row whatever the text: only a new
    // height moves the layout.
    if (sizeHint().height() != heightBefore)
        updateGeometry();
    update();
    // The row shrinks as one: the others draw again only when its scale changed.
    if (rowScale() != scaleBefore)
        for (DeskValueBlock *peer : m_row)
            if (peer && peer != this)
                peer->update();
}

double DeskValueBlock::rowScale() const
{
    // The smallest fit scale of this block and its peers is shared, so every block in a row
    // shrinks by the same factor and the texts stay the same size.
    double scale = fitScale();
    for (DeskValueBlock *peer : m_row)
        if (peer)
            scale = std::min(scale, peer->fitScale());
    return scale;
}

void DeskValueBlock::setRow(const QList<DeskValueBlock *> &row)
{
    // buildView passes the whole row, this block included; that leaves the minimum in rowScale
    // unchanged.
    m_row.clear();
    for (DeskValueBlock *b : row)
        m_row.append(b);
}

double DeskValueBlock::fitScale() const
{
    // The share's width over the natural width, capped at 1; max(1, …) keeps an empty text from
    // dividing by zero. For example, a 120 px share for a 150 px text gives 0.8.
    return std::min(1.0, double(width()) / std::max(1, sizeHint().width()));
}

void DeskValueBlock::setColors(const QColor &labelColor, const QColor &valueColor)
{
    m_labelColor = labelColor;
    m_valueColor = valueColor;
    update();
}

void DeskValueBlock::refreshFonts()
{
    m_labelFont = desk_tracking_page_detail::textFont(12);
    m_valueFont = desk_tracking_page_detail::textFont(m_valuePointSize, true);
    updateGeometry();
    update();
}

QSize DeskValueBlock::sizeHint() const
{
    const QFontMetrics lf(m_labelFont);
    const QFontMetrics vf(m_valueFont);
    // The 2 px give slack to the wider of the two texts; the label and value are stacked, so their
    // heights add up.
    return {std::max(lf.horizontalAdvance(m_label), vf.horizontalAdvance(m_value)) + 2, lf.height() + vf.height()};
}

QSize DeskValueBlock::minimumSizeHint() const
{
    // An 8 px minimum lets the row squeeze its blocks, which then scale down instead of clipping.
    return {8, sizeHint().height()};
}

void DeskValueBlock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QSize natural = sizeHint();
    // Shrinks the pair as a whole when the share is narrower than the value.
    const double scale = rowScale();
    // The origin moves to the horizontal centre, and the scaled pair is centred vertically: with a
    // height of 80, a natural height of 60 and a scale of 0.5, the top lies at 25.
    p.translate(width() / 2.0, (height() - natural.height() * scale) / 2.0);
    p.scale(scale, scale);
    const QFontMetrics lf(m_labelFont);
    const QFontMetrics vf(m_valueFont);
    const double w = natural.width();
    p.setFont(m_labelFont);
    p.setPen(m_labelColor);
    // Both rectangles span the natural width centred on x = 0, so after scaling the texts stay
    // centred in the share.
    p.drawText(QRectF(-w / 2, 0, w, lf.height()), Qt::AlignCenter, m_label);
    p.setFont(m_valueFont);
    p.setPen(m_valueColor);
    p.drawText(QRectF(-w / 2, lf.height(), w, vf.height()), Qt::AlignCenter, m_value);
}

// ---------------------------------------------------------------------------
// DeskTrackingPage

DeskTrackingPage::DeskTrackingPage(int noradId, QString satelliteName, double latitude, double longitude,
                                   std::optional<QDateTime> aos, std::optional<QDateTime> los, QWidget *parent)
    : QWidget(parent)
{
    // The state is a child of the page; the page's destructor closes it before Qt deletes the
    // children, so the state's own close then does nothing.
    m_state = new DeskTrackingPageState(noradId, std::move(satelliteName), latitude, longitude, std::move(aos),
                                        std::move(los), this);
    // The view must exist before rebuild and redraw use its widgets, and open comes last, so the
    // first changed signal already reaches redraw.
    buildView();
    connect(m_state, &DeskTrackingPageState::changed, this, &DeskTrackingPage::redraw);
    connect(m_state, &DeskTrackingPageState::errorSnackRequested, this, &DeskTrackingPage::showErrorSnack);
    rebuild();
    m_state->open();
}

DeskTrackingPage::~DeskTrackingPage()
{
    m_state->close();
}

QWidget *DeskTrackingPage::takeAppBarActions()
{
    // Once the chips have left the hidden holder they belong to the app bar, and later calls give
    // null.
    if (!m_rotorDot || !m_rigDot || m_rotorDot->parentWidget() != m_chipHolder)
        return nullptr; // taken once only
    // A fresh row for the bar; each chip shows while its pass runs.
    auto *actions = new QWidget();
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_rotorDot);
    row->addWidget(m_rigDot);
    // The chips get their visibility from the pass flags as soon as they move into the bar.
    syncChips();
    return actions;
}

void DeskTrackingPage::syncChips()
{
    if (m_rotorDot)
        m_rotorDot->setVisible(m_state->rotorPassActive());
    if (m_rigDot)
        m_rigDot->setVisible(m_state->rigPassActive());
}

void DeskTrackingPage::buildView()
{
    using namespace desk_tracking_page_detail;
    // The chip click holds only a weak pointer, so a click after the state is gone does nothing.
    auto openSettings = [state = QPointer<DeskTrackingPageState>(m_state)] {
        if (state)
            DeskTrackingPageState::runDetached(state->openSettings());
    };
    // The chips wait here, out of sight, until the app bar takes them.
    m_chipHolder = new QWidget(this);
    m_chipHolder->hide();
    m_rotorDot = new RotorStatusDot(openSettings, m_chipHolder);
    m_rigDot = new RigStatusDot(openSettings, m_chipHolder);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    // Nothing on it takes the focus: the keys scroll it, so it stays a Tab stop and shows a ring when Tab lands there.
    focus_ring::ringInside(scroll);
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(new Background(scroll, this));

    auto *content = new QWidget();
    content->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(content);
    body->setMaximumWidth(maxBodyWidth);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The body takes the width up to its maximum; the two sides share what is left, so it sits centred.
    centre->addStretch(1);
    centre->addWidget(body, 1000);
    centre->addStretch(1);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(bodyMargin, bodyMargin, bodyMargin, bodyMargin);
    column->setSpacing(12);

    m_error = new QLabel(body);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    column->addWidget(m_error);

    m_progress = new QProgressBar(body);
    // A range of 0 to 0 makes the bar an indefinite busy indicator while the first data is
    // awaited.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(160);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);

    m_az = new DeskValueBlock(QStringLiteral("Az"), 30, body);
    m_el = new DeskValueBlock(QStringLiteral("El"), 30, body);
    m_range = new DeskValueBlock(QStringLiteral("Range"), 30, body);
    // Each block knows the whole row, so the three share one scale in rowScale.
    for (DeskValueBlock *b : {m_az, m_el, m_range})
        b->setRow({m_az, m_el, m_range});
    m_lookRow = leftToRightRow({m_az, m_el, m_range}, body);
    column->addWidget(m_lookRow);

    m_status = new QLabel(body);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    column->addWidget(m_status);

    m_countdown = new QLabel(body);
    m_countdown->setTextFormat(Qt::PlainText);
    m_countdown->setAlignment(Qt::AlignCenter);
    column->addWidget(m_countdown);

    m_uplink = new DeskValueBlock(QStringLiteral("Uplink (TX) MHz"), 20, body);
    m_downlink = new DeskValueBlock(QStringLiteral("Downlink (RX) MHz"), 20, body);
    m_freqRow = leftToRightRow({m_uplink, m_downlink}, body);
    column->addWidget(m_freqRow);

    m_doppler = new QLabel(body);
    m_doppler->setTextFormat(Qt::PlainText);
    m_doppler->setAlignment(Qt::AlignCenter);
    m_doppler->setWordWrap(true);
    column->addWidget(m_doppler);
    column->addStretch(1);

    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on; the gradient shows through
}

void DeskTrackingPage::rebuild()
{
    using namespace desk_tracking_page_detail;
    // Reapplies the direction, fonts and colours from the current language and dark-mode setting,
    // then redraws with the new look.
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    m_error->setFont(textFont(12));
    setTextColor(m_error, QColor::fromRgba(0xFFF44336));
    m_status->setFont(textFont(14, true));
    m_countdown->setFont(textFont(14));
    m_doppler->setFont(textFont(12));
    for (QLabel *l : {m_status, m_countdown, m_doppler})
        setTextColor(l, valueColor());
    for (DeskValueBlock *b : {m_az, m_el, m_range, m_uplink, m_downlink}) {
        b->refreshFonts();
        b->setColors(labelColor(), valueColor());
    }
    redraw();
}

void DeskTrackingPage::redraw()
{
    using namespace desk_tracking_page_detail;
    const DeskTrackingPageState &s = *m_state;
    const std::optional<QString> error = s.errorText();
    // The error line shows only when there is an error text; its text is cleared otherwise.
    m_error->setVisible(error.has_value());
    setTextIfChanged(m_error, error.value_or(QString()));

    const std::optional<GeoLookAngle> look = s.lookAngle();
    // The busy bar shows only while there is neither a look angle nor an error.
    m_progress->setVisible(!look && !error);
    m_lookRow->setVisible(look.has_value());
    m_status->setVisible(look.has_value());
    if (look) {
        m_az->setValue(QString::number(look->azimuthDeg(), 'f', 1) + QStringLiteral("° ")
                       + geo_look_card::compassPoint(look->azimuthDeg()));
        m_el->setValue(QString::number(look->elevationDeg(), 'f', 1) + QStringLiteral("°"));
        // The range is rounded to whole kilometres.
        m_range->setValue(QString::number(std::llround(look->rangeKm())) + QStringLiteral(" km"));
        if (s.isGeostationary())
            setTextIfChanged(m_status, QStringLiteral("GEO — fixed in the sky"));
        else
            setTextIfChanged(m_status, look->elevationDeg() > 0 ? QStringLiteral("Above the horizon")
                                                                : QStringLiteral("Below the horizon"));
    }

    const std::optional<QString> countdown = s.countdown();
    m_countdown->setVisible(countdown.has_value());
    setTextIfChanged(m_countdown, countdown.value_or(QString()));

    const SatelliteDefaults *row = s.catalogueRow();
    // Without a catalogue row there are no frequencies, so both the frequency row and the Doppler
    // line hide.
    m_freqRow->setVisible(row != nullptr);
    m_doppler->setVisible(row != nullptr);
    if (row) {
        m_uplink->setValue(DeskTrackingPageState::mhz(row->txFreq(), true, s.uplinkShiftKHz()));
        m_downlink->setValue(DeskTrackingPageState::mhz(row->rxFreq(), false, s.downlinkShiftKHz()));
        // A rate exists only after two usable samples; until then the line says the Doppler is
        // still being measured.
        if (const std::optional<double> rate = s.rangeRateKmS())
            setTextIfChanged(m_doppler, QStringLiteral("Doppler-corrected · ") + row->mode() + QStringLiteral(" · range rate ")
                                            + QString::number(*rate, 'f', 3) + QStringLiteral(" km/s"));
        else
            setTextIfChanged(m_doppler, QStringLiteral("Doppler: measuring…"));
    }

    // The chips follow the pass flags on every redraw, for example after afterSettings turned one
    // off.
    syncChips();
}

void DeskTrackingPage::showErrorSnack(const QString &message)
{
    using namespace desk_tracking_page_detail;
    // A plain bar: no tone, no icon, no action, the toolkit's usual four seconds.
    if (AppSnackBarHost *host = AppSnackBarHost::nearest(this))
        host->enqueue(message, std::nullopt, std::nullopt, plainSnackDurationMs);
}

#include "moc_desk_tracking_page.cpp"
