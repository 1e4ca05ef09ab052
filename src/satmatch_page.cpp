#include "satmatch_page.h"

#include "api_hit_counter.h"
#include "globaldata.h"
#include "globallables.h"
#include "grid_converter.h"
#include "n2yo_service.h"
#include "notification_service.h"
#include "notifications_changed_notifier.h"
#include "pass_calendar.h"
#include "pass_readers.h"
#include "platform/async_util.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "satellite_defaults.h"
#include "satmatch_search.h"
#include "services/diagnostics_service.h"
#include "utils/theme_colors.h"
#include "widgets/app_snackbar.h"
#include "widgets/azimuth_compass.h"
#include "widgets/background.h"
#include "widgets/pass_share_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace satmatch_page_detail {

QString textAt(const PassRecord &r, const char *key)
{
    if (!r.is_object())
        return QString();
    const auto it = r.find(key);
    return it != r.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::optional<double> numberAt(const PassRecord &r, const char *key)
{
    if (!r.is_object())
        return std::nullopt;
    const auto it = r.find(key);
    return it != r.end() && it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
}

QString azimuthText(std::optional<double> az)
{
    return (az ? QString::number(*az, 'f', 1) : QStringLiteral("N/A")) + QStringLiteral("° ")
        + pass_readers::azimuthToDirection(az);
}

QString matchDuration(const PassRecord &r)
{
    return pass_calendar::durationText(static_cast<qint64>(numberAt(r, "match_seconds").value_or(0)));
}

QString localTime(const QString &iso)
{
    return pass_readers::formatTime(iso.isEmpty() ? std::nullopt : std::optional<QString>(iso));
}

QString elevationText(std::optional<double> el)
{
    return el ? pass_readers::formatElevation(*el) : QString();
}

} // namespace satmatch_page_detail

using namespace satmatch_page_detail;

SatMatchPage::SatMatchPage(QWidget *parent) : QWidget(parent)
{
    buildUi();
    runDetached([this] { return loadDefaults(); }, QStringLiteral("SatMatchPage.loadDefaults"));
    runDetached([this] { return loadScheduledNotifications(); }, QStringLiteral("SatMatchPage.loadAlerts"));
    m_pruneTimer.start(satmatch_search::pruneIntervalMs, true, [this] { pruneExpired(); });
    connect(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed, this, [this] {
        runDetached([this] { return loadScheduledNotifications(); }, QStringLiteral("SatMatchPage.onAlertsChanged"));
    });
    rebuild();
}

SatMatchPage::~SatMatchPage()
{
    m_disposed = true;
    m_pruneTimer.stop();
    saveToCache();
}

void SatMatchPage::runDetached(std::function<QCoro::Task<>()> task, const QString &source)
{
    async_util::detach(std::move(task), [source](const QString &error) {
        DiagnosticsService::instance().recordError(error, QString(), source);
    });
}

void SatMatchPage::saveToCache()
{
    SatMatchCache &c = SatMatchCache::instance();
    c.saved = true;
    c.homeGridText = m_homeField->text();
    c.destGridText = m_destField->text();
    c.selectedSatellite = m_selectedSatellite;
    // Closed during a search: its outcome is dropped, so the next visit starts
    // from the hint rather than claiming that nothing matched.
    c.hasSearched = m_hasSearched && !m_isChecking;
    c.errorText = m_errorText;
    c.searchedHomeGrid = m_searchedHomeGrid;
    c.searchedDestGrid = m_searchedDestGrid;
    c.results = m_results;
}

void SatMatchPage::buildUi()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget();
    outer->addWidget(new Background(body, this));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto *grids = new QHBoxLayout();
    m_homeField = new QLineEdit(body);
    m_homeField->setObjectName(QStringLiteral("homeGridField"));
    m_destField = new QLineEdit(body);
    m_destField->setObjectName(QStringLiteral("destGridField"));
    for (QLineEdit *f : {m_homeField, m_destField}) {
        f->setPlaceholderText(QStringLiteral("e.g. HF25ab"));
        connect(f, &QLineEdit::returnPressed, this, [this] {
            runDetached([this] { return checkMatchings(); }, QStringLiteral("SatMatchPage.check"));
        });
        grids->addWidget(f, 1);
    }
    column->addLayout(grids);

    auto *line = new QHBoxLayout();
    m_satButton = new QToolButton(body);
    m_satButton->setObjectName(QStringLiteral("satelliteButton"));
    m_satButton->setPopupMode(QToolButton::InstantPopup);
    m_satButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_satButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_satButton->setMenu(new QMenu(m_satButton));
    m_checkButton = new QPushButton(body);
    m_checkButton->setObjectName(QStringLiteral("checkButton"));
    connect(m_checkButton, &QPushButton::clicked, this, [this] {
        runDetached([this] { return checkMatchings(); }, QStringLiteral("SatMatchPage.check"));
    });
    line->addWidget(m_satButton, 1);
    line->addWidget(m_checkButton);
    column->addLayout(line);

    m_area = new QStackedWidget(body);
    m_hint = new QLabel(m_area);
    m_hint->setObjectName(QStringLiteral("satMatchHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_area->addWidget(m_hint);
    auto *scroll = new QScrollArea(m_area);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHolder = new QWidget();
    m_listLayout = new QVBoxLayout(m_listHolder);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    m_listLayout->addStretch(1);
    scroll->setWidget(m_listHolder);
    m_area->addWidget(scroll);
    column->addWidget(m_area, 1);
}

QCoro::Task<> SatMatchPage::loadDefaults()
{
    const QPointer<SatMatchPage> self(this);
    try {
        const std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
        if (!self || m_disposed)
            co_return;
        const QString grid = store->getString(QStringLiteral("default_grid_location")).value_or(QString()).trimmed();
        QStringList enabled;
        for (const QString &name : SatelliteData::appSatellites()) {
            if (!SatelliteData::isGeostationary(name) && store->getBool(QStringLiteral("sat_") + name).value_or(false))
                enabled << name;
        }
        m_enabledSatellites = enabled;
        const SatMatchCache &c = SatMatchCache::instance();
        if (c.saved) {
            m_homeField->setText(c.homeGridText);
            m_destField->setText(c.destGridText);
            m_selectedSatellite = !c.selectedSatellite.isEmpty() ? c.selectedSatellite : enabled.value(0);
            m_hasSearched = c.hasSearched;
            m_errorText = c.errorText;
            m_searchedHomeGrid = c.searchedHomeGrid;
            m_searchedDestGrid = c.searchedDestGrid;
            m_results = c.results;
        } else {
            m_homeField->setText(grid);
            m_selectedSatellite = enabled.value(0);
        }
        rebuild();
    } catch (...) {
        // An unreadable store leaves the page empty, silently.
    }
}

QCoro::Task<> SatMatchPage::checkMatchings()
{
    if (m_isChecking)
        co_return;
    const QPointer<SatMatchPage> self(this);
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    const QString home = m_homeField->text().trimmed();
    const QString dest = m_destField->text().trimmed();
    const auto refuse = [this](LabelKey key) { AppSnackBar::warn(this, globallables::tr(key), 3000); };
    if (home.isEmpty())
        co_return refuse(LabelKey::satmatchNoHomeGrid);
    if (m_selectedSatellite.isEmpty())
        co_return refuse(LabelKey::satmatchNoSat);
    if (dest.isEmpty())
        co_return refuse(LabelKey::satmatchNoDestGrid);
    const std::optional<GridConverter::LatLon> homePos = GridConverter::parseLocation(home);
    if (!homePos)
        co_return refuse(LabelKey::satmatchHomeGridInvalid);
    const std::optional<GridConverter::LatLon> destPos = GridConverter::parseLocation(dest);
    if (!destPos)
        co_return refuse(LabelKey::satmatchDestGridInvalid);

    m_isChecking = true;
    m_errorText.reset();
    m_results.clear();
    m_hasSearched = true;
    m_searchedHomeGrid = home;
    m_searchedDestGrid = dest;
    rebuild();

    auto *http = new HttpClient();
    const QString satellite = m_selectedSatellite;
    std::optional<QString> error;
    QList<PassRecord> matches;
    try {
        N2YOService service(http);
        co_await ApiHitCounter::checkAndResetIfNeeded();
        const QList<PassRecord> homePasses = co_await service.fetchRadioPasses(
            satmatch_search::searchDays, homePos->latitude, homePos->longitude, 0, satellite);
        if (self && !m_disposed)
            co_await ApiHitCounter::incrementAndCheck(this);
        const QList<PassRecord> destPasses = co_await service.fetchRadioPasses(
            satmatch_search::searchDays, destPos->latitude, destPos->longitude, 0, satellite);
        if (self && !m_disposed)
            co_await ApiHitCounter::incrementAndCheck(this);
        matches = satmatch_search::computeMatches(homePasses, destPasses);
    } catch (const std::exception &e) {
        error = N2YOService::mapErrorMessage(e);
    } catch (...) {
        error = N2YOService::mapErrorMessage(QStringLiteral("unknown"));
    }
    http->close();
    http->deleteLater();
    if (!self || m_disposed)
        co_return;
    m_errorText = error;
    m_results = matches;
    m_isChecking = false;
    rebuild();
}

QCoro::Task<> SatMatchPage::loadScheduledNotifications()
{
    const QPointer<SatMatchPage> self(this);
    const QList<ScheduledNotification> alerts = co_await NotificationService::instance().getScheduledNotifications();
    if (!self || m_disposed)
        co_return;
    QSet<QString> keys;
    for (const ScheduledNotification &n : alerts)
        keys.insert(notification_service::passAlertKey(n.satelliteName, n.aosTime));
    m_followedKeys = keys;
    rebuildResults();
}

QString SatMatchPage::matchKey(const PassRecord &match)
{
    const std::optional<QDateTime> aos = satmatch_search::parseUtc(match.is_object() && match.contains("start") ? &match["start"] : nullptr);
    const QString name = pass_readers::getSatelliteName(match);
    if (!aos || name.isEmpty())
        return QString();
    return notification_service::passAlertKey(name, *aos);
}

QCoro::Task<> SatMatchPage::toggleFollow(PassRecord match)
{
    const QString key = matchKey(match);
    if (key.isEmpty())
        co_return;
    const QPointer<SatMatchPage> self(this);
    const QString name = pass_readers::getSatelliteName(match);
    const pass_alert_toggle::Result result = co_await pass_alert_toggle::toggle(m_togglingKeys, key, m_followedKeys.contains(key));
    if (!self || m_disposed)
        co_return;
    switch (result.outcome) {
    case pass_alert_toggle::Outcome::ignored:
        break;
    case pass_alert_toggle::Outcome::cancelled:
        m_followedKeys.remove(key);
        rebuildResults();
        AppSnackBar::autoTone(this, globallables::tr(LabelKey::lblSuccess) + QStringLiteral(": ") + name);
        break;
    case pass_alert_toggle::Outcome::refused:
        AppSnackBar::warn(this, notification_service::passAlertBlockedText(result.block, GlobalData::languageCode), 6000);
        break;
    case pass_alert_toggle::Outcome::failed:
        AppSnackBar::warn(this, globallables::tr(LabelKey::snackOpFailed), 3000);
        break;
    }
}

void SatMatchPage::addToCalendar(const PassRecord &match)
{
    const QString text = pass_calendar::downloadSatMatchIcsFile(match, pass_readers::getSatelliteName(match),
                                                                m_searchedHomeGrid, m_searchedDestGrid);
    if (text.startsWith(QStringLiteral("Calendar file saved")))
        AppSnackBar::autoTone(this, text);
    else
        AppSnackBar::warn(this, text, 3000);
}

void SatMatchPage::selectSatellite(const QString &name)
{
    m_selectedSatellite = name;
    rebuild();
}

void SatMatchPage::pruneExpired()
{
    if (m_disposed || m_results.isEmpty())
        return;
    const QDateTime now = Clock::instance().nowUtc();
    const qsizetype before = m_results.size();
    m_results.removeIf([&now](const PassRecord &r) { return satmatch_search::isMatchExpired(r, now); });
    if (m_results.size() != before)
        rebuild();
}

QWidget *SatMatchPage::buildTile(const PassRecord &match, int index)
{
    const QString sat = pass_readers::getSatelliteName(match);
    const std::optional<double> homeMax = pass_readers::getMaxElevation(match);
    const std::optional<double> destMax = numberAt(match, "dest_max_elevation");
    const auto [aosAz, losAz] = pass_readers::getAosLosAzimuth(match);
    const QString grade = pass_readers::passQualityGrade(homeMax);
    const std::optional<QString> aos = pass_readers::aosText(match);
    const std::optional<QString> los = pass_readers::losText(match);
    const QColor text = (GlobalData::darkModeEnabled ? QColor::fromRgba(0xFFF0F8FF) : QColor::fromRgba(0xFF0D2B45));

    auto *tile = new QFrame();
    tile->setObjectName(QStringLiteral("satMatchTile"));
    tile->setStyleSheet(QStringLiteral("#satMatchTile { background: %1; border-radius: 12px; } QLabel { color: %2; }")
                            .arg(ThemeColors::cardBackgroundColor().name(QColor::HexArgb), text.name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    auto *header = new QHBoxLayout();
    QStringList chips{QStringLiteral("Match #") + QString::number(index + 1), sat};
    if (homeMax)
        chips << QStringLiteral("Max: ") + pass_readers::formatElevation(*homeMax);
    chips << grade << pass_readers::getTimeUntilPass(aos, Clock::instance().nowUtc());
    for (const QString &c : chips) {
        auto *chip = new QLabel(c, tile);
        chip->setObjectName(QStringLiteral("tileChip"));
        header->addWidget(chip);
    }
    header->addStretch(1);
    const QString key = matchKey(match);
    const bool followed = !key.isEmpty() && m_followedKeys.contains(key);
    const auto button = [tile](const QString &name, const QString &label) {
        auto *b = new QToolButton(tile);
        b->setObjectName(name);
        b->setText(label);
        b->setAutoRaise(true);
        return b;
    };
    QToolButton *bell = button(QStringLiteral("bellButton"), followed ? QStringLiteral("🔔") : QStringLiteral("🔕"));
    bell->setProperty("followed", followed);
    bell->setStyleSheet(QStringLiteral("color: %1;").arg(followed ? QStringLiteral("#FFFF9800") : QStringLiteral("#FF9E9E9E")));
    QToolButton *calendar = button(QStringLiteral("calendarButton"), QStringLiteral("📅"));
    QToolButton *share = button(QStringLiteral("shareButton"), QStringLiteral("⤴"));
    const QPointer<SatMatchPage> self(this);
    connect(bell, &QToolButton::clicked, this, [this, match] {
        runDetached([this, match] { return toggleFollow(match); }, QStringLiteral("SatMatchPage.toggleFollow"));
    });
    connect(calendar, &QToolButton::clicked, this, [this, match] { addToCalendar(match); });
    connect(share, &QToolButton::clicked, this, [this, match, index] {
        const QString s = pass_readers::getSatelliteName(match);
        const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(s);
        const std::optional<double> hm = pass_readers::getMaxElevation(match);
        const std::optional<double> dm = numberAt(match, "dest_max_elevation");
        const auto [a, l] = pass_readers::getAosLosAzimuth(match);
        const QString g = pass_readers::passQualityGrade(hm);
        const auto fromRow = [row](auto freq, auto band) -> std::optional<QString> {
            if (!row)
                return std::nullopt;
            return (row->*freq)() + QStringLiteral(" MHz (") + (row->*band)() + QLatin1Char(')');
        };
        PassShareCard card{
            .passLabel = QStringLiteral("Match #") + QString::number(index + 1),
            .satellite = s,
            .maxElevationText = hm ? std::optional<QString>(pass_readers::formatElevation(*hm)) : std::nullopt,
            .qualityLabel = g,
            .qualityColor = pass_readers::getQualityColor(g),
            .qualityTextColor = pass_readers::getQualityTextColor(g),
            .compass = PassShareCompass{a, l, 56.0},
            .aosTimeUtc = pass_readers::formatTimeUtc(pass_readers::aosText(match)),
            .aosAzimuthText = azimuthText(a),
            .losTimeUtc = pass_readers::formatTimeUtc(pass_readers::losText(match)),
            .losAzimuthText = azimuthText(l),
            .dateText = pass_readers::formatDateUtc(pass_readers::aosText(match)) + QStringLiteral(" UTC"),
            .durationText = pass_readers::getPassDuration(match),
            .matchStartText = pass_readers::formatTimeUtc(textAt(match, "match_start")),
            .matchEndText = pass_readers::formatTimeUtc(textAt(match, "match_end")),
            .homeGrid = m_searchedHomeGrid,
            .destinationGrid = m_searchedDestGrid,
            .destinationMaxElevationText = dm ? std::optional<QString>(pass_readers::formatElevation(*dm)) : std::nullopt,
            .matchDurationText = matchDuration(match),
            .uplinkText = fromRow(&SatelliteDefaults::txFreq, &SatelliteDefaults::txBand),
            .downlinkText = fromRow(&SatelliteDefaults::rxFreq, &SatelliteDefaults::rxBand),
            .mode = row ? std::optional<QString>(row->mode()) : std::nullopt,
            .tone = row ? std::optional<QString>(row->tone()) : std::nullopt,
            .showWatermark = true,
            .compact = false,
        };
        runDetached(
            [this, card] { return pass_card_share::sharePassCardImage(QPointer<QWidget>(this), card, QStringLiteral("pelorin_satmatch")); },
            QStringLiteral("SatMatchPage.shareOne"));
    });
    header->addWidget(bell);
    header->addWidget(calendar);
    header->addWidget(share);
    column->addLayout(header);

    auto *passLine = new QHBoxLayout();
    passLine->addWidget(new AzimuthCompass(aosAz, losAz, 30), 0, Qt::AlignVCenter);
    const auto block = [tile, passLine](const QString &s, const QString &name) {
        auto *l = new QLabel(s, tile);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        passLine->addWidget(l, 1);
    };
    block(QStringLiteral("AOS\n") + pass_readers::formatTime(aos) + QLatin1Char('\n') + azimuthText(aosAz), QStringLiteral("aosBlock"));
    block(QStringLiteral("LOS\n") + pass_readers::formatTime(los) + QLatin1Char('\n') + azimuthText(losAz), QStringLiteral("losBlock"));
    block(pass_readers::formatDate(aos) + QStringLiteral("\nDuration\n") + pass_readers::getPassDuration(match),
          QStringLiteral("dateBlock"));
    column->addLayout(passLine);

    if (!sat.isEmpty()) {
        if (const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(sat)) {
            auto *freqs = new QLabel(QStringLiteral("TX: %1   RX: %2   Mode: %3   Tone: %4")
                                         .arg(row->txFreq(), row->rxFreq(), row->mode(), row->tone()),
                                     tile);
            freqs->setObjectName(QStringLiteral("frequencyBlock"));
            freqs->setAlignment(Qt::AlignCenter);
            column->addWidget(freqs);
        }
    }

    const QString strip = QStringLiteral("Match: ") + PassShareCard::gridWithEl(m_searchedHomeGrid, elevationText(homeMax).isEmpty() ? std::nullopt : std::optional<QString>(elevationText(homeMax)))
        + QStringLiteral(" ⇄ ")
        + PassShareCard::gridWithEl(m_searchedDestGrid, destMax ? std::optional<QString>(elevationText(destMax)) : std::nullopt)
        + QStringLiteral("   ·   Match Duration: ") + localTime(textAt(match, "match_start")) + QStringLiteral("–")
        + localTime(textAt(match, "match_end")) + QStringLiteral("   ·   ") + matchDuration(match);
    auto *stripLabel = new QLabel(strip, tile);
    stripLabel->setObjectName(QStringLiteral("matchStrip"));
    stripLabel->setAlignment(Qt::AlignCenter);
    stripLabel->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(stripLabel);
    return tile;
}

void SatMatchPage::rebuildResults()
{
    for (QWidget *t : std::as_const(m_tiles)) {
        t->hide();
        t->deleteLater();
    }
    m_tiles.clear();
    for (int i = 0; i < m_results.size(); ++i) {
        QWidget *tile = buildTile(m_results.at(i), i);
        m_listLayout->insertWidget(m_listLayout->count() - 1, tile);
        m_tiles.append(tile);
    }
}

void SatMatchPage::rebuild()
{
    const bool rtl = globallables::isRtlLang(GlobalData::languageCode);
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    m_homeField->setPlaceholderText(QStringLiteral("Grid 1 — e.g. HF25ab"));
    m_destField->setPlaceholderText(QStringLiteral("Grid 2 — e.g. HF25ab"));
    m_satButton->setText(m_selectedSatellite.isEmpty() ? QStringLiteral("Select Satellite") : m_selectedSatellite);
    QMenu *menu = m_satButton->menu();
    menu->clear();
    if (m_enabledSatellites.isEmpty()) {
        menu->addAction(QStringLiteral("No satellites enabled"))->setEnabled(false);
    } else {
        for (const QString &name : std::as_const(m_enabledSatellites)) {
            QAction *a = menu->addAction(name);
            a->setCheckable(true);
            a->setChecked(name == m_selectedSatellite);
            connect(a, &QAction::triggered, this, [this, name] { selectSatellite(name); });
        }
    }
    m_checkButton->setText(m_isChecking ? QStringLiteral("…") : globallables::tr(LabelKey::satmatchCheck));
    m_checkButton->setEnabled(!m_isChecking);
    const QColor text = (GlobalData::darkModeEnabled ? QColor::fromRgba(0xFFF0F8FF) : QColor::fromRgba(0xFF0D2B45));
    m_hint->setStyleSheet(QStringLiteral("color: %1;").arg(text.name(QColor::HexArgb)));
    if (m_isChecking) {
        m_hint->setText(QStringLiteral("…"));
        m_area->setCurrentIndex(0);
    } else if (m_errorText) {
        m_hint->setText(*m_errorText);
        m_area->setCurrentIndex(0);
    } else if (!m_hasSearched) {
        m_hint->setText(globallables::tr(LabelKey::satmatchHintStart));
        m_area->setCurrentIndex(0);
    } else if (!m_results.isEmpty()) {
        m_area->setCurrentIndex(1);
    } else {
        QString t = globallables::tr(LabelKey::satmatchNoMatches);
        t.replace(QStringLiteral("{sat}"), m_selectedSatellite).replace(QStringLiteral("{days}"), QStringLiteral("7"));
        m_hint->setText(t);
        m_area->setCurrentIndex(0);
    }
    rebuildResults();
}

#include "moc_satmatch_page.cpp"
