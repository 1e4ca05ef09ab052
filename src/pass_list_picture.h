#pragma once

#include "n2yo_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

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
};

// Renders, writes, shares and later removes the picture. page is the view that
// asked: once it is gone the export ends silently. Answers the text to show the
// operator (empty: nothing to show). Never throws.
QCoro::Task<QString> exportPassListPicture(ExportInput input, QPointer<QWidget> page, std::optional<QRect> origin);

} // namespace pass_list_picture
