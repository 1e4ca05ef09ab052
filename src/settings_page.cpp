#include "settings_page.h"

#include "aprs_callsign_changed_notifier.h"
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
#include "widgets/dialog_text.h"
#include "widgets/material_icons.h"
#include "widgets/settings_panel.h"
#include "widgets/settings_section_header.h"
#include "widgets/tick_row.h"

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
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <coroutine>
#include <stdexcept>

// ---------------------------------------------------------------------------
// State that outlives the widget: a save that started when the page closed
// still finishes, reports to the remembered messenger, and can be waited for.

namespace settings_page_detail {

// One run of the save loop; any number of callers may wait for its end.
struct SaveLoopState {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        done = true;
        auto pending = std::move(waiters);
        waiters.clear();
        for (auto h : pending)
            h.resume();
    }
};

struct SaveLoopAwaiter {
    std::shared_ptr<settings_page_detail::SaveLoopState> st;
    bool await_ready() const noexcept { return !st || st->done; }
    void await_suspend(std::coroutine_handle<> h) { st->waiters.push_back(h); }
    void await_resume() const noexcept {}
};

QCoro::Task<> waitForLoop(std::shared_ptr<settings_page_detail::SaveLoopState> st)
{
    using namespace settings_page_detail;
    SaveLoopAwaiter a{st};
    co_await a;
}

// The names a "not saved" warning gives the secret fields.
QString secretFieldName(const QString &key)
{
    using namespace settings_page_detail;
    if (key == QLatin1String("n2yo_api_key"))
        return QStringLiteral("N2YO API Key");
    if (key == QLatin1String("skedwire_api_key"))
        return QStringLiteral("Skedwire API Key");
    if (key == QLatin1String("vellox_api_key"))
        return QStringLiteral("Vellox API Key");
    if (key == QLatin1String("aprs_is_passcode"))
        return QStringLiteral("APRS-IS Passcode");
    if (key == QLatin1String("rig_password"))
        return QStringLiteral("Rig Password");
    return QStringLiteral("Rotator Password");
}

QString fieldNotSaved(const QString &name, const QString &reason)
{
    using namespace settings_page_detail;
    QString t = globallables::tr(LabelKey::settingsFieldNotSaved);
    t.replace(QStringLiteral("{field}"), name);
    t.replace(QStringLiteral("{reason}"), reason);
    return t;
}

QString str(const SettingsSnapshot &j, const char *key)
{
    using namespace settings_page_detail;
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

void checkWritten(bool ok, const QString &key)
{
    using namespace settings_page_detail;
    if (!ok)
        throw PrefStoreError(QStringLiteral("could not write %1").arg(key).toStdString());
}

// The time a pass-alert cancel may take before the save goes on without it.
constexpr qint64 cancelAlertsLimitMs = 10000;

bool s_exiting = false;
std::optional<bool> s_rememberAnswer;

} // namespace settings_page_detail

struct SettingsPage::Core {
    SettingsSnapshot savedState = SettingsSnapshot::object();
    QHash<QString, QString> reportedInvalid;
    bool loaded = false;
    bool loadFailed = false;
    bool saveQueued = false;
    bool saving = false;
    bool saveAgain = false;
    bool reloading = false;
    bool reloadAgain = false;
    std::shared_ptr<settings_page_detail::SaveLoopState> running;
    std::optional<std::pair<QString, QString>> pendingCallsignChange;
    QPointer<AppSnackBarHost> messenger;
    // The page's values when it closed; saves after that point use them.
    std::optional<SettingsSnapshot> frozenMap;
    TipsService tips{QString()};
};

namespace settings_page_detail {
QList<SettingsPage *> &aliveList()
{
    using namespace settings_page_detail;
    static QList<SettingsPage *> list;
    return list;
}
// Cores whose save loops are running, for the exit to wait on.
QList<std::shared_ptr<SettingsPage::Core>> &runningCores()
{
    using namespace settings_page_detail;
    static QList<std::shared_ptr<SettingsPage::Core>> list;
    return list;
}
} // namespace settings_page_detail

// ---------------------------------------------------------------------------
// Save pipeline.

struct SettingsPageSaving {
    using Core = SettingsPage::Core;

    static void say(const std::shared_ptr<Core> &core, QPointer<SettingsPage> page, const QString &text,
                    std::optional<AppSnackTone> tone, qint64 ms = AppSnackBarHost::defaultDurationMs)
    {
        if (page) {
            page->say(text, tone, ms);
            return;
        }
        if (core->messenger)
            AppSnackBar::showOn(core->messenger, text, tone, std::nullopt, ms);
    }

    static std::shared_ptr<settings_page_detail::SaveLoopState> start(const std::shared_ptr<Core> &core, QPointer<SettingsPage> page)
    {
        using namespace settings_page_detail;
        if (!core->loaded)
            return nullptr;
        if (core->saving) {
            core->saveAgain = true;
            return core->running;
        }
        auto st = std::make_shared<settings_page_detail::SaveLoopState>();
        core->running = st;
        core->saving = true;
        runningCores().append(core);
        runSaves(core, page, st);
        return st;
    }

    static QCoro::Task<> runSaves(std::shared_ptr<Core> core, QPointer<SettingsPage> page, std::shared_ptr<settings_page_detail::SaveLoopState> st)
    {
        using namespace settings_page_detail;
        for (;;) {
            core->saveAgain = false;
            if (!core->loaded)
                break;
            co_await saveOnce(core, page);
            if (!core->saveAgain)
                break;
        }
        core->saving = false;
        runningCores().removeAll(core);
        const auto pending = std::exchange(core->pendingCallsignChange, std::nullopt);
        if (pending && page && !s_exiting) {
            try {
                co_await SettingsPage::maybeRememberPreviousCallsign(page, pending->first, pending->second);
            } catch (const std::exception &e) {
                say(core, page, globallables::tr(LabelKey::snackErrorSavingSettings) + QStringLiteral(": ") +
                                    error_sanitizer::sanitiseError(QString::fromUtf8(e.what())),
                    AppSnackTone::warn);
            }
        }
        st->finish();
    }

    static QCoro::Task<> saveOnce(std::shared_ptr<Core> core, QPointer<SettingsPage> page)
    {
        using namespace settings_page_detail;
        // Steps up to the first wait take every value now, so a page that
        // closes meanwhile still saves what it showed.
        SettingsSnapshot map;
        std::optional<QString> warning;
        if (page) {
            page->validateForm();
            map = page->pageState();
            warning = page->newlyInvalidField();
        } else if (core->frozenMap) {
            map = *core->frozenMap;
        } else {
            co_return;
        }
        const SettingsSnapshot saved = core->savedState;
        const QString oldCall = str(saved, "default_callsign");

        const settings_engine::SaveResult result = co_await settings_engine::save(map, saved, core->tips);
        const settings_engine::Changes &changes = result.changes;
        if (changes.empty()) {
            if (warning)
                say(core, page, *warning, AppSnackTone::warn);
            co_return;
        }
        if (result.failure) {
            say(core, page, globallables::tr(LabelKey::snackErrorSavingSettings) + QStringLiteral(": ") + *result.failure, AppSnackTone::warn);
            co_return;
        }

        // Only what reached the stores counts as saved; a refused secret is tried again next time.
        for (const QString &k : changes.keys)
            if (!result.refused.contains(k))
                core->savedState[k.toStdString()] = map[k.toStdString()];
        if (!core->savedState.contains("sat_selections") || !core->savedState["sat_selections"].is_object())
            core->savedState["sat_selections"] = SettingsSnapshot::object();
        for (const auto &[name, on] : changes.satellites)
            core->savedState["sat_selections"][name.toStdString()] = on;

        if (page)
            page->tellTheOtherPages();
        else
            tellOthers(nullptr);

        try {
            settings_engine::fireNotifiers(result.notifiers);
        } catch (const std::exception &e) {
            say(core, page, globallables::tr(LabelKey::snackErrorSavingSettings) + QStringLiteral(": ") +
                                error_sanitizer::sanitiseError(QString::fromUtf8(e.what())),
                AppSnackTone::warn);
            co_return;
        }

        for (const QString &k : result.refused)
            say(core, page, fieldNotSaved(secretFieldName(k), QStringLiteral("the keychain refused it")), AppSnackTone::warn);
        if (warning)
            say(core, page, *warning, AppSnackTone::warn);
        else if (result.refused.isEmpty() && result.cancelledAlerts > 0)
            say(core, page, globallables::tr(LabelKey::snackSavedPassAlertsCancelled).replace(QStringLiteral("{n}"), QString::number(result.cancelledAlerts)),
                AppSnackTone::success);
        else if (result.refused.isEmpty())
            say(core, page, globallables::tr(LabelKey::snackSettingsSaved), AppSnackTone::success);

        if (page)
            page->updateView();

        const QString newCall = str(map, "default_callsign");
        if (changes.keys.contains(QLatin1String("default_callsign")) && !oldCall.isEmpty() && page &&
            !page->m_previousCallsigns.contains(oldCall))
            core->pendingCallsignChange = std::make_pair(oldCall, newCall);
    }

    static void tellOthers(SettingsPage *except)
    {
        using namespace settings_page_detail;
        const auto pages = aliveList();
        for (SettingsPage *p : pages)
            if (p != except)
                p->reloadFromStore();
    }
};

// ---------------------------------------------------------------------------
// Page lifecycle and state.

namespace settings_page_detail {

struct FieldSpec {
    const char *key;
    const char *initial;
};

// The typed fields in their order; the initial texts are the empty-store defaults.
const std::vector<FieldSpec> &fieldSpecs()
{
    using namespace settings_page_detail;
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

SettingsPage::SettingsPage(bool isActiveTab, QWidget *parent)
    : QWidget(parent), m_core(std::make_shared<Core>()), m_isActiveTab(isActiveTab)
{
    for (const QString &name : SatelliteData::appSatellites())
        m_satelliteSelection.emplace_back(name, false);
    buildFields();
    buildView();

    settings_page_detail::aliveList().append(this);
    QPointer<SettingsPage> self(this);
    loadInto(m_core, self);

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *) { onFocusMoved(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Hidden or suspended: the process may end without another word.
        if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
            saveChanges();
    });
    for (QLineEdit *f : m_typed)
        connect(f, &QLineEdit::textChanged, this, [this] {
            // A text set by a picker, a reset or a load (not typed) saves at once.
            if (!m_focusedController)
                queueSave();
        });
    connect(&TipsService::enabledNotifier(), &TipsEnabledNotifier::valueChanged, this, [this](bool value) {
        if (m_core->loaded)
            m_core->savedState["tips_enabled"] = value;
        m_tipsEnabled = value;
    });
}

SettingsPage::~SettingsPage()
{
    using namespace settings_page_detail;
    disconnect(qApp, nullptr, this, nullptr);
    // The values the page shows now are what a quit right after an edit must keep.
    m_core->frozenMap = pageState();
    SettingsPageSaving::start(m_core, nullptr);
    aliveList().removeAll(this);
}

const QList<SettingsPage *> &SettingsPage::alive()
{
    using namespace settings_page_detail;
    return aliveList();
}

bool SettingsPage::loaded() const { return m_core->loaded; }
bool SettingsPage::loadFailed() const { return m_core->loadFailed; }
bool SettingsPage::saving() const { return m_core->saving; }
const SettingsSnapshot &SettingsPage::savedState() const { return m_core->savedState; }

void SettingsPage::setRememberAnswerForTests(std::optional<bool> answer)
{
    using namespace settings_page_detail;
    s_rememberAnswer = answer;
}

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

QString SettingsPage::text(const QString &key) const
{
    using namespace settings_page_detail;
    QLineEdit *f = m_fields.value(key);
    return f ? f->text() : QString();
}

void SettingsPage::setFieldText(const QString &key, const QString &value)
{
    using namespace settings_page_detail;
    if (QLineEdit *f = m_fields.value(key))
        if (f->text() != value)
            f->setText(value);
}

QLineEdit *SettingsPage::controllerWithFocus() const
{
    using namespace settings_page_detail;
    auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return edit && m_typed.contains(edit) ? edit : nullptr;
}

void SettingsPage::onFocusMoved()
{
    using namespace settings_page_detail;
    QLineEdit *now = controllerWithFocus();
    if (now == m_focusedController)
        return;
    const bool hadTyped = !m_focusedController.isNull();
    m_focusedController = now;
    if (hadTyped) {
        sayNotSavedIfUnread();
        queueSave();
    }
}

void SettingsPage::noteChange()
{
    using namespace settings_page_detail;
    sayNotSavedIfUnread();
    queueSave();
}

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

QCoro::Task<> SettingsPage::saveChanges()
{
    using namespace settings_page_detail;
    return waitForLoop(SettingsPageSaving::start(m_core, this));
}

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

void SettingsPage::sayNotSavedIfUnread()
{
    using namespace settings_page_detail;
    if (m_core->loadFailed && !m_core->loaded)
        say(globallables::tr(LabelKey::snackSettingsUnreadNotSaved), AppSnackBar::toneFor(globallables::tr(LabelKey::snackSettingsUnreadNotSaved)), 8000);
}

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

void SettingsPage::showEvent(QShowEvent *event)
{
    using namespace settings_page_detail;
    QWidget::showEvent(event);
    if (AppSnackBarHost *host = AppSnackBarHost::nearest(this))
        m_core->messenger = host;
}

void SettingsPage::tellTheOtherPages()
{
    using namespace settings_page_detail;
    SettingsPageSaving::tellOthers(this);
}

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
            if (!core->loaded || !self)
                break;
            core->loaded = false;
            co_await loadInto(core, self);
            if (!core->reloadAgain)
                break;
        }
    } catch (...) {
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

double SettingsPage::parseRotorDeg(const QString &text, double fallback)
{
    using namespace settings_page_detail;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

QString SettingsPage::fmtDeg(double degrees)
{
    using namespace settings_page_detail;
    if (std::isfinite(degrees) && degrees == std::floor(degrees) && std::fabs(degrees) < 1e15)
        return QString::number(qint64(degrees));
    return QString::number(degrees, 'g', QLocale::FloatingPointShortest);
}

SettingsSnapshot SettingsPage::captureFields() const
{
    using namespace settings_page_detail;
    SettingsManager::SnapshotValues s;
    s.defaultEmail = text(QStringLiteral("default_email")).trimmed();
    s.defaultGridLocation = text(QStringLiteral("default_grid_location")).trimmed();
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
    bool ok = false;
    const int usb = text(QStringLiteral("rig_usb_port_index")).trimmed().toInt(&ok);
    s.rigUsbPortIndex = ok ? usb : -1;
    const int baud = text(QStringLiteral("rig_serial_baud")).trimmed().toInt(&ok);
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
        if (!warning) {
            m_core->reportedInvalid.insert(f.key, t);
            warning = fieldNotSaved(f.name, *message);
        }
    }
    return warning;
}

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

QCoro::Task<> SettingsPage::loadInto(std::shared_ptr<Core> core, QPointer<SettingsPage> page)
{
    using namespace settings_page_detail;
    if (!core->reloading && page)
        page->setBusy(true);
    core->loadFailed = false;
    try {
        auto prefs = co_await PreferenceStore::instance();
        auto &notif = NotificationSettingsManager::instance();
        const bool notifOn = co_await notif.isNotificationEnabled();
        const bool sound = co_await notif.isSoundEnabled();
        const bool vibration = co_await notif.isVibrationEnabled();
        const int minutes = co_await notif.getMinutesBefore();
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
        page->setBusy(false);

        core->savedState = page->captureFields();
        for (const CheckedField &f : page->m_checkedFields)
            if (f.check(f.field->text()))
                core->reportedInvalid.insert(f.key, f.field->text());
        core->loaded = true;
        page->updateView();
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
    QPointer<SettingsPage> self(this);
    QDialog *dialog = settings_dialogs::buildResetDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (!self || result != QDialog::Accepted)
        co_return;
    co_await resetInto(self->m_core, self);
}

QCoro::Task<> SettingsPage::resetConfirmed()
{
    using namespace settings_page_detail;
    return resetInto(m_core, this);
}

QCoro::Task<> SettingsPage::resetInto(std::shared_ptr<Core> core, QPointer<SettingsPage> page)
{
    using namespace settings_page_detail;
    core->loaded = false;
    try {
        co_await waitForLoop(core->running);
    } catch (...) {
    }
    if (!page)
        co_return;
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
        const QStringList names = [&] {
            QStringList l;
            for (const auto &entry : page->m_satelliteSelection)
                l << entry.first;
            return l;
        }();
        page->m_previousCallsigns.clear();

        const auto tipsSaved = core->savedState.find("tips_enabled");
        const bool tipsWereOn = tipsSaved != core->savedState.end() && tipsSaved->is_boolean() && tipsSaved->get<bool>();
        const QStringList refused = co_await settings_engine::reset(names, tipsWereOn, core->tips);

        if (!page) {
            // The values were written; a page that closed meanwhile has nothing left to show.
            co_return;
        }
        core->savedState = page->captureFields();
        // A secret the keychain kept is still what the store holds.
        for (const QString &k : refused)
            core->savedState.erase(k.toStdString());
        core->reportedInvalid.clear();
        core->loaded = true;
        core->loadFailed = false;
        page->tellTheOtherPages();
        page->setBusy(false);
        for (const QString &k : refused)
            page->say(fieldNotSaved(secretFieldName(k), QStringLiteral("the keychain refused it")), AppSnackTone::warn);
        const QString done = globallables::tr(LabelKey::snackSettingsReset);
        page->say(done, AppSnackBar::toneFor(done));
        page->updateView();
    } catch (const std::exception &e) {
        if (savedWasComplete)
            core->loaded = true;
        if (page) {
            page->setBusy(false);
            const QString message = globallables::tr(LabelKey::snackErrorResettingSettings) + QStringLiteral(": ") +
                                    error_sanitizer::sanitiseError(QString::fromUtf8(e.what()));
            page->say(message, AppSnackBar::toneFor(message));
            page->updateView();
        }
    }
}

// ---------------------------------------------------------------------------
// Remember dialog.

QCoro::Task<> SettingsPage::maybeRememberPreviousCallsign(QPointer<SettingsPage> page, QString oldCall, QString newCall)
{
    using namespace settings_page_detail;
    bool keep = false;
    if (s_rememberAnswer) {
        keep = *s_rememberAnswer;
    } else {
        QDialog *dialog = settings_dialogs::buildRememberCallsignDialog(page, oldCall, newCall);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        const int result = co_await qCoro(dialog, &QDialog::finished);
        keep = result == QDialog::Accepted;
    }
    if (!keep || !page)
        co_return;
    QStringList list = page->m_previousCallsigns;
    list << oldCall;
    auto core = page->m_core;
    auto prefs = co_await PreferenceStore::instance();
    checkWritten(co_await prefs->setStringList(QStringLiteral("previous_callsigns"), list), QStringLiteral("previous_callsigns"));
    SettingsSnapshot arr = SettingsSnapshot::array();
    for (const QString &c : list)
        arr.push_back(c.toStdString());
    core->savedState["previous_callsigns"] = arr;
    if (page)
        page->m_previousCallsigns = list;
}

// ---------------------------------------------------------------------------
// Page values changed by the controls.

void SettingsPage::chooseLanguage(const QString &code)
{
    using namespace settings_page_detail;
    if (code == m_languageCode)
        return;
    m_languageCode = code;
    updateView();
    noteChange();
}

void SettingsPage::setMinPassAngle(double degrees, bool noteIt)
{
    using namespace settings_page_detail;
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
    for (auto &entry : m_satelliteSelection)
        entry.second = on;
    updateView();
    noteChange();
}

void SettingsPage::replaceSatelliteSelection(const std::vector<std::pair<QString, bool>> &selection)
{
    using namespace settings_page_detail;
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
    return !m_satelliteFilter || satellite_modes::belongs(*m_satelliteFilter, name);
}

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

// ---------------------------------------------------------------------------
// Views.

namespace settings_page_detail {

QString textColor()
{
    using namespace settings_page_detail;
    return GlobalData::darkModeEnabled ? QStringLiteral("#FFFFFF") : QStringLiteral("#0D2B45");
}

QString fieldStyle()
{
    using namespace settings_page_detail;
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 2px 8px; font-size: 14px; }"
                          "QLineEdit:focus { border: 1px solid #1E88E5; }")
        .arg(ThemeColors::inputBackgroundColor().name(QColor::HexArgb), textColor(),
             GlobalData::darkModeEnabled ? QStringLiteral("rgba(255,255,255,0.35)") : QStringLiteral("rgba(13,43,69,0.35)"));
}

QString chipStyle(const QColor &c, bool active, bool faded)
{
    using namespace settings_page_detail;
    QColor fill = c;
    fill.setAlphaF(0.22);
    QColor border = c;
    border.setAlphaF(active ? 1.0 : 0.35);
    QColor text = c;
    if (faded) {
        text.setAlphaF(0.4);
        border.setAlphaF(border.alphaF() * 0.4);
    }
    return QStringLiteral("QPushButton { background: %1; color: %2; border: %3px solid %4; border-radius: 10px; padding: 1px 2px; font-size: 10pt; font-weight: %5; }")
        .arg(active ? fill.name(QColor::HexArgb) : QStringLiteral("transparent"), text.name(QColor::HexArgb),
             active ? QStringLiteral("1.5") : QStringLiteral("1"), border.name(QColor::HexArgb),
             active ? QStringLiteral("bold") : QStringLiteral("600"));
}

constexpr char16_t iconInfoOutline = 0xE88F;
constexpr char16_t iconEye = 0xE8F4;
constexpr char16_t iconEyeOff = 0xE8F5;
constexpr char16_t iconSearch = 0xE8B6;
constexpr char16_t iconRestore = 0xE8B3;

} // namespace settings_page_detail

void SettingsPage::buildFields()
{
    using namespace settings_page_detail;
    for (const FieldSpec &field : fieldSpecs()) {
        auto *f = new QLineEdit(this);
        f->setObjectName(QString::fromLatin1(field.key));
        f->setText(QString::fromLatin1(field.initial));
        f->hide();
        m_fields.insert(QString::fromLatin1(field.key), f);
        m_typed.append(f);
    }
    m_checkedFields = {
        {&SettingsPage::validateEmail, m_fields.value(QStringLiteral("default_email")), QStringLiteral("default_email"), QStringLiteral("Email Address")},
        {&SettingsPage::validateApiKey, m_fields.value(QStringLiteral("n2yo_api_key")), QStringLiteral("n2yo_api_key"), QStringLiteral("N2YO API Key")},
        {[](const QString &t) { return geo_transverter::validateGeoLoMHz(t, 2400.0); },
         m_fields.value(QStringLiteral("rig_geo_tx_lo_mhz")), QStringLiteral("rig_geo_tx_lo_mhz"), QStringLiteral("QO-100 uplink LO (MHz)")},
        {[](const QString &t) { return geo_transverter::validateGeoLoMHz(t, 10489.5); },
         m_fields.value(QStringLiteral("rig_geo_rx_lo_mhz")), QStringLiteral("rig_geo_rx_lo_mhz"), QStringLiteral("QO-100 downlink LO (MHz)")},
    };
    // The secret fields start hidden on every new page.
    for (const char *k : {"n2yo_api_key", "skedwire_api_key", "vellox_api_key", "aprs_is_passcode", "rig_password", "rotor_password"})
        m_fields.value(QString::fromLatin1(k))->setEchoMode(QLineEdit::Password);
}

void SettingsPage::buildView()
{
    using namespace settings_page_detail;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    auto *background = new Background(m_stack);
    outer->addWidget(background);

    auto *loading = new QWidget;
    auto *lcol = new QVBoxLayout(loading);
    lcol->addStretch(1);
    auto *progress = new QProgressBar;
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(120, 6);
    lcol->addWidget(progress, 0, Qt::AlignHCenter);
    lcol->addSpacing(8);
    m_loadingLabel = new QLabel;
    m_loadingLabel->setObjectName(QStringLiteral("loadingLabel"));
    lcol->addWidget(m_loadingLabel, 0, Qt::AlignHCenter);
    lcol->addStretch(1);
    m_stack->addWidget(loading);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Transparent through the palette: a style sheet here would make every widget
    // of the form go through style-sheet polishing, which is slow at start-up.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(buildForm());
    m_scroll->widget()->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    rebuild();
}

QWidget *SettingsPage::buildSection(QWidget *&headerOut, const QString &title, const QList<QWidget *> &children,
                                    bool experimental, QWidget *titleAction)
{
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QWidget *badge = nullptr;
    if (experimental) {
        m_experimentalBadge = new QLabel;
        badge = m_experimentalBadge;
    }
    auto *header = new SettingsSectionHeader(title, titleAction, badge);
    headerOut = header;
    col->addWidget(header);
    auto *body = new QWidget;
    auto *bcol = new QVBoxLayout(body);
    bcol->setContentsMargins(10, 10, 10, 4);
    bcol->setSpacing(0);
    for (QWidget *c : children)
        bcol->addWidget(c, 0);
    col->addWidget(body);
    auto *panel = new SettingsPanel(column);
    return panel;
}

QToolButton *SettingsPage::revealToggle(const QString &revealKey)
{
    using namespace settings_page_detail;
    auto *b = new QToolButton;
    b->setAutoRaise(true);
    b->setFont(material_icons::font(18));
    b->setMinimumSize(32, 28);
    b->setFixedHeight(28);
    b->setCursor(Qt::PointingHandCursor);
    m_revealButtons.insert(revealKey, b);
    connect(b, &QToolButton::clicked, this, [this, revealKey] {
        // Only how the field is shown changes; nothing is saved.
        if (m_revealedKeys.contains(revealKey))
            m_revealedKeys.remove(revealKey);
        else
            m_revealedKeys.insert(revealKey);
        updateView();
    });
    return b;
}

QToolButton *SettingsPage::infoButton(LabelKey tooltip, std::function<void()> onPressed)
{
    using namespace settings_page_detail;
    auto *b = new QToolButton;
    b->setAutoRaise(true);
    b->setFont(material_icons::font(20));
    b->setText(QString(QChar(iconInfoOutline)));
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QToolButton::clicked, this, std::move(onPressed));
    m_tooltips.append({b, tooltip});
    m_infoButtons.append(b);
    return b;
}

QWidget *SettingsPage::buildTextFormField(QLineEdit *field, const QString &label, const QString &hint, bool caseSensitive,
                                          bool gridFormatter, const QString &revealKey, QLabel **messageOut, QWidget *trailing)
{
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(2);
    auto *caption = new QLabel(label);
    m_fieldCaptions.insert(field->objectName(), caption);
    col->addWidget(caption);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    field->setParent(w);
    field->show();
    field->setFixedHeight(28);
    field->setPlaceholderText(hint);
    field->setProperty("caseSensitive", caseSensitive);
    field->setProperty("gridFormatter", gridFormatter);
    field->setProperty("revealKey", revealKey);
    row->addWidget(field, 1);
    if (!revealKey.isEmpty())
        row->addWidget(revealToggle(revealKey));
    if (trailing)
        row->addWidget(trailing);
    col->addLayout(row);
    if (messageOut) {
        auto *message = new QLabel;
        message->setObjectName(field->objectName() + QStringLiteral("_message"));
        message->setStyleSheet(QStringLiteral("color: #E53935; font-size: 11px; background: transparent;"));
        message->hide();
        col->addWidget(message);
        *messageOut = message;
    }
    return w;
}

void SettingsPage::applyFieldFormatters()
{
    using namespace settings_page_detail;
    for (QLineEdit *f : m_typed) {
        const QString revealKey = f->property("revealKey").toString();
        const bool obscured = !revealKey.isEmpty() && !m_revealedKeys.contains(revealKey);
        if (!revealKey.isEmpty())
            f->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
        if (!f->property("caseSensitive").isValid())
            continue; // fields of the sections this page does not lay out
        const bool grid = f->property("gridFormatter").toBool();
        const bool upper = !obscured && !f->property("caseSensitive").toBool() && !grid;
        const QValidator *current = f->validator();
        if (grid && !qobject_cast<const MaidenheadGridFormatter *>(current))
            f->setValidator(new MaidenheadGridFormatter(f));
        else if (upper && !qobject_cast<const UpperCaseTextFormatter *>(current))
            f->setValidator(new UpperCaseTextFormatter(f));
        else if (!grid && !upper && current)
            f->setValidator(nullptr);
    }
}

QWidget *SettingsPage::buildLanguagePicker()
{
    using namespace settings_page_detail;
    m_languageButton = new QToolButton;
    m_languageButton->setObjectName(QStringLiteral("languagePicker"));
    m_languageButton->setPopupMode(QToolButton::InstantPopup);
    m_languageButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_languageButton->setFixedHeight(28);
    m_languageButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *menu = new QMenu(m_languageButton);
    menu->setMaximumHeight(320);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (const auto &lang : globallables::languages()) {
            QAction *a = menu->addAction(lang.nativeName);
            a->setCheckable(true);
            a->setChecked(lang.code == m_languageCode);
            QFont f = a->font();
            f.setBold(lang.code == m_languageCode);
            a->setFont(f);
            const QString code = lang.code;
            connect(a, &QAction::triggered, this, [this, code] { chooseLanguage(code); });
        }
    });
    m_languageButton->setMenu(menu);
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 8);
    col->addWidget(m_languageButton);
    return w;
}

QWidget *SettingsPage::buildLegend()
{
    using namespace settings_page_detail;
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(4);
    for (const QString &label : satellite_modes::labels()) {
        auto *chip = new QPushButton(QStringLiteral("● ") + label);
        chip->setObjectName(QStringLiteral("chip_") + label);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(chip, &QPushButton::clicked, this, [this, label] { toggleSatelliteFilter(label); });
        m_legendChips.append(chip);
        row->addWidget(chip, 1);
    }
    return w;
}

QWidget *SettingsPage::buildQuickActions()
{
    using namespace settings_page_detail;
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    m_allOn = new QPushButton;
    m_allOff = new QPushButton;
    m_allOn->setObjectName(QStringLiteral("allOn"));
    m_allOff->setObjectName(QStringLiteral("allOff"));
    for (QPushButton *b : {m_allOn, m_allOff}) {
        b->setMinimumHeight(24);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b, 1);
    }
    connect(m_allOn, &QPushButton::clicked, this, [this] { setAllSatellites(true); });
    connect(m_allOff, &QPushButton::clicked, this, [this] { setAllSatellites(false); });
    return w;
}

QWidget *SettingsPage::buildSatelliteCheckboxes()
{
    using namespace settings_page_detail;
    m_satBoxes.clear();
    const QStringList rows = gridSatellites();
    const int left = (rows.size() + 1) / 2;
    auto *two = new QWidget;
    auto *cols = new QHBoxLayout(two);
    cols->setContentsMargins(0, 0, 0, 0);
    cols->setSpacing(6);
    QVBoxLayout *colLayouts[2] = {new QVBoxLayout, new QVBoxLayout};
    for (QVBoxLayout *c : colLayouts) {
        c->setSpacing(0);
        c->setContentsMargins(0, 0, 0, 0);
    }
    for (int i = 0; i < rows.size(); ++i) {
        const QString name = rows[i];
        auto *tile = new QWidget;
        auto *r = new QHBoxLayout(tile);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(4);
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("sat_") + name);
        r->addWidget(box);
        auto *label = new QLabel(name);
        QFont f = label->font();
        f.setPointSizeF(name.size() <= 25 ? 10 : 8);
        f.setWeight(satellite_modes::hasSpecialMode(name) ? QFont::DemiBold : QFont::Normal);
        label->setFont(f);
        // Palettes, not style sheets: a hundred style sheets cost the page tens of milliseconds.
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, satellite_modes::labelColor(name));
        label->setPalette(labelPalette);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        r->addWidget(label, 1);
        for (const QString &mode : satellite_modes::dotModes(name)) {
            auto *dot = new QLabel(QStringLiteral("●"));
            QFont dotFont = dot->font();
            dotFont.setPixelSize(8);
            dot->setFont(dotFont);
            QPalette dotPalette = dot->palette();
            dotPalette.setColor(QPalette::WindowText, satellite_modes::colorOf(mode));
            dot->setPalette(dotPalette);
            r->addWidget(dot);
        }
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) { setSatellite(name, on); });
        m_satBoxes.insert(name, box);
        colLayouts[i < left ? 0 : 1]->addWidget(new TickRow(20, tile));
    }
    for (QVBoxLayout *c : colLayouts) {
        c->addStretch(1);
        cols->addLayout(c, 1);
    }
    return new TickRowGroup(20, two);
}

void SettingsPage::rebuildSatelliteGrid()
{
    using namespace settings_page_detail;
    if (!m_gridHolder)
        return;
    if (m_grid) {
        m_gridHolder->removeWidget(m_grid);
        // Out of sight at once; deleted later since a tap inside it may still be on the stack.
        m_grid->hide();
        m_grid->setParent(nullptr);
        m_grid->deleteLater();
    }
    m_grid = buildSatelliteCheckboxes();
    m_gridHolder->addWidget(m_grid);
}

QWidget *SettingsPage::buildMinAngleRow()
{
    using namespace settings_page_detail;
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto round = [](const QString &sign, const QString &color) {
        auto *b = new QPushButton(sign);
        b->setFixedSize(18, 18);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 9px; color: %1; font-weight: bold; padding: 0; background: transparent; }").arg(color));
        return b;
    };
    auto *minus = round(QStringLiteral("−"), QStringLiteral("#FB8C00"));
    minus->setObjectName(QStringLiteral("angleMinus"));
    auto *plus = round(QStringLiteral("+"), QStringLiteral("#1E88E5"));
    plus->setObjectName(QStringLiteral("anglePlus"));
    auto *mid = new QVBoxLayout;
    m_angleLabel = new QLabel;
    m_angleSlider = new QSlider(Qt::Horizontal);
    m_angleSlider->setObjectName(QStringLiteral("angleSlider"));
    m_angleSlider->setRange(0, 90);
    mid->addWidget(m_angleLabel);
    mid->addWidget(m_angleSlider);
    row->addWidget(minus);
    row->addLayout(mid, 1);
    row->addWidget(plus);
    row->addWidget(infoButton(LabelKey::tooltipPassAngleInfo, [this] { settings_dialogs::showMinAngleInfoDialog(this); }));
    connect(minus, &QPushButton::clicked, this, [this] {
        if (m_minPassAngle > 0)
            setMinPassAngle(m_minPassAngle - 1);
    });
    connect(plus, &QPushButton::clicked, this, [this] {
        if (m_minPassAngle < 90)
            setMinPassAngle(m_minPassAngle + 1);
    });
    connect(m_angleSlider, &QSlider::valueChanged, this, [this](int v) {
        if (m_angleSlider->isSliderDown())
            setMinPassAngle(v, false);
    });
    connect(m_angleSlider, &QSlider::sliderReleased, this, [this] {
        m_minPassAngle = m_angleSlider->value();
        updateView();
        noteChange();
    });
    return w;
}

QWidget *SettingsPage::buildNotificationSettings()
{
    using namespace settings_page_detail;
    m_notifNote = new QLabel;
    m_notifNote->setWordWrap(true);
    return m_notifNote;
}

QWidget *SettingsPage::buildForm()
{
    using namespace settings_page_detail;
    auto *form = new QWidget;
    auto *col = new QVBoxLayout(form);
    col->setContentsMargins(10, 10, 10, 16);
    col->setSpacing(8);

    QLabel *emailMessage = nullptr;
    QLabel *keyMessage = nullptr;
    auto *gridInfo = infoButton(LabelKey::tooltipGridLocationFormat, [this] { settings_dialogs::showGridLocationInfoDialog(this); });
    auto *keyInfo = infoButton(LabelKey::tooltipApiKeyInfo, [this] { settings_dialogs::showApiInfoDialog(this); });
    const QList<QWidget *> defaults = {
        buildTextFormField(m_fields.value(QStringLiteral("default_callsign")), QStringLiteral("Callsign"), QStringLiteral("e.g. Z9QXV"),
                           false, false, QString(), nullptr),
        buildTextFormField(m_fields.value(QStringLiteral("default_grid_location")), QStringLiteral("Default Grid Location"),
                           QStringLiteral("e.g. HF25ab12 or 40.7128,-74.0060"), false, true, QString(), nullptr, gridInfo),
        buildTextFormField(m_fields.value(QStringLiteral("default_email")), QStringLiteral("Email Address"),
                           QStringLiteral("e.g. operator@example.org"), false, false, QString(), &emailMessage),
        buildTextFormField(m_fields.value(QStringLiteral("n2yo_api_key")), QStringLiteral("N2YO API Key is Required (Even for the ISS)"),
                           QStringLiteral("e.g. QWERTY-123456-ASDFGH-7890"), true, false, QStringLiteral("n2yo"), &keyMessage, keyInfo),
        buildTextFormField(m_fields.value(QStringLiteral("skedwire_api_key")), QStringLiteral("Skedwire API Key (only to post an announcement)"),
                           QStringLiteral("Paste from skedwire → Settings"), true, false, QStringLiteral("skedwire"), nullptr),
        buildLanguagePicker(),
    };
    m_fieldMessages.insert(QStringLiteral("default_email"), emailMessage);
    m_fieldMessages.insert(QStringLiteral("n2yo_api_key"), keyMessage);
    m_fields.value(QStringLiteral("default_email"))->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    col->addWidget(buildSection(m_defaultsHeader, QString(), defaults));

    auto *easy = new QToolButton;
    easy->setObjectName(QStringLiteral("easyViewButton"));
    easy->setAutoRaise(true);
    easy->setFont(material_icons::font(20));
    easy->setText(QString(QChar(iconSearch)));
    easy->setCursor(Qt::PointingHandCursor);
    m_tooltips.append({easy, LabelKey::tooltipEasyView});
    connect(easy, &QToolButton::clicked, this, [this] { showSatelliteAccessibilityDialog(); });
    auto *gridHolder = new QWidget;
    m_gridHolder = new QVBoxLayout(gridHolder);
    m_gridHolder->setContentsMargins(0, 0, 0, 0);
    rebuildSatelliteGrid();
    auto *gap = new QWidget;
    gap->setFixedHeight(25);
    col->addWidget(buildSection(m_satellitesHeader, QString(),
                                {buildLegend(), buildQuickActions(), gridHolder, gap, buildMinAngleRow()}, false, easy));

    auto *rigInfo = infoButton(LabelKey::sectionRigRotorControl, [this] { settings_dialogs::showRigRotorInfoDialog(this); });
    auto *rigGap = new QWidget;
    rigGap->setFixedHeight(6);
    col->addWidget(buildSection(m_rigHeader, QString(), {rigGap}, true, rigInfo));

    // The Advanced panel's strip looks like a section header but holds only its title.
    auto *advanced = new QWidget;
    auto *acol = new QVBoxLayout(advanced);
    acol->setContentsMargins(0, 0, 0, 0);
    auto *strip = new SettingsSectionHeader(QString());
    strip->setObjectName(QStringLiteral("advancedHeader"));
    m_advancedTitle = nullptr;
    acol->addWidget(strip);
    auto *abody = new QWidget;
    auto *abcol = new QVBoxLayout(abody);
    abcol->setContentsMargins(10, 8, 10, 8);
    abcol->addWidget(buildNotificationSettings());
    acol->addWidget(abody);
    col->addWidget(new SettingsPanel(advanced));

    m_resetButton = new QPushButton;
    m_resetButton->setObjectName(QStringLiteral("resetButton"));
    m_resetButton->setMinimumHeight(36);
    m_resetButton->setCursor(Qt::PointingHandCursor);
    connect(m_resetButton, &QPushButton::clicked, this, [this] { resetToDefaults(); });
    col->addWidget(m_resetButton);
    col->addStretch(1);
    return form;
}

void SettingsPage::setBusy(bool busy)
{
    using namespace settings_page_detail;
    m_busy = busy;
    if (m_stack)
        m_stack->setCurrentIndex(busy ? 0 : 1);
    if (m_resetButton)
        m_resetButton->setEnabled(!busy);
}

void SettingsPage::rebuild()
{
    using namespace settings_page_detail;
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    const QString fg = textColor();
    m_loadingLabel->setText(globallables::tr(LabelKey::settingsLoading));
    m_loadingLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fg));
    static_cast<SettingsSectionHeader *>(m_defaultsHeader)->setTitle(globallables::tr(LabelKey::sectionDefaultValues));
    static_cast<SettingsSectionHeader *>(m_satellitesHeader)->setTitle(globallables::tr(LabelKey::sectionSatellites));
    static_cast<SettingsSectionHeader *>(m_rigHeader)->setTitle(globallables::tr(LabelKey::sectionRigRotorControl));
    if (auto *strip = findChild<SettingsSectionHeader *>(QStringLiteral("advancedHeader")))
        strip->setTitle(globallables::tr(LabelKey::sectionAdvanced));
    if (m_experimentalBadge) {
        m_experimentalBadge->setText(globallables::tr(LabelKey::badgeExperimental));
        m_experimentalBadge->setFont(FontConstants::tarn_GlobalFontStyle().withSize(9).withWeight(QFont::Bold).font());
        m_experimentalBadge->setStyleSheet(QStringLiteral("color: #E65100; background: #FFE0B2; border: 1px solid #FB8C00; border-radius: 6px; padding: 0 5px;"));
    }
    m_notifNote->setText(globallables::tr(LabelKey::notifAlertsNotOnThisComputer));
    m_notifNote->setStyleSheet(QStringLiteral("color: %1; font-size: 11pt; background: transparent;").arg(fg));
    m_allOn->setText(globallables::tr(LabelKey::satellitesAllOn));
    m_allOff->setText(globallables::tr(LabelKey::satellitesAllOff));
    const QString outlined = QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 6px; background: transparent; padding: 2px 8px; }")
                                 .arg(fg, GlobalData::darkModeEnabled ? QStringLiteral("#90CAF9") : QStringLiteral("#1565C0"));
    m_allOn->setStyleSheet(outlined);
    m_allOff->setStyleSheet(outlined);
    m_resetButton->setText(QString(QChar(iconRestore)) + QStringLiteral("  ") + globallables::tr(LabelKey::btnResetSettings));
    m_resetButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #C62828; border: none; border-radius: 8px; padding: 6px 12px; font-weight: bold; }"
                                                "QPushButton:disabled { background: #9E9E9E; }"));
    for (const auto &[button, key] : m_tooltips)
        button->setToolTip(globallables::tr(key));
    for (QToolButton *b : m_infoButtons)
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }").arg(ThemeColors::infoIconColor().name()));
    for (auto it = m_fieldCaptions.cbegin(); it != m_fieldCaptions.cend(); ++it)
        it.value()->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent;").arg(fg));
    for (QLineEdit *f : m_typed)
        f->setStyleSheet(fieldStyle());
    m_languageButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 2px 8px; text-align: left; }"
                                                   "QToolButton::menu-indicator { subcontrol-position: right center; }")
                                        .arg(ThemeColors::inputBackgroundColor().name(QColor::HexArgb), fg,
                                             GlobalData::darkModeEnabled ? QStringLiteral("rgba(255,255,255,0.35)") : QStringLiteral("rgba(13,43,69,0.35)")));
    m_angleLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fg));
    rebuildSatelliteGrid();
    updateView();
}

void SettingsPage::updateView()
{
    using namespace settings_page_detail;
    applyFieldFormatters();
    for (auto it = m_revealButtons.cbegin(); it != m_revealButtons.cend(); ++it) {
        const bool shown = m_revealedKeys.contains(it.key());
        it.value()->setText(QString(QChar(shown ? iconEyeOff : iconEye)));
        it.value()->setToolTip(shown ? QStringLiteral("Hide") : QStringLiteral("Show"));
        it.value()->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }").arg(textColor()));
    }
    // The picker shows the chosen language at once; the page's own texts follow after the save.
    QString name = QStringLiteral("English");
    for (const auto &lang : globallables::languages())
        if (lang.code == m_languageCode)
            name = lang.nativeName;
    m_languageButton->setText(QStringLiteral("Language    ") + QChar(0x2066) + name + QChar(0x2069));
    for (int i = 0; i < m_legendChips.size(); ++i) {
        const QString label = satellite_modes::labels().at(i);
        const bool active = m_satelliteFilter == label;
        m_legendChips[i]->setStyleSheet(chipStyle(satellite_modes::colorOf(label), active, m_satelliteFilter && !active));
    }
    for (const auto &[name, on] : m_satelliteSelection)
        if (QCheckBox *box = m_satBoxes.value(name)) {
            const QSignalBlocker block(box);
            box->setChecked(on);
        }
    m_angleLabel->setText(QStringLiteral("Minimum Pass Angle: %1°").arg(QString::number(m_minPassAngle, 'f', 0)));
    if (!m_angleSlider->isSliderDown()) {
        const QSignalBlocker block(m_angleSlider);
        m_angleSlider->setValue(int(m_minPassAngle));
    }
    m_angleSlider->setToolTip(QStringLiteral("%1°").arg(QString::number(m_minPassAngle, 'f', 0)));
}

// ---------------------------------------------------------------------------
// Easy view: the satellites as one list of large rows, edited on a working copy.

class SatelliteEasyViewDialog : public SettingsDialogFrame {
public:
    explicit SatelliteEasyViewDialog(SettingsPage *page)
        : SettingsDialogFrame(page), m_page(page), m_copy(page->m_satelliteSelection)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        auto *c = content();
        auto *title = new QHBoxLayout;
        auto *icon = new QLabel(QString(QChar(settings_page_detail::iconSearch)));
        icon->setFont(material_icons::font(20));
        icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(dialog_text::primary()));
        title->addWidget(icon);
        auto *t = new QLabel(globallables::tr(LabelKey::sectionSatellites));
        t->setFont(FontConstants::tarn_GlobalFontStyle().withSize(15).withWeight(QFont::Bold).font());
        t->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(dialog_text::primary()));
        title->addWidget(t, 1);
        c->addLayout(title);
        c->addSpacing(6);
        c->addWidget(rule());
        c->addSpacing(6);
        auto *legend = new QHBoxLayout;
        legend->setSpacing(4);
        for (const QString &label : satellite_modes::labels()) {
            auto *chip = new QPushButton(QStringLiteral("● ") + label);
            chip->setObjectName(QStringLiteral("easyChip_") + label);
            chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            connect(chip, &QPushButton::clicked, this, [this, label] {
                if (m_page)
                    m_page->toggleSatelliteFilter(label);
                refresh();
            });
            m_chips.append(chip);
            legend->addWidget(chip, 1);
        }
        c->addLayout(legend);
        c->addSpacing(6);
        auto *quick = new QHBoxLayout;
        auto *on = new QPushButton(globallables::tr(LabelKey::satellitesAllOn));
        auto *off = new QPushButton(globallables::tr(LabelKey::satellitesAllOff));
        on->setObjectName(QStringLiteral("easyAllOn"));
        off->setObjectName(QStringLiteral("easyAllOff"));
        for (QPushButton *b : {on, off}) {
            b->setMinimumHeight(32);
            b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 6px; background: transparent; }").arg(dialog_text::primary()));
            quick->addWidget(b, 1);
        }
        connect(on, &QPushButton::clicked, this, [this] { setAll(true); });
        connect(off, &QPushButton::clicked, this, [this] { setAll(false); });
        c->addLayout(quick);
        c->addSpacing(6);
        c->addWidget(rule());
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *list = new QWidget;
        m_list = new QVBoxLayout(list);
        m_list->setContentsMargins(0, 6, 0, 6);
        m_list->setSpacing(4);
        for (const auto &[name, flag] : m_copy)
            m_list->addWidget(buildRow(name));
        m_list->addStretch(1);
        area->setWidget(list);
        c->addWidget(area, 1);
        c->addWidget(rule());
        c->addSpacing(8);
        auto *buttons = new QHBoxLayout;
        auto *cancel = new QPushButton(globallables::tr(LabelKey::btnCancel));
        auto *apply = new QPushButton(QStringLiteral("Apply"));
        cancel->setObjectName(QStringLiteral("easyCancel"));
        apply->setObjectName(QStringLiteral("easyApply"));
        cancel->setMinimumHeight(32);
        apply->setMinimumHeight(32);
        cancel->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.10); color: %1; border: none; border-radius: 6px; }").arg(dialog_text::primary()));
        apply->setStyleSheet(QStringLiteral("QPushButton { background: #1E88E5; color: white; font-weight: bold; border: none; border-radius: 6px; }"));
        buttons->addWidget(cancel, 1);
        buttons->addWidget(apply, 1);
        c->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(apply, &QPushButton::clicked, this, [this] {
            const auto copy = m_copy;
            QPointer<SettingsPage> page = m_page;
            accept();
            if (page)
                page->replaceSatelliteSelection(copy);
        });
        const int screenH = page->screen() ? page->screen()->availableGeometry().height() : 800;
        resize(460, int(screenH * 0.85));
        setMaximumHeight(int(screenH * 0.85));
        refresh();
    }

    const std::vector<std::pair<QString, bool>> &workingCopy() const { return m_copy; }

private:
    QFrame *rule()
    {
        auto *f = new QFrame;
        f->setFixedHeight(1);
        f->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(dialog_text::rule()));
        return f;
    }

    QWidget *buildRow(const QString &name)
    {
        auto *row = new QFrame;
        row->setObjectName(QStringLiteral("easyRow_") + name);
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(8, 4, 8, 4);
        r->setSpacing(3);
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("easy_") + name);
        r->addWidget(box);
        auto *label = new QLabel(name);
        QFont f = label->font();
        f.setPointSizeF(15);
        f.setWeight(QFont::Medium);
        label->setFont(f);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(satellite_modes::labelColor(name).name()));
        r->addWidget(label, 1);
        QStringList badges = {satellite_modes::primaryBadge(name)};
        if (SatelliteData::isGeostationary(name))
            badges << QStringLiteral("GEO");
        for (const QString &mode : satellite_modes::dotModes(name))
            badges << satellite_modes::badgeText(mode);
        for (const QString &b : badges)
            r->addWidget(modeBadge(b));
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
            for (auto &entry : m_copy)
                if (entry.first == name)
                    entry.second = on;
            refresh();
        });
        m_boxes.insert(name, box);
        m_rows.insert(name, row);
        return row;
    }

    static QLabel *modeBadge(const QString &text)
    {
        using namespace settings_page_detail;
        QString label = text == QLatin1String("DIGI") ? QStringLiteral("Digital")
                        : text == QLatin1String("WX") ? QStringLiteral("Weather") : text;
        const QColor c = label == QLatin1String("FM") ? satellite_modes::plainColor() : satellite_modes::colorOf(label);
        QColor fill = c;
        fill.setAlphaF(0.15);
        QColor border = c;
        border.setAlphaF(0.5);
        auto *b = new QLabel(text);
        b->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 3px; padding: 0 3px; font-size: 9pt; font-weight: bold;")
                             .arg(c.name(), fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
        return b;
    }

    void setAll(bool on)
    {
        for (auto &entry : m_copy)
            entry.second = on;
        refresh();
    }

    void refresh()
    {
        const std::optional<QString> filter = m_page ? m_page->satelliteFilter() : std::nullopt;
        for (int i = 0; i < m_chips.size(); ++i) {
            const QString label = satellite_modes::labels().at(i);
            const bool active = filter == label;
            const QColor colour = label == QLatin1String("FM") ? satellite_modes::plainColor() : satellite_modes::colorOf(label);
            m_chips[i]->setStyleSheet(settings_page_detail::chipStyle(colour, active, filter && !active));
        }
        for (const auto &[name, on] : m_copy) {
            QCheckBox *box = m_boxes.value(name);
            const QSignalBlocker block(box);
            box->setChecked(on);
            QFrame *row = m_rows.value(name);
            row->setVisible(!filter || satellite_modes::belongs(*filter, name));
            row->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(255,255,255,%2); border-radius: 8px; border: %3; }")
                                   .arg(row->objectName(), on ? QStringLiteral("0.12") : QStringLiteral("0.05"),
                                        on ? QStringLiteral("1px solid ") + ThemeColors::withOpacity(ThemeColors::dialogBorderColor().rgba(), 0.6).name(QColor::HexArgb)
                                           : QStringLiteral("none")));
        }
    }

    QPointer<SettingsPage> m_page;
    std::vector<std::pair<QString, bool>> m_copy;
    QList<QPushButton *> m_chips;
    QHash<QString, QCheckBox *> m_boxes;
    QHash<QString, QFrame *> m_rows;
    QVBoxLayout *m_list = nullptr;
};

QDialog *SettingsPage::showSatelliteAccessibilityDialog()
{
    using namespace settings_page_detail;
    auto *dialog = new SatelliteEasyViewDialog(this);
    settings_dialogs::showDirectionalDialog(dialog);
    return dialog;
}

#include "moc_settings_page.cpp"
