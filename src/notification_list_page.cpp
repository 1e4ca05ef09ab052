/*
 * Shows the user's scheduled pass alerts as cards in a three-page stack (spinner, empty message,
 * list). The page also offers a share menu for image, CSV, JSON and email exports, and per-card
 * buttons to share, delete or open a sky plot. The constructor builds the widgets once, applies
 * language and colours through rebuild(), then loads the alerts in a detached coroutine. Every
 * view is redrawn from m_state by rebuildBody(), which throws away all cards and builds them
 * again. Coroutines keep a QPointer to the page and test it and m_disposed after each co_await, so
 * work that finishes after the page is gone does nothing. Store changes are checked by reading the
 * store again, and a timer refreshes countdowns and drops expired alerts.
 */
#include "notification_list_page.h"

#include "compass_dialog.h"
#include "globaldata.h"
#include "globallables.h"
#include "homepage_style.h"
#include "notifications_changed_notifier.h"
#include "pass_readers.h"
#include "platform/async_util.h"
#include "platform/preference_store.h"
#include "satellite_defaults.h"
#include "satellite_service_freqs.h"
#include "services/diagnostics_service.h"
#include "services/export_handover.h"
#include "services/image_export_helper.h"
#include "services/save_instead_of_share.h"
#include "utils/font_constants.h"
#include "utils/share_popover_origin.h"
#include "utils/theme_colors.h"
#include "widgets/amsat_status_dot.h"
#include "widgets/api_hit_counter_bar.h"
#include "widgets/app_snackbar.h"
#include "widgets/azimuth_compass.h"
#include "widgets/background.h"
#include "widgets/confirm_buttons.h"
#include "widgets/dialog_result.h"
#include "widgets/material_icons.h"
#include "widgets/pass_share_card.h"
#include "widgets/service_freq_row.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace notification_list_page_detail {

// How long snackbars stay up, in milliseconds; passed to AppSnackBar by showSnackBar and by the
// warning snackbars below.
constexpr qint64 nlMessageMs = 4000;
// Pause in milliseconds between showing the off-screen export view and capturing it, so its layout
// has settled before the picture is taken.
constexpr qint64 nlLayoutWaitMs = 500;

// Code points drawn with material_icons::font; rebuildBody swaps the share glyph on the menu
// button for the hourglass one while an image export runs.
constexpr char16_t nlHourglassGlyph = 0xE88B;
constexpr char16_t nlBellOffGlyph = 0xE7F6;
constexpr char16_t nlDeleteGlyph = 0xE872;
constexpr char16_t nlSweepGlyph = 0xE16C;
constexpr char16_t nlWarningGlyph = 0xE002;

// Reads GlobalData::darkModeEnabled at call time, so labels already built keep their old colour
// until rebuild() recreates them.
QColor nlTextColor()
{
    return GlobalData::darkModeEnabled ? QColor::fromRgba(0xFFF0F8FF) : QColor::fromRgba(0xFF0D2B45);
}

QColor nlMutedColor()
{
    return GlobalData::darkModeEnabled ? QColor::fromRgba(0xFFB0BEC5) : QColor::fromRgba(0xFF455A64);
}

// Starts from the app-wide font style and overrides only size and weight, so family and other
// settings follow the global style.
QFont nlFont(double size, QFont::Weight weight = QFont::Normal)
{
    return FontConstants::tarn_GlobalFontStyle().withSize(size).withWeight(weight).font();
}

// The label is created without a parent; the layout it is added to adopts it. The transparent
// background lets the card or page gradient show through.
QLabel *nlLabel(const QString &text, const QColor &color, double size, QFont::Weight weight = QFont::Normal)
{
    auto *l = new QLabel(text);
    l->setFont(nlFont(size, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(homepage_detail::css(color)));
    return l;
}

// A rounded pill label in DemiBold, used for the satellite name, elevation, grade, date and
// countdown on each card.
QLabel *nlChip(const QString &text, const QColor &background, const QColor &foreground, double size = 11)
{
    auto *l = new QLabel(text);
    l->setFont(nlFont(size, QFont::DemiBold));
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 7px; }")
                         .arg(homepage_detail::css(background), homepage_detail::css(foreground)));
    return l;
}

// A one-character label in the icon font, for glyphs placed inline with text, such as the warning
// sign in the clear-all dialog.
QLabel *nlGlyph(char16_t g, const QColor &color, int size)
{
    auto *l = new QLabel(QString(QChar(g)));
    l->setFont(material_icons::font(size));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(homepage_detail::css(color)));
    return l;
}

// A nlColumn of the card's second row: a caption over its lines.
QWidget *nlColumn(const QString &caption, QWidget *content, const QColor &captionColor)
{
    // The trailing stretch keeps caption and content pinned to the top when a neighbouring column
    // is taller, for example a three-line duration column beside a one-line one.
    auto *box = new QWidget();
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(nlLabel(caption, captionColor, 11, QFont::DemiBold), 0, Qt::AlignHCenter | Qt::AlignTop);
    v->addWidget(content, 0, Qt::AlignHCenter | Qt::AlignTop);
    v->addStretch(1);
    return box;
}

QLabel *nlLines(const QStringList &texts, const QColor &color, double size)
{
    // All lines go into a single label joined by newlines, so one centred block holds, for
    // example, the time and the azimuth of the AOS column.
    QLabel *l = nlLabel(texts.join(QLatin1Char('\n')), color, size);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Times and degrees read left to right in every language.
    l->setLayoutDirection(Qt::LeftToRight);
    return l;
}

// The small compass of a card, which opens the sky plot when tapped.
class NlTappableCompass : public AzimuthCompass {
public:
    // The tap callback is stored and run only from the release handler below; the cursor hints
    // that the compass can be clicked.
    NlTappableCompass(double aosAz, double losAz, std::function<void()> onTap)
        : AzimuthCompass(aosAz, losAz, 30), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("cardCompass"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left-button release that still lies inside the compass fires the tap, so pressing
        // and then dragging off before letting go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    // Accepting the press makes this widget receive the matching release; an ignored press would
    // pass to the parent card, and the release would never reach mouseReleaseEvent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    // Empty when no callback was given; the release handler checks this before calling it.
    std::function<void()> m_onTap;
};

// The text columns of one alert, its times in the given zone.
struct NlColumnTexts {
    // One string per line of the AOS column: time, azimuth, then TX frequency when the satellite
    // has defaults.
    QStringList aos;
    QStringList los;
    QStringList duration;
};

// LOS time is derived from AOS time plus the alert's duration text. Without a satellite-defaults
// row, each column has its base lines only. With a row, AOS gains a TX line, LOS an RX line, and
// duration gains Mode and Tone lines, so the duration column goes from one line to three.
NlColumnTexts nlColumnTexts(const ScheduledNotification &n, Qt::TimeSpec zone)
{
    using S = NotificationListPageState;
    const QDateTime los = S::calculateLosTime(n.aosTime, n.duration);
    NlColumnTexts t{{S::formatTime(n.aosTime, zone), S::azimuthText(n.aosAzimuth)},
                  {S::formatTime(los, zone), S::azimuthText(n.losAzimuth)},
                  {n.duration}};
    // getDefaults returns a pointer that is null for satellites with no defaults; only then are
    // the radio lines left out.
    if (const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(n.satelliteName)) {
        t.aos << QStringLiteral("TX: ") + row->txFreq();
        t.los << QStringLiteral("RX: ") + row->rxFreq();
        t.duration << QStringLiteral("Mode: ") + row->mode() << QStringLiteral("Tone: ") + row->tone();
    }
    return t;
}

// Replaces every occurrence of the placeholder in the translated label, so a label holding {n}
// with value "3" gets 3 in its place. A translation without the placeholder comes back unchanged.
QString nlWithCount(LabelKey key, const QString &placeholder, const QString &value)
{
    QString text = globallables::tr(key);
    text.replace(placeholder, value);
    return text;
}

// Error sink for the detached cancellations started by tick(); it records them under this page's
// name in diagnostics.
void nlOnError(const QString &error)
{
    DiagnosticsService::instance().recordError(error, QString(), QStringLiteral("NotificationListPage"));
}

} // namespace notification_list_page_detail

using namespace notification_list_page_detail;

// buildUi must run before rebuild, because rebuild styles and fills labels that buildUi creates.
// The load then runs detached, so the constructor returns at once and the list appears when the
// read finishes.
NotificationListPage::NotificationListPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("notificationListPage"));
    buildUi();
    rebuild();
    // The scope handed back here is disposed in the destructor, tying it to the page's lifetime.
    m_amsatScope = AmsatStatusService::instance().attachPageScope();
    runDetached([this] { return loadNotifications(); }, QStringLiteral("NotificationListPage.load"));
    NotificationListPageState::cleanupOldTempFiles();
}

NotificationListPage::~NotificationListPage()
{
    // Coroutines resuming after this point see m_disposed and stop, and the stopped timer no
    // longer calls tick on a page being destroyed.
    m_disposed = true;
    m_countdown.stop();
    m_amsatScope.dispose();
    // The actions live in the app bar once taken; they go with the page.
    delete m_actions.data();
}

QWidget *NotificationListPage::takeAppBarActions()
{
    // Hands out the actions widget without giving up ownership; the destructor still deletes it.
    // rebuildBody detects the reparenting by comparing parentWidget() with this.
    return m_actions;
}

// Every menu action and card button runs its coroutine through here. The caller does not wait, and
// any error escaping the task is logged under the given source name.
void NotificationListPage::runDetached(std::function<QCoro::Task<>()> task, const QString &source)
{
    async_util::detach(std::move(task), [source](const QString &error) {
        DiagnosticsService::instance().recordError(error, QString(), source);
    });
}

void NotificationListPage::showSnackBar(const QString &text)
{
    // After destruction has begun, messages from late-finishing tasks are dropped rather than
    // shown on a dying widget.
    if (!m_disposed)
        AppSnackBar::autoTone(this, text, nlMessageMs);
}

// The stack pages are added in a fixed order: index 0 spinner, 1 empty message, 2 list.
// rebuildBody selects them by these indexes, so the order of the addWidget calls must not change.
void NotificationListPage::buildUi()
{
    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("notificationListActions"));
    // The actions row is built hidden and parented to the page until an app bar takes it through
    // takeAppBarActions.
    m_actions->hide(); // shown by the app bar that takes it
    auto *actionRow = new QHBoxLayout(m_actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(4);
    auto *usage = new ApiHitCounterBar(m_actions);
    usage->setFixedWidth(60);
    actionRow->addWidget(usage);
    m_menuButton = new QToolButton(m_actions);
    m_menuButton->setObjectName(QStringLiteral("notificationMenuButton"));
    m_menuButton->setFont(material_icons::font(24));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setCursor(Qt::PointingHandCursor);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("notificationMenu"));
    // popup, not exec: no nested event loop for the menu.
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        rebuildMenu();
        m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
    actionRow->addWidget(m_menuButton);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget();
    outer->addWidget(new Background(m_body, this));

    auto *loadingPage = new QWidget(m_body);
    auto *loadingColumn = new QVBoxLayout(loadingPage);
    auto *spinner = new QProgressBar(loadingPage);
    spinner->setObjectName(QStringLiteral("notificationLoading"));
    // A range of 0 to 0 makes the progress bar an indeterminate busy indicator rather than a
    // percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_body->addWidget(loadingPage);

    auto *emptyPage = new QWidget(m_body);
    emptyPage->setObjectName(QStringLiteral("notificationEmptyView"));
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    m_emptyIcon = new QLabel(QString(QChar(nlBellOffGlyph)), emptyPage);
    m_emptyIcon->setFont(material_icons::font(80));
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(emptyPage);
    m_emptyTitle->setObjectName(QStringLiteral("notificationEmptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptySubtitle = new QLabel(emptyPage);
    m_emptySubtitle->setAlignment(Qt::AlignCenter);
    m_emptySubtitle->setWordWrap(true);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_emptyIcon);
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addWidget(m_emptySubtitle);
    // The unequal stretches, 1 above and 2 below, place the empty message above the vertical
    // centre.
    emptyColumn->addStretch(2);
    m_body->addWidget(emptyPage);

    auto *listPage = new QWidget(m_body);
    auto *listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(12, 12, 12, 0);
    listColumn->setSpacing(8);
    auto *header = new QHBoxLayout();
    header->setSpacing(6);
    m_countIcon = new QLabel(QString(QChar(material_icons::info)), listPage);
    m_countIcon->setFont(material_icons::font(18));
    m_countHeader = new QLabel(listPage);
    m_countHeader->setObjectName(QStringLiteral("notificationCount"));
    header->addWidget(m_countIcon);
    header->addWidget(m_countHeader, 1);
    listColumn->addLayout(header);
    auto *scroll = new QScrollArea(listPage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    m_listHolder = new QWidget();
    m_listLayout = new QVBoxLayout(m_listHolder);
    m_listLayout->setContentsMargins(0, 0, 0, 12);
    m_listLayout->setSpacing(10);
    // This stretch always stays last. rebuildBody inserts each card at count() - 1, just before
    // it, so cards stack from the top in list order.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_listHolder);
    // setWidget switches background filling on; the page gradient shows through instead.
    m_listHolder->setAutoFillBackground(false);
    listColumn->addWidget(scroll, 1);
    m_body->addWidget(listPage);
}

// Call again after a language or theme change: it resets direction, texts and colours, then
// rebuildBody recreates the cards so they pick up the new colours too.
void NotificationListPage::rebuild()
{
    const bool rtl = globallables::isRtlLang(GlobalData::languageCode);
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const QColor text = nlTextColor();
    const QColor muted = nlMutedColor();
    m_emptyIcon->setStyleSheet(QStringLiteral("color: %1;").arg(homepage_detail::css(muted)));
    m_emptyTitle->setText(globallables::tr(LabelKey::notifListEmptyTitle));
    m_emptyTitle->setFont(nlFont(18, QFont::DemiBold));
    m_emptyTitle->setStyleSheet(QStringLiteral("color: %1;").arg(homepage_detail::css(text)));
    m_emptySubtitle->setText(globallables::tr(LabelKey::notifListEmptySubtitle));
    m_emptySubtitle->setFont(nlFont(14));
    m_emptySubtitle->setStyleSheet(QStringLiteral("color: %1;").arg(homepage_detail::css(muted)));
    m_countIcon->setStyleSheet(QStringLiteral("color: %1;").arg(homepage_detail::css(ThemeColors::infoIconColor())));
    m_countHeader->setFont(nlFont(14, QFont::DemiBold));
    m_countHeader->setStyleSheet(QStringLiteral("color: %1;").arg(homepage_detail::css(text)));
    rebuildBody();
}

void NotificationListPage::rebuildMenu()
{
    m_menu->clear();
    m_menu->setLayoutDirection(layoutDirection());
    // Adds one translated menu action. The value string is stored as the action's data and also
    // forms the diagnostics source name, such as NotificationListPage.csv. Triggering it runs the
    // given member coroutine detached, and the member pointer lets one helper cover all four
    // exports.
    const auto entry = [this](LabelKey key, const char *value, QCoro::Task<> (NotificationListPage::*operation)()) {
        QAction *action = m_menu->addAction(globallables::tr(key));
        action->setData(QString::fromLatin1(value));
        connect(action, &QAction::triggered, this, [this, operation, value] {
            runDetached([this, operation] { return (this->*operation)(); },
                        QStringLiteral("NotificationListPage.") + QString::fromLatin1(value));
        });
    };
    entry(LabelKey::qsoListShareAsImage, "image", &NotificationListPage::exportNotificationsAsImage);
    entry(LabelKey::qsoListPopupExportCsv, "csv", &NotificationListPage::shareAsCsv);
    entry(LabelKey::qsoListPopupExportJson, "json", &NotificationListPage::shareAsJson);
    entry(LabelKey::qsoListPopupEmailShare, "email", &NotificationListPage::shareViaEmail);
    m_menu->addSeparator();
    // The destructive clear entry is set apart by a separator, a red sweep glyph and a bold font.
    const QColor red = QColor::fromRgba(0xFFD32F2F);
    QAction *clear = m_menu->addAction(homepage_detail::glyphIcon(nlSweepGlyph, red, 20),
                                       globallables::tr(LabelKey::qsoListPopupClearList));
    clear->setData(QStringLiteral("clear_list"));
    QFont bold = clear->font();
    bold.setBold(true);
    clear->setFont(bold);
    connect(clear, &QAction::triggered, this, [this] {
        runDetached([this] { return clearAllNotifications(); }, QStringLiteral("NotificationListPage.clear"));
    });
}

void NotificationListPage::rebuildBody()
{
    // The share menu is hidden when there are no alerts, and disabled with an hourglass glyph
    // while an image export is running.
    const bool empty = m_state.notifications.isEmpty();
    m_menuButton->setVisible(!empty);
    m_menuButton->setEnabled(!m_state.exporting);
    m_menuButton->setText(QString(QChar(m_state.exporting ? nlHourglassGlyph : material_icons::share)));
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }")
                                    .arg(m_state.exporting ? QStringLiteral("#9e9e9e") : QStringLiteral("white")));
    // Once an app bar holds the actions, they are resized so the bar can adapt when the menu
    // button shows or hides.
    if (m_actions && m_actions->parentWidget() != this)
        m_actions->adjustSize();

    // Every card is dropped and rebuilt on each call. Hiding removes them from view at once, while
    // deleteLater puts off their destruction to the event loop.
    for (QWidget *card : std::as_const(m_cards)) {
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    // The chip list is cleared with the cards, so refreshCountdowns never touches labels that are
    // scheduled for deletion.
    m_countdownChips.clear();

    // Loading wins over everything else: while a read is under way, the spinner shows even if
    // alerts from an earlier read are still in m_state.
    if (m_state.loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (empty) {
        m_body->setCurrentIndex(1);
        return;
    }
    const qsizetype n = m_state.notifications.size();
    // Exactly one alert uses the singular label; any other count fills {n}, so three alerts put 3
    // in the plural text.
    m_countHeader->setText(n == 1 ? globallables::tr(LabelKey::notifActiveCountSingular)
                                  : nlWithCount(LabelKey::notifActiveCountPlural, QStringLiteral("{n}"), QString::number(n)));
    for (qsizetype i = 0; i < n; ++i) {
        // Each card is compared with the one before it to detect a conflict; the first card gets
        // nullptr because it has no predecessor.
        QWidget *card = buildCard(m_state.notifications.at(i), i > 0 ? &m_state.notifications.at(i - 1) : nullptr);
        m_listLayout->insertWidget(m_listLayout->count() - 1, card);
        m_cards.append(card);
    }
    m_body->setCurrentIndex(2);
}

// Builds one on-screen card with times in local time. Its top row holds chips, the status dot and
// the share and delete buttons. Below it are the Path, AOS, LOS and Duration columns, then an
// optional service frequency row.
QWidget *NotificationListPage::buildCard(const ScheduledNotification &n, const ScheduledNotification *previous)
{
    using S = NotificationListPageState;
    const bool dark = GlobalData::darkModeEnabled;
    const QColor text = nlTextColor();
    const QColor muted = nlMutedColor();
    // The conflict result picks the colour of the left stripe, drawn at 60% opacity. The same
    // result is stored as a property on the card.
    const QColor stripe = ThemeColors::withOpacity(S::conflictColor(S::detectConflict(previous, n)).rgba(), 0.6);
    auto *card = new QFrame();
    card->setObjectName(QStringLiteral("notificationCard"));
    card->setProperty("conflict", S::detectConflict(previous, n));
    card->setProperty("alertId", n.id);
    card->setStyleSheet(QStringLiteral("QFrame#notificationCard { background: %1; border-radius: 10px; border-left: 5px solid %2; }")
                            .arg(homepage_detail::css(ThemeColors::cardBackgroundColor()), homepage_detail::css(stripe)));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(8);

    const QColor chipBg = dark ? QColor::fromRgba(0xFF1B3A4B) : QColor::fromRgba(0xFFE3F2FD);
    const QColor chipFg = dark ? QColor::fromRgba(0xFF90CAF9) : QColor::fromRgba(0xFF0D47A1);
    auto *top = new QHBoxLayout();
    top->setSpacing(6);
    QLabel *sat = nlChip(n.satelliteName, chipBg, chipFg, 12);
    sat->setObjectName(QStringLiteral("cardSatellite"));
    top->addWidget(sat);
    top->addWidget(nlChip(QStringLiteral("Max: ") + S::elevationText(n.maxElevation), chipBg, chipFg));
    const QString grade = S::qualityGrade(n.maxElevation);
    QLabel *gradeChip = nlChip(grade, pass_readers::getQualityColor(grade), pass_readers::getQualityTextColor(grade));
    gradeChip->setObjectName(QStringLiteral("cardGrade"));
    top->addWidget(gradeChip);
    top->addStretch(1);
    top->addWidget(nlChip(S::formatDate(n.aosTime, Qt::LocalTime), chipBg, chipFg));
    // The countdown's AOS time is stored on the chip in milliseconds, so refreshCountdowns can
    // recompute the text later without looking the alert up again.
    QLabel *countdown = nlChip(S::getTimeUntilPass(n.aosTime, Clock::instance().nowUtc()), chipBg, chipFg);
    countdown->setObjectName(QStringLiteral("cardCountdown"));
    countdown->setProperty("aosMs", n.aosTime.toMSecsSinceEpoch());
    m_countdownChips.append(countdown);
    top->addWidget(countdown);
    const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(n.satelliteName);
    // The status dot gets the satellite's mode only when a defaults row exists, and no mode
    // otherwise.
    top->addWidget(new AmsatStatusDot(n.satelliteName, row ? std::optional<QString>(row->mode()) : std::nullopt));
    auto *share = new QToolButton();
    share->setObjectName(QStringLiteral("cardShare"));
    share->setAutoRaise(true);
    share->setCursor(Qt::PointingHandCursor);
    share->setIcon(homepage_detail::glyphIcon(material_icons::share, muted, 20));
    // The alert is captured by value, so the copy the coroutine uses survives the card's deletion
    // at the next rebuildBody.
    connect(share, &QToolButton::clicked, this, [this, n] {
        runDetached([this, n] { return sharePassCard(n); }, QStringLiteral("NotificationListPage.sharePassCard"));
    });
    top->addWidget(share);
    auto *del = new QToolButton();
    del->setObjectName(QStringLiteral("cardDelete"));
    del->setAutoRaise(true);
    del->setCursor(Qt::PointingHandCursor);
    del->setIcon(homepage_detail::glyphIcon(nlDeleteGlyph, QColor::fromRgba(0xFFE53935), 20));
    connect(del, &QToolButton::clicked, this, [this, n] {
        runDetached([this, n] { return deleteNotification(n); }, QStringLiteral("NotificationListPage.delete"));
    });
    top->addWidget(del);
    v->addLayout(top);

    const NlColumnTexts t = nlColumnTexts(n, Qt::LocalTime);
    auto *columns = new QHBoxLayout();
    columns->setSpacing(8);
    // Tapping the small compass opens the full sky-plot dialog for this alert.
    auto *compass = new NlTappableCompass(n.aosAzimuth, n.losAzimuth, [this, n] {
        runDetached([this, n] { return showCompassDialog(n); }, QStringLiteral("NotificationListPage.compass"));
    });
    columns->addWidget(nlColumn(QStringLiteral("Path"), compass, muted), 1);
    columns->addWidget(nlColumn(QStringLiteral("AOS"), nlLines(t.aos, text, 12), muted), 1);
    columns->addWidget(nlColumn(QStringLiteral("LOS"), nlLines(t.los, text, 12), muted), 1);
    columns->addWidget(nlColumn(QStringLiteral("Duration"), nlLines(t.duration, text, 12), muted), 1);
    v->addLayout(columns);
    // The service frequency row is added only for satellites with at least one listed service.
    if (SatelliteServiceFreqs::hasAnyService(n.satelliteName))
        v->addWidget(new ServiceFreqRow(n.satelliteName, muted, text, 10, false));
    return card;
}

// Called from tick when nothing has expired. It updates only the countdown texts, so cards are not
// rebuilt every interval.
void NotificationListPage::refreshCountdowns()
{
    const QDateTime now = Clock::instance().nowUtc();
    for (QLabel *chipLabel : std::as_const(m_countdownChips)) {
        // The stored milliseconds are read back as UTC, to match the UTC "now" they are compared
        // against.
        const QDateTime aos = QDateTime::fromMSecsSinceEpoch(chipLabel->property("aosMs").toLongLong(), Qt::UTC);
        chipLabel->setText(NotificationListPageState::getTimeUntilPass(aos, now));
    }
}

// Shows the spinner, reads the store, then redraws. A failed read leaves the earlier list in
// place, and the timer is restarted only after a successful read. loaded() is emitted either way,
// as long as the page still exists.
QCoro::Task<> NotificationListPage::loadNotifications()
{
    const QPointer<NotificationListPage> self(this);
    m_state.loading = true;
    rebuildBody();
    std::optional<QList<ScheduledNotification>> read;
    try {
        read = co_await NotificationService::instance().getScheduledNotifications();
    } catch (...) {
        // A failed read keeps what was shown.
    }
    // The page may have been destroyed while the read was pending; self is tested first because
    // m_disposed can only be read on a live object.
    if (!self || m_disposed)
        co_return;
    if (read)
        m_state.notifications = *read;
    m_state.loading = false;
    rebuildBody();
    if (read)
        startCountdownTimer();
    Q_EMIT loaded();
}

// Restarts the countdown so that it calls tick every countdownIntervalMs; it is stopped first
// before starting again.
void NotificationListPage::startCountdownTimer()
{
    m_countdown.stop();
    m_countdown.start(NotificationListPageState::countdownIntervalMs, true, [this] { tick(); });
}

// Runs on each timer interval and does nothing once the page is disposed or the list is empty.
// With no expired alerts, it only refreshes the countdown texts. Otherwise each expired alert is
// cancelled in the service without waiting and removed from the local list at once. The cards are
// rebuilt and listeners told, and the timer stops when no alerts remain.
void NotificationListPage::tick()
{
    if (m_disposed || m_state.notifications.isEmpty())
        return;
    const QList<ScheduledNotification> expired =
        NotificationListPageState::expiredAt(m_state.notifications, Clock::instance().nowUtc());
    if (expired.isEmpty()) {
        refreshCountdowns();
        return;
    }
    for (const ScheduledNotification &n : expired) {
        // The id is copied into the detached task, which runs on after this loop and the expired
        // list are gone.
        const QString id = n.id;
        async_util::detach([id]() -> QCoro::Task<> { co_await NotificationService::instance().cancelNotification(id); },
                           nlOnError);
        // removeIf drops every entry with this id, so duplicates of an expired alert leave the
        // list too.
        m_state.notifications.removeIf([&id](const ScheduledNotification &s) { return s.id == id; });
    }
    rebuildBody();
    NotificationsChangedNotifier::instance().notifyListeners();
    if (m_state.notifications.isEmpty())
        m_countdown.stop();
}

// Reads the saved grid location for the sky plot; an empty string is used when the key is absent
// or the preference store throws. The dialog is opened non-modally, parented to the page and
// deleted on close.
QCoro::Task<> NotificationListPage::showCompassDialog(ScheduledNotification notification)
{
    const QPointer<NotificationListPage> self(this);
    QString grid;
    try {
        const std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
        grid = store->getString(QStringLiteral("default_grid_location")).value_or(QString());
    } catch (...) {
        grid.clear();
    }
    if (!self || m_disposed)
        co_return;
    auto *dialog = new CompassDialog(notification.aosAzimuth, notification.losAzimuth, notification.maxElevation,
                                     std::nullopt, notification.satelliteName, notification.aosTime, grid, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Yields true only when the dialog finishes with Accepted; Cancel or closing the window yields
// false. open() plus awaiting the finished result avoids a nested event loop.
QCoro::Task<bool> NotificationListPage::showConfirmDialog(QString title, QString body)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("notificationConfirmDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    auto *v = new QVBoxLayout(dialog);
    QLabel *titleLabel = nlLabel(title, nlTextColor(), 16, QFont::DemiBold);
    titleLabel->setObjectName(QStringLiteral("title"));
    v->addWidget(titleLabel);
    auto *divider = new QFrame(dialog);
    divider->setFrameShape(QFrame::HLine);
    v->addWidget(divider);
    QLabel *bodyLabel = nlLabel(body, nlTextColor(), 14);
    bodyLabel->setObjectName(QStringLiteral("message"));
    bodyLabel->setWordWrap(true);
    v->addWidget(bodyLabel);
    confirm_buttons::add(dialog, v, globallables::tr(LabelKey::btnCancel), globallables::tr(LabelKey::btnDelete))
        ->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    dialog->open();
    const int result = co_await dialog_result::Finished(dialog);
    co_return result == QDialog::Accepted;
}

// Asks first, then cancels, reloads the list and checks whether the alert is really gone. The
// reload also rebuilds the cards, restarts the timer and emits loaded().
QCoro::Task<> NotificationListPage::deleteNotification(ScheduledNotification notification)
{
    const QPointer<NotificationListPage> self(this);
    const QString body = nlWithCount(LabelKey::notifDialogCancelBody, QStringLiteral("{sat}"), notification.satelliteName);
    const bool yes = co_await showConfirmDialog(globallables::tr(LabelKey::notifDialogCancelTitle), body);
    // A refusal, or a page destroyed while the dialog was open, ends the deletion before anything
    // changes in the store.
    if (!yes || !self || m_disposed)
        co_return;
    co_await NotificationService::instance().cancelNotification(notification.id);
    if (!self || m_disposed)
        co_return;
    // The service swallows a failed write; the reload shows whether the alert really went.
    co_await loadNotifications();
    if (!self || m_disposed)
        co_return;
    // If the reloaded list still holds this id, the cancel failed quietly and a warning is shown;
    // otherwise listeners are told and the user sees a confirmation naming the satellite.
    const bool stillThere = std::any_of(m_state.notifications.cbegin(), m_state.notifications.cend(),
                                        [&](const ScheduledNotification &s) { return s.id == notification.id; });
    if (stillThere) {
        AppSnackBar::warn(this, globallables::tr(LabelKey::snackOpFailed), nlMessageMs);
        co_return;
    }
    NotificationsChangedNotifier::instance().notifyListeners();
    AppSnackBar::success(this, nlWithCount(LabelKey::notifSnackRemoved, QStringLiteral("{sat}"), notification.satelliteName));
}

// Clears every alert after a red confirmation dialog showing how many there are. Success is judged
// by reading the store again: any alerts still present are shown, with a warning. Only an empty
// read stops the timer, empties the list and tells listeners.
QCoro::Task<> NotificationListPage::clearAllNotifications()
{
    const QPointer<NotificationListPage> self(this);
    // With nothing to clear, a message is shown and no dialog opens.
    if (m_state.notifications.isEmpty()) {
        showSnackBar(globallables::tr(LabelKey::notifListEmptyState));
        co_return;
    }
    const bool rtl = globallables::isRtlLang(GlobalData::languageCode);
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("notificationClearDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(globallables::tr(LabelKey::notifDialogClearAllTitle));
    dialog->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const QColor red = QColor::fromRgba(0xFFD32F2F);
    auto *v = new QVBoxLayout(dialog);
    auto *titleRow = new QHBoxLayout();
    titleRow->addWidget(nlGlyph(nlWarningGlyph, red, 22));
    QLabel *title = nlLabel(globallables::tr(LabelKey::notifDialogClearAllTitle), red, 16, QFont::DemiBold);
    title->setObjectName(QStringLiteral("title"));
    titleRow->addWidget(title, 1);
    v->addLayout(titleRow);
    auto *divider = new QFrame(dialog);
    divider->setFrameShape(QFrame::HLine);
    v->addWidget(divider);
    QLabel *body = nlLabel(nlWithCount(LabelKey::notifDialogClearAllBody, QStringLiteral("{n}"),
                                   QString::number(m_state.notifications.size())),
                         nlTextColor(), 14);
    body->setObjectName(QStringLiteral("message"));
    body->setWordWrap(true);
    v->addWidget(body);
    QPushButton *clear =
        confirm_buttons::add(dialog, v, globallables::tr(LabelKey::btnCancel), globallables::tr(LabelKey::btnClearAll));
    clear->setIcon(homepage_detail::glyphIcon(nlDeleteGlyph, Qt::white, 18));
    clear->setStyleSheet(QStringLiteral("QPushButton { background: #d32f2f; color: white; border-radius: 6px; padding: 6px 12px; }"));
    dialog->open();
    const int result = co_await dialog_result::Finished(dialog);
    if (result != QDialog::Accepted || !self || m_disposed)
        co_return;
    // The count is taken before the cancel, so the final message reports how many were on screen;
    // five alerts give clearedText(5).
    const qsizetype count = m_state.notifications.size();
    co_await NotificationService::instance().cancelAllNotifications();
    if (!self || m_disposed)
        co_return;
    // The service swallows a failed write; only a store that reads empty counts as cleared.
    const QList<ScheduledNotification> left = co_await NotificationService::instance().getScheduledNotifications();
    if (!self || m_disposed)
        co_return;
    if (!left.isEmpty()) {
        m_state.notifications = left;
        rebuildBody();
        AppSnackBar::warn(this, globallables::tr(LabelKey::snackOpFailed), nlMessageMs);
        co_return;
    }
    m_countdown.stop();
    m_state.notifications.clear();
    rebuildBody();
    NotificationsChangedNotifier::instance().notifyListeners();
    AppSnackBar::warn(this, NotificationListPageState::clearedText(count), nlMessageMs);
}

// Thin wrappers so that each export matches the member-coroutine signature that rebuildMenu's
// entry helper takes.
QCoro::Task<> NotificationListPage::shareAsCsv()
{
    return shareFiles(FileExport::csv);
}

QCoro::Task<> NotificationListPage::shareAsJson()
{
    return shareFiles(FileExport::json);
}

QCoro::Task<> NotificationListPage::shareViaEmail()
{
    return shareFiles(FileExport::email);
}

// Works on a copy of the list taken at the start, so changes to m_state during the hand-over do
// not alter what is exported. The popover origin and the removal delay for the written files are
// set before anything is written. Any exception is caught into the attempt, so the result message
// and exportFinished still follow.
QCoro::Task<> NotificationListPage::shareFiles(FileExport kind)
{
    using S = NotificationListPageState;
    const QPointer<NotificationListPage> self(this);
    const QList<ScheduledNotification> list = m_state.notifications;
    if (list.isEmpty()) {
        showSnackBar(globallables::tr(LabelKey::notifListEmptyState));
        co_return;
    }
    const std::optional<QRect> origin = share_popover_origin::sharePopoverOrigin(this);
    export_handover::Export exported;
    exported.removal = export_handover::removeAfterSuccess(S::removeAfterShareMs);
    export_handover::Attempt attempt;
    try {
        // The CSV bytes are built once up front and shared by the csv case and the email case,
        // which attaches both CSV and JSON files.
        const QByteArray csv = S::generateCsvContent(list).toUtf8();
        switch (kind) {
        case FileExport::csv:
            exported.name = QString::fromLatin1(S::csvFileName);
            exported.bytes = csv;
            exported.subject = S::shareSubject(QStringLiteral("CSV"), list.size());
            break;
        case FileExport::json:
            exported.name = QString::fromLatin1(S::jsonFileName);
            exported.bytes = S::generateJsonContent(list);
            exported.subject = S::shareSubject(QStringLiteral("JSON"), list.size());
            break;
        case FileExport::email:
            exported.files = {{QString::fromLatin1(S::csvFileName), csv},
                              {QString::fromLatin1(S::jsonFileName), S::generateJsonContent(list)}};
            exported.subject = S::shareSubject(QString(), list.size());
            break;
        }
        attempt.result = co_await export_handover::handOver(std::move(exported), this, origin);
    } catch (...) {
        attempt.fail(std::current_exception());
    }
    if (!self || m_disposed)
        co_return;
    // attemptText picks the message for the outcome; an empty string means no snackbar is shown.
    const QString text = export_handover::attemptText(attempt, globallables::tr(LabelKey::snackImageShared),
                                                      globallables::tr(LabelKey::snackShareCancelled));
    if (!text.isEmpty())
        showSnackBar(text);
    Q_EMIT exportFinished();
}

// Renders every card into one PNG and hands it over for sharing. The exporting flag blocks a
// second export while one runs and switches the menu button to its busy look. Failures are thrown
// as named errors so one catch gives them to pictureFailureMessage. exporting is reset before the
// hand-over, so the menu is usable while the share sheet is up.
QCoro::Task<> NotificationListPage::exportNotificationsAsImage()
{
    using S = NotificationListPageState;
    const QPointer<NotificationListPage> self(this);
    if (m_state.exporting)
        co_return;
    if (m_state.notifications.isEmpty()) {
        showSnackBar(globallables::tr(LabelKey::notifListEmptyState));
        co_return;
    }
    m_state.exporting = true;
    rebuildBody();
    const qsizetype count = m_state.notifications.size();
    QPointer<QWidget> overlay;
    export_handover::Attempt attempt;
    try {
        // The picture is laid out far outside the window and given time for one layout.
        overlay = new QWidget(window());
        overlay->setObjectName(QString::fromLatin1(image_export_helper::overlayObjectName));
        overlay->setLayoutDirection(Qt::LeftToRight);
        QPointer<QWidget> view = buildExportOverlay();
        view->setParent(overlay);
        view->setObjectName(QStringLiteral("notificationExportView"));
        view->move(0, 0);
        view->show();
        // Placed at an off-screen position and sized to the view, so it is laid out and painted
        // without appearing to the user.
        overlay->setGeometry(image_export_helper::offscreenPosition, image_export_helper::offscreenPosition,
                             view->width(), view->height());
        overlay->show();
        co_await Clock::instance().sleep(notification_list_page_detail::nlLayoutWaitMs);
        if (!self || m_disposed) {
            // Deleting the overlay also deletes the view, which is its child.
            delete overlay.data();
            co_return;
        }
        // The view can vanish during the wait, for example when the window is torn down; that ends
        // up as a render_context failure.
        if (!view)
            throw std::runtime_error("render_context");
        const std::optional<QByteArray> bytes = image_export_helper::captureBoundaryToPng(view, 3.0);
        // The overlay goes right after capture, before the hand-over waits on the user.
        delete overlay.data();
        if (!bytes)
            throw std::runtime_error("image_conversion");
        if (!self || m_disposed)
            co_return;
        m_state.exporting = false;
        rebuildBody();
        export_handover::Export exported;
        // The file name is the picture prefix plus the local time in yyyyMMdd_HHmmss form and
        // ".png", so repeated exports get distinct names.
        exported.name = QString::fromLatin1(S::picturePrefix)
            + Clock::instance().nowLocal().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".png");
        exported.bytes = *bytes;
        exported.keepEarlier = true;
        exported.subject = S::shareSubject(QString(), count);
        exported.removal = export_handover::removeAfterSuccess(S::removeAfterShareMs);
        attempt.result =
            co_await export_handover::handOver(std::move(exported), this, share_popover_origin::sharePopoverOrigin(this));
    } catch (...) {
        attempt.fail(std::current_exception());
    }
    // Second delete for the paths that threw before the earlier one; once the overlay is gone the
    // guarded pointer is null and this does nothing.
    delete overlay.data();
    if (!self || m_disposed)
        co_return;
    // Still true only when a failure came before the early reset, so the busy look is cleared on
    // every path.
    if (m_state.exporting) {
        m_state.exporting = false;
        rebuildBody();
    }
    if (attempt.failed()) {
        showSnackBar(S::pictureFailureMessage(attempt.error));
    } else {
        const QString text = export_handover::outcomeText(attempt.result, globallables::tr(LabelKey::snackImageShared),
                                                          globallables::tr(LabelKey::snackExportCancelled));
        if (!text.isEmpty())
            showSnackBar(text);
    }
    Q_EMIT exportFinished();
}

// Builds the data for a single-pass share card with all times in UTC. fromRow formats a frequency
// and band as "<freq> MHz (<band>)", for example "145.900 MHz (2m)", and yields nothing when the
// satellite has no defaults row. hhmm writes N/A for an invalid time.
PassShareCard NotificationListPage::passCardFor(const ScheduledNotification &n)
{
    using S = NotificationListPageState;
    const Qt::TimeSpec utc = Qt::UTC;
    const QString grade = S::qualityGrade(n.maxElevation);
    const QDateTime los = S::calculateLosTime(n.aosTime, n.duration);
    const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(n.satelliteName);
    const auto fromRow = [row](const QString &(SatelliteDefaults::*freq)() const,
                               const QString &(SatelliteDefaults::*band)() const) -> std::optional<QString> {
        if (!row)
            return std::nullopt;
        return (row->*freq)() + QStringLiteral(" MHz (") + (row->*band)() + QLatin1Char(')');
    };
    const auto hhmm = [](const QDateTime &t) {
        return t.isValid() ? t.toUTC().toString(QStringLiteral("HH:mm")) : QStringLiteral("N/A");
    };
    return PassShareCard{
        .passLabel = QStringLiteral("Pass"),
        .satellite = n.satelliteName,
        .maxElevationText = S::elevationText(n.maxElevation),
        .qualityLabel = grade,
        .qualityColor = pass_readers::getQualityColor(grade),
        .qualityTextColor = pass_readers::getQualityTextColor(grade),
        .compass = PassShareCompass{n.aosAzimuth, n.losAzimuth, 56.0},
        .aosTimeUtc = hhmm(n.aosTime),
        .aosAzimuthText = S::azimuthText(n.aosAzimuth),
        .losTimeUtc = hhmm(los),
        .losAzimuthText = S::azimuthText(n.losAzimuth),
        .dateText = S::formatDate(n.aosTime, utc) + QStringLiteral(" UTC"),
        .durationText = n.duration,
        .uplinkText = fromRow(&SatelliteDefaults::txFreq, &SatelliteDefaults::txBand),
        .downlinkText = fromRow(&SatelliteDefaults::rxFreq, &SatelliteDefaults::rxBand),
        .mode = row ? std::optional<QString>(row->mode()) : std::nullopt,
        .tone = row ? std::optional<QString>(row->tone()) : std::nullopt,
        .showWatermark = true,
    };
}

// Shares one alert as an image card; exportFinished is emitted only when the page is still alive
// afterwards.
QCoro::Task<> NotificationListPage::sharePassCard(ScheduledNotification notification)
{
    const QPointer<NotificationListPage> self(this);
    co_await pass_card_share::sharePassCardImage(QPointer<QWidget>(this), passCardFor(notification),
                                                 QString::fromLatin1(NotificationListPageState::passCardPrefix));
    if (self && !m_disposed)
        Q_EMIT exportFinished();
}

// Builds the full-list picture at the share card's fixed width, with a header giving the alert
// count and export time. One block follows per alert, then the watermark. The export time is
// always formatted in US English whatever the app language. adjustSize at the end fixes the height
// that exportNotificationsAsImage uses to size the overlay.
QWidget *NotificationListPage::buildExportOverlay() const
{
    const PassShareCard::Pal &pal = PassShareCard::Pal::current();
    auto *view = new QWidget();
    view->setLayoutDirection(Qt::LeftToRight);
    view->setFixedWidth(PassShareCard::cardWidth);
    view->setAutoFillBackground(true);
    QPalette p = view->palette();
    p.setColor(QPalette::Window, pal.gradientStart);
    view->setPalette(p);
    auto *v = new QVBoxLayout(view);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);

    auto *header = new QFrame(view);
    header->setObjectName(QStringLiteral("exportHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#exportHeader { background: %1; border: 1px solid %2; border-radius: 12px; }")
                              .arg(homepage_detail::css(pal.panel), homepage_detail::css(pal.border)));
    auto *h = new QVBoxLayout(header);
    auto *titleRow = new QHBoxLayout();
    titleRow->addWidget(nlGlyph(material_icons::notifications, pal.value, 28));
    auto *titles = new QVBoxLayout();
    titles->setSpacing(0);
    titles->addWidget(nlLabel(QStringLiteral("Scheduled Notifications"), pal.value, 18, QFont::Bold));
    QLabel *count = nlLabel(NotificationListPageState::activeAlertsText(m_state.notifications.size()), pal.label, 13);
    count->setObjectName(QStringLiteral("exportCount"));
    titles->addWidget(count);
    titleRow->addLayout(titles, 1);
    h->addLayout(titleRow);
    auto *divider = new QFrame(header);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(homepage_detail::css(pal.border)));
    h->addWidget(divider);
    auto *dateRow = new QHBoxLayout();
    dateRow->addWidget(nlLabel(QStringLiteral("Export Date:"), pal.label, 12, QFont::DemiBold));
    dateRow->addStretch(1);
    const QString stamp = QLocale(QLocale::English, QLocale::UnitedStates)
                              .toString(Clock::instance().nowLocal(), QStringLiteral("MMM dd, yyyy HH:mm"));
    QLabel *date = nlLabel(stamp, pal.value, 12);
    date->setObjectName(QStringLiteral("exportDate"));
    dateRow->addWidget(date);
    h->addLayout(dateRow);
    v->addWidget(header);

    // Blocks follow list order, numbered from 1, and each is compared with its predecessor for the
    // conflict stripe, as on screen.
    for (qsizetype i = 0; i < m_state.notifications.size(); ++i)
        v->addWidget(buildExportNotificationCard(m_state.notifications.at(i), static_cast<int>(i),
                                                 i > 0 ? &m_state.notifications.at(i - 1) : nullptr));
    v->addWidget(PassShareCard::buildWatermark(view));
    view->adjustSize();
    return view;
}

// Builds the export block for one alert. Unlike the on-screen card, it shows times in UTC, a
// running number, a plain non-tappable compass, a static status dot and palette colours. It also
// has no buttons.
QWidget *NotificationListPage::buildExportNotificationCard(const ScheduledNotification &n, int index,
                                                           const ScheduledNotification *previous) const
{
    using S = NotificationListPageState;
    const PassShareCard::Pal &pal = PassShareCard::Pal::current();
    const Qt::TimeSpec utc = Qt::UTC;
    const QString conflict = S::detectConflict(previous, n);
    const QColor stripe = ThemeColors::withOpacity(S::conflictColor(conflict).rgba(), 0.6);
    auto *block = new QFrame();
    block->setObjectName(QStringLiteral("exportBlock"));
    block->setProperty("conflict", conflict);
    block->setStyleSheet(QStringLiteral("QFrame#exportBlock { background: %1; border: 1px solid %2; border-left: 5px solid %3;"
                                        " border-radius: 10px; }")
                             .arg(homepage_detail::css(pal.panel), homepage_detail::css(pal.border),
                                  homepage_detail::css(stripe)));
    auto *v = new QVBoxLayout(block);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(8);
    auto *top = new QHBoxLayout();
    top->setSpacing(6);
    // The index is zero-based, so the first block reads #1.
    top->addWidget(nlLabel(QStringLiteral("#") + QString::number(index + 1), pal.label, 12, QFont::Bold));
    top->addWidget(nlLabel(n.satelliteName, pal.value, 14, QFont::Bold));
    top->addWidget(nlLabel(QStringLiteral("Max: ") + S::elevationText(n.maxElevation), pal.value, 12));
    const QString grade = S::qualityGrade(n.maxElevation);
    top->addWidget(nlChip(grade, pass_readers::getQualityColor(grade), pass_readers::getQualityTextColor(grade)));
    top->addStretch(1);
    top->addWidget(nlLabel(S::formatDate(n.aosTime, utc), pal.value, 12));
    top->addWidget(nlLabel(S::getTimeUntilPass(n.aosTime, Clock::instance().nowUtc()), pal.value, 12, QFont::DemiBold));
    // Marks the block's times as UTC, since the on-screen cards show local time.
    top->addWidget(nlChip(QStringLiteral("UTC Time"), pal.utcChipBackground, pal.utcChipText, 10));
    top->addWidget(new AmsatStatusDotStatic(n.satelliteName));
    v->addLayout(top);

    const NlColumnTexts t = nlColumnTexts(n, utc);
    auto *columns = new QHBoxLayout();
    columns->addWidget(nlColumn(QStringLiteral("Path"), new AzimuthCompass(n.aosAzimuth, n.losAzimuth, 30), pal.label), 1);
    columns->addWidget(nlColumn(QStringLiteral("AOS"), nlLines(t.aos, pal.value, 12), pal.label), 1);
    columns->addWidget(nlColumn(QStringLiteral("LOS"), nlLines(t.los, pal.value, 12), pal.label), 1);
    columns->addWidget(nlColumn(QStringLiteral("Duration"), nlLines(t.duration, pal.value, 12), pal.label), 1);
    v->addLayout(columns);
    if (SatelliteServiceFreqs::hasAnyService(n.satelliteName))
        v->addWidget(new ServiceFreqRow(n.satelliteName, pal.label, pal.value, 11, false));
    return block;
}

#include "moc_notification_list_page.cpp"
