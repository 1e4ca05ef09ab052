/*
 * Builds and runs the first-launch welcome dialog, and reads and writes the first_time_launch
 * preference that decides whether it appears. show() lays out an icon, a title, a setup section,
 * five steps and a note inside a transparent scroll area over the gradient dialog. The button is
 * the only close path the code provides: it stores the flag through setNotFirstTime, then closes
 * the dialog, and show() completes once the dialog has finished. The third step's description is a
 * link that opens the N2YO home page through launchURL.
 */
#include "first_time_dialog.h"

#include "app_assets.h"
#include "globaldata.h"
#include "widgets/dialog_text.h"
#include "globallables.h"
#include "label_key.h"
#include "platform/preference_store.h"
#include "platform/url_launcher.h"
#include "services/diagnostics_service.h"
#include "utils/theme_colors.h"
#include "widgets/gradient_dialog.h"
#include "widgets/material_icons.h"
#include "widgets/dialog_result.h"

#include <QCoroSignal>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace first_time_dialog_detail {

// Only its button closes the welcome dialog.
class WelcomeDialog : public GradientDialog {
public:
    explicit WelcomeDialog(QWidget *parent) : GradientDialog(parent, 16)
    {
        setWindowTitle(globallables::tr(LabelKey::firstTimeTitle));
    }

protected:
    // Empty override: reject() no longer closes the dialog, so Escape cannot dismiss it. The
    // button's done(Accepted) is what closes it.
    void reject() override {}
};

// Bold, word-wrapped, in the dialog's primary text colour; the caller takes it over by adding it
// to a layout.
QLabel *stepTitle(const QString &text)
{
    auto *l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(dialog_text::primary()));
    return l;
}

// Title over an optional description with 2 px between them; an empty description adds nothing
// below the title. With isLink the description becomes an anchor whose activation calls launchURL.
QWidget *buildStepItem(const QString &title, const QString &description, bool isLink = false)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(stepTitle(title));
    if (!description.isEmpty()) {
        auto *d = new QLabel(description);
        d->setWordWrap(true);
        if (isLink) {
            // The description is HTML-escaped before it goes into the anchor, so its characters
            // show as text. The href value is never read, since the slot ignores it.
            d->setText(QStringLiteral("<a href=\"n2yo\" style=\"color:%2;\">%1</a>").arg(description.toHtmlEscaped(), dialog_text::link()));
            d->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            // The label is the connection's context, so the connection ends when the label is
            // deleted.
            QObject::connect(d, &QLabel::linkActivated, d, [] { FirstTimeDialog::launchURL(); });
            d->setCursor(Qt::PointingHandCursor);
            // Tab reaches the link and Return opens it: an edge in the text colour shows it has the focus.
            d->setStyleSheet(QStringLiteral("QLabel { border: 2px solid transparent; border-radius: 4px; }"
                                            "QLabel:focus { border-color: %1; }")
                                 .arg(dialog_text::primary()));
        } else {
            d->setStyleSheet(QStringLiteral("color: %1;").arg(dialog_text::muted()));
        }
        v->addWidget(d);
    }
    return box;
}

QWidget *buildNoteItem(const QString &text)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 0);
    // The info glyph only shows as an icon with the icon font set just below.
    auto *icon = new QLabel(QString(QChar(material_icons::info)));
    icon->setFont(material_icons::font(16));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeColors::infoIconColor().name()));
    auto *note = new QLabel(text);
    note->setWordWrap(true);
    QFont f = note->font();
    f.setItalic(true);
    // The note is italic, muted and drawn at 90 % of the label's default size.
    f.setPointSizeF(f.pointSizeF() * 0.9);
    note->setFont(f);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(dialog_text::muted()));
    // AlignTop keeps the icon on the first line when the note wraps; stretch 1 gives the note all
    // spare width.
    h->addWidget(icon, 0, Qt::AlignTop);
    h->addWidget(note, 1);
    return row;
}

QWidget *buildSetupSteps()
{
    auto *panel = new QWidget;
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(5);
    v->addWidget(buildStepItem(globallables::tr(LabelKey::ftStep1Title), globallables::tr(LabelKey::ftStep1Desc)));
    v->addWidget(buildStepItem(globallables::tr(LabelKey::ftStep2Title), globallables::tr(LabelKey::ftStep2Desc)));
    // Only step 3 is a link, to the N2YO page.
    v->addWidget(buildStepItem(globallables::tr(LabelKey::ftStep3Title), globallables::tr(LabelKey::ftStep3Desc), true));
    v->addWidget(buildStepItem(globallables::tr(LabelKey::ftStep4Title), globallables::tr(LabelKey::ftStep4Desc)));
    v->addWidget(buildStepItem(globallables::tr(LabelKey::ftStep5Title), globallables::tr(LabelKey::ftStep5Desc)));
    v->addWidget(buildNoteItem(globallables::tr(LabelKey::ftStep5Note)));
    return panel;
}

} // namespace first_time_dialog_detail

using namespace first_time_dialog_detail;

QCoro::Task<bool> FirstTimeDialog::isFirstTime()
{
    auto prefs = co_await PreferenceStore::instance();
    const auto stored = prefs->getBool(QStringLiteral("first_time_launch"));
    // An absent key counts as first time, so a fresh install shows the dialog; only a stored false
    // hides it.
    co_return !stored.has_value() || *stored;
}

QCoro::Task<> FirstTimeDialog::setNotFirstTime()
{
    auto prefs = co_await PreferenceStore::instance();
    // A false result from setBool becomes a PrefStoreError, which the dialog's button catches and
    // records.
    if (!co_await prefs->setBool(QStringLiteral("first_time_launch"), false))
        throw PrefStoreError("first_time_launch could not be written");
}

void FirstTimeDialog::launchURL()
{
    const QUrl url(n2yoHomePage());
    // If the launcher cannot open the URL, nothing happens and nothing is reported.
    if (url_launcher::canLaunch(url))
        url_launcher::launch(url);
}

QCoro::Task<> FirstTimeDialog::show(QWidget *context)
{
    // Language and direction are fixed when the dialog opens.
    const bool rtl = globallables::isRtlLang(GlobalData::languageCode);
    // Parented to the context's top-level window, or to nothing without a context. The QPointer
    // turns null once WA_DeleteOnClose deletes the dialog.
    QPointer<WelcomeDialog> dialog = new WelcomeDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("firstTimeDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    dialog->setMinimumWidth(380);
    dialog->resize(460, 560);

    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(20, 20, 20, 16);
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The dialog's gradient shows through the scrolling part.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("firstTimeContent"));
    // The object-name selector keeps the transparent background from spreading to the child
    // labels.
    content->setStyleSheet(QStringLiteral("#firstTimeContent { background: transparent; }"));
    auto *v = new QVBoxLayout(content);
    v->setSpacing(12);

    auto *icon = new QLabel;
    icon->setPixmap(app_assets::pixmap(app_assets::appIcon, 48));
    v->addWidget(icon, 0, Qt::AlignHCenter);

    auto *title = new QLabel(globallables::tr(LabelKey::firstTimeTitle) + QStringLiteral("!"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.5);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(dialog_text::primary()));
    v->addWidget(title);

    auto *section = new QLabel(globallables::tr(LabelKey::ftSetupSection));
    section->setAlignment(Qt::AlignCenter);
    section->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; border: 1px solid %2;"
                                          " border-radius: 10px; padding: 6px; background: rgba(255,255,255,0.12);")
                               .arg(dialog_text::primary(), dialog_text::rule()));
    v->addWidget(section);
    v->addWidget(buildSetupSteps());
    v->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *button = new QPushButton(globallables::tr(LabelKey::ftGotItButton));
    button->setObjectName(QStringLiteral("firstTimeGotIt"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    button->setStyleSheet(QStringLiteral("QPushButton { background: #1976D2; color: white; font-weight: bold;"
                                         " border-radius: 8px; padding: 8px; }"));
    outer->addWidget(button);
    // The dialog is the connection's context, so the connection ends with the dialog.
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, button] {
        // Disabled first, so a second click cannot start another write while the first is awaited.
        button->setEnabled(false);
        // The coroutine is started and not awaited. It takes the QPointer by value so it can still
        // check the dialog after the write.
        [](QPointer<WelcomeDialog> d) -> QCoro::Task<> {
            // A store that cannot be opened or written must not trap the operator here:
            // the dialog closes and the failure goes to the diagnostics.
            try {
                co_await FirstTimeDialog::setNotFirstTime();
            } catch (...) {
                DiagnosticsService::instance().recordError(std::current_exception(), QString(),
                                                           QStringLiteral("first-time dialog"));
            }
            // The dialog may be gone by the time the write ends; done is called only if it still
            // exists.
            if (d)
                d->done(QDialog::Accepted);
        }(dialog);
    });

    // open() shows the dialog without blocking. show() then awaits its finished result instead of
    // running a nested loop.
    dialog->open();
    dialog_result::Finished answer(dialog.data());
    co_await answer;
}
