#pragma once

#include "n2yo_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

// The shareable picture card of one pass.
namespace pass_card_share {

// Builds the card of the listed pass at index (from 0) and shares it with the
// prefix "pelorin_pass". satelliteFieldText names the satellite when the record
// has no name. Shows its own messages on context; never throws.
QCoro::Task<> sharePass(QPointer<QWidget> context, PassRecord pass, int index, QString satelliteFieldText);

} // namespace pass_card_share
