/*
 * The pass list's summary block, its per-pass cards, and the actions that the cards and the
 * summary trigger. buildSummaryStats creates the summary frame once, then refills and restyles it
 * on every call. buildPassCard connects each card's compass, bell, calendar, share and track
 * callbacks to page methods, and the asynchronous ones are started through runDetached. Alert
 * state is matched by a key made from the satellite name and the local AOS; alertKeyFor builds
 * that key when cards are built and again in refreshCards. After each await, the coroutines check
 * a QPointer and m_disposed before they touch page state.
 */
#include "homepage.h"

#include "homepage_style.h"

#include "compass_dialog.h"
#include "desk/desk_tracking_page.h"
#include "globaldata.h"
#include "globallables.h"
#include "grid_converter.h"
#include "myapp.h"
#include "notification_service.h"
#include "notifications_changed_notifier.h"
#include "pass_calendar.h"
#include "pass_list_csv.h"
#include "pass_list_picture.h"
#include "pass_readers.h"
#include "platform/async_util.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "satellite_settings_notifier.h"
#include "services/n2yo_request.h"
#include "services/diagnostics_service.h"
#include "utils/font_constants.h"
#include "utils/share_popover_origin.h"
#include "utils/theme_colors.h"
#include "widgets/app_snackbar.h"
#include "widgets/background.h"
#include "widgets/geo_look_card.h"
#include "widgets/material_icons.h"
#include "widgets/pass_card.h"
#include "widgets/pass_share_card.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCalendarWidget>
#include <QCompleter>
#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// ---- Summary block and pass cards ----------------------------------------

void HomePage::buildSummaryStats()
{
    using homepage_detail::css;
    // The frame and its widgets are created only on the first call. Later calls reuse them and
    // rerun only the text and styling below, so this can run after every list rebuild or
    // export-state change.
    if (!m_summary) {
        auto *block = new QFrame(m_listPage);
        block->setObjectName(QStringLiteral("passSummary"));
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(12, 8, 12, 8);
        column->setSpacing(4);
        auto *top = new QHBoxLayout();
        top->setSpacing(6);
        m_summaryTitle = new QLabel(block);
        m_summaryTitle->setObjectName(QStringLiteral("summaryTitle"));
        m_summaryTitle->setWordWrap(true);
        // The helper captures block as parent, so both buttons belong to the summary frame and are
        // deleted with it.
        const auto smallButton = [block](const QString &name) {
            auto *b = new QToolButton(block);
            b->setObjectName(name);
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setCursor(Qt::PointingHandCursor);
            return b;
        };
        m_screenshotButton = smallButton(QStringLiteral("screenshotButton"));
        m_exportCsvButton = smallButton(QStringLiteral("exportCsvButton"));
        // The click starts the coroutine through runDetached without awaiting it; the string names
        // where the task came from.
        connect(m_screenshotButton, &QToolButton::clicked, this, [this] {
            runDetached([this] { return shareAsImage(); }, QStringLiteral("HomePage.shareAsImage"));
        });
        connect(m_exportCsvButton, &QToolButton::clicked, this, [this] {
            runDetached([this] { return exportPassPredictions(); }, QStringLiteral("HomePage.exportPassPredictions"));
        });
        top->addWidget(m_summaryTitle, 1);
        top->addWidget(m_screenshotButton);
        top->addWidget(m_exportCsvButton);
        column->addLayout(top);
        auto *second = new QHBoxLayout();
        second->setSpacing(16);
        m_summaryTotal = new QLabel(block);
        m_summaryTotal->setObjectName(QStringLiteral("summaryTotal"));
        m_summaryBest = new QLabel(block);
        m_summaryBest->setObjectName(QStringLiteral("summaryBest"));
        second->addWidget(m_summaryTotal);
        second->addWidget(m_summaryBest);
        second->addStretch(1);
        column->addLayout(second);
        m_summaryLayout->addWidget(block);
        m_summary = block;
    }

    // The frame is hidden, not deleted, when there are no passes, so a later call with passes
    // shows it again.
    m_summary->setVisible(!m_passes.isEmpty());
    const TextStyle base = FontConstants::tarn_GlobalFontStyle();
    const QColor value = PassCard::valueColor();
    m_summary->setStyleSheet(QStringLiteral("QFrame#passSummary { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                 .arg(css(ThemeColors::cardBackgroundColor()), css(ThemeColors::dialogBorderColor())));
    // The title comes from the satellite field text, trimmed and upper-cased; for example, " ao-91
    // " gives "<<<  AO-91 Pass Summary  >>>".
    m_summaryTitle->setText(QStringLiteral("<<<  ") + m_satelliteText.trimmed().toUpper() + QStringLiteral(" Pass Summary  >>>"));
    m_summaryTitle->setFont(base.withSize(15).withWeight(QFont::Bold).font());
    m_summaryTitle->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(value)));

    m_screenshotButton->setText(QStringLiteral("Screenshot"));
    m_screenshotButton->setIcon(homepage_detail::glyphIcon(0xE3F4 /* image */, Qt::white, 16));
    m_screenshotButton->setStyleSheet(homepage_detail::smallActionCss(QStringLiteral("#FF5E35B1")));
    // Reflects a running picture export: a second tap would be ignored anyway.
    m_screenshotButton->setEnabled(!m_isExportingImage);
    m_exportCsvButton->setText(QStringLiteral("Export CSV"));
    m_exportCsvButton->setIcon(homepage_detail::glyphIcon(0xE80D /* share */, Qt::white, 16));
    m_exportCsvButton->setStyleSheet(homepage_detail::smallActionCss(QStringLiteral("#FF1976D2")));
    for (QToolButton *b : {m_screenshotButton, m_exportCsvButton})
        b->setFont(base.withSize(12).withWeight(QFont::DemiBold).font());

    m_summaryTotal->setText(QStringLiteral("Total Passes: ") + QString::number(m_passes.size()));
    m_summaryTotal->setFont(base.withSize(13).withWeight(QFont::DemiBold).font());
    m_summaryTotal->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(value)));
    // This finds the highest maximum elevation among passes that report one, skipping the rest.
    // For example, 12.3, none and 47.85 give "Best Elevation: 47.9°". If no pass has a value, the
    // label is hidden and its text is emptied.
    std::optional<double> best;
    for (const PassRecord &pass : std::as_const(m_passes)) {
        const std::optional<double> el = pass_readers::getMaxElevation(pass);
        if (el && (!best || *el > *best))
            best = el;
    }
    m_summaryBest->setVisible(best.has_value());
    m_summaryBest->setText(best ? QStringLiteral("Best Elevation: ") + QString::number(*best, 'f', 1) + QStringLiteral("°")
                                : QString());
    m_summaryBest->setFont(base.withSize(13).withWeight(QFont::DemiBold).font());
    // The label is green, with a lighter shade when dark mode is on.
    m_summaryBest->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                     .arg(GlobalData::darkModeEnabled ? QStringLiteral("#FF81C784") : QStringLiteral("#FF2E7D32")));
}

QString HomePage::satelliteForPass(const PassRecord &pass) const
{
    const QString name = pass_readers::getSatelliteName(pass);
    // When the pass carries no name, this falls back to the typed satellite, so alert keys,
    // dialogs and snack bars always get a name.
    return name.isEmpty() ? m_satelliteText.trimmed().toUpper() : name;
}

QString HomePage::alertKeyFor(const PassRecord &pass) const
{
    // A pass with no AOS, or one that doesn't parse, gets an empty key, and callers treat that as
    // "no alert" instead of looking it up.
    const QDateTime aos = homepage_detail::localTime(pass_readers::aosText(pass));
    if (!aos.isValid())
        return QString();
    return notification_service::passAlertKey(satelliteForPass(pass), aos);
}

PassCard *HomePage::buildPassCard(const PassRecord &pass, int index)
{
    const QString key = alertKeyFor(pass);
    // The bell state is fixed when the card is built; refreshCards updates it afterwards without
    // rebuilding.
    auto *card = new PassCard(pass, index, m_satelliteText, !key.isEmpty() && m_alertKeys.contains(key));
    // Every callback gets its pass from the card, so each action works on that card's own data.
    // Bell, share and track are coroutines and go through runDetached; compass and calendar run at
    // once.
    card->connectActions(this, {
        .compass = [this](const PassRecord &pass) { showCompassDialog(pass); },
        .bell = [this](const PassRecord &pass) {
            runDetached([this, pass] { return toggleNotification(pass); }, QStringLiteral("HomePage.toggleNotification"));
        },
        .calendar = [this](const PassRecord &pass) { addToCalendar(pass); },
        .share = [this](const PassRecord &pass, int index) {
            runDetached([this, pass, index] { return sharePassCard(pass, index); }, QStringLiteral("HomePage.sharePassCard"));
        },
        .track = [this](const PassRecord &pass) {
            runDetached([this, pass] { return navigateToARTracking(pass); }, QStringLiteral("HomePage.navigateToARTracking"));
        },
    });
    return card;
}

void HomePage::refreshCards()
{
    // This runs on countdown ticks and after the alert keys change. It updates every existing
    // card's countdown and re-derives its bell from m_alertKeys.
    for (PassCard *card : std::as_const(m_cards)) {
        card->refreshCountdown();
        const QString key = alertKeyFor(card->pass());
        card->setAlertSet(!key.isEmpty() && m_alertKeys.contains(key));
    }
}

void HomePage::setPassesForTests(const QList<PassRecord> &passes)
{
    // This replaces the search result directly and clears the loading, error and geostationary
    // state. The countdown starts only if there are passes to count down.
    m_passes = passes;
    m_isLoading = false;
    m_errorMessage.clear();
    m_geoLookAngle.reset();
    rebuildPassList();
    if (!m_passes.isEmpty())
        startCountdownTimer();
}

// ---- Card actions ----------------------------------------------------------

void HomePage::showCompassDialog(const PassRecord &pass)
{
    const auto [aosAz, losAz] = pass_readers::getAosLosAzimuth(pass);
    std::optional<nlohmann::ordered_json> samples;
    // Track samples are passed only when the pass holds a "pass" object with an "az_el_time"
    // array; otherwise the dialog gets none.
    if (const auto it = pass.find("pass"); it != pass.end() && it->is_object()) {
        if (const auto track = it->find("az_el_time"); track != it->end() && track->is_array())
            samples = *track;
    }
    std::optional<QDateTime> start;
    // The start time is looked up under several key spellings; a value that doesn't parse leaves
    // start empty.
    const QDateTime t = homepage_detail::localTime(pass_readers::getPassText(
        pass, {QStringLiteral("startUTC"), QStringLiteral("start_utc"), QStringLiteral("aos"), QStringLiteral("start")}));
    if (t.isValid())
        start = t;
    auto *dialog = new CompassDialog(aosAz, losAz, pass_readers::getMaxElevation(pass), samples, satelliteForPass(pass),
                                     start, m_gridField->text().trimmed(), this);
    // The dialog deletes itself on close, so the page keeps no pointer to it; open() returns
    // without waiting.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QCoro::Task<> HomePage::toggleNotification(PassRecord pass)
{
    const std::optional<QString> aosText = pass_readers::aosText(pass);
    // A pass with no AOS at all returns silently; an AOS that is present but doesn't parse shows
    // the failure snack bar below.
    if (!aosText)
        co_return;
    const QPointer<HomePage> self(this);
    const QDateTime aos = homepage_detail::localTime(aosText);
    if (!aos.isValid()) {
        showSnackBar(globallables::tr(LabelKey::snackOpFailed));
        co_return;
    }
    const QString name = satelliteForPass(pass);
    const QString key = notification_service::passAlertKey(name, aos);
    const pass_alert_toggle::Result result =
        co_await pass_alert_toggle::toggle(m_alertTogglesInFlight, key, m_alertKeys.contains(key));
    // The page may have been destroyed or disposed while the toggle ran, so self is checked before
    // any member is touched.
    if (!self || m_disposed)
        co_return;
    switch (result.outcome) {
    case pass_alert_toggle::Outcome::ignored:
        break;
    case pass_alert_toggle::Outcome::cancelled:
        // On cancellation the key is dropped and every card's bell is refreshed, followed by a
        // success message naming the satellite.
        m_alertKeys.remove(key);
        refreshCards();
        showSnackBar(globallables::tr(LabelKey::lblSuccess) + QStringLiteral(": ") + name);
        break;
    case pass_alert_toggle::Outcome::refused:
        // A refusal shows the blocking reason in the app language as a warning lasting 6000 ms.
        AppSnackBar::warn(this, notification_service::passAlertBlockedText(result.block, GlobalData::languageCode), 6000);
        break;
    case pass_alert_toggle::Outcome::failed:
        showSnackBar(globallables::tr(LabelKey::snackOpFailed));
        break;
    }
}

std::optional<int> HomePage::getSatelliteIdFromName(const QString &name)
{
    return SatelliteData::getNoradId(name);
}

QCoro::Task<> HomePage::openDeskTracking(DeskTrackingRequest request)
{
    if (m_disposed)
        co_return;
    // Disposal is checked before the request is handed to the opener.
    co_await m_deskOpener.open(std::move(request));
}

QCoro::Task<> HomePage::navigateToARTracking(PassRecord pass)
{
    // The plan comes from the pass and the grid field; when it has no request, its warning is
    // shown with its own duration and nothing opens.
    const DeskTrackingOpener::PassPlan plan = DeskTrackingOpener::planForPass(pass, m_gridField->text());
    if (!plan.request) {
        AppSnackBar::warn(this, plan.warning, plan.warningMs);
        co_return;
    }
    if (m_disposed)
        co_return;
    co_await openDeskTracking(*plan.request);
}

QCoro::Task<> HomePage::navigateToGeoAr()
{
    // This uses the name and position stored by the last geostationary search; an unknown NORAD id
    // returns quietly. The two time fields of the request are left empty.
    const std::optional<int> id = SatelliteData::getNoradId(m_geoSatelliteName);
    if (!id || m_disposed)
        co_return;
    DeskTrackingRequest request{*id, m_geoSatelliteName, m_geoLatitude, m_geoLongitude, std::nullopt, std::nullopt};
    co_await openDeskTracking(std::move(request));
}

void HomePage::addToCalendar(const PassRecord &pass)
{
    try {
        // On success the text returned by the ICS export is shown; any exception becomes the
        // generic failure message.
        showSnackBar(pass_calendar::downloadIcsFile(pass, m_satelliteText, m_gridField->text()));
    } catch (...) {
        showSnackBar(globallables::tr(LabelKey::snackOpFailed));
    }
}

QCoro::Task<> HomePage::sharePassCard(PassRecord pass, int index)
{
    QPointer<QWidget> context(this);
    // The field text is copied before the await, so the share keeps the value it had at the tap.
    QString field = m_satelliteText;
    co_await pass_card_share::sharePass(context, std::move(pass), index, std::move(field));
}

QCoro::Task<> HomePage::shareAsImage()
{
    // This is a re-entry guard: while an image export runs, further calls return at once.
    if (m_isExportingImage)
        co_return;
    if (m_passes.isEmpty()) {
        showSnackBar(globallables::tr(LabelKey::passesNoPassesToDisplay));
        co_return;
    }
    const QPointer<HomePage> self(this);
    // Setting the flag and then refilling the summary disables the Screenshot button during the
    // export.
    m_isExportingImage = true;
    buildSummaryStats();
    try {
        pass_list_picture::ExportInput input;
        input.passes = m_passes;
        input.satelliteFieldText = m_satelliteText;
        const QDateTime start = m_window->windowStart();
        // An invalid window start is left unset in the input instead of being passed on.
        if (start.isValid())
            input.windowStartLocal = start;
        input.durationHours = m_window->durationHours();
        QPointer<QWidget> page(this);
        const std::optional<QRect> origin = share_popover_origin::sharePopoverOrigin(this);
        const QString text = co_await pass_list_picture::exportPassListPicture(std::move(input), page, origin);
        // The result text is shown only if it is non-empty and the page still exists and isn't
        // disposed.
        if (self && !m_disposed && !text.isEmpty())
            showSnackBar(text);
    } catch (...) {
        // The export answers its own failures; nothing else is expected here.
    }
    // The flag is cleared after a caught exception too, but only while the page still exists.
    if (self && !m_disposed) {
        m_isExportingImage = false;
        buildSummaryStats();
    }
}

QCoro::Task<> HomePage::exportPassPredictions()
{
    const QPointer<HomePage> self(this);
    QPointer<QObject> page(this);
    const std::optional<QRect> origin = share_popover_origin::sharePopoverOrigin(this);
    // The passes are exported as they stand at the call; the returned text is shown only if the
    // page survived the await.
    const QString text = co_await pass_list_csv::exportPassPredictions(m_passes, m_satelliteText, page, origin);
    if (self && !m_disposed && !text.isEmpty())
        showSnackBar(text);
}
