/*
 * Shows the user's preferences, keeps them in step with the preference store and the process-wide
 * GlobalData mirrors, and saves edits as they happen. State shared by loads, saves and resets
 * lives in a Core held by shared_ptr. The coroutines take that Core together with a QPointer to
 * the page, so they can run on after the page is gone and stop touching it once the pointer is
 * null. loadInto fills the members and fields and then sets core->loaded. queueSave does nothing
 * until then, so a save can only start from a loaded page. resetInto clears loaded, waits for the
 * running save, writes the defaults and sets loaded again.
 */
#include "settings_page.h"
#include "settings_page_state.h"

#include "aprs_callsign_changed_notifier.h"
#include "services/qsl_background.h"
#include "callsign_changed_notifier.h"
#include "globaldata.h"
#include "globallables.h"
#include "location_settings_notifier.h"
#include "notification_service.h"
#include "notification_settings_manager.h"
#include "platform/async_util.h"
#include "platform/preference_store.h"
#include "rig_control/geo_transverter.h"
#include "satellite_settings_notifier.h"
#include "services/app_secrets.h"
#include "settings/secret_mirrors.h"
#include "settings/settings_engine.h"
#include "settings/satellite_modes.h"
#include "settings/settings_dialogs.h"
#include "theme_notifier.h"
#include "tips_service.h"
#include "utils/error_sanitizer.h"
#include "utils/font_constants.h"
#include "utils/maidenhead_grid_formatter.h"
#include "utils/theme_colors.h"
#include "utils/upper_case_text_formatter.h"
#include "zaro_zeroduz_notifier.h"
#include "widgets/background.h"
#include "widgets/late_form.h"
#include "widgets/dialog_text.h"
#include "widgets/material_icons.h"
#include "widgets/settings_panel.h"
#include "widgets/settings_section_header.h"
#include "widgets/tick_row.h"
#include "widgets/dialog_result.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCoroSignal>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <coroutine>
#include <stdexcept>

// ---------------------------------------------------------------------------
// Page lifecycle and state.

namespace settings_page_detail {

// The typed fields in their order; the initial texts are the empty-store defaults.
const std::vector<FieldSpec> &fieldSpecs()
{
    using namespace settings_page_detail;
    // Built once, on the first call. The initial texts match the parsers' fallbacks: "4532" and
    // "4533" are what parseRigPort and parseRotorPort return for a bad port. The rotor limits
    // start at 0 to 360 for azimuth and 0 to 90 for elevation.
    static const std::vector<FieldSpec> specs = {
        {"default_email", ""}, {"default_grid_location", ""}, {"default_callsign", ""}, {"n2yo_api_key", ""},
        {"skedwire_api_key", ""}, {"vellox_api_key", ""}, {"aprs_callsign", ""}, {"aprs_is_passcode", ""},
        {"rig_host", ""}, {"rig_port", "4532"}, {"rig_password", ""}, {"rig_username", ""}, {"rig_civ_address", ""},
        {"rig_usb_driver_hint", ""}, {"rig_usb_port_index", ""}, {"rig_serial_baud", ""},
        {"rig_ble_service_uuid", ""}, {"rig_ble_tx_char_uuid", ""}, {"rig_ble_rx_char_uuid", ""},
        {"rig_geo_tx_lo_mhz", ""}, {"rig_geo_rx_lo_mhz", ""}, {"rotor_host", ""}, {"rotor_port", "4533"},
        {"rotor_password", ""}, {"rotor_min_az", "0"}, {"rotor_max_az", "360"}, {"rotor_min_el", "0"},
        {"rotor_max_el", "90"}, {"rotor_park_az", "0"}, {"rotor_park_el", "0"},
    };
    return specs;
}

} // namespace settings_page_detail

// The fields are built and the page is registered before the load starts. setFieldText skips a key
// with no field, so a load that ran before buildFields would leave every text empty.
SettingsPage::SettingsPage(bool isActiveTab, QWidget *parent)
    : QWidget(parent), m_core(std::make_shared<Core>()), m_isActiveTab(isActiveTab)
{
    // Each catalogue satellite starts off. loadInto later replaces each flag with its stored
    // "sat_" + name switch.
    for (const QString &name : SatelliteData::appSatellites())
        m_satelliteSelection.emplace_back(name, false);
    // Read once per page. A page built earlier keeps the answer it got then.
    m_qslBackgroundExists = QslBackground::exists();
    buildFields();
    // A page built out of sight builds its form the first time it shows: until
    // then only its values and typed fields are kept.
    if (isActiveTab)
        buildView();

    // finishPendingSaves walks this list to start a save for each living page.
    settings_page_detail::aliveList().append(this);
    QPointer<SettingsPage> self(this);
    // The load runs on by itself; its task is not awaited here. The QPointer lets it notice a page
    // destroyed between awaits.
    loadInto(m_core, self);

    // Focus moves drive the saves of typed fields: leaving a typed field queues a save (see
    // onFocusMoved).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *) { onFocusMoved(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Hidden or suspended: the process may end without another word.
        if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
            saveChanges();
    });
    // While a typed field has focus, its keystrokes queue nothing; the save waits until focus
    // leaves. queueSave ignores every call until core->loaded is set, so the texts a load writes
    // before that point queue no save.
    for (QLineEdit *f : m_typed)
        connect(f, &QLineEdit::textChanged, this, [this] {
            // A text set by a picker, a reset or a load (not typed) saves at once.
            if (!m_focusedController)
                queueSave();
        });
    // Tips can be switched through the tips service from outside this page. Writing the new value
    // into savedState keeps the next save from treating it as this page's change. This only
    // happens once loaded, because the load replaces savedState with its own capture anyway.
    connect(&TipsService::enabledNotifier(), &TipsEnabledNotifier::valueChanged, this, [this](bool value) {
        if (m_core->loaded)
            m_core->savedState["tips_enabled"] = value;
        m_tipsEnabled = value;
    });
}

// Runs the page's last save with a null page: the Core survives through its shared_ptr, and
// frozenMap carries the values.
SettingsPage::~SettingsPage()
{
    using namespace settings_page_detail;
    // Removes the focus and application-state lambdas first, so neither can call into a page that
    // is being torn down.
    disconnect(qApp, nullptr, this, nullptr);
    // The values the page shows now are what a quit right after an edit must keep.
    m_core->frozenMap = pageState();
    // The null page tells the save there is no widget to read from or report to.
    SettingsPageSaving::start(m_core, nullptr);
    aliveList().removeAll(this);
}

// Every page constructed and not yet destroyed, in construction order.
const QList<SettingsPage *> &SettingsPage::alive()
{
    using namespace settings_page_detail;
    return aliveList();
}

bool SettingsPage::loaded() const { return m_core->loaded; }
bool SettingsPage::loadFailed() const { return m_core->loadFailed; }
bool SettingsPage::saving() const { return m_core->saving; }
// The snapshot the page treats as stored. A load or reset replaces it whole, and single keys are
// patched when they are written elsewhere.
const SettingsSnapshot &SettingsPage::savedState() const { return m_core->savedState; }

// Only a change from active to inactive acts; becoming active, or staying as it was, returns at
// once. Clearing focus ends any edit in progress. The direct onFocusMoved call queues that edit's
// save without waiting for the focus signal. The final queueSave is coalesced with it by
// saveQueued.
void SettingsPage::setActiveTab(bool active)
{
    using namespace settings_page_detail;
    const bool left = m_isActiveTab && !active;
    m_isActiveTab = active;
    if (!left)
        return;
    if (m_focusedController) {
        if (QWidget *w = QApplication::focusWidget())
            w->clearFocus();
        onFocusMoved();
    }
    queueSave();
}

// A key with no field gives an empty string, which captureFields then treats like an empty field.
QString SettingsPage::text(const QString &key) const
{
    using namespace settings_page_detail;
    QLineEdit *f = m_fields.value(key);
    return f ? f->text() : QString();
}

// Writing only when the text differs avoids a textChanged signal, and so a queued save, for a
// value that did not change.
void SettingsPage::setFieldText(const QString &key, const QString &value)
{
    using namespace settings_page_detail;
    if (QLineEdit *f = m_fields.value(key))
        if (f->text() != value)
            f->setText(value);
}

// Only this page's typed fields count. Focus in a checkbox, a slider or another page's field gives
// null.
QLineEdit *SettingsPage::controllerWithFocus() const
{
    using namespace settings_page_detail;
    auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return edit && m_typed.contains(edit) ? edit : nullptr;
}

// A save is queued whenever focus leaves a typed field, including a move straight into another
// typed field. For example, focus going from rig_host to rig_port queues the rig_host edit. Focus
// arriving from a button has no typed field to leave and queues nothing.
void SettingsPage::onFocusMoved()
{
    using namespace settings_page_detail;
    QLineEdit *now = controllerWithFocus();
    if (now == m_focusedController)
        return;
    const bool hadTyped = !m_focusedController.isNull();
    // Updated before the save is queued, so newlyInvalidField skips only the field that now has
    // focus, not the one just left.
    m_focusedController = now;
    if (hadTyped) {
        sayNotSavedIfUnread();
        queueSave();
    }
}

// The route for every change made by a control other than a typed field.
void SettingsPage::noteChange()
{
    using namespace settings_page_detail;
    sayNotSavedIfUnread();
    queueSave();
}

// Coalesces requests: any number of calls in one event-loop turn produce one save on the next
// turn. The timer is bound to this page, so a queued save is dropped if the page is destroyed
// first.
void SettingsPage::queueSave()
{
    using namespace settings_page_detail;
    if (!m_core->loaded || m_core->saveQueued)
        return;
    m_core->saveQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_core->saveQueued = false;
        saveChanges();
    });
}

// Starts a save of this page through SettingsPageSaving and hands its task to waitForLoop.
QCoro::Task<> SettingsPage::saveChanges()
{
    using namespace settings_page_detail;
    return waitForLoop(SettingsPageSaving::start(m_core, this));
}

// s_exiting stays set while every living page starts its save and each core's running task is
// awaited in turn.
QCoro::Task<> SettingsPage::finishPendingSaves()
{
    using namespace settings_page_detail;
    s_exiting = true;
    for (SettingsPage *p : aliveList())
        SettingsPageSaving::start(p->m_core, p);
    const auto cores = runningCores();
    for (const auto &core : cores)
        co_await waitForLoop(core->running);
    s_exiting = false;
}

// Warns only when the last load failed and no load ever succeeded. The page then shows values it
// never read from the store. The message stays up for 8000 ms.
void SettingsPage::sayNotSavedIfUnread()
{
    using namespace settings_page_detail;
    if (m_core->loadFailed && !m_core->loaded)
        say(globallables::tr(LabelKey::snackSettingsUnreadNotSaved), AppSnackBar::toneFor(globallables::tr(LabelKey::snackSettingsUnreadNotSaved)), 8000);
}

// The nearest snackbar host is remembered in the Core. A coroutine that outlives the page's place
// in the window can still reach the host through it. With no host and none remembered, the message
// is tried once more on the next turn and dropped if there is still none.
void SettingsPage::say(const QString &message, std::optional<AppSnackTone> tone, qint64 ms)
{
    using namespace settings_page_detail;
    if (AppSnackBarHost *host = AppSnackBarHost::nearest(this)) {
        m_core->messenger = host;
        AppSnackBar::showOn(host, message, tone, std::nullopt, ms);
    } else if (m_core->messenger) {
        AppSnackBar::showOn(m_core->messenger, message, tone, std::nullopt, ms);
    } else {
        // A page still being built has no host above it yet; try once more after this turn.
        QTimer::singleShot(0, this, [this, message, tone, ms] {
            if (AppSnackBarHost *host = AppSnackBarHost::nearest(this)) {
                m_core->messenger = host;
                AppSnackBar::showOn(host, message, tone, std::nullopt, ms);
            }
        });
    }
}

// A page built out of sight gets its view here. validateForm then shows messages for texts loaded
// in the meantime, and setBusy reapplies the current busy state to the newly built widgets.
void SettingsPage::showEvent(QShowEvent *event)
{
    using namespace settings_page_detail;
    QWidget::showEvent(event);
    if (AppSnackBarHost *host = AppSnackBarHost::nearest(this))
        m_core->messenger = host;
    if (!m_stack) {
        buildView();
        validateForm();
        setBusy(m_busy);
        late_form::showBuiltForm(this);
    }
    // The satellite grid is built on the first show only. Later shows rebuild it only through the
    // filter toggle.
    if (!m_shownOnce) {
        m_shownOnce = true;
        rebuildSatelliteGrid();
        // Shown and laid out now, so the first frame already has every row in place.
        if (m_grid && m_scroll) {
            m_grid->show();
            // Sent directly rather than posted, so the scroll area lays out before this event
            // returns.
            QEvent relayout(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(m_scroll, &relayout);
        }
    }
}

// Passes this page to SettingsPageSaving::tellOthers.
void SettingsPage::tellTheOtherPages()
{
    using namespace settings_page_detail;
    SettingsPageSaving::tellOthers(this);
}

// Only one reload runs per Core. A call during a reload sets reloadAgain and returns, and the
// running loop then makes one more round. For example, two calls during one load give exactly two
// rounds. Each round first saves pending edits so the reload does not overwrite them. It then
// clears loaded and reads the store again.
QCoro::Task<> SettingsPage::reloadFromStore()
{
    using namespace settings_page_detail;
    auto core = m_core;
    QPointer<SettingsPage> self(this);
    if (core->reloading) {
        core->reloadAgain = true;
        co_return;
    }
    core->reloading = true;
    try {
        for (;;) {
            core->reloadAgain = false;
            if (!core->loaded || !self)
                break;
            co_await waitForLoop(SettingsPageSaving::start(core, self));
            // A frozen map: the page is in its destructor, which ran the save this waited for.
            if (!core->loaded || !self || core->frozenMap)
                break;
            // With loaded cleared, the texts the load sets queue no saves, and no save starts
            // until the load has finished.
            core->loaded = false;
            co_await loadInto(core, self);
            if (!core->reloadAgain)
                break;
        }
    } catch (...) {
        // The flag is cleared on the throwing path too, so a failed reload does not turn every
        // later call into a request that is never served.
        core->reloading = false;
        throw;
    }
    core->reloading = false;
}

// ---------------------------------------------------------------------------
// The settings map.

std::optional<QString> SettingsPage::validateEmail(const QString &text)
{
    using namespace settings_page_detail;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Anchored on the whole text: "$" alone would also accept a text ending in a line break.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}")));
    if (re.match(t).hasMatch())
        return std::nullopt;
    return QStringLiteral("Please enter a valid email address");
}

// The checks run in order and the first failure wins. "abc" is too short. "abcdefghijk" has no
// dash. "abcd-efgh ij" fails on its space, which is 0x20 and below the allowed range.
std::optional<QString> SettingsPage::validateApiKey(const QString &text)
{
    using namespace settings_page_detail;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (t.size() < 10)
        return QStringLiteral("API key seems too short");
    if (!t.contains(QLatin1Char('-')))
        return QStringLiteral("API key format should contain dashes (-)");
    // A key travels in request addresses: nothing outside printable ASCII belongs in it.
    for (const QChar c : t)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return QStringLiteral("API key contains characters that are not allowed");
    return std::nullopt;
}

// A bad or out-of-range text falls back to 4532. "0" and "70000" both give 4532, and " 4000 "
// gives 4000.
int SettingsPage::parseRigPort(const QString &text)
{
    using namespace settings_page_detail;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 1 && v <= 65535 ? v : 4532;
}

int SettingsPage::parseRotorPort(const QString &text)
{
    using namespace settings_page_detail;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 1 && v <= 65535 ? v : 4533;
}

// No range check is made, so any finite number passes. Unparsable or non-finite text gives the
// caller's fallback.
double SettingsPage::parseRotorDeg(const QString &text, double fallback)
{
    using namespace settings_page_detail;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

// Whole numbers print without a decimal part: 90.0 gives "90" and -12.5 gives "-12.5". The 1e15
// bound keeps the cast within qint64. Larger and non-finite values use the shortest 'g' form.
QString SettingsPage::fmtDeg(double degrees)
{
    using namespace settings_page_detail;
    if (std::isfinite(degrees) && degrees == std::floor(degrees) && std::fabs(degrees) < 1e15)
        return QString::number(qint64(degrees));
    return QString::number(degrees, 'g', QLocale::FloatingPointShortest);
}

// Callsigns are trimmed and uppercased. Passwords are taken exactly as typed. A degree text that
// does not parse captures the current GlobalData value, not the table default.
SettingsSnapshot SettingsPage::captureFields() const
{
    using namespace settings_page_detail;
    SettingsManager::SnapshotValues s;
    s.defaultEmail = text(QStringLiteral("default_email")).trimmed();
    s.defaultGridLocation = text(QStringLiteral("default_grid_location")).trimmed();
    // "  ab1cd " is captured as "AB1CD".
    s.defaultCallsign = text(QStringLiteral("default_callsign")).trimmed().toUpper();
    s.previousCallsigns = m_previousCallsigns;
    s.minPassAngle = m_minPassAngle;
    s.n2yoApiKey = text(QStringLiteral("n2yo_api_key")).trimmed();
    s.skedwireApiKey = text(QStringLiteral("skedwire_api_key")).trimmed();
    s.aprsEnabled = m_aprsEnabled;
    s.velloxApiKey = text(QStringLiteral("vellox_api_key")).trimmed();
    s.aprsCallsign = text(QStringLiteral("aprs_callsign")).trimmed().toUpper();
    s.aprsIsPasscode = text(QStringLiteral("aprs_is_passcode")).trimmed();
    s.notifEnabled = m_notifEnabled;
    s.notifSoundEnabled = m_notifSound;
    s.notifVibrationEnabled = m_notifVibration;
    s.notifMinutesBefore = qint64(m_notifMinutes);
    s.gridHuntingEnabled = m_gridHunting;
    s.placeWorkedGrids = m_placeWorkedGrids;
    s.placeWorkedGridRectangles = m_placeWorkedGridRectangles;
    s.placeCoverageCircles = m_placeCoverageCircles;
    s.placeGridLines = m_placeGridLines;
    s.darkModeEnabled = m_darkMode;
    s.fontScale = m_fontScale;
    s.tipsEnabled = m_tipsEnabled;
    s.languageCode = m_languageCode;
    s.rigEnabled = m_rigEnabled;
    s.rigAutoTune = m_rigAutoTune;
    s.rigHost = text(QStringLiteral("rig_host")).trimmed();
    s.rigPort = parseRigPort(text(QStringLiteral("rig_port")));
    s.rigPassword = text(QStringLiteral("rig_password"));
    s.rigProfileId = m_rigProfileId;
    s.rigMinFreqChange = m_rigMinFreqChange;
    s.rigTransportKind = m_rigTransportKind;
    s.rigCivAddress = text(QStringLiteral("rig_civ_address")).trimmed();
    s.rigUsbDriverHint = text(QStringLiteral("rig_usb_driver_hint")).trimmed();
    // ok is reused: each toInt call sets it again.
    bool ok = false;
    const int usb = text(QStringLiteral("rig_usb_port_index")).trimmed().toInt(&ok);
    // An empty index field becomes -1, the value loadInto shows as an empty field.
    s.rigUsbPortIndex = ok ? usb : -1;
    const int baud = text(QStringLiteral("rig_serial_baud")).trimmed().toInt(&ok);
    // An empty baud field becomes 0, which loadInto shows as empty as well.
    s.rigSerialBaud = ok ? baud : 0;
    s.rigBleServiceUuid = text(QStringLiteral("rig_ble_service_uuid")).trimmed();
    s.rigBleTxCharUuid = text(QStringLiteral("rig_ble_tx_char_uuid")).trimmed();
    s.rigBleRxCharUuid = text(QStringLiteral("rig_ble_rx_char_uuid")).trimmed();
    s.rigUsername = text(QStringLiteral("rig_username")).trimmed();
    s.rigKnsUser = m_rigKnsUser;
    s.rigGeoTxLoMHz = geo_transverter::parseGeoLoMHz(text(QStringLiteral("rig_geo_tx_lo_mhz")));
    s.rigGeoRxLoMHz = geo_transverter::parseGeoLoMHz(text(QStringLiteral("rig_geo_rx_lo_mhz")));
    s.rotorEnabled = m_rotorEnabled;
    s.rotorHost = text(QStringLiteral("rotor_host")).trimmed();
    s.rotorPort = parseRotorPort(text(QStringLiteral("rotor_port")));
    s.rotorPassword = text(QStringLiteral("rotor_password"));
    s.rotorProtocol = m_rotorProtocol;
    s.rotorLimitsDeclared = m_rotorLimitsDeclared;
    s.rotorMinAz = parseRotorDeg(text(QStringLiteral("rotor_min_az")), GlobalData::rotorMinAz);
    s.rotorMaxAz = parseRotorDeg(text(QStringLiteral("rotor_max_az")), GlobalData::rotorMaxAz);
    s.rotorMinEl = parseRotorDeg(text(QStringLiteral("rotor_min_el")), GlobalData::rotorMinEl);
    s.rotorMaxEl = parseRotorDeg(text(QStringLiteral("rotor_max_el")), GlobalData::rotorMaxEl);
    s.rotorSouthZero = m_rotorSouthZero;
    s.rotorNoEndStop = m_rotorNoEndStop;
    s.rotorParkAz = parseRotorDeg(text(QStringLiteral("rotor_park_az")), GlobalData::rotorParkAz);
    s.rotorParkEl = parseRotorDeg(text(QStringLiteral("rotor_park_el")), GlobalData::rotorParkEl);
    s.rotorProsistelAxis = m_rotorProsistelAxis;

    // The member values become the snapshot first. The satellite switches are then added under
    // their own key.
    SettingsSnapshot j = SettingsManager::buildSnapshot(s);
    // The satellites in catalogue order, not sorted by name.
    SettingsSnapshot sats = SettingsSnapshot::object();
    for (const auto &[name, on] : m_satelliteSelection)
        sats[name.toStdString()] = on;
    j["sat_selections"] = std::move(sats);
    return j;
}

SettingsSnapshot SettingsPage::pageState() const
{
    using namespace settings_page_detail;
    SettingsSnapshot j = captureFields();
    for (const CheckedField &f : m_checkedFields) {
        const std::string k = f.key.toStdString();
        if (f.check(f.field->text()) && m_core->savedState.contains(k))
            j[k] = m_core->savedState[k];
    }
    return j;
}

// Returns at most one warning per call: for the first failing field that is not focused and whose
// failing text has not been reported. reportedInvalid holds the text last reported. Saving "foo"
// again stays silent, but "foo2" is reported. A field that passes is forgotten, so the same bad
// text typed later is reported again.
std::optional<QString> SettingsPage::newlyInvalidField()
{
    using namespace settings_page_detail;
    std::optional<QString> warning;
    for (const CheckedField &f : m_checkedFields) {
        const QString t = f.field->text();
        const auto message = f.check(t);
        if (!message) {
            m_core->reportedInvalid.remove(f.key);
            continue;
        }
        if (f.field == m_focusedController)
            continue;
        const auto it = m_core->reportedInvalid.constFind(f.key);
        if (it != m_core->reportedInvalid.constEnd() && *it == t)
            continue;
        // Only the first field is recorded. Other newly failing fields stay unreported, so later
        // calls each report the next one.
        if (!warning) {
            m_core->reportedInvalid.insert(f.key, t);
            warning = fieldNotSaved(f.name, *message);
        }
    }
    return warning;
}

// Fields without a message label are skipped. The label's text and visibility both follow the
// check's result.
void SettingsPage::validateForm()
{
    using namespace settings_page_detail;
    for (const CheckedField &f : m_checkedFields) {
        QLabel *label = m_fieldMessages.value(f.key);
        if (!label)
            continue;
        const auto message = f.check(f.field->text());
        label->setText(message.value_or(QString()));
        label->setVisible(message.has_value());
    }
}

// ---------------------------------------------------------------------------
// Load.

QCoro::Task<> SettingsPage::loadSettings()
{
    using namespace settings_page_detail;
    return loadInto(m_core, this);
}

// Sets every member from the store and managers, and writes the values to the GlobalData mirrors
// as it goes. After each group of awaits it returns if the page is gone. loaded is set only at the
// very end. A failure sets loadFailed and leaves loaded as it was.
QCoro::Task<> SettingsPage::loadInto(std::shared_ptr<Core> core, QPointer<SettingsPage> page)
{
    using namespace settings_page_detail;
    // A reload runs without switching the page to busy.
    if (!core->reloading && page)
        page->setBusy(true);
    core->loadFailed = false;
    try {
        // The page sets the secrets' mirrors too: after the start-up's own fill.
        co_await secret_mirrors::filled();
        auto prefs = co_await PreferenceStore::instance();
        auto &notif = NotificationSettingsManager::instance();
        const bool notifOn = co_await notif.isNotificationEnabled();
        const bool sound = co_await notif.isSoundEnabled();
        const bool vibration = co_await notif.isVibrationEnabled();
        const int minutes = co_await notif.getMinutesBefore();
        // Each await may outlive the page, so it is checked before any member is touched.
        if (!page)
            co_return;
        page->m_notifEnabled = notifOn;
        page->m_notifSound = sound;
        page->m_notifVibration = vibration;
        page->m_gridHunting = prefs->getBool(QStringLiteral("grid_hunting_enabled")).value_or(false);
        page->m_placeWorkedGrids = prefs->getBool(QStringLiteral("place_worked_grids")).value_or(false);
        page->m_placeWorkedGridRectangles = prefs->getBool(QStringLiteral("place_worked_grid_rectangles")).value_or(false);
        page->m_placeCoverageCircles = prefs->getBool(QStringLiteral("place_coverage_circles")).value_or(false);
        page->m_placeGridLines = prefs->getBool(QStringLiteral("place_grid_lines")).value_or(false);
        const bool tips = co_await core->tips.isTipsEnabled();
        if (!page)
            co_return;
        page->m_tipsEnabled = tips;
        page->m_darkMode = prefs->getBool(QStringLiteral("dark_mode_enabled")).value_or(false);
        GlobalData::darkModeEnabled = page->m_darkMode;
        page->m_fontScale = prefs->getDouble(QStringLiteral("font_scale")).value_or(1.0);
        GlobalData::fontScale = page->m_fontScale;
        GlobalData::collapsibleQsoList = prefs->getBool(QStringLiteral("collapsible_qso_list")).value_or(true);
        page->m_languageCode = prefs->getString(QStringLiteral("language_code")).value_or(QStringLiteral("en"));
        page->m_aprsEnabled = prefs->getBool(QStringLiteral("aprs_enabled")).value_or(false);
        GlobalData::aprsEnabled = page->m_aprsEnabled;

        const QString vellox = co_await AppSecrets::read(QStringLiteral("vellox_api_key"));
        if (!page)
            co_return;
        page->setFieldText(QStringLiteral("vellox_api_key"), vellox);
        // The mirror takes the field's text after the write. That text equals the value read
        // unless the field does not exist.
        GlobalData::velloxApiKey = page->text(QStringLiteral("vellox_api_key"));
        page->setFieldText(QStringLiteral("aprs_callsign"), prefs->getString(QStringLiteral("aprs_callsign")).value_or(QString()));
        GlobalData::aprsCallsign = page->text(QStringLiteral("aprs_callsign"));
        const QString passcode = co_await AppSecrets::read(QStringLiteral("aprs_is_passcode"));
        if (!page)
            co_return;
        page->setFieldText(QStringLiteral("aprs_is_passcode"), passcode);
        GlobalData::aprsIsPasscode = page->text(QStringLiteral("aprs_is_passcode"));

        auto &sm = SettingsManager::instance();
        // Rig values, each with its mirror.
        const bool rigEnabled = co_await sm.getRigEnabled();
        const bool rigAutoTune = co_await sm.getRigAutoTune();
        const QString rigHost = co_await sm.getRigHost();
        const int rigPort = co_await sm.getRigPort();
        const QString rigPassword = co_await AppSecrets::read(QStringLiteral("rig_password"));
        const QString rigUsername = co_await sm.getRigUsername();
        const bool rigKns = co_await sm.getRigKnsUser();
        const QString rigProfile = co_await sm.getRigProfileId();
        const int rigMinFreq = co_await sm.getRigMinFreqChange();
        const QString rigTransport = co_await sm.getRigTransportKind();
        const QString rigCiv = co_await sm.getRigCivAddress();
        const QString rigUsbDriver = co_await sm.getRigUsbDriverHint();
        const int rigUsbIndex = co_await sm.getRigUsbPortIndex();
        const int rigBaud = co_await sm.getRigSerialBaud();
        const QString bleService = co_await sm.getRigBleServiceUuid();
        const QString bleTx = co_await sm.getRigBleTxCharUuid();
        const QString bleRx = co_await sm.getRigBleRxCharUuid();
        const double geoTx = co_await sm.getRigGeoTxLoMHz();
        const double geoRx = co_await sm.getRigGeoRxLoMHz();
        if (!page)
            co_return;
        // Chained assignment sets the GlobalData mirror and the page member to the same value.
        page->m_rigEnabled = GlobalData::rigEnabled = rigEnabled;
        page->m_rigAutoTune = GlobalData::rigAutoTune = rigAutoTune;
        page->setFieldText(QStringLiteral("rig_host"), rigHost);
        GlobalData::rigHost = page->text(QStringLiteral("rig_host"));
        page->setFieldText(QStringLiteral("rig_port"), QString::number(rigPort));
        GlobalData::rigPort = rigPort;
        page->setFieldText(QStringLiteral("rig_password"), rigPassword);
        GlobalData::rigPassword = page->text(QStringLiteral("rig_password"));
        page->setFieldText(QStringLiteral("rig_username"), rigUsername);
        GlobalData::rigUsername = page->text(QStringLiteral("rig_username"));
        page->m_rigKnsUser = GlobalData::rigKnsUser = rigKns;
        page->m_rigProfileId = GlobalData::rigProfileId = rigProfile;
        page->m_rigMinFreqChange = GlobalData::rigMinFreqChange = rigMinFreq;
        page->m_rigTransportKind = GlobalData::rigTransportKind = rigTransport;
        page->setFieldText(QStringLiteral("rig_civ_address"), rigCiv);
        GlobalData::rigCivAddress = page->text(QStringLiteral("rig_civ_address"));
        page->setFieldText(QStringLiteral("rig_usb_driver_hint"), rigUsbDriver);
        GlobalData::rigUsbDriverHint = page->text(QStringLiteral("rig_usb_driver_hint"));
        // -1 stands for no port index and is shown as an empty field. captureFields turns the
        // empty field back into -1.
        page->setFieldText(QStringLiteral("rig_usb_port_index"), rigUsbIndex < 0 ? QString() : QString::number(rigUsbIndex));
        GlobalData::rigUsbPortIndex = rigUsbIndex;
        page->setFieldText(QStringLiteral("rig_serial_baud"), rigBaud > 0 ? QString::number(rigBaud) : QString());
        GlobalData::rigSerialBaud = rigBaud;
        page->setFieldText(QStringLiteral("rig_ble_service_uuid"), bleService);
        GlobalData::rigBleServiceUuid = page->text(QStringLiteral("rig_ble_service_uuid"));
        page->setFieldText(QStringLiteral("rig_ble_tx_char_uuid"), bleTx);
        GlobalData::rigBleTxCharUuid = page->text(QStringLiteral("rig_ble_tx_char_uuid"));
        page->setFieldText(QStringLiteral("rig_ble_rx_char_uuid"), bleRx);
        GlobalData::rigBleRxCharUuid = page->text(QStringLiteral("rig_ble_rx_char_uuid"));
        // formatGeoLoMHz writes the text that captureFields reads back with parseGeoLoMHz.
        page->setFieldText(QStringLiteral("rig_geo_tx_lo_mhz"), geo_transverter::formatGeoLoMHz(geoTx));
        GlobalData::rigGeoTxLoMHz = geoTx;
        page->setFieldText(QStringLiteral("rig_geo_rx_lo_mhz"), geo_transverter::formatGeoLoMHz(geoRx));
        GlobalData::rigGeoRxLoMHz = geoRx;

        // Rotator values the same way.
        const bool rotorEnabled = co_await sm.getRotorEnabled();
        const QString rotorHost = co_await sm.getRotorHost();
        const int rotorPort = co_await sm.getRotorPort();
        const QString rotorPassword = co_await AppSecrets::read(QStringLiteral("rotor_password"));
        const QString rotorProtocol = co_await sm.getRotorProtocol();
        const bool limitsDeclared = co_await sm.getRotorLimitsDeclared();
        const double minAz = co_await sm.getRotorMinAz();
        const double maxAz = co_await sm.getRotorMaxAz();
        const double minEl = co_await sm.getRotorMinEl();
        const double maxEl = co_await sm.getRotorMaxEl();
        const int southZero = co_await sm.getRotorSouthZero();
        const bool noEndStop = co_await sm.getRotorNoEndStop();
        const double parkAz = co_await sm.getRotorParkAz();
        const double parkEl = co_await sm.getRotorParkEl();
        const QString axis = co_await sm.getRotorProsistelAxis();
        if (!page)
            co_return;
        page->m_rotorEnabled = GlobalData::rotorEnabled = rotorEnabled;
        page->setFieldText(QStringLiteral("rotor_host"), rotorHost);
        GlobalData::rotorHost = page->text(QStringLiteral("rotor_host"));
        page->setFieldText(QStringLiteral("rotor_port"), QString::number(rotorPort));
        GlobalData::rotorPort = rotorPort;
        page->setFieldText(QStringLiteral("rotor_password"), rotorPassword);
        GlobalData::rotorPassword = page->text(QStringLiteral("rotor_password"));
        page->m_rotorProtocol = GlobalData::rotorProtocol = rotorProtocol;
        page->m_rotorLimitsDeclared = GlobalData::rotorLimitsDeclared = limitsDeclared;
        // fmtDeg shows 360.0 as "360", so a stored whole number looks like the default text.
        page->setFieldText(QStringLiteral("rotor_min_az"), fmtDeg(minAz));
        GlobalData::rotorMinAz = minAz;
        page->setFieldText(QStringLiteral("rotor_max_az"), fmtDeg(maxAz));
        GlobalData::rotorMaxAz = maxAz;
        page->setFieldText(QStringLiteral("rotor_min_el"), fmtDeg(minEl));
        GlobalData::rotorMinEl = minEl;
        page->setFieldText(QStringLiteral("rotor_max_el"), fmtDeg(maxEl));
        GlobalData::rotorMaxEl = maxEl;
        page->m_rotorSouthZero = GlobalData::rotorSouthZero = southZero;
        page->m_rotorNoEndStop = GlobalData::rotorNoEndStop = noEndStop;
        page->setFieldText(QStringLiteral("rotor_park_az"), fmtDeg(parkAz));
        GlobalData::rotorParkAz = parkAz;
        page->setFieldText(QStringLiteral("rotor_park_el"), fmtDeg(parkEl));
        GlobalData::rotorParkEl = parkEl;
        page->m_rotorProsistelAxis = GlobalData::rotorProsistelAxis = axis;

        const QString n2yo = co_await AppSecrets::read(QStringLiteral("n2yo_api_key"));
        const QString skedwire = co_await AppSecrets::read(QStringLiteral("skedwire_api_key"));
        // Waited on before the "sat_" switches are read further down.
        co_await sm.satelliteSwitchesSettled();
        if (!page)
            co_return;

        page->setFieldText(QStringLiteral("default_email"), prefs->getString(QStringLiteral("default_email")).value_or(QString()));
        page->setFieldText(QStringLiteral("default_grid_location"), prefs->getString(QStringLiteral("default_grid_location")).value_or(QString()));
        page->setFieldText(QStringLiteral("default_callsign"), prefs->getString(QStringLiteral("default_callsign")).value_or(QString()));
        page->m_previousCallsigns = prefs->getStringList(QStringLiteral("previous_callsigns")).value_or(QStringList());
        page->m_minPassAngle = prefs->getDouble(QStringLiteral("min_pass_angle")).value_or(0.0);
        page->m_notifMinutes = minutes;
        page->setFieldText(QStringLiteral("n2yo_api_key"), n2yo);
        page->setFieldText(QStringLiteral("skedwire_api_key"), skedwire);
        for (auto &[name, on] : page->m_satelliteSelection)
            on = prefs->getBool(QStringLiteral("sat_") + name).value_or(false);
        // Cleared before savedState is taken and loaded is set.
        page->setBusy(false);

        // Taken from the page after every text is set, so savedState equals what captureFields
        // would return right now.
        core->savedState = page->captureFields();
        // Texts that already fail their check when loaded count as reported, so the first save
        // does not warn about values the user never typed.
        for (const CheckedField &f : page->m_checkedFields)
            if (f.check(f.field->text()))
                core->reportedInvalid.insert(f.key, f.field->text());
        // Set last: every textChanged raised by this load met a cleared flag and queued nothing.
        core->loaded = true;
        page->updateView();
        page->rebuildRigRotorRows();
    } catch (const std::exception &e) {
        core->loadFailed = true;
        if (page) {
            page->setBusy(false);
            const QString message = globallables::tr(LabelKey::snackErrorLoadingSettings) + QStringLiteral(": ") +
                                    error_sanitizer::sanitiseError(QString::fromUtf8(e.what()));
            page->say(message, AppSnackBar::toneFor(message));
        }
    }
}

// ---------------------------------------------------------------------------
// Reset.

QCoro::Task<> SettingsPage::resetToDefaults()
{
    using namespace settings_page_detail;
    // The dialog deletes itself when closed. The page can be destroyed while the answer is
    // awaited, hence the QPointer check afterwards.
    QPointer<SettingsPage> self(this);
    QDialog *dialog = settings_dialogs::buildResetDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    dialog_result::Finished answer(dialog);
    const int result = co_await answer;
    if (!self || result != QDialog::Accepted)
        co_return;
    co_await resetInto(self->m_core, self);
}

QCoro::Task<> SettingsPage::resetConfirmed()
{
    using namespace settings_page_detail;
    return resetInto(m_core, this);
}

// Clearing loaded first stops queueSave from starting new saves. The running save is awaited and
// its failure ignored. The reset stops if the page is gone or in its destructor (frozenMap set).
QCoro::Task<> SettingsPage::resetInto(std::shared_ptr<Core> core, QPointer<SettingsPage> page)
{
    using namespace settings_page_detail;
    core->loaded = false;
    try {
        co_await waitForLoop(core->running);
    } catch (...) {
    }
    if (!page || core->frozenMap)
        co_return;
    // Whether savedState holds a full capture. On failure, this decides if loaded may be set
    // again.
    const bool savedWasComplete = core->savedState.contains("default_email");
    page->setBusy(true);
    try {
        co_await PreferenceStore::instance();
        if (!page)
            co_return;
        // Page values first; the fields' typing listeners ask for saves that do nothing now.
        for (const char *k : {"default_email", "default_grid_location", "default_callsign", "n2yo_api_key",
                              "skedwire_api_key", "vellox_api_key", "aprs_callsign", "aprs_is_passcode"})
            page->setFieldText(QString::fromLatin1(k), QString());
        // The reset values of the page's members: pass angle 0, alerts off with sound and
        // vibration on, 5 minutes before, tips on, font scale 1.0.
        page->m_minPassAngle = 0;
        page->m_notifEnabled = false;
        page->m_notifSound = true;
        page->m_notifVibration = true;
        page->m_notifMinutes = 5;
        page->m_gridHunting = page->m_placeWorkedGrids = page->m_placeWorkedGridRectangles = false;
        page->m_placeCoverageCircles = page->m_placeGridLines = false;
        page->m_aprsEnabled = false;
        page->m_darkMode = false;
        page->m_fontScale = 1.0;
        page->m_tipsEnabled = true;
        for (auto &entry : page->m_satelliteSelection)
            entry.second = false;
        // The satellite names, in catalogue order, go to the engine, which resets each one's
        // switch.
        const QStringList names = [&] {
            QStringList l;
            for (const auto &entry : page->m_satelliteSelection)
                l << entry.first;
            return l;
        }();
        page->m_previousCallsigns.clear();

        // Tips count as previously on only when savedState holds a boolean true; a missing or
        // non-boolean entry counts as off.
        const auto tipsSaved = core->savedState.find("tips_enabled");
        const bool tipsWereOn = tipsSaved != core->savedState.end() && tipsSaved->is_boolean() && tipsSaved->get<bool>();
        // Returns the secret keys the keychain would not clear.
        const QStringList refused = co_await settings_engine::reset(names, tipsWereOn, core->tips);

        if (!page) {
            // The values were written; a page that closed meanwhile has nothing left to show.
            co_return;
        }
        // Captured from the reset members and cleared fields, so the first later save finds
        // nothing changed.
        core->savedState = page->captureFields();
        // A secret the keychain kept is still what the store holds.
        for (const QString &k : refused)
            core->savedState.erase(k.toStdString());
        // Cleared so that any field still failing after the reset is reported afresh.
        core->reportedInvalid.clear();
        core->loaded = true;
        core->loadFailed = false;
        // Told only after loaded is set again and savedState holds the reset values.
        page->tellTheOtherPages();
        page->setBusy(false);
        // One warning for each refused secret, before the general confirmation.
        for (const QString &k : refused)
            page->say(fieldNotSaved(secretFieldName(k), QStringLiteral("the keychain refused it")), AppSnackTone::warn);
        const QString done = globallables::tr(LabelKey::snackSettingsReset);
        page->say(done, AppSnackBar::toneFor(done));
        page->updateView();
        page->rebuildRigRotorRows();
    } catch (const std::exception &e) {
        // Without a full capture the page stays unloaded, so queueSave keeps ignoring edits until
        // a later load succeeds.
        if (savedWasComplete)
            core->loaded = true;
        if (page) {
            page->setBusy(false);
            const QString message = globallables::tr(LabelKey::snackErrorResettingSettings) + QStringLiteral(": ") +
                                    error_sanitizer::sanitiseError(QString::fromUtf8(e.what()));
            page->say(message, AppSnackBar::toneFor(message));
            page->updateView();
            page->rebuildRigRotorRows();
        }
    }
}

// ---------------------------------------------------------------------------
// Remember dialog.

QCoro::Task<> SettingsPage::maybeRememberPreviousCallsign(QPointer<SettingsPage> page, QString oldCall, QString newCall)
{
    using namespace settings_page_detail;
    // Shows the remember dialog for the two callsigns. Only if it is accepted is the old callsign
    // appended to the list and written.
    if (!page)
        co_return;
    QDialog *dialog = settings_dialogs::buildRememberCallsignDialog(page, oldCall, newCall);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    dialog_result::Finished answer(dialog);
    const bool keep = co_await answer == QDialog::Accepted;
    if (!keep || !page)
        co_return;
    QStringList list = page->m_previousCallsigns;
    list << oldCall;
    // The Core is taken before the write's await, so savedState is updated even if the page closes
    // during the write.
    auto core = page->m_core;
    auto prefs = co_await PreferenceStore::instance();
    // The write's result and key go to checkWritten.
    checkWritten(co_await prefs->setStringList(QStringLiteral("previous_callsigns"), list), QStringLiteral("previous_callsigns"));
    SettingsSnapshot arr = SettingsSnapshot::array();
    for (const QString &c : list)
        arr.push_back(c.toStdString());
    // savedState gets the list as written, so the next save does not treat it as a change.
    core->savedState["previous_callsigns"] = arr;
    if (page)
        page->m_previousCallsigns = list;
}

// ---------------------------------------------------------------------------
// Page values changed by the controls.

void SettingsPage::chooseLanguage(const QString &code)
{
    using namespace settings_page_detail;
    // Choosing the current language does nothing, so no save is queued.
    if (code == m_languageCode)
        return;
    m_languageCode = code;
    updateView();
    noteChange();
}

void SettingsPage::setMinPassAngle(double degrees, bool noteIt)
{
    using namespace settings_page_detail;
    // Clamped to 0..90 before the comparison: 95 becomes 90, and if 90 is already set nothing
    // happens. With noteIt false, the value and view change without queuing a save.
    degrees = qBound(0.0, degrees, 90.0);
    if (degrees == m_minPassAngle)
        return;
    m_minPassAngle = degrees;
    updateView();
    if (noteIt)
        noteChange();
}

void SettingsPage::setSatellite(const QString &name, bool on)
{
    using namespace settings_page_detail;
    // Only the first entry with that name is changed, and only if its value differs. An unknown
    // name, or a value already set, does nothing.
    for (auto &entry : m_satelliteSelection)
        if (entry.first == name && entry.second != on) {
            entry.second = on;
            updateView();
            noteChange();
            return;
        }
}

void SettingsPage::setAllSatellites(bool on)
{
    using namespace settings_page_detail;
    // Notes a change even when every switch already had this value.
    for (auto &entry : m_satelliteSelection)
        entry.second = on;
    updateView();
    noteChange();
}

void SettingsPage::replaceSatelliteSelection(const std::vector<std::pair<QString, bool>> &selection)
{
    using namespace settings_page_detail;
    // Taken whole, so the list's order becomes the new grid and save order.
    m_satelliteSelection = selection;
    updateView();
    noteChange();
}

void SettingsPage::toggleSatelliteFilter(const QString &label)
{
    using namespace settings_page_detail;
    // Filtering only changes what is shown; it never saves.
    if (m_satelliteFilter == label)
        m_satelliteFilter.reset();
    else
        m_satelliteFilter = label;
    rebuildSatelliteGrid();
    updateView();
}

bool SettingsPage::satellitePassesFilter(const QString &name) const
{
    using namespace settings_page_detail;
    // No filter lets every satellite through. Otherwise satellite_modes::belongs decides.
    return !m_satelliteFilter || satellite_modes::belongs(*m_satelliteFilter, name);
}

// Lists the satellites the grid shows, in catalogue order.
QStringList SettingsPage::gridSatellites() const
{
    using namespace settings_page_detail;
    QStringList rows;
    for (const auto &entry : m_satelliteSelection)
        if (satellitePassesFilter(entry.first))
            rows << entry.first;
    // An even count keeps the two columns level; the one satellite left out
    // still follows "All On"/"All Off" and is listed in the easy view.
    if (!m_satelliteFilter && rows.size() % 2 == 1)
        rows.removeAll(QStringLiteral("Silent-Ghost"));
    return rows;
}

