#include "widgets/confirm_buttons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace confirm_buttons {

QPushButton *add(QDialog *dialog, QVBoxLayout *layout, const QString &cancelText, const QString &confirmText)
{
    auto *box = new QDialogButtonBox(dialog);
    box->addButton(cancelText, QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
    QPushButton *confirm = box->addButton(confirmText, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    layout->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return confirm;
}

} // namespace confirm_buttons
