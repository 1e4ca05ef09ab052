/*
 * Shows the activations held by SkedwirePageState as tiles in a scroll area, plus a separate row
 * of actions (usage bar, refresh, announce, share all) that an app bar claims through
 * takeAppBarActions. Each changed signal from the state makes redrawBody build a whole new body
 * that replaces the old one. Sharing renders a share card offscreen, captures it as a PNG and
 * hands it to the export handover; the state's sharing flag allows only one share at a time.
 * Announcing reads the stored API key, opens a modal sheet and reloads the list when the sheet is
 * accepted.
 */
#include "skedwire_page.h"

#include "globaldata.h"
#include "globallables.h"
#include "platform/async_util.h"
#include "services/app_secrets.h"
#include "services/export_handover.h"
#include "services/image_export_helper.h"
#include "services/save_instead_of_share.h"
#include "utils/error_sanitizer.h"
#include "utils/share_popover_origin.h"
#include "utils/theme_colors.h"
#include "widgets/api_hit_counter_bar.h"
#include "widgets/app_snackbar.h"
#include "widgets/dialog_result.h"
#include "widgets/material_icons.h"
#include "widgets/pass_share_card.h"
#include "widgets/skedwire_announce_sheet.h"
#include "widgets/skedwire_share_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr char16_t addIcon = 0xE145;
constexpr char16_t shareIcon = 0xE80D;
constexpr char16_t refreshIcon = 0xE5D5;
constexpr char16_t eventIcon = 0xE878;
constexpr char16_t helpIcon = 0xE887;
constexpr char16_t errorIcon = 0xE000;

// The button's text is a single glyph drawn in the icon font.
QToolButton *barButton(char16_t glyph, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(QString(QChar(glyph)));
    button->setFont(material_icons::font(24));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(40, 40); // the bar holds four actions beside the title, even in a narrow window
    return button;
}

// Appends the local time as yyyyMMdd_HHmmss and ".png" to the base, so shares made in different
// seconds get different names.
QString pictureName(const QString &base)
{
    return base + QLatin1Char('_') + Clock::instance().nowLocal().toString(QStringLiteral("yyyyMMdd_HHmmss"))
           + QStringLiteral(".png");
}

} // namespace

// m_state is parented to the page and is destroyed with it.
SkedwirePage::SkedwirePage(QWidget *parent) : QWidget(parent), m_state(new SkedwirePageState(this))
{
    setObjectName(QStringLiteral("skedwirePage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_scroll);

    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("skedwireActions"));
    m_actions->hide(); // shown by the app bar that takes it; unpushed it would cover the first tile
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto *usage = new ApiHitCounterBar(m_actions);
    usage->setFixedWidth(60);
    row->addWidget(usage);
    m_refresh = barButton(refreshIcon, m_actions);
    m_refresh->setObjectName(QStringLiteral("skedwireRefresh"));
    m_announce = barButton(addIcon, m_actions);
    m_announce->setObjectName(QStringLiteral("skedwireAnnounce"));
    m_shareAll = barButton(shareIcon, m_actions);
    m_shareAll->setObjectName(QStringLiteral("skedwireShareAll"));
    row->addWidget(m_refresh);
    row->addWidget(m_announce);
    row->addWidget(m_shareAll);

    // The connection's context is m_state, so the slot goes away if the state is destroyed.
    connect(m_refresh, &QToolButton::clicked, m_state, [this] { m_state->startLoad(false); });
    connect(m_announce, &QToolButton::clicked, this, [this] {
        // The detached coroutine checks the guarded pointer, so it does nothing if the page is
        // gone before it runs; errors reported by detach are dropped by the empty handler.
        QPointer<SkedwirePage> self(this);
        async_util::detach([self]() -> QCoro::Task<> {
            if (self)
                co_await self->openAnnounceSheet();
        }, [](const QString &) {});
    });
    connect(m_shareAll, &QToolButton::clicked, this, [this] { shareAll(); });
    // Every change in the state redraws the whole body.
    connect(m_state, &SkedwirePageState::changed, this, &SkedwirePage::redrawBody);

    // Draws the body once before the state starts, so the page shows its empty or loading form
    // first.
    rebuild();
    m_state->start();
}

SkedwirePage::~SkedwirePage()
{
    // The actions live in the app bar once taken; they go with the page.
    delete m_actions.data();
}

QWidget *SkedwirePage::takeAppBarActions()
{
    return m_actions;
}

void SkedwirePage::rebuild()
{
    // Refreshes the direction, tooltips and button styles, then redraws the body so the texts
    // follow the current language.
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    m_refresh->setToolTip(globallables::tr(LabelKey::skedwireRefresh));
    m_announce->setToolTip(globallables::tr(LabelKey::skedwireAnnounce));
    m_shareAll->setToolTip(globallables::tr(LabelKey::skedwireExportAll));
    for (QToolButton *b : {m_refresh, m_announce, m_shareAll})
        b->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; } QToolButton:disabled { color: rgba(255,255,255,90); }"));
    redrawBody();
}

// The icon sits above word-wrapped text, and the stretches on both sides centre the pair
// vertically.
QWidget *SkedwirePage::buildHint(char16_t icon, const QString &text, QWidget *parent)
{
    auto *hint = new QWidget(parent);
    hint->setObjectName(QStringLiteral("skedwireHint"));
    auto *layout = new QVBoxLayout(hint);
    layout->addStretch(1);
    auto *glyph = new QLabel(QString(QChar(icon)), hint);
    glyph->setFont(material_icons::font(48));
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeColors::infoIconColor().name()));
    auto *label = new QLabel(text, hint);
    label->setObjectName(QStringLiteral("skedwireHintText"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(glyph);
    layout->addWidget(label);
    layout->addStretch(1);
    return hint;
}

// The tile is forced left-to-right even on a right-to-left page. Its share button captures the
// record by value, so it still shares that record after the alert list changes.
QWidget *SkedwirePage::buildTile(const SkedwireRecord &record, QWidget *parent)
{
    const ActivationView view = SkedwirePageState::shareData(record);
    const PassShareCard::Pal &pal = PassShareCard::Pal::current();
    auto *tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("skedwireTile"));
    tile->setLayoutDirection(Qt::LeftToRight);
    tile->setStyleSheet(QStringLiteral("#skedwireTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(ThemeColors::cardBackgroundColor().name(QColor::HexArgb),
                                 pal.border.name(QColor::HexArgb)));
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(12, 8, 8, 10);
    layout->setSpacing(6);
    auto *header = new QHBoxLayout();
    // The title reads as the callsign and the satellite joined by a middle dot.
    auto *title = new QLabel(view.callsign + QStringLiteral("  \u00b7  ") + view.satellite, tile);
    title->setObjectName(QStringLiteral("skedwireTileTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(pal.value.name()));
    header->addWidget(title, 1);
    auto *share = new QToolButton(tile);
    share->setObjectName(QStringLiteral("skedwireShareOne"));
    share->setText(QString(QChar(shareIcon)));
    share->setFont(material_icons::font(20));
    share->setAutoRaise(true);
    share->setToolTip(globallables::tr(LabelKey::skedwireShareOne));
    share->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(pal.label.name()));
    header->addWidget(share);
    layout->addLayout(header);
    layout->addWidget(SkedwireShareCard::buildRows(view, false, tile));
    // A comment row is added only for a non-empty comment, at 90% size and 70% opacity.
    if (!view.comment.isEmpty()) {
        auto *comment = new QLabel(view.comment, tile);
        comment->setObjectName(QStringLiteral("skedwireTileComment"));
        comment->setWordWrap(true);
        QFont small = comment->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        comment->setFont(small);
        comment->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeColors::withOpacity(pal.value.rgba(), 0.7).name(QColor::HexArgb)));
        layout->addWidget(comment);
    }
    connect(share, &QToolButton::clicked, this, [this, record] { shareOne(record); });
    return tile;
}

void SkedwirePage::redrawBody()
{
    const auto &alerts = m_state->alerts();
    // Share all is disabled while there are no alerts.
    m_shareAll->setEnabled(!alerts.isEmpty());
    auto *body = new QWidget();
    body->setObjectName(QStringLiteral("skedwireBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    // Built up front because two of the branches below use it.
    const QString note = globallables::tr(LabelKey::skedwireTimesUnreadable).replace(QStringLiteral("{n}"),
                                                                                     QString::number(m_state->unreadable()));
    // The spinner and the error hint appear only while there are no alerts, so loaded tiles stay
    // visible during a reload or after an error. With no alerts and, say, 2 unreadable times, the
    // help hint shows the note with "2" in place of {n}.
    if (m_state->loading() && alerts.isEmpty()) {
        layout->addStretch(1);
        auto *spinner = new QProgressBar(body);
        spinner->setObjectName(QStringLiteral("skedwireSpinner"));
        // A 0..0 range makes the bar a busy indicator with no progress.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumWidth(160);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    } else if (m_state->error() && alerts.isEmpty()) {
        layout->addWidget(buildHint(errorIcon, *m_state->error(), body), 1);
    } else if (alerts.isEmpty() && m_state->unreadable() == 0) {
        layout->addWidget(buildHint(eventIcon, globallables::tr(LabelKey::skedwireNoActivations), body), 1);
    } else if (alerts.isEmpty()) {
        layout->addWidget(buildHint(helpIcon, note, body), 1);
    } else {
        for (const SkedwireRecord &record : alerts)
            layout->addWidget(buildTile(record, body));
        if (m_state->unreadable() > 0) {
            auto *row = new QLabel(note, body);
            row->setObjectName(QStringLiteral("skedwireUnreadableRow"));
            row->setWordWrap(true);
            row->setAlignment(Qt::AlignCenter);
            QFont small = row->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            row->setFont(small);
            layout->addWidget(row);
        }
        layout->addStretch(1);
    }
    // The old body goes later: a click on one of its buttons may still be on the stack.
    if (QWidget *old = m_scroll->takeWidget()) {
        // Detached at once, so the old body is out of the scroll area before its delayed deletion.
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_scroll->setWidget(body);
}

QCoro::Task<> SkedwirePage::shareOne(SkedwireRecord record)
{
    // Returns while another share is running; the flag set here is cleared at the end of
    // sharePicture.
    if (m_state->sharing())
        co_return;
    m_state->setSharing(true);
    // The card has no parent yet; sharePicture reparents it and deletes it.
    auto *card = new SkedwireShareCard(SkedwirePageState::shareData(record), true);
    co_await sharePicture(card, QStringLiteral("pelorin_skedwire"), true, 1);
}

QCoro::Task<> SkedwirePage::shareAll()
{
    // Nothing happens with no alerts. The single picture holds every alert, and the count goes
    // into the success message.
    if (m_state->sharing() || m_state->alerts().isEmpty())
        co_return;
    m_state->setSharing(true);
    QList<ActivationView> views;
    for (const SkedwireRecord &record : m_state->alerts())
        views.append(SkedwirePageState::shareData(record));
    co_await sharePicture(SkedwireShareCard::buildAll(views), QStringLiteral("pelorin_skedwire_all"), false,
                          int(views.size()));
}

// Places the view in an overlay that is a child of the window, at the offscreen position and sized
// to the view. It waits captureDelayMs before capturing, then checks the page and the view again
// after each wait, because either may be destroyed meanwhile.
QCoro::Task<> SkedwirePage::sharePicture(QWidget *view, QString baseName, bool one, int count)
{
    QPointer<SkedwirePage> self(this);
    QPointer<QWidget> overlay;
    try {
        overlay = new QWidget(window());
        overlay->setObjectName(QString::fromLatin1(image_export_helper::overlayObjectName));
        overlay->setLayoutDirection(Qt::LeftToRight);
        view->setParent(overlay);
        view->move(0, 0);
        view->adjustSize();
        view->show();
        overlay->setGeometry(image_export_helper::offscreenPosition, image_export_helper::offscreenPosition,
                             view->width(), view->height());
        overlay->show();
        QPointer<QWidget> viewPtr(view);
        co_await Clock::instance().sleep(image_export_helper::captureDelayMs);
        std::optional<QByteArray> png;
        if (self && viewPtr)
            png = image_export_helper::captureBoundaryToPng(viewPtr);
        // If the capture gives no PNG, the share is skipped and no message appears.
        if (png && self) {
            // The pictures stay in the temporary folder after the share.
            export_handover::Export picture{.name = pictureName(baseName),
                                            .bytes = *png,
                                            .keepEarlier = true,
                                            .removal = export_handover::neverRemove};
            const ShareResult result = co_await export_handover::handOver(
                std::move(picture), self.data(), share_popover_origin::sharePopoverOrigin(self));
            if (self) {
                // Success shows either the single-image text or the count text; a dismissal gives
                // an info message, and any other status shows nothing.
                if (result.status == ShareStatus::success) {
                    const QString text = one ? globallables::tr(LabelKey::snackImageShared)
                                             : globallables::tr(LabelKey::skedwireSharedCount)
                                                   .replace(QStringLiteral("{n}"), QString::number(count));
                    AppSnackBar::success(self, save_instead_of_share::shareSuccessText(result, text));
                } else if (result.status == ShareStatus::dismissed) {
                    AppSnackBar::info(self, globallables::tr(LabelKey::snackExportCancelled));
                }
            }
        }
    } catch (const std::exception &e) {
        if (self)
            AppSnackBar::warn(self, QStringLiteral("Error: ") + error_sanitizer::sanitiseError(QString::fromUtf8(e.what())));
    } catch (...) {
    }
    // While the overlay exists, deleting it also deletes the view, its child; otherwise the view
    // is deleted directly.
    if (overlay)
        delete overlay.data();
    else
        delete view;
    // Runs after every path, including errors and a missing PNG, so the sharing flag is always
    // released while the page lives.
    if (self) {
        self->m_state->setSharing(false);
        Q_EMIT self->shareFinished();
    }
}

QCoro::Task<> SkedwirePage::openAnnounceSheet()
{
    QPointer<SkedwirePage> self(this);
    // The key is trimmed, so a key made only of whitespace counts as missing.
    const QString key = (co_await AppSecrets::read(QStringLiteral("skedwire_api_key"))).trimmed();
    if (!self)
        co_return;
    if (key.isEmpty()) {
        AppSnackBar::info(self, globallables::tr(LabelKey::skedwireNeedsKey));
        Q_EMIT self->announceFinished();
        co_return;
    }
    // The sheet is parented to the page and deletes itself on close.
    auto *sheet = new SkedwireAnnounceSheet(key, self);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setModal(true);
    sheet->open();
    const int result = co_await dialog_result::Finished(sheet);
    // Only an accepted sheet reloads the list, with true passed to load; announceFinished is
    // emitted on every path where the page still exists.
    if (self && result == QDialog::Accepted)
        co_await self->m_state->load(true);
    if (self)
        Q_EMIT self->announceFinished();
}
