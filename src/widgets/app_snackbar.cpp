/*
 * Shows short floating messages over a host widget. AppSnackBar's static entry points find the
 * nearest AppSnackBarHost above a widget and queue a request on it. The host shows one
 * AppSnackBarView at a time, pinned to the bottom of its widget. A duration timer starts the hide,
 * which fades the bar's opacity over hideTransitionMs, deletes the bar and then shows the next
 * queued request. The view draws its own rounded background, builds an icon from AppSnackIcon and
 * passes pointer input that its controls do not take on to the widgets beneath it.
 */
#include "widgets/app_snackbar.h"

#include "globaldata.h"
#include "globallables.h"
#include "utils/font_constants.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QWheelEvent>

#include <array>
#include <utility>

namespace app_snackbar_detail {

// Distance of the floating bar from the host's sides and bottom.
constexpr int sideMargin = 15;
constexpr int bottomMargin = 10;
constexpr int iconSize = 16;
constexpr int iconGap = 8;
// The fade callback works its opacity out from elapsed clock time, not from a tick count, so a
// late tick still lands on the right opacity.
constexpr qint64 fadeStepMs = 16;

// A lowercase substring and the tone a message containing it gets.
struct Fragment {
    const char *text;
    AppSnackTone tone;
};

// Checked in this order; the first fragment found decides, so warnings win.
constexpr std::array<Fragment, 18> fragments{{
    {"fail", AppSnackTone::warn},
    {"error", AppSnackTone::warn},
    {"unable", AppSnackTone::warn},
    {"could not", AppSnackTone::warn},
    {"couldn't", AppSnackTone::warn},
    {"invalid", AppSnackTone::warn},
    {"please enable", AppSnackTone::warn},
    {"please enter", AppSnackTone::warn},
    {"please select", AppSnackTone::warn},
    {"not found", AppSnackTone::warn},
    {"too soon", AppSnackTone::warn},
    {"success", AppSnackTone::success},
    {"saved", AppSnackTone::success},
    {"added", AppSnackTone::success},
    {"scheduled", AppSnackTone::success},
    {"sent", AppSnackTone::success},
    {"opened", AppSnackTone::success},
    {"downloaded", AppSnackTone::success},
}};

} // namespace app_snackbar_detail

// ---- icon -------------------------------------------------------------------

AppSnackIcon::AppSnackIcon(AppSnackTone tone, QWidget *parent) : QWidget(parent), m_tone(tone)
{
    // The icon is square at 16 px; paintEvent maps its 24-unit drawing grid onto that, a scale of
    // 16/24.
    setFixedSize(app_snackbar_detail::iconSize, app_snackbar_detail::iconSize);
    setAttribute(Qt::WA_TranslucentBackground);
}

// The switch has no default, so a compiler can flag a tone added without a colour; the white
// return is reached only for a value outside the three enumerators.
QColor AppSnackIcon::colorFor(AppSnackTone tone)
{
    switch (tone) {
    case AppSnackTone::info:
        return QColor::fromRgba(0xFF42A5F5);
    case AppSnackTone::success:
        return QColor::fromRgba(0xFF66BB6A);
    case AppSnackTone::warn:
        return QColor::fromRgba(0xFFEF5350);
    }
    return QColor(Qt::white);
}

void AppSnackIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = colorFor(m_tone);
    // Drawn on a 24-unit grid, as icon fonts are, then scaled to the widget.
    p.scale(width() / 24.0, height() / 24.0);
    // The pen is not cosmetic, so its width is scaled too: 2 grid units become about 1.33 px at 16
    // px.
    QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (m_tone) {
    case AppSnackTone::info:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        // The dot is filled rather than stroked, so the pen is switched off after the stroke has
        // been drawn.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(12, 7.5), 1.3, 1.3);
        break;
    case AppSnackTone::success: {
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        QPainterPath check;
        check.moveTo(7.5, 12.5);
        check.lineTo(10.5, 15.5);
        check.lineTo(16.5, 9);
        p.drawPath(check);
        break;
    }
    case AppSnackTone::warn: {
        QPainterPath triangle;
        triangle.moveTo(12, 3);
        triangle.lineTo(22, 20.5);
        triangle.lineTo(2, 20.5);
        triangle.closeSubpath();
        p.drawPath(triangle); // round joins give the rounded corners
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(12, 17.2), 1.2, 1.2);
        break;
    }
    }
}

// ---- bar --------------------------------------------------------------------

AppSnackBarView::AppSnackBarView(const QString &message, std::optional<AppSnackTone> tone,
                                 const std::optional<AppSnackAction> &action, QWidget *parent)
    : QWidget(parent), m_tone(tone)
{
    setObjectName(QStringLiteral("appSnackBar"));
    // Read now: a later language change leaves a showing bar as it was built.
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);

    auto *row = new QHBoxLayout(this);
    // With an action the trailing margin shrinks to 8 because the button brings its own 10 px
    // padding.
    row->setContentsMargins(16, 14, action ? 8 : 16, 14);
    row->setSpacing(app_snackbar_detail::iconGap);

    if (tone) {
        m_icon = new AppSnackIcon(*tone, this);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
    }

    m_label = new QLabel(message, this);
    // Plain text, so markup-like characters in a message are shown literally.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // The label draws its text with the palette's WindowText, so the style's colour goes there;
    // the font carries no colour.
    const TextStyle style = FontConstants::tarn_GlobalFontStyle().withSize(12).withColor(Qt::white);
    m_label->setFont(style.font());
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, style.color);
    m_label->setPalette(pal);
    row->addWidget(m_label, 1);

    if (action) {
        m_action = new QPushButton(action->label, this);
        m_action->setFlat(true);
        m_action->setCursor(Qt::PointingHandCursor);
        m_action->setFont(FontConstants::tarn_GlobalFontStyle().withSize(12).font());
        // HexArgb names keep the alpha, so the default transparent background stays transparent in
        // the style sheet.
        m_action->setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2; border: none;"
                                               " padding: 6px 10px; border-radius: 4px; }")
                                    .arg(action->textColor.name(QColor::HexArgb),
                                         action->backgroundColor.name(QColor::HexArgb)));
        row->addWidget(m_action, 0, Qt::AlignVCenter);
        // The view only re-emits the click; the host decides whether to hide and runs the caller's
        // callback.
        connect(m_action, &QPushButton::clicked, this, &AppSnackBarView::actionPressed);
    }
}

QString AppSnackBarView::message() const
{
    return m_label->text();
}

void AppSnackBarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    // Painted by hand, so the default 0xDD alpha gives translucent black with 8 px corners.
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

bool AppSnackBarView::event(QEvent *event)
{
    // Only pointer events are considered. Events reach here on the bar's own area or when a child
    // such as the label ignores them, while the button keeps its clicks.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        // A forwarded event is fully handled; the bar itself never acts on it.
        if (passThrough(event))
            return true;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool AppSnackBarView::passThrough(QEvent *event)
{
    QWidget *host = parentWidget();
    if (!host)
        return false;
    // Mouse and wheel events both derive from QSinglePointEvent, so the global position can be
    // read before the type is known.
    auto *pointer = static_cast<QSinglePointEvent *>(event);
    const QPointF global = pointer->globalPosition();
    // childAt skips widgets marked transparent for mouse events, so the bar must step aside to
    // find what lies under it. Nothing found falls back to the host itself.
    auto widgetUnder = [&]() -> QWidget * {
        // The bar and its children step aside for the look-up only.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        QWidget *under = host->childAt(host->mapFromGlobal(global.toPoint()));
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        return under ? under : host;
    };

    QWidget *target = nullptr;
    // A press records its target so that the release and the drag go to the same widget even after
    // the pointer leaves it.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        m_pressTarget = widgetUnder();
        target = m_pressTarget;
    } else if (event->type() == QEvent::MouseButtonRelease || (event->type() == QEvent::MouseMove && m_pressTarget)) {
        // The widget that took the press keeps the rest of the click, as with any press.
        target = m_pressTarget;
        // The target is kept until every button is up. For example, pressing left then right and
        // releasing right leaves left in buttons(), so the target stays.
        if (event->type() == QEvent::MouseButtonRelease && pointer->buttons() == Qt::NoButton)
            m_pressTarget = nullptr;
    } else {
        // Wheel events and moves without a press go to whatever is under the pointer at that
        // moment.
        target = widgetUnder();
    }
    // When only the host is under the pointer, or the press target has been destroyed (the
    // QPointer is null), the bar handles the event as usual.
    if (!target || target == host)
        return false;

    // The copy gets coordinates local to the target; the original's position is relative to the
    // bar.
    const QPointF local = target->mapFromGlobal(global);
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QWheelEvent copy(local, global, wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                         wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
        QCoreApplication::sendEvent(target, &copy);
    } else {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QMouseEvent copy(mouse->type(), local, mouse->scenePosition(), global, mouse->button(), mouse->buttons(),
                         mouse->modifiers(), mouse->pointingDevice());
        QCoreApplication::sendEvent(target, &copy);
    }
    return true;
}

// ---- host -------------------------------------------------------------------

AppSnackBarHost::AppSnackBarHost(QWidget *widget) : QObject(widget)
{
    // Watching the host widget lets the bar follow its resizes and shows.
    widget->installEventFilter(this);
}

AppSnackBarHost *AppSnackBarHost::install(QWidget *widget)
{
    if (!widget)
        return nullptr;
    // One host per widget: a second install returns the first. Checking direct children only keeps
    // a host on a child widget from counting.
    if (auto *existing = widget->findChild<AppSnackBarHost *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new AppSnackBarHost(widget);
}

AppSnackBarHost *AppSnackBarHost::nearest(const QWidget *context)
{
    // Walks outwards, so the innermost host on the chain wins.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *host = w->findChild<AppSnackBarHost *>(QString(), Qt::FindDirectChildrenOnly))
            return host;
    }
    return nullptr;
}

QWidget *AppSnackBarHost::hostWidget() const
{
    return qobject_cast<QWidget *>(parent());
}

void AppSnackBarHost::enqueue(const QString &message, std::optional<AppSnackTone> tone,
                              std::optional<AppSnackAction> action, qint64 durationMs,
                              std::optional<QColor> background)
{
    // If the current bar is already fading, this is a no-op. For example, with A showing,
    // enqueuing B starts A's fade and enqueuing C just queues. After the fade B shows for its full
    // time, then C.
    hideCurrent();
    m_queue.push_back(Request{message, tone, std::move(action), durationMs, background});
    // Nothing is on screen, so the request shows at once.
    if (!m_current)
        showNext();
}

void AppSnackBarHost::hideCurrent()
{
    // The guard makes repeated calls harmless and keeps the first fade's start time.
    if (!m_current || m_hiding)
        return;
    m_durationTimer.stop();
    m_hiding = true;
    m_hideStartMs = Clock::instance().nowMs();
    // The effect is a child of the bar, so it goes when the bar is deleted.
    m_fade = new QGraphicsOpacityEffect(m_current);
    m_fade->setOpacity(1.0);
    m_current->setGraphicsEffect(m_fade);
    m_fadeTimer.start(app_snackbar_detail::fadeStepMs, true, [this] {
        if (!m_fade)
            return;
        // For example, 100 ms into a 200 ms hide gives t = 0.5 and opacity 0.5; ticks past the end
        // clamp to 0.
        const double t = double(Clock::instance().nowMs() - m_hideStartMs) / hideTransitionMs;
        m_fade->setOpacity(std::clamp(1.0 - t, 0.0, 1.0));
    });
    m_hideTimer.start(hideTransitionMs, false, [this] { finishHide(); });
}

void AppSnackBarHost::finishHide()
{
    m_fadeTimer.stop();
    m_hiding = false;
    // With m_fade null, a fade tick still pending returns early.
    m_fade = nullptr;
    // m_current is a QPointer, so it is null if the bar was destroyed elsewhere.
    if (m_current) {
        m_current->hide();
        m_current->deleteLater();
    }
    m_current = nullptr;
    // Chains the queue: each finished hide brings on the next request.
    showNext();
}

void AppSnackBarHost::showNext()
{
    QWidget *widget = hostWidget();
    if (m_current || m_queue.empty() || !widget)
        return;
    // The request is moved out before the pop, which would otherwise destroy it.
    Request req = std::move(m_queue.front());
    m_queue.pop_front();

    auto *bar = new AppSnackBarView(req.message, req.tone, req.action, widget);
    if (req.background)
        bar->setBackground(*req.background);
    m_current = bar;
    if (req.action) {
        // The callback is copied into the lambda so it outlives the request.
        auto onPressed = req.action->onPressed;
        connect(bar, &AppSnackBarView::actionPressed, this, [this, bar, onPressed] {
            // This hides only the bar whose button was tapped. The caller's callback runs even
            // when that bar is already fading.
            if (m_current == bar)
                hideCurrent();
            if (onPressed)
                onPressed();
        });
    }
    // The bar is placed before it is shown, so it never appears at a default geometry.
    placeBar();
    bar->show();
    bar->raise();
    // A negative duration is treated as zero, so the bar starts hiding on the first timer run.
    m_durationTimer.start(std::max<qint64>(req.durationMs, 0), false, [this] { hideCurrent(); });
}

void AppSnackBarHost::placeBar()
{
    QWidget *widget = hostWidget();
    if (!m_current || !widget)
        return;
    using namespace app_snackbar_detail;
    // The width is at least 120. For example, a 400 px host gives 370; a 100 px host still gives
    // 120.
    const int width = std::max(120, widget->width() - 2 * sideMargin);
    // The wrapping label makes the height depend on width. For example, a 600 px tall host and a
    // 50 px bar give y = 540.
    const int height = m_current->hasHeightForWidth() ? m_current->heightForWidth(width)
                                                      : m_current->sizeHint().height();
    m_current->setGeometry(sideMargin, widget->height() - bottomMargin - height, width, height);
}

bool AppSnackBarHost::eventFilter(QObject *watched, QEvent *event)
{
    // Resize and Show re-pin the bar; the event still goes on to the widget.
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeBar();
    return QObject::eventFilter(watched, event);
}

// ---- entry points -----------------------------------------------------------

void AppSnackBar::show(const QWidget *context, const QString &message, qint64 durationMs,
                       std::optional<AppSnackTone> tone, std::optional<AppSnackAction> action)
{
    // With no host on the context's chain, the message is dropped without notice.
    if (auto *host = AppSnackBarHost::nearest(context))
        showOn(host, message, tone, std::move(action), durationMs);
}

void AppSnackBar::showOn(AppSnackBarHost *host, const QString &message, std::optional<AppSnackTone> tone,
                         std::optional<AppSnackAction> action, qint64 durationMs)
{
    if (!host || !host->hostWidget())
        return;
    host->enqueue(message, tone, std::move(action), durationMs);
}

// No tone means no icon, and no action means no button; only the background differs.
void AppSnackBar::showColoured(AppSnackBarHost *host, const QString &message, const QColor &background, qint64 durationMs)
{
    if (!host || !host->hostWidget())
        return;
    host->enqueue(message, std::nullopt, std::nullopt, durationMs, background);
}

void AppSnackBarView::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

void AppSnackBar::info(const QWidget *context, const QString &message, qint64 durationMs)
{
    show(context, message, durationMs, AppSnackTone::info);
}

// Success bars always use the default duration.
void AppSnackBar::success(const QWidget *context, const QString &message)
{
    show(context, message, AppSnackBarHost::defaultDurationMs, AppSnackTone::success);
}

void AppSnackBar::warn(const QWidget *context, const QString &message, qint64 durationMs,
                       std::optional<AppSnackAction> action)
{
    show(context, message, durationMs, AppSnackTone::warn, std::move(action));
}

void AppSnackBar::autoTone(const QWidget *context, const QString &message, qint64 durationMs)
{
    show(context, message, durationMs, toneFor(message));
}

// Matching is by substring on the lowercased text, in array order. For example, "Saved, but upload
// failed" hits "fail" before "saved" and is shown as a warning; no match gives info.
AppSnackTone AppSnackBar::toneFor(const QString &message)
{
    const QString lower = message.toLower();
    for (const auto &f : app_snackbar_detail::fragments) {
        if (lower.contains(QLatin1String(f.text)))
            return f.tone;
    }
    return AppSnackTone::info;
}

#include "moc_app_snackbar.cpp"
