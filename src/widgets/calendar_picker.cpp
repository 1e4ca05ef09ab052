#include "widgets/calendar_picker.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace calendar_picker {

void confirmOnActivate(QCalendarWidget *calendar, QDialog *dialog)
{
    // The calendar keeps Return for itself (and a double click on a day) and
    // tells of them as activated: the date the user settled on, as OK takes it.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
}

QDialog *open(QWidget *parent, const QString &objectName, QDate first, QDate last, QDate start,
              std::function<void(QDate)> onPicked)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A window takes the application's direction, not its parent's: the page's is the language's.
    dialog->setLayoutDirection(parent->layoutDirection());
    auto *v = new QVBoxLayout(dialog);
    auto *cal = new QCalendarWidget(dialog);
    cal->setDateRange(first, last);
    cal->setSelectedDate(start);
    v->addWidget(cal);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    v->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    confirmOnActivate(cal, dialog);
    // The date is read while the dialog still exists, before it deletes itself.
    QObject::connect(dialog, &QDialog::accepted, dialog, [cal, onPicked = std::move(onPicked)] { onPicked(cal->selectedDate()); });
    dialog->open();
    return dialog;
}

} // namespace calendar_picker
