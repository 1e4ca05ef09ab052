/*
 * The pass-search home page: a satellite menu, a grid field, start and duration fields, a request
 * button and a stacked result area. The form is built either in the constructor or on the first
 * show; every method that touches widgets checks m_window first. Asynchronous work goes through
 * runDetached, which reports failures to the diagnostics service. After a load, rebuildPassList
 * replaces the pass cards and the geo card, then refreshResultArea picks the page of the stack to
 * show from the loading, error, geo, pass or empty state.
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
#include "widgets/menu_type_search.h"
#include "widgets/app_snackbar.h"
#include "widgets/background.h"
#include "widgets/page_scroll.h"
#include "widgets/dialog_result.h"
#include "widgets/geo_look_card.h"
#include "widgets/late_form.h"
#include "widgets/leading_edge.h"
#include "widgets/pass_result_stack.h"
#include "widgets/material_icons.h"
#include "widgets/pass_card.h"
#include "widgets/pass_share_card.h"
#include "widgets/picker_field.h"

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


HomePage::HomePage(QWidget *parent, Build when)
    : QWidget(parent), m_http(new HttpClient(this)), m_n2yoService(m_http)
{
    // With any other Build value, buildUi waits for showEvent, and m_window stays null until then.
    if (when == Build::now)
        buildUi();

    // These loads start even before a form exists; showEvent later copies m_loadedDefaultGrid into
    // the grid field.
    runDetached([this] { return loadSavedSettings(); }, QStringLiteral("HomePage.loadSavedSettings"));
    runDetached([this] { return loadScheduledNotifications(); }, QStringLiteral("HomePage.loadScheduledNotifications"));
    // Exports a share cut short (or a crash) left behind.
    pass_list_csv::cleanupOldTempFiles();
    // Every change notice re-runs the matching load; the context object this ends the connection
    // when the page is destroyed.
    connect(&SatelliteSettingsNotifier::instance(), &ChangeNotifier::changed, this, [this] {
        runDetached([this] { return loadSavedSettings(); }, QStringLiteral("HomePage.onSettingsChanged"));
    });
    connect(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed, this, [this] {
        runDetached([this] { return loadScheduledNotifications(); }, QStringLiteral("HomePage.onNotificationsChanged"));
    });
    // The scope returned by the status service is held for the page's lifetime.
    m_amsatScope = AmsatStatusService::instance().attachPageScope();
    // On returning to the foreground with no results shown, followClockIfStartUntouched runs.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && showsNoResults())
            followClockIfStartUntouched();
    });
    // rebuild sets the text direction, restyles the form if it exists and reloads the
    // notifications.
    rebuild();
}

HomePage::~HomePage()
{
    // Closing the client ends a running request at once; it must find the page gone.
    m_disposed = true;
    // The countdown timer stops so that it cannot fire while the page is being torn down.
    m_countdownTimer.stop();
    m_http->close();
}

void HomePage::runDetached(std::function<QCoro::Task<>()> task, const QString &source)
{
    // Errors are recorded with the caller's source tag, for example "HomePage.submitRequest".
    async_util::detach(std::move(task), [source](const QString &error) {
        DiagnosticsService::instance().recordError(error, QString(), source);
    });
}

void HomePage::buildUi()
{
    using namespace homepage_detail;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget();
    // The body goes inside a vertical scroll page on a Background; the zero outer margins let the
    // background reach the edges.
    outer->addWidget(new Background(page_scroll::verticalPage(body), this));

    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    // Row 1: satellite menu and grid field.
    auto *row1 = new QHBoxLayout();
    m_satelliteButton = new QToolButton(body);
    m_satelliteButton->setObjectName(QStringLiteral("satelliteMenuButton"));
    // InstantPopup opens the menu on any click on the button.
    m_satelliteButton->setPopupMode(QToolButton::InstantPopup);
    m_satelliteButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_satelliteButton->setMinimumHeight(28);
    m_satelliteButton->setMinimumWidth(170);
    m_satelliteMenu = new QMenu(m_satelliteButton);
    m_satelliteMenu->setMaximumHeight(300);
    // Menus longer than the 300-pixel cap scroll instead of growing.
    m_satelliteMenu->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
    menu_type_search::install(m_satelliteMenu);
    m_satelliteButton->setMenu(m_satelliteMenu);
    picker_field::openMenuOnListKey(m_satelliteButton);
    auto *gridBox = new QVBoxLayout();
    gridBox->setSpacing(2);
    m_gridLabel = new QLabel(body);
    m_gridField = new QLineEdit(body);
    m_gridField->setObjectName(QStringLiteral("gridField"));
    m_gridField->setPlaceholderText(QStringLiteral("e.g. HF25ab12"));
    gridBox->addWidget(m_gridLabel);
    gridBox->addWidget(m_gridField);
    row1->addWidget(m_satelliteButton, 0, Qt::AlignBottom);
    row1->addLayout(gridBox, 1);
    column->addLayout(row1);

    // Rows 2 and 3: the start and the duration.
    m_window = new PassWindowFields(body);
    column->addWidget(m_window);

    // Row 4: the request.
    m_requestButton = new QPushButton(body);
    m_requestButton->setObjectName(QStringLiteral("requestButton"));
    m_requestButton->setMinimumHeight(40);
    m_requestButton->setCursor(Qt::PointingHandCursor);
    // The request runs detached, so the click handler returns at once.
    connect(m_requestButton, &QPushButton::clicked, this, [this] {
        runDetached([this] { return submitRequest(); }, QStringLiteral("HomePage.submitRequest"));
    });
    column->addWidget(m_requestButton);

    // Row 5: the result area.
    m_results = new PassResultStack(body);
    // The stack's inner widgets are kept as direct pointers for later updates.
    m_loadingText = m_results->loadingText();
    m_resultMessage = m_results->messageLabel();
    m_geoLayout = m_results->geoLayout();
    m_listPage = m_results->listPage();
    m_summaryLayout = m_results->summaryLayout();
    m_listLayout = m_results->listLayout();
    m_noDataText = m_results->noDataText();
    column->addWidget(m_results, 1);
}

QString HomePage::requestButtonText(double minPassAngle)
{
    // The min-angle suffix is added to the translated label.
    return homepage_detail::withMinAngleSuffix(globallables::tr(LabelKey::homeGetPassesForSat), minPassAngle);
}

void HomePage::setSatelliteText(const QString &text)
{
    m_satelliteText = text;
    // Without a form only the text is stored; restyle later calls back here, so the button and the
    // menu catch up.
    if (!m_window)
        return;
    // An empty text shows a prompt instead of a blank button.
    m_satelliteButton->setText(text.isEmpty() ? QStringLiteral("Select Satellite") : text);
    rebuildSatelliteMenu();
    // The summary title names the satellite now in the field.
    buildSummaryStats();
}

void HomePage::rebuildSatelliteMenu()
{
    m_satelliteMenu->clear();
    // With no enabled satellites, a single disabled entry keeps the menu from opening blank.
    if (m_enabledSatellites.isEmpty()) {
        QAction *none = m_satelliteMenu->addAction(QStringLiteral("No satellites enabled"));
        none->setEnabled(false);
        return;
    }
    // The action group makes the items exclusive, so only one shows as checked.
    auto *group = new QActionGroup(m_satelliteMenu);
    for (const QString &name : m_enabledSatellites) {
        QAction *item = m_satelliteMenu->addAction(name);
        item->setCheckable(true);
        item->setActionGroup(group);
        const bool current = name == m_satelliteText;
        item->setChecked(current);
        if (current) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        // Picking an item goes through setSatelliteText, which rebuilds the menu so the check and
        // the bold follow the choice.
        connect(item, &QAction::triggered, this, [this, name] { setSatelliteText(name); });
    }
}

void HomePage::rebuildPassList()
{
    // Later: a card's own button may be what led here.
    for (PassCard *card : std::as_const(m_cards)) {
        // Hiding takes the card off screen at once, while deleteLater frees it after the current
        // event.
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    for (int i = 0; i < m_passes.size(); ++i) {
        PassCard *card = buildPassCard(m_passes.at(i), i);
        // Each card goes in before the layout's last item, which stays at the end; for example,
        // with three cards and that item, count is 4, so the next card lands at index 3.
        m_listLayout->insertWidget(m_listLayout->count() - 1, card);
        m_cards.append(card);
    }
    buildSummaryStats();

    // The geo card is deleted at once, unlike the pass cards; a new one is made only while a look
    // angle is held, placed at the top of the geo layout.
    delete m_geoCard;
    m_geoCard = nullptr;
    if (m_geoLookAngle) {
        auto *card = new GeoLookCard(
            m_geoSatelliteName, *m_geoLookAngle, m_minPassAngle, m_geoLocationText,
            [this] { runDetached([this] { return navigateToGeoAr(); }, QStringLiteral("HomePage.navigateToGeoAr")); },
            QStringLiteral("Track"));
        m_geoLayout->insertWidget(0, card);
        m_geoCard = card;
    }
    refreshResultArea();
}

QWidget *HomePage::currentResultView() const
{
    return m_results->currentWidget();
}

void HomePage::refreshResultArea()
{
    // The button stays disabled while a load runs, so no second request can start.
    m_requestButton->setEnabled(!m_isLoading);
    // The checks run in precedence order: loading, then error, then geo card, then passes, else
    // the empty page. For example, an error still shows its message even if passes are held.
    if (m_isLoading) {
        m_loadingText->setText(globallables::tr(LabelKey::homeLoadingPassesFor)
                                   .replace(QStringLiteral("{sat}"), m_satelliteText.trimmed().toUpper()));
        m_results->setCurrentIndex(0);
    } else if (!m_errorMessage.isEmpty()) {
        m_resultMessage->setText(m_errorMessage);
        m_results->setCurrentIndex(1);
    } else if (m_geoLookAngle && m_geoCard) {
        m_results->setCurrentIndex(2);
    } else if (!m_passes.isEmpty()) {
        m_results->setCurrentIndex(3);
    } else {
        m_results->setCurrentIndex(4);
    }
}

void HomePage::rebuild()
{
    // The text direction follows the current language on every rebuild.
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    // A form not built yet reads the theme and language when it is.
    if (m_window)
        restyle();
    // The notifications are reloaded on every rebuild, even without a form.
    runDetached([this] { return loadScheduledNotifications(); }, QStringLiteral("HomePage.rebuild"));
}

void HomePage::restyle()
{
    const bool dark = GlobalData::darkModeEnabled;
    // The text and muted colours switch with the dark-mode flag.
    const QColor text = dark ? QColor::fromRgba(0xFFF0F8FF) : QColor::fromRgba(0xFF0D2B45);
    const QColor muted = dark ? QColor::fromRgba(0xFFB0BEC5) : QColor::fromRgba(0xFF455A64);
    const TextStyle base = FontConstants::tarn_GlobalFontStyle();
    using homepage_detail::css;

    m_gridLabel->setText(QStringLiteral("Grid Location"));
    m_gridLabel->setAlignment(leading_edge::alignment(this) | Qt::AlignVCenter);
    m_window->retranslate();
    QList<QLabel *> labels = m_window->labels();
    // The grid label joins the window's labels so that all of them share one font and colour.
    labels.prepend(m_gridLabel);
    for (QLabel *l : std::as_const(labels)) {
        l->setFont(base.withSize(12).withWeight(QFont::Medium).font());
        l->setStyleSheet(QStringLiteral("color: %1;").arg(css(muted)));
    }
    const QString fieldCss = homepage_detail::inputFieldCss(text);
    QList<QLineEdit *> fields = m_window->fields();
    // The grid field joins the window's fields so that all of them share one font and style sheet.
    fields.prepend(m_gridField);
    for (QLineEdit *f : std::as_const(fields)) {
        f->setFont(base.withSize(14).withWeight(QFont::Normal).font());
        f->setStyleSheet(fieldCss);
    }
    m_satelliteButton->setFont(base.withSize(14).font());
    m_satelliteButton->setStyleSheet(
        // The arrow sits centred at the right end, as on the other drop-downs.
        QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 6px 10px;"
                       " padding-right: 24px; text-align: left; }"
                       // Reached by Tab only (a click opens the menu): a 2-pixel edge in the
                       // text's colour marks it, one pixel less padding keeps the text still.
                       "QToolButton:focus { border: 2px solid %2; padding: 5px 9px; padding-right: 23px; }"
                       "QToolButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: right center;"
                       " right: 8px; }")
            .arg(css(ThemeColors::inputBackgroundColor()), css(text), css(ThemeColors::dialogBorderColor())));
    // Reapplying the current text refreshes the button, the menu and the summary after a rebuild.
    setSatelliteText(m_satelliteText);

    m_requestButton->setText(requestButtonText(m_minPassAngle));
    m_requestButton->setIcon(homepage_detail::glyphIcon(0xE8B6 /* search */, Qt::white, 20));
    m_requestButton->setFont(base.withSize(15).font());
    m_requestButton->setStyleSheet(homepage_detail::requestButtonCss());

    m_results->restyle();
    // refreshResultArea runs after the restyle, so the loading text is filled in again.
    m_loadingText->setFont(base.withSize(14).font());
    refreshResultArea();

    // A rebuild by the shell follows the clock, as long as nothing is shown.
    if (showsNoResults())
        followClockIfStartUntouched();
}

void HomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first show builds a deferred form, fills the grid field with any default grid loaded
    // earlier, styles it, and then hands it to late_form.
    if (!m_window) {
        buildUi();
        // The settings read before the form was built show with it.
        m_gridField->setText(m_loadedDefaultGrid.value_or(QString()));
        restyle();
        late_form::showBuiltForm(this);
    }
    // Every show with nothing displayed calls followClockIfStartUntouched.
    if (showsNoResults())
        followClockIfStartUntouched();
}

#include "moc_homepage.cpp"
