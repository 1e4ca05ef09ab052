#include "masterpage.h"

#include "aboutpage.h"
#include "app_assets.h"
#include "app_startup.h"
#include "first_time_dialog.h"
#include "platform/async_util.h"
#include "platform/slippy_map/tile_loader.h"
#include "tips_dialog.h"
#include "globaldata.h"
#include "globallables.h"
#include "grid_locator/grid_locator_page.h"
#include "homepage.h"
#include "homepage2.h"
#include "homepage3.h"
#include "label_key.h"
#include "services/diagnostics_service.h"
#include "services/settings_manager.h"
#include "service_events_service.h"
#include "settings/secret_mirrors.h"
#include "settings_page.h"
#include "theme_notifier.h"
#include "tips_service.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"
#include "widgets/api_hit_counter_bar.h"
#include "widgets/app_snackbar.h"
#include "widgets/background.h"
#include "widgets/material_icons.h"
#include "widgets/nav_item_button.h"
#include "widgets/slippy_map/slippy_map_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace masterpage_detail {

constexpr QRgb kDarkPageBackground = 0xFF142332;
constexpr QRgb kLightPageBackground = 0xFFC4F1ED;
constexpr QRgb kBlue = 0xFF2196F3;

struct TabSpec {
    char16_t glyph;
    LabelKey label;
};

const std::array<TabSpec, MasterPage::tabCount> &tabs()
{
    static const std::array<TabSpec, MasterPage::tabCount> t = {{
        {material_icons::globe, LabelKey::navMap},
        {material_icons::satellite, LabelKey::navOneSat},
        {material_icons::manySatellites, LabelKey::navManySats},
        {material_icons::message, LabelKey::navNewQso},
        {material_icons::settings, LabelKey::navSettings},
        {material_icons::info, LabelKey::navAbout},
    }};
    return t;
}

// The round picture button of the alert list: the asset clipped to a circle in a thin ring.
class AlertListButton : public QToolButton {
public:
    explicit AlertListButton(QWidget *parent) : QToolButton(parent)
    {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(2, 2, 26, 26);
        static const QPixmap picture = app_assets::pixmap(app_assets::alertListIcon, 26);
        QPainterPath clip;
        clip.addEllipse(circle.center(), 13, 13);
        p.save();
        p.setClipPath(clip);
        if (!picture.isNull()) {
            p.drawPixmap(circle, picture, QRectF(QPointF(0, 0), QSizeF(picture.size())));
        } else {
            p.fillPath(clip, QColor::fromRgba(0xFF1E508C));
            p.setPen(Qt::white);
            p.setFont(material_icons::font(18));
            p.drawText(circle, Qt::AlignCenter, QString(QChar(material_icons::notifications)));
        }
        p.restore();
        p.setPen(QPen(QColor::fromRgba(0xFF1E508C), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.center(), 13.5, 13.5);
    }
};

QToolButton *iconAction(QChar glyph, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(QString(glyph));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(material_icons::font(21));
    b->setFixedSize(30, 30);
    return b;
}

// Errors of the start-up messages belong to the guarded zone.
void recordInZone(const QString &error)
{
    DiagnosticsService::instance().recordError(error, QString(), QStringLiteral("zone"));
}

} // namespace masterpage_detail

using namespace masterpage_detail;

MasterPage::MasterPage(QWidget *parent)
    : QWidget(parent), m_tips(std::make_unique<TipsService>())
{
    setObjectName(QStringLiteral("masterPage"));
    // Its paint fills it whole in an opaque colour: the window under it is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // App bar: usage bar in a 70-pixel leading slot, centred title, three actions.
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("appBar"));
    m_appBar->setFixedHeight(56);
    m_appBar->setAutoFillBackground(true);
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(0, 0, 8, 0);
    bar->setSpacing(8);
    m_usageSlot = new QWidget(m_appBar);
    m_usageSlot->setFixedWidth(70);
    auto *usageLayout = new QVBoxLayout(m_usageSlot);
    usageLayout->setContentsMargins(0, 0, 0, 0);
    usageLayout->addWidget(new ApiHitCounterBar(m_usageSlot), 0, Qt::AlignCenter);
    m_title = new QLabel(m_appBar);
    m_title->setAlignment(Qt::AlignCenter);
    m_skedwireButton = iconAction(QChar(material_icons::megaphone), QStringLiteral("Skedwire activations"), m_appBar);
    m_satMatchButton = iconAction(QChar(material_icons::satellite), QStringLiteral("Sat Match"), m_appBar);
    m_alertListButton = new AlertListButton(m_appBar);
    m_alertListButton->setObjectName(QStringLiteral("alertListButton"));
    bar->addWidget(m_usageSlot);
    // The title is centred on the whole bar, not on the room between the slot and the actions.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->lower();
    m_appBar->installEventFilter(this);
    bar->addStretch(1);
    bar->addWidget(m_skedwireButton);
    bar->addWidget(m_satMatchButton);
    bar->addWidget(m_alertListButton);
    connect(m_skedwireButton, &QToolButton::clicked, this, &MasterPage::openSkedwire);
    connect(m_satMatchButton, &QToolButton::clicked, this, &MasterPage::openSatMatch);
    connect(m_alertListButton, &QToolButton::clicked, this, &MasterPage::openAlertList);
    layout->addWidget(m_appBar);

    // Body: each page is built once and kept; only the selected one shows. The
    // first frame waits for the selected page alone, the others follow it.
    m_stack = new QStackedWidget();
    m_body = new Background(m_stack, this);
    layout->addWidget(m_body, 1);

    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("bottomNav"));
    m_bottomBar->setAutoFillBackground(true);
    auto *nav = new QHBoxLayout(m_bottomBar);
    nav->setContentsMargins(4, 2, 4, 4);
    nav->setSpacing(0);
    for (int i = 0; i < tabCount; ++i) {
        auto *item = new NavItemButton(QChar(tabs()[static_cast<std::size_t>(i)].glyph), m_bottomBar);
        connect(item, &NavItemButton::clicked, this, [this, i] { selectTab(i); });
        m_navItems[static_cast<std::size_t>(i)] = item;
        nav->addWidget(item, 1);
    }
    layout->addWidget(m_bottomBar);

    connect(&ThemeNotifier::instance(), &ChangeNotifier::changed, this, &MasterPage::onThemeChanged);

    // The clean-up of expired service events runs in the background.
    ServiceEventsService::removeExpiredEvents();

    selectTab(0);
    rebuild();
}

MasterPage::~MasterPage() = default;

QWidget *MasterPage::buildPage(int index)
{
    switch (index) {
    case 0:
        // Before the first frame the device position waits for it: the position
        // plugin it loads and the service it asks are not needed to paint.
        return new GridLocatorPage(m_selected == 0, nullptr, {},
                                   m_firstFramePainted ? GridLocatorPage::FirstLocation::atOnce
                                                       : GridLocatorPage::FirstLocation::whenReleased);
    case 2:
        return new PrepareFieldTripPage(nullptr, m_selected == 2 ? PrepareFieldTripPage::Build::now
                                                                 : PrepareFieldTripPage::Build::onFirstShow);
    case 3:
        return new HomePage2(std::nullopt, std::nullopt, nullptr,
                             m_selected == 3 ? HomePage2::Build::now : HomePage2::Build::onFirstShow);
    case 4:
        return new SettingsPage(m_selected == 4);
    case 5:
        return new AboutPage();
    default:
        return new HomePage(nullptr, m_selected == 1 ? HomePage::Build::now : HomePage::Build::onFirstShow);
    }
}

QWidget *MasterPage::page(int index) const
{
    if (index < 0 || index >= tabCount)
        return nullptr;
    return const_cast<MasterPage *>(this)->ensurePage(index);
}

QWidget *MasterPage::ensurePage(int index)
{
    QWidget *&slot = m_pages[static_cast<std::size_t>(index)];
    if (!slot) {
        slot = buildPage(index);
        // The map's tile requests bring in the TLS library: they wait for the first frame.
        if (auto *map = dynamic_cast<GridLocatorPage *>(slot); map && !m_firstFramePainted)
            map->mapView()->tileLoader()->setHeld(true);
        m_stack->addWidget(slot);
        if (index == 0 || index == 4)
            applyVisibleFlags();
    }
    return slot;
}

void MasterPage::buildRemainingPages()
{
    for (int i = 0; i < tabCount; ++i)
        ensurePage(i);
}

void MasterPage::selectTab(int index)
{
    if (index < 0 || index >= tabCount)
        index = 1;
    m_selected = index;
    m_stack->setCurrentWidget(ensurePage(index));
    for (int i = 0; i < tabCount; ++i)
        m_navItems[static_cast<std::size_t>(i)]->setChecked(i == index);
    applyVisibleFlags();
}

void MasterPage::applyVisibleFlags()
{
    if (auto *map = dynamic_cast<GridLocatorPage *>(m_pages[0]))
        map->setVisibleFlag(m_selected == 0);
    if (auto *settings = dynamic_cast<SettingsPage *>(m_pages[4]))
        settings->setActiveTab(m_selected == 4);
}

void MasterPage::rebuild()
{
    const bool dark = GlobalData::darkModeEnabled;
    const bool rtl = globallables::isRtlLang(GlobalData::languageCode);
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // A layout mirrors its items but not its margins: the 8 pixels stay at the trailing edge.
    m_appBar->layout()->setContentsMargins(rtl ? 8 : 0, 0, rtl ? 0 : 8, 0);

    QPalette appBarPalette = m_appBar->palette();
    appBarPalette.setColor(QPalette::Window, ThemeColors::appBarColor());
    m_appBar->setPalette(appBarPalette);
    QFont titleFont = FontConstants::tarn_GlobalFontStyle().font();
    titleFont.setPixelSize(qRound(21 * GlobalData::fontScale));
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setText(globallables::tr(LabelKey::appTitle));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    const QString iconColour = dark ? QStringLiteral("white") : QStringLiteral("#0D2B45");
    for (QToolButton *b : {m_skedwireButton, m_satMatchButton})
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(iconColour));

    QPalette navPalette = m_bottomBar->palette();
    navPalette.setColor(QPalette::Window, ThemeColors::bottomNavBarColor());
    m_bottomBar->setPalette(navPalette);
    const QColor badge = dark ? QColor::fromRgba(0xFF3C648C) : QColor::fromRgba(kBlue);
    const QColor selected = dark ? QColor::fromRgba(0xFF64B4FF) : QColor::fromRgba(kBlue);
    const QColor unselected = dark ? QColor::fromRgba(0xFF96AABE) : QColor(Qt::black);
    // The light selected blue stands out from the pale bar at only about 2.4:1: the mark is a deeper blue there.
    const QColor focusMark = dark ? QColor::fromRgba(0xFF64B4FF) : QColor::fromRgba(0xFF0D47A1);
    for (int i = 0; i < tabCount; ++i) {
        auto *item = m_navItems[static_cast<std::size_t>(i)];
        item->setText(globallables::tr(tabs()[static_cast<std::size_t>(i)].label));
        item->setColours(badge, selected, unselected, focusMark);
    }
    update();
}

bool MasterPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_appBar && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest
                                || event->type() == QEvent::Show))
        placeTitle();
    return QWidget::eventFilter(watched, event);
}

void MasterPage::placeTitle()
{
    // Kept clear of the slot and the actions on both sides alike, in either direction.
    const QRect bar = m_appBar->rect();
    // From the fixed sizes, so the layout's own pass need not have run yet.
    const QLayout *row = m_appBar->layout();
    const int gap = row->spacing();
    const int leading = row->contentsMargins().left() + m_usageSlot->minimumWidth();
    const int trailing = row->contentsMargins().right() + m_skedwireButton->minimumWidth() + m_satMatchButton->minimumWidth()
                         + m_alertListButton->minimumWidth() + 2 * gap;
    const int edge = std::max(leading, trailing) + gap;
    const int width = std::max(0, bar.width() - 2 * edge);
    m_title->setGeometry(edge, 0, width, bar.height());
}

void MasterPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(GlobalData::darkModeEnabled ? kDarkPageBackground : kLightPageBackground));
    if (!m_remainingScheduled) {
        m_remainingScheduled = true;
        // Right after the first frame, ahead of any input queued behind it.
        QTimer::singleShot(0, this, &MasterPage::afterFirstFrame);
    }
}

void MasterPage::afterFirstFrame()
{
    m_firstFramePainted = true;
    if (auto *map = dynamic_cast<GridLocatorPage *>(m_pages[0])) {
        map->mapView()->tileLoader()->setHeld(false);
        map->afterFirstFrame();
    }
    // The satellites switched on for an earlier install wait for this frame
    // when only the keychain knows of it, and so do the secrets' mirrors; the
    // readers of both wait for them.
    async_util::detach([]() -> QCoro::Task<> { co_await SettingsManager::instance().settleHeldSatelliteDefaultOff(); },
                       masterpage_detail::recordInZone);
    async_util::detach([]() -> QCoro::Task<> { co_await secret_mirrors::fillHeld(); }, masterpage_detail::recordInZone);
    buildRemainingPages();
}

void MasterPage::onThemeChanged()
{
    rebuild();
}

void MasterPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_startupMessagesScheduled)
        return;
    m_startupMessagesScheduled = true;
    QPointer<MasterPage> self(this);
    // After the first frame; the failure check also waits for the heavy-service start.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        app_startup::whenHeavyServicesDone([self] {
            if (self)
                self->maybeShowInitError();
        });
        self->maybeShowTip();
    });
}

void MasterPage::maybeShowInitError()
{
    if (!GlobalData::startupErrorText)
        return;
    // Cleared first, so the banner shows at most once; the stored text itself is never shown.
    GlobalData::startupErrorText.reset();
    AppSnackBarHost *host = AppSnackBarHost::nearest(this);
    if (!host)
        return;
    // White on deep orange (Material deep orange 0xFFFF5722).
    AppSnackBar::showColoured(host,
                              QStringLiteral("Some app services failed to start. Notifications or settings may not work fully — try restarting the app."),
                              QColor::fromRgba(0xFFFF5722), 6000);
}

void MasterPage::maybeShowTip()
{
    QPointer<MasterPage> self(this);
    async_util::detach([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        TipsService *tips = self->m_tips.get();
        if (!co_await tips->shouldShowTip() || !self)
            co_return;
        auto tip = co_await tips->getNextTip();
        if (!tip || !self)
            co_return;
        co_await tips->markTipShown(tip->id);
        if (!self)
            co_return;
        co_await tips_dialog::showTipDialog(self, *tip, *tips);
    }, masterpage_detail::recordInZone);
}

HomeWrapper::HomeWrapper(MasterPage *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

void HomeWrapper::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_checked)
        return;
    m_checked = true;
    QPointer<HomeWrapper> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->checkAndShowFirstTimeDialog();
    });
}

void HomeWrapper::checkAndShowFirstTimeDialog()
{
    QPointer<HomeWrapper> self(this);
    async_util::detach([self]() -> QCoro::Task<> {
        if (!co_await FirstTimeDialog::isFirstTime())
            co_return;
        co_await Clock::instance().sleep(500);
        if (!self)
            co_return;
        co_await FirstTimeDialog::show(self);
    }, masterpage_detail::recordInZone);
}

#include "moc_masterpage.cpp"
