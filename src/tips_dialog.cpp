/*
 * Shows one tip in a dialog with a heading, the tip's title, a wrapping body and three ways out.
 * Close rejects the dialog and "got it" accepts it. "Never show again" awaits
 * TipsService::disableTips() and then accepts, whether or not that call succeeded. The dialog
 * deletes itself when closed, so it is held through a QPointer, and showTipDialog() completes only
 * after the dialog finishes. Texts use the language code read once at the start.
 */
#include "tips_dialog.h"

#include "globaldata.h"
#include "widgets/dialog_text.h"
#include "globallables.h"
#include "label_key.h"
#include "tips_service.h"
#include "utils/theme_colors.h"
#include "widgets/gradient_dialog.h"
#include "widgets/material_icons.h"
#include "widgets/dialog_result.h"

#include <QCoroSignal>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tips_dialog {
namespace tips_dialog_detail {

constexpr QRgb kAmber = 0xFFFFC107;

// A label kept on one line: its font shrinks until the text fits.
class OneLineLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        fit();
    }
    void showEvent(QShowEvent *e) override
    {
        QLabel::showEvent(e);
        fit();
    }

private:
    void fit()
    {
        // The base size is taken only on the first fit, so every later fit starts again from it,
        // and the text can grow back after the label widens.
        if (m_base <= 0)
            m_base = font().pointSizeF();
        QFont f = font();
        f.setPointSizeF(m_base);
        // The font shrinks in 0.5 pt steps until the text fits or the size reaches 6 pt; starting
        // from 12 pt, that is at most 12 steps.
        while (QFontMetricsF(f).horizontalAdvance(text()) > width() && f.pointSizeF() > 6)
            f.setPointSizeF(f.pointSizeF() - 0.5);
        if (f != font())
            setFont(f);
    }
    double m_base = 0;
};

class TipDialog : public GradientDialog {
public:
    explicit TipDialog(QWidget *parent) : GradientDialog(parent, 14) {}
};

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(dialog_text::rule()));
    return line;
}

} // namespace tips_dialog_detail

using namespace tips_dialog_detail;

QCoro::Task<> showTipDialog(QWidget *context, const AppTip &tip, TipsService &service)
{
    const QString lang = GlobalData::languageCode;
    QWidget *window = context ? context->window() : nullptr;
    // WA_DeleteOnClose deletes the dialog once it closes, and the QPointer then reads null instead
    // of dangling.
    QPointer<TipDialog> dialog = new TipDialog(window);
    dialog->setObjectName(QStringLiteral("tipDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(globallables::tr(LabelKey::tipOfTheWeek));
    dialog->setLayoutDirection(globallables::isRtlLang(lang) ? Qt::RightToLeft : Qt::LeftToRight);
    if (window) {
        // 28 px beside and 40 px above and below the window's edges at most.
        dialog->setMaximumSize(std::max(240, window->width() - 56), std::max(200, window->height() - 80));
    }
    // The start size is limited by the maximum set above when the window is small.
    dialog->resize(440, 300);

    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(18, 14, 18, 14);
    v->setSpacing(8);

    auto *header = new QHBoxLayout;
    auto *bulb = new QLabel(QStringLiteral("\U0001F4A1"));
    auto *heading = new OneLineLabel(globallables::tr(LabelKey::tipOfTheWeek));
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    // Amber where it reads on the dialog's gradient, a deeper shade of it where not.
    const auto gradient = ThemeColors::dialogGradient();
    heading->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemeColors::readableOn(QColor::fromRgba(kAmber), {gradient[0], gradient[1]}).name()));
    bulb->setStyleSheet(heading->styleSheet());
    auto *close = new QToolButton;
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: 18px; }").arg(dialog_text::primary()));
    header->addWidget(bulb);
    header->addWidget(heading, 1);
    header->addWidget(close);
    v->addLayout(header);
    v->addWidget(divider());

    auto *title = new OneLineLabel(tip.titleFor(lang));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.15);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(dialog_text::primary()));
    v->addWidget(title);
    auto *body = new QLabel(tip.bodyFor(lang));
    body->setWordWrap(true);
    // The text starts right under the title; spare height stays below it.
    body->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    // The title has a fixed height, so all spare vertical space goes to the body, which has
    // stretch 1.
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    body->setStyleSheet(QStringLiteral("color: %1;").arg(dialog_text::primary()));
    v->addSpacing(8);
    v->addWidget(body, 1);
    v->addWidget(divider());

    auto *footer = new QHBoxLayout;
    auto *never = new QPushButton(globallables::tr(LabelKey::tipNeverShowAgain));
    never->setObjectName(QStringLiteral("tipNever"));
    never->setFlat(true);
    never->setCursor(Qt::PointingHandCursor);
    never->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-decoration: underline;").arg(dialog_text::muted()) + QStringLiteral(
                                        " border: none; font-size: 11px; }"));
    auto *gotIt = new QPushButton(globallables::tr(LabelKey::tipDialogGotIt));
    gotIt->setObjectName(QStringLiteral("tipGotIt"));
    gotIt->setCursor(Qt::PointingHandCursor);
    // Qt drops a radius over half the height, and some scripts set a shorter line: the height is pinned.
    gotIt->setStyleSheet(QStringLiteral("QPushButton { background: #1976D2; color: white; border-radius: 14px;"
                                        " padding: 6px 18px; min-height: 18px; font-weight: bold; }"));
    footer->addWidget(never);
    footer->addStretch(1);
    footer->addWidget(gotIt);
    v->addLayout(footer);

    // Each connection has the dialog as its context, so it ends when the dialog is deleted.
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    QObject::connect(gotIt, &QPushButton::clicked, dialog, &QDialog::accept);
    TipsService *svc = &service;
    QObject::connect(never, &QPushButton::clicked, dialog, [dialog, svc] {
        // The inner coroutine takes the QPointer and the service by value, so both live in its
        // frame after the click handler returns.
        [](QPointer<TipDialog> d, TipsService *s) -> QCoro::Task<> {
            try {
                co_await s->disableTips();
            } catch (const std::exception &) {
                // The switch stays as it was; the dialog still closes.
            }
            // The dialog may have been closed, and so deleted, while disableTips() was pending.
            if (d)
                d->accept();
        }(dialog, svc);
    });

    // open() returns at once; the task waits below for the dialog to finish.
    dialog->open();
    dialog_result::Finished answer(dialog.data());
    co_await answer;
}

} // namespace tips_dialog
