/*
 * Builds the rig profile picker dialog with fixed captions, a preselected profile id and optional
 * search text. The three screens show the full list, a search, and a search with no current
 * profile.
 */
#include "screens.h"

#include "rig_control/widgets/rig_profile_picker.h"

#include <QLineEdit>

namespace {

QWidget *picker(const QString &current, const QString &query)
{
    auto *d = new RigProfilePickerDialog(nullptr, {QStringLiteral("Choose your radio"), QStringLiteral("Search by name, maker or id"),
                                                   QStringLiteral("CLOSE")},
                                         current);
    if (!query.isEmpty())
        d->findChild<QLineEdit *>(QStringLiteral("rig_picker_search"))->setText(query);
    return d;
}

const screens::Registrar all({QStringLiteral("rig_profile_picker"), QSize(460, 560),
                              [] { return picker(QStringLiteral("icom_ic9700"), QString()); }});
const screens::Registrar search({QStringLiteral("rig_profile_picker_search"), QSize(460, 560),
                                 [] { return picker(QStringLiteral("yaesu_ft991a"), QStringLiteral("yaesu ft")); }});
const screens::Registrar noCat({QStringLiteral("rig_profile_picker_no_cat"), QSize(460, 360),
                                [] { return picker(QString(), QStringLiteral("FTM-400")); }});

} // namespace
