#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// Pictures of views: a view on screen, or one built only for the export and
// laid out far outside the window, rendered into PNG.
namespace image_export_helper {

inline constexpr int offscreenPosition = -100000;
inline constexpr qint64 captureDelayMs = 220;
inline constexpr double defaultPixelRatio = 3.0;
// Object name of the off-screen holder while an export view is in it.
inline constexpr const char *overlayObjectName = "pelorinExportOverlay";

// Renders the view and its children at pixelRatio physical pixels per logical
// pixel into PNG bytes. None when the view is gone, empty, or the image could
// not be made.
std::optional<QByteArray> captureBoundaryToPng(QWidget *boundary, double pixelRatio = defaultPixelRatio);

// Takes ownership of view, lays it out left to right at (-100000, -100000) in
// the context's window, waits 220 ms (Clock), renders it and writes
// "<temporary folder>/<prefix>_<yyyyMMdd_HHmmss>.png". The prefix is made
// safe as a file name; an existing file of that name is never overwritten (a
// "_2", "_3", ... suffix is added). None when the context went away during the
// wait or anything failed; the view is gone afterwards in every case.
QCoro::Task<std::optional<QString>> captureWidgetToPngFile(QWidget *context, QWidget *view, QString filePrefix,
                                                           double pixelRatio = defaultPixelRatio);

} // namespace image_export_helper
