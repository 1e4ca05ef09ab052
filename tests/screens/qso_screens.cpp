#include "screens.h"

#include "homepage2.h"

#include <QTimeZone>

namespace {

const screens::Registrar qsoEntry({QStringLiteral("qso_entry"), QSize(560, 640), [] {
    return static_cast<QWidget *>(new HomePage2());
}});

const screens::Registrar qsoEntryUpdate({QStringLiteral("qso_entry_update"), QSize(560, 640), [] {
    QsoRecord r("DL1ABC", "AO-7", "20260101", "01:02:03", "USB", "JO62qm", "2M", "145.950", "10M", "29.450", "G0XYZ",
                "IO91wm", QDateTime::fromMSecsSinceEpoch(1767225600000, QTimeZone::utc()));
    return static_cast<QWidget *>(new HomePage2(r, 0));
}});

} // namespace
