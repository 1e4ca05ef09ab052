#pragma once

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

// The map page's picture: what the operator sees of the map and its info
// panel, captured at up to three times its size and set in a card with a
// "Map" chip, the capture time in UTC and the watermark, then shared.
namespace map_export {

inline constexpr double maxPixelRatio = 3.0;
inline constexpr double maxCapturedSide = 4096.0;
// Time the card gets to lay out and paint off screen.
inline constexpr qint64 cardSettleMs = 220;
// The receiving side gets this long to read a shared picture.
inline constexpr qint64 removeAfterMs = 60000;
// How long the capture waits for tiles fading in and layer pictures being drawn.
inline constexpr qint64 mapSettleStepMs = 50;
inline constexpr int mapSettleSteps = 40;

// min(3, 4096 / longer side), so the captured map is never wider or taller than 4096 pixels.
double mapExportPixelRatio(const QSizeF &size);
// "31 Dec 2025 23:59 UTC": English months, whatever the locale and time zone.
QString timeChipText(const QDateTime &capture);
// "pelorin_map_<yyyyMMdd_HHmmss>.png" in local time.
QString fileName(const QDateTime &localTime);
// One map export at a time across the program.
bool busy();

// Captures boundary, frames it and hands it to the share sheet; messages go to
// page. A page that goes away ends it silently, leaving no file behind.
QCoro::Task<> shareMapPicture(QPointer<QWidget> page, QPointer<QWidget> boundary);

} // namespace map_export

// The card's colours for the current theme.
struct ExportFrameColors {
    QColor gradientStart;
    QColor gradientEnd;
    QColor border;
    QColor mapChip;
    QColor timeChip;
    QColor timeChipText;

    static ExportFrameColors current();
};

// The framed picture: always left to right, cardWidth wide, the picture
// inside exactly as large as the map was on screen.
class MapExportCard : public QWidget {
    Q_OBJECT
public:
    MapExportCard(QImage picture, QSize mapSize, QDateTime captureUtc, QWidget *parent = nullptr);

    // Two margins of 10 and two borders of 1.5 around the map's width.
    static int cardWidth(const QSize &mapSize) { return mapSize.width() + 23; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ExportFrameColors m_colours;
};
