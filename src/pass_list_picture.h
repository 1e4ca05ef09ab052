#pragma once

#include "models/pass_record.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The listed passes as one tall PNG picture, shared from the temporary folder
// and removed again afterwards.
namespace pass_list_picture {

struct ExportInput {
    QList<PassRecord> passes;
    QString satelliteFieldText;
    // The local start of the page's window; absent when its fields do not form a date and time.
    std::optional<QDateTime> windowStartLocal;
    int durationHours = 6;
    // The field trip's list of many satellites: titled "Summary", each card
    // naming its own satellite, never the field's.
    bool multiSatellite = false;
};

// One picture export: its view, file name, subject and failure texts.
struct PictureJob {
    // Builds the view to capture; owned by the caller.
    std::function<QWidget *()> buildView;
    // The file name for the local time of writing.
    std::function<QString(const QDateTime &localTime)> fileName;
    QString subject;
    // The text for a failure, chosen by words in its text.
    std::function<QString(const QString &errorText)> failureMessage;
};

// Logical width of the export view, whatever the window's width.
inline constexpr int viewWidth = 600;
// The picture has this many pixels per logical pixel (1800 px wide).
inline constexpr double pixelRatio = 3.0;
// Where the view is laid out, outside every window's visible area.
inline constexpr int offscreenLeft = -10000;
// Time the view gets to lay out and paint before it is captured.
inline constexpr qint64 renderWaitMs = 500;
// A successful share leaves the receiving app this long to read the file.
inline constexpr qint64 deleteDelayMs = 15000;
// Object name of the off-screen holder while the view is in it.
inline constexpr const char *overlayObjectName = "pelorinPassListPictureOverlay";

// "1 Pass", "2 Passes".
QString passCountText(qsizetype count);
// "Mar 05, 2026 14:30" with English month names, in the date-time's own zone.
QString headerDateTime(const QDateTime &t);
// "pelorin_passes_<stem>_<yyyyMMdd_HHmmss>.png" for the export satellite at the local time given.
QString fileName(const QString &satellite, const QDateTime &localTime);
// "pelorin_passes_multi_<yyyyMMdd_HHmmss>.png", the field trip's picture.
QString multiFileName(const QDateTime &localTime);
// The fixed message for a failed export, chosen by words in the error text.
QString failureMessage(const QString &errorText);

// One detail pair: the label in bold, a 2 px gap and the value, on one line,
// the value cut with an ellipsis when it does not fit. The widget carries the
// texts in its "label" and "value" properties.
QWidget *buildExportDetailRow(const QString &label, const QString &value);

// The card of the pass at list position index (from 0). satellite is the
// export satellite, used when the record names none. Time until AOS counts
// from now.
// With nameChip the header carries the satellite's name after the number.
QWidget *buildExportPassCard(const PassRecord &pass, int index, const QString &satellite, const QDateTime &now,
                             bool nameChip = false);

// The whole export view, left to right, viewWidth wide and as tall as its
// content, built at Clock::instance()'s present moment. Owned by the caller.
QWidget *buildExportView(const ExportInput &input);

// Renders, writes, shares and later removes the picture. page is the view that
// asked: once it is gone the export ends silently. Answers the text to show the
// operator (empty: nothing to show). Never throws.
QCoro::Task<QString> exportPassListPicture(ExportInput input, QPointer<QWidget> page, std::optional<QRect> origin);

// The same flow for any picture job: lays the view out off screen, waits
// renderWaitMs, captures it, shares it and removes it by the outcome.
// Answers the text to show the operator (empty: nothing). Never throws.
QCoro::Task<QString> sharePicture(PictureJob job, QPointer<QWidget> page, std::optional<QRect> origin);

} // namespace pass_list_picture
