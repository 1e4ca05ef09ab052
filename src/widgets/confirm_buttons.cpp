#include "widgets/confirm_buttons.h"

#include "globaldata.h"
#include "globallables.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace confirm_buttons {

QPushButton *add(QDialog *dialog, QVBoxLayout *layout, const QString &cancelText, const QString &confirmText)
{
    if (!dialog->testAttribute(Qt::WA_SetLayoutDirection))
        dialog->setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    auto *box = new QDialogButtonBox(dialog);
    QPushButton *cancel = box->addButton(cancelText, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    QPushButton *confirm = box->addButton(confirmText, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    layout->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    holdOnCancel(cancel, confirm);
    return confirm;
}

void holdOnCancel(QPushButton *cancel, QPushButton *confirm)
{
    // Confirm keeps its auto-default: reached with Tab, Enter presses it as the
    // user means; once focus leaves it the default falls back to cancel.
    confirm->setDefault(false);
    cancel->setDefault(true);
    cancel->setFocus(Qt::OtherFocusReason);
}

} // namespace confirm_buttons
