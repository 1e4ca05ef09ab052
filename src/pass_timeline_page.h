#pragma once

#include "models/pass_record.h"
#include "utils/rebuild_all_descendants.h"

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPainter;
class QToolButton;
class TimelineChartView;
class QHBoxLayout;

// Drawing helpers the chart and the page share.
namespace pass_timeline_page_detail {
QColor argb(QRgb value);
bool dark();
// Chart text ignores the operator's font scale: the picture is the same for everyone.
QFont chartFont(double pixelSize, QFont::Weight weight, bool italic = false);
} // namespace pass_timeline_page_detail

namespace pass_timeline_page {

inline constexpr double pixelsPerHour = 300.0;
inline constexpr double rowHeight = 40.0;
inline constexpr double nameColumnWidth = 150.0;
inline constexpr double axisHeight = 50.0;
inline constexpr double minScale = 0.5;
inline constexpr double maxScale = 4.0;
// How far the chart may be dragged beyond its own edges in the pan-and-zoom view.
inline constexpr double panMargin = 100.0;

inline constexpr qint64 sharedFileDeleteDelayMs = 15000;
inline constexpr qint64 leftoverMinAgeMs = 3600 * 1000;
inline constexpr const char *exportFilePrefix = "pelorin_pass_timeline_";

// Capture ratio for a chart of that logical size: its longer side becomes at
// most 4096 pixels, and a small chart is captured at five times its size.
double timelineExportPixelRatio(QSizeF size);

// Whole hours in the window, fractions dropped (never negative).
int wholeHours(const QDateTime &windowStart, const QDateTime &windowEnd);

// The chart's canvas in logical pixels for that window and number of rows.
QSizeF canvasSize(const QDateTime &windowStart, const QDateTime &windowEnd, int rows);

// "pelorin_pass_timeline_<yyyyMMdd_HHmmss>.png" for that local time.
QString exportFileName(const QDateTime &localTime);

// The fill of a pass bar by its maximum elevation (grey without one).
QColor elevationFill(std::optional<double> maxElevation);

// The whole chart as PNG bytes at pixelRatio physical pixels per logical pixel
// (any ratio, also below 1); none when it has no size or the image failed.
std::optional<QByteArray> captureChartToPng(const TimelineChartView *chart, double pixelRatio);

// The user message for a failed export, by the error's text.
QString exportFailureMessage(const QString &errorText);

} // namespace pass_timeline_page

using TimelineRows = std::vector<std::pair<QString, QList<PassRecord>>>;

// The page's derived data: readers of a pass and the rows, organised once.
class PassTimelinePageState {
public:
    static const std::array<QColor, 15> &palette();

    static QString getSatelliteName(const PassRecord &pass);
    static std::optional<QDateTime> getPassStartTime(const PassRecord &pass);
    static std::optional<QDateTime> getPassEndTime(const PassRecord &pass);
    static std::optional<double> getMaxElevation(const PassRecord &pass);

    void organizePassesBySatellite(const QList<PassRecord> &passes);

    bool isExporting = false;
    QHash<QString, QColor> satelliteColors;
    // Row order: most passes first, ties in order of first appearance.
    TimelineRows passesBySatellite;
};

// Draws the chart onto a canvas of its own size, always left to right.
class TimelinePainter {
public:
    TimelinePainter(TimelineRows passesBySatellite, QHash<QString, QColor> satelliteColors, QDateTime windowStart,
                    QDateTime windowEnd);

    void paint(QPainter &canvas, QSizeF size) const;

    TimelineRows passesBySatellite;
    QHash<QString, QColor> satelliteColors;
    QDateTime windowStart;
    QDateTime windowEnd;
    double timelineWidth;
    double rowsHeight;
    double pixelsPerHour = pass_timeline_page::pixelsPerHour;
    double rowHeight = pass_timeline_page::rowHeight;
    std::function<std::optional<QDateTime>(const PassRecord &)> getPassStartTime = PassTimelinePageState::getPassStartTime;
    std::function<std::optional<QDateTime>(const PassRecord &)> getPassEndTime = PassTimelinePageState::getPassEndTime;
    std::function<std::optional<double>(const PassRecord &)> getMaxElevation = PassTimelinePageState::getMaxElevation;

private:
    int hours() const;
};

// The chart itself, at its own size; also the view the picture export captures.
class TimelineChartView : public QWidget {
    Q_OBJECT
public:
    TimelineChartView(const TimelinePainter &painter, QWidget *parent = nullptr);

    bool hasRows() const { return !m_painter.passesBySatellite.empty(); }
    // Paints the chart (or the no-passes text) with the painter's current transform.
    void paintChart(QPainter &painter) const;
    // Re-reads the no-passes text (language change).
    void refreshTexts();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TimelinePainter m_painter;
    QString m_emptyText;
};

// Pan and zoom over the chart: drag or scroll to pan, wheel (or pinch, or
// Ctrl+scroll on a trackpad) to zoom between 0.5 and 4 around the pointer.
class TimelineZoomView : public QWidget {
    Q_OBJECT
public:
    explicit TimelineZoomView(TimelineChartView *chart, QWidget *parent = nullptr);

    const QTransform &transformationController() const { return m_transform; }
    void setTransformationController(const QTransform &transform);
    double scale() const { return m_transform.m11(); }
    // Zooms by factor keeping the view point at focus where it is.
    void zoomAt(QPointF focus, double factor);
    void panBy(QPointF delta);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void clampTranslation();

    QPointer<TimelineChartView> m_chart;
    QTransform m_transform;
    std::optional<QPointF> m_dragFrom;
};

// Passes of many satellites over one planning window as a Gantt chart, one row
// per satellite, shareable as a picture.
class PassTimelinePage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    PassTimelinePage(QList<PassRecord> passes, QString location, QDateTime windowStart, QDateTime windowEnd,
                     QWidget *parent = nullptr);
    ~PassTimelinePage() override;

    const QList<PassRecord> &passes() const { return m_passes; }
    const QString &location() const { return m_location; }
    const QDateTime &windowStart() const { return m_windowStart; }
    const QDateTime &windowEnd() const { return m_windowEnd; }
    const PassTimelinePageState &state() const { return m_state; }

    // The capture boundary of the export (the chart at its own size).
    TimelineChartView *chartView() const { return m_chart; }
    TimelineZoomView *zoomView() const { return m_zoom; }
    QToolButton *shareButton() const { return m_shareButton; }
    QString titleText() const;

    // The share button's action; every failure ends in a message.
    QCoro::Task<> exportTimeline();
    // Removes timeline pictures an hour old or older from the temporary folder.
    static void cleanupOldTempFiles();

    void rebuild() override;

private:
    QWidget *buildAppBar();
    QWidget *buildInfoBar();
    void setExporting(bool exporting);

    QList<PassRecord> m_passes;
    QString m_location;
    QDateTime m_windowStart;
    QDateTime m_windowEnd;
    PassTimelinePageState m_state;

    QWidget *m_appBar = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_shareButton = nullptr;
    QWidget *m_progress = nullptr;
    QList<QLabel *> m_captions;
    QList<QLabel *> m_values;
    QList<QLabel *> m_legendLabels;
    QWidget *m_legend = nullptr;
    TimelineChartView *m_chart = nullptr;
    TimelineZoomView *m_zoom = nullptr;
};
