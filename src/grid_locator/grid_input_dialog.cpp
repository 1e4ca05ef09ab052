/*
 * Builds the grid entry dialog: a bold title, a muted caption, a line edit with a
 * MaidenheadGridFormatter validator, and Cancel and Go buttons, laid out in the direction of the
 * program's language. Go and Enter both pass the field's text to submit, which accepts the dialog
 * once and then emits submitted. Cancel only rejects.
 */
#include "grid_locator/grid_input_dialog.h"

#include "globaldata.h"
#include "globallables.h"
#include "utils/maidenhead_grid_formatter.h"
#include "widgets/dialog_text.h"
#include "widgets/leading_edge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

GridInputDialog::GridInputDialog(QWidget *parent) : GradientDialog(parent, 16)
{
    setObjectName(QStringLiteral("gridInputDialog"));
    // The direction follows the program's language code, not the system locale.
    const bool rtl = globallables::isRtlLang(GlobalData::languageCode);
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // The title and caption share one leading alignment, left or right by the layout direction.
    const Qt::Alignment leading = leading_edge::alignment(layoutDirection()) | Qt::AlignVCenter;
    const QString title = globallables::tr(LabelKey::mapDialogEnterGridTitle);
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);

    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("gridInputTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(leading);
    QFont bold = heading->font();
    bold.setBold(true);
    // Example: a 10 pt font makes a 12 pt title.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(dialog_text::primary()));
    column->addWidget(heading);

    auto *caption = new QLabel(QStringLiteral("grid or (lat/lon)"), this);
    caption->setObjectName(QStringLiteral("gridInputLabel"));
    caption->setAlignment(leading);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(dialog_text::muted()));
    column->addWidget(caption);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("gridInputField"));
    m_field->setPlaceholderText(QStringLiteral("e.g. HF25ab12 or 40.7128,-74.0060"));
    // The validator is parented to the field and goes with it.
    m_field->setValidator(new MaidenheadGridFormatter(m_field));
    m_field->setMinimumWidth(280);
    column->addWidget(m_field);

    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(globallables::tr(LabelKey::btnCancel), this);
    m_cancel->setObjectName(QStringLiteral("gridInputCancel"));
    // With neither button auto-default, no button becomes the dialog's default, so Enter in the
    // field goes through returnPressed alone.
    m_cancel->setAutoDefault(false);
    m_go = new QPushButton(globallables::tr(LabelKey::btnGo), this);
    m_go->setObjectName(QStringLiteral("gridInputGo"));
    m_go->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_go);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_go, &QPushButton::clicked, this, [this] { submit(m_field->text()); });
    // Enter and Go share one path into submit.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(m_field->text()); });
    m_field->setFocus();
}

void GridInputDialog::submit(const QString &text)
{
    // m_done makes submission once-only: a second Enter or a Go click before the dialog has gone
    // is ignored.
    if (m_done)
        return;
    m_done = true;
    // Accepted before emitting, so receivers of submitted see a dialog that has already closed
    // with Accepted.
    accept();
    Q_EMIT submitted(text);
}

#include "moc_grid_input_dialog.cpp"
