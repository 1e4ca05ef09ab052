/*
 * Shows the passes of several satellites over one planning window as a chart that can be panned
 * and zoomed, and shares that chart as a PNG picture. The constructor groups the passes by
 * satellite in m_state, builds an app bar and an info bar with counts and a legend, and hands a
 * TimelinePainter to a TimelineChartView. TimelineZoomView takes that chart as a hidden child and
 * paints it through its own transform. rebuild applies direction, colours and texts and needs
 * every widget built first. exportTimeline captures the hidden chart at its own size, hands the
 * bytes to export_handover and reports the outcome in a snackbar, while setExporting swaps the
 * share button for a spinning ring.
 */
#include "pass_timeline_page.h"

#include "globaldata.h"
#include "globallables.h"
#include "platform/clock.h"
#include "services/export_handover.h"
#include "utils/font_constants.h"
#include "utils/share_popover_origin.h"
#include "utils/theme_colors.h"
#include "widgets/app_snackbar.h"
#include "widgets/background.h"
#include "widgets/material_icons.h"

#include <QBuffer>
#include <QImage>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace pass_timeline_page_detail {

// A code point of the icon font set on the share button by material_icons::font, so it selects an
// icon glyph rather than a character.
constexpr char16_t shareGlyph = 0xE80D;

// Page text at the operator's font scale.
QString styleSheetFor(double size, int weight, QRgb color)
{
    // The colour is written as #AARRGGBB so its alpha survives, and the size goes through
    // FontConstants::scaledPixels, unlike the chart's own fonts.
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
        .arg(argb(color).name(QColor::HexArgb))
        .arg(FontConstants::scaledPixels(size))
        .arg(weight);
}


// A panel filled with the card colour; in the light appearance a blue-to-teal
// gradient lies over it.
class InfoPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The card colour is painted first so it is what shows in the dark appearance, where no
        // gradient follows.
        p.fillRect(rect(), ThemeColors::cardBackgroundColor());
        if (!dark()) {
            QLinearGradient g(rect().topLeft(), rect().bottomRight());
            g.setColorAt(0, argb(0xFF2196F3));
            g.setColorAt(1, argb(0xFFC4F1ED));
            p.fillRect(rect(), g);
        }
    }
};

class LegendBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeColors::inputBackgroundColor());
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

class LegendSwatch : public QWidget {
public:
    LegendSwatch(QRgb fill, QRgb border, QWidget *parent) : QWidget(parent), m_fill(fill), m_border(border)
    {
        // The 0.5 offset and 9 x 9 size in paintEvent put the 1 px border on pixel centres inside
        // this 10 x 10 box.
        setFixedSize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(argb(m_border), 1));
        p.setBrush(argb(m_fill));
        p.drawRoundedRect(QRectF(0.5, 0.5, 9, 9), 2, 2);
    }

private:
    QRgb m_fill;
    QRgb m_border;
};

// The 24 x 24 ring shown instead of the share button while an export runs.
class ProgressRing : public QWidget {
public:
    explicit ProgressRing(QWidget *parent) : QWidget(parent)
    {
        // 24 px ring plus 16 px padding on each side gives 56 x 56; the arc's rectangle (17, 17,
        // 22, 22) is centred at 28, the widget's middle.
        setFixedSize(24 + 32, 24 + 32);
        // Each tick turns the arc 30 degrees, wrapping at 360, so twelve ticks make one full turn.
        m_timer.start(50, true, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(argb(dark() ? 0xFF6496C8 : 0xFF273871), 2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree; the start is negated so a growing m_angle turns
        // the arc clockwise, and 270 degrees leaves a quarter gap.
        p.drawArc(QRectF(17, 17, 22, 22), -m_angle * 16, 270 * 16);
    }

private:
    ClockTimer m_timer{this};
    int m_angle = 0;
};

struct LegendEntry {
    const char *label;
    QRgb fill;
    QRgb border;
};

constexpr LegendEntry legendEntries[] = {
    {"Excellent", 0xFFA5D6A7, 0xFF1B5E20},
    {"Good", 0xFF90CAF9, 0xFF0D47A1},
    {"Fair", 0xFFFFCC80, 0xFFE65100},
    {"Poor", 0xFFEF9A9A, 0xFFB71C1C},
};


} // namespace pass_timeline_page_detail

using namespace pass_timeline_page_detail;

// ---------------------------------------------------------------------------

TimelineChartView::TimelineChartView(const TimelinePainter &painter, QWidget *parent)
    : QWidget(parent), m_painter(painter)
{
    // Time runs left to right on the axis, so the chart keeps this direction even when the page is
    // right to left.
    setLayoutDirection(Qt::LeftToRight);
    refreshTexts();
}

void TimelineChartView::refreshTexts()
{
    m_emptyText = globallables::tr(LabelKey::passesNoPassesToDisplay);
    if (hasRows()) {
        // With rows the widget takes exactly the canvas size, which is also the size paintChart
        // passes to the painter and the size the export captures.
        setFixedSize(pass_timeline_page::canvasSize(m_painter.windowStart, m_painter.windowEnd,
                                                    int(m_painter.passesBySatellite.size()))
                         .toSize());
    } else {
        // Without rows the box fits the message plus 100 px: text 200 px wide and 20 px high gives
        // 300 x 120.
        const QFontMetricsF fm(chartFont(16, QFont::Normal));
        setFixedSize(QSizeF(fm.horizontalAdvance(m_emptyText) + 100, fm.height() + 100).toSize());
    }
    update();
}

void TimelineChartView::paintChart(QPainter &painter) const
{
    if (hasRows()) {
        // The box's own ground under the painted canvas.
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), argb(0xFFE1F5FE));
        // The painter draws in the widget's logical coordinates; any zoom comes from the transform
        // already set on the QPainter.
        m_painter.paint(painter, QSizeF(size()));
        return;
    }
    // save and restore leave the caller's font and pen as they were, since the zoom view passes in
    // its own painter.
    painter.save();
    painter.setFont(chartFont(16, QFont::Normal));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(QPointF(0, 0), QSizeF(size())), Qt::AlignCenter, m_emptyText);
    painter.restore();
}

void TimelineChartView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintChart(p);
}

// ---------------------------------------------------------------------------

TimelineZoomView::TimelineZoomView(TimelineChartView *chart, QWidget *parent) : QWidget(parent), m_chart(chart)
{
    setLayoutDirection(Qt::LeftToRight);
    // Without mouse tracking, move events arrive only while a button is held, which is when a drag
    // is running.
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
    // Touches are then delivered as synthesized mouse events, so dragging by touch pans through
    // the same mouse handlers.
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The chart stays a child for the export, but is shown only through this view's transform.
    chart->setParent(this);
    // Hidden, the chart keeps the fixed size set by refreshTexts, which clampTranslation and the
    // export still read.
    chart->hide();
}

void TimelineZoomView::setTransformationController(const QTransform &transform)
{
    m_transform = transform;
    // clampTranslation rebuilds the transform from m11 alone, so m22, shear and rotation of the
    // given transform are dropped.
    clampTranslation();
    update();
}

void TimelineZoomView::zoomAt(QPointF focus, double factor)
{
    const double current = scale();
    // At a bound the clamp returns the same scale and the call ends without repainting.
    const double next = std::clamp(current * factor, pass_timeline_page::minScale, pass_timeline_page::maxScale);
    if (next == current)
        return;
    // The content point under focus is found through the old transform and pinned under focus at
    // the new scale: scale 1, no offset, focus (100, 50), factor 2 gives offset (-100, -50), and
    // content (100, 50) still lands at (100, 50).
    const QPointF content = m_transform.inverted().map(focus);
    const QPointF offset = focus - content * next;
    m_transform = QTransform(next, 0, 0, next, offset.x(), offset.y());
    clampTranslation();
    update();
}

void TimelineZoomView::panBy(QPointF delta)
{
    m_transform = QTransform(m_transform.m11(), 0, 0, m_transform.m22(), m_transform.dx() + delta.x(),
                             m_transform.dy() + delta.y());
    clampTranslation();
    update();
}

void TimelineZoomView::clampTranslation()
{
    if (!m_chart)
        return;
    const double s = scale();
    const double m = pass_timeline_page::panMargin;
    auto clampAxis = [m](double t, double viewLength, double contentLength) {
        // View 800 and content 1200 allow dx from -500 to 100; content 600 in an 800 view may
        // float from -100 to 300, so a small chart can sit anywhere in view.
        const double lo = std::min(0.0, viewLength - contentLength) - m;
        const double hi = std::max(0.0, viewLength - contentLength) + m;
        return std::clamp(t, lo, hi);
    };
    // Content lengths are the chart's size times the scale, so bounds move with every zoom.
    const double dx = clampAxis(m_transform.dx(), width(), m_chart->width() * s);
    const double dy = clampAxis(m_transform.dy(), height(), m_chart->height() * s);
    m_transform = QTransform(s, 0, 0, s, dx, dy);
}

void TimelineZoomView::paintEvent(QPaintEvent *)
{
    if (!m_chart)
        return;
    QPainter p(this);
    // The clip is set in view coordinates before the transform, so a zoomed chart never spills
    // past this widget.
    p.setClipRect(rect());
    p.setTransform(m_transform);
    m_chart->paintChart(p);
}

void TimelineZoomView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Only the left button starts a drag; mouseMoveEvent pans by the step since the last
        // point, then stores the new point.
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void TimelineZoomView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom)
        return;
    panBy(event->position() - *m_dragFrom);
    m_dragFrom = event->position();
}

void TimelineZoomView::mouseReleaseEvent(QMouseEvent *)
{
    // Any button's release ends the drag and restores the open hand.
    m_dragFrom.reset();
    setCursor(Qt::OpenHandCursor);
}

void TimelineZoomView::wheelEvent(QWheelEvent *event)
{
    // A trackpad scrolls (pixel deltas) unless Ctrl is held; a mouse wheel zooms.
    const bool trackpadScroll = !event->pixelDelta().isNull() && !(event->modifiers() & Qt::ControlModifier);
    if (trackpadScroll) {
        panBy(QPointF(event->pixelDelta()));
    } else {
        // One wheel notch is 120 units, and each notch scales by 1.15: two notches give 1.3225,
        // negative steps zoom out, and a purely horizontal wheel does nothing.
        const double steps = event->angleDelta().y() / 120.0;
        if (steps != 0)
            zoomAt(event->position(), std::pow(1.15, steps));
    }
    // Accepted in every case so no parent scrolls as well.
    event->accept();
}

bool TimelineZoomView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The pinch value is the change since the last event, so 0.1 makes the chart 10
            // percent larger.
            zoomAt(gesture->position(), 1.0 + gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

void TimelineZoomView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The pan bounds depend on this widget's width and height, so they are re-applied after every
    // resize.
    clampTranslation();
}

// ---------------------------------------------------------------------------

PassTimelinePage::PassTimelinePage(QList<PassRecord> passes, QString location, QDateTime windowStart,
                                   QDateTime windowEnd, QWidget *parent)
    : QWidget(parent), m_passes(std::move(passes)), m_location(std::move(location)),
      m_windowStart(std::move(windowStart)), m_windowEnd(std::move(windowEnd))
{
    // Must run before the painter is built: TimelinePainter takes the rows and colours by value
    // and keeps its own copy.
    m_state.organizePassesBySatellite(m_passes);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildAppBar());

    auto *column = new QWidget();
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(buildInfoBar());

    auto *chartPanel = new InfoPanel();
    auto *chartLayout = new QVBoxLayout(chartPanel);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    m_chart = new TimelineChartView(
        TimelinePainter(m_state.passesBySatellite, m_state.satelliteColors, m_windowStart, m_windowEnd));
    m_zoom = new TimelineZoomView(m_chart, chartPanel);
    chartLayout->addWidget(m_zoom);
    columnLayout->addWidget(chartPanel, 1);

    layout->addWidget(new Background(column), 1);
    // rebuild dereferences the app bar, title, share button and chart, so it runs only after all
    // of them exist.
    rebuild();

    // Each opening of the page removes timeline pictures left from earlier exports.
    cleanupOldTempFiles();
}

PassTimelinePage::~PassTimelinePage() = default;

QString PassTimelinePage::titleText() const
{
    const QString format = QStringLiteral("dd/MM/yy HH:mm");
    QString range = m_windowStart.toLocalTime().toString(format) + QStringLiteral(" - ")
        + m_windowEnd.toLocalTime().toString(format);
    // In a right-to-left title the two dates would swap places; keep the range left to right.
    if (globallables::isRtlLang(GlobalData::languageCode))
        range = QChar(0x2066) + range + QChar(0x2069);
    return globallables::tr(LabelKey::timelineTitlePrefix) + QLatin1Char(' ') + range;
}

QWidget *PassTimelinePage::buildAppBar()
{
    m_appBar = new QWidget();
    m_appBar->setAutoFillBackground(true);
    m_appBar->setFixedHeight(56);
    auto *row = new QHBoxLayout(m_appBar);
    row->setContentsMargins(16, 0, 8, 0);
    m_title = new QLabel();
    row->addWidget(m_title, 1);
    m_shareButton = new QToolButton();
    m_shareButton->setText(QString(QChar(shareGlyph)));
    m_shareButton->setFont(material_icons::font(24));
    m_shareButton->setAutoRaise(true);
    m_shareButton->setCursor(Qt::PointingHandCursor);
    // The task's result is dropped; exportTimeline reports every outcome itself.
    connect(m_shareButton, &QToolButton::clicked, this, [this] { (void)exportTimeline(); });
    row->addWidget(m_shareButton);
    return m_appBar;
}

QWidget *PassTimelinePage::buildInfoBar()
{
    auto *bar = new InfoPanel();
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    row->addStretch(1);
    // Same order as captions below: location, number of passes, number of satellite rows.
    const QString values[] = {m_location, QString::number(m_passes.size()),
                              QString::number(m_state.passesBySatellite.size())};
    const char *captions[] = {"Location", "Passes", "Satellites"};
    for (int i = 0; i < 3; ++i) {
        auto *item = new QWidget();
        auto *itemLayout = new QVBoxLayout(item);
        itemLayout->setContentsMargins(0, 0, 0, 0);
        itemLayout->setSpacing(0);
        auto *caption = new QLabel(QString::fromLatin1(captions[i]));
        auto *value = new QLabel(values[i]);
        caption->setAlignment(Qt::AlignHCenter);
        value->setAlignment(Qt::AlignHCenter);
        itemLayout->addWidget(caption);
        itemLayout->addWidget(value);
        m_captions.append(caption);
        m_values.append(value);
        row->addWidget(item);
    }
    m_legend = new LegendBox();
    auto *legendRow = new QHBoxLayout(m_legend);
    legendRow->setContentsMargins(8, 4, 8, 4);
    legendRow->setSpacing(6);
    for (const LegendEntry &entry : legendEntries) {
        auto *item = new QWidget();
        auto *itemRow = new QHBoxLayout(item);
        itemRow->setContentsMargins(0, 0, 0, 0);
        itemRow->setSpacing(3);
        itemRow->addWidget(new LegendSwatch(entry.fill, entry.border, item));
        auto *label = new QLabel(QString::fromLatin1(entry.label));
        itemRow->addWidget(label);
        m_legendLabels.append(label);
        legendRow->addWidget(item);
    }
    row->addWidget(m_legend);
    row->addStretch(1);
    return bar;
}

void PassTimelinePage::rebuild()
{
    const bool isDark = dark();
    // The direction is set again on each rebuild, so a language change flips the page layout but
    // not the chart.
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    QPalette pal = m_appBar->palette();
    pal.setColor(QPalette::Window, ThemeColors::appBarColor());
    m_appBar->setPalette(pal);
    m_title->setText(titleText());
    m_title->setStyleSheet(styleSheetFor(13, 700, isDark ? 0xFFF0F8FF : 0xFFFFFFFF));
    const QRgb iconColor = isDark ? 0xFF6496C8 : 0xFF273871;
    m_shareButton->setToolTip(globallables::tr(LabelKey::tooltipShareTimeline));
    m_shareButton->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; }").arg(argb(iconColor).name(QColor::HexArgb)));
    for (QLabel *caption : m_captions)
        caption->setStyleSheet(styleSheetFor(8, 500, isDark ? 0xFFB4C8DC : 0xFF235A78));
    for (QLabel *value : m_values)
        value->setStyleSheet(styleSheetFor(10, 700, isDark ? 0xFFF0F8FF : 0xFF000000));
    for (QLabel *label : m_legendLabels)
        label->setStyleSheet(styleSheetFor(8, 600, isDark ? 0xFFF0F8FF : 0xFF000000));
    // Resizes the chart for the new no-passes text; the zoom view then repaints it.
    m_chart->refreshTexts();
    m_zoom->update();
    update();
}

void PassTimelinePage::setExporting(bool exporting)
{
    m_state.isExporting = exporting;
    // Repeated calls with the same value do nothing; the ring is appended at the end of the app
    // bar row, where the hidden share button sat.
    if (exporting && !m_progress) {
        m_progress = new ProgressRing(m_appBar);
        m_appBar->layout()->addWidget(m_progress);
    } else if (!exporting && m_progress) {
        delete m_progress;
        m_progress = nullptr;
    }
    m_shareButton->setVisible(!exporting);
}

QCoro::Task<> PassTimelinePage::exportTimeline()
{
    // A second click while an export runs is ignored.
    if (m_state.isExporting)
        co_return;
    // The page may be destroyed while the handover is awaited; self turns null then, and no member
    // is touched after that.
    QPointer<PassTimelinePage> self(this);
    setExporting(true);
    QString errorText;
    try {
        QPointer<TimelineChartView> chart(m_chart);
        // The error texts thrown here are what exportFailureMessage chooses its message by.
        if (!chart)
            throw std::runtime_error("render_context");
        const QSizeF size = QSizeF(chart->size());
        // Following the header's rule, a chart 8192 px wide is captured at a ratio of at most 0.5,
        // so its longer side stays within 4096 pixels.
        const double ratio = pass_timeline_page::timelineExportPixelRatio(size);
        const std::optional<QByteArray> bytes = pass_timeline_page::captureChartToPng(chart, ratio);
        if (!bytes || bytes->isEmpty())
            throw std::runtime_error("image_conversion");

        // A new file every time: an earlier export of the same second may still be shared.
        export_handover::Export picture{
            .name = pass_timeline_page::exportFileName(Clock::instance().nowLocal()),
            .bytes = *bytes,
            .keepEarlier = true,
            .subject = QStringLiteral("Satellite Pass Timeline"),
            .removal = export_handover::removeAfterSuccess(pass_timeline_page::sharedFileDeleteDelayMs)};
        ShareResult result;
        // A failed file write becomes a "file_creation" error for the message; any other exception
        // from the handover reaches the outer catch as it is.
        try {
            result = co_await export_handover::handOver(std::move(picture), this,
                                                        share_popover_origin::sharePopoverOrigin(this));
        } catch (const export_handover::WriteFailed &failed) {
            throw std::runtime_error(std::string("file_creation: ") + failed.what());
        }
        // Checked after the await, before the page's texts or snackbar are used.
        if (!self)
            co_return;
        const QString text = export_handover::outcomeText(result, globallables::tr(LabelKey::snackTimelineShared),
                                                          globallables::tr(LabelKey::snackExportCancelled));
        // An empty outcome text shows no snackbar.
        if (!text.isEmpty())
            AppSnackBar::autoTone(this, text);
        setExporting(false);
        // Returns so the failure message below is shown only after an exception.
        co_return;
    } catch (const std::exception &error) {
        errorText = QString::fromUtf8(error.what());
    } catch (...) {
    }
    // The exception may have come after the await, when the page could already be gone.
    if (!self)
        co_return;
    AppSnackBar::autoTone(this, pass_timeline_page::exportFailureMessage(errorText));
    setExporting(false);
}

void PassTimelinePage::cleanupOldTempFiles()
{
    export_handover::removeLeftOvers(
        [](const QString &name) {
            // Only this page's PNG exports match; the age limit leaves files of an hour old or
            // newer alone.
            return name.startsWith(QLatin1String(pass_timeline_page::exportFilePrefix))
                && name.endsWith(QLatin1String(".png"));
        },
        pass_timeline_page::leftoverMinAgeMs);
}

#include "moc_pass_timeline_page.cpp"
