/*
 * Lets the operator write a support message, then builds a mail body with their stored email,
 * their callsign and the current UTC time, and opens it as a mailto link through the URL launcher.
 * The page is a stacked layout: a spinner shows while loadUserData() reads the preference store,
 * then the form appears. rebuild() redraws every text, colour, enabled state and the stack index
 * from m_loading, m_sending, m_email and m_callsign, so each change of those ends in a rebuild.
 * Sending disables both buttons until the launch attempt returns, and a successful launch closes
 * the page after closeDelayMs.
 */
#include "support_page.h"

#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "myapp.h"
#include "platform/clock.h"
#include "platform/preference_store.h"
#include "platform/url_launcher.h"
#include "utils/error_sanitizer.h"
#include "widgets/app_snackbar.h"
#include "widgets/background.h"
#include "widgets/info_page_parts.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace support_page {

std::optional<QString> providedOrNull(const std::optional<QString> &text)
{
    // An absent or whitespace-only value gives nothing; "  abc  " gives "abc".
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

QString buildSupportEmailBody(const std::optional<QString> &callsign, const QString &utcTime,
                              const std::optional<QString> &email, const QString &message)
{
    const QString notProvided = QStringLiteral("Not provided");
    // The body contains the subject, a blank line, the user details, another blank line and the
    // trimmed message. A missing email or callsign reads "Not provided" in English, while the
    // on-screen text is translated.
    QStringList lines{
        subject,
        QString(),
        QStringLiteral("User Information:"),
        QStringLiteral("Email: ") + providedOrNull(email).value_or(notProvided),
        QStringLiteral("Callsign: ") + providedOrNull(callsign).value_or(notProvided),
        QStringLiteral("App version: 6.0.0+60"),
        QStringLiteral("Date and Time: ") + utcTime,
        QString(),
        QStringLiteral("Support Request Details:"),
        message.trimmed(),
    };
    return lines.join(QLatin1Char('\n'));
}

QString utcDateTimeText(const QDateTime &moment)
{
    const QDateTime utc = moment.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    // The year is not padded; the other fields are padded to two digits, so 9:05:02 becomes
    // "09:05:02".
    return QStringLiteral("%1-%2-%3 %4:%5:%6 UTC")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QByteArray encodeUriComponent(const QString &text)
{
    // QUrl::toPercentEncoding keeps ASCII letters, digits and - . _ ~ by default, and the extra
    // set adds ! * ' ( ). A space becomes %20, not +.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()"));
}

QUrl mailtoUrl(const QString &body)
{
    // The link is assembled from bytes that are already encoded, so QUrl parses them as they are
    // instead of encoding them again.
    const QByteArray link = QByteArrayLiteral("mailto:") + supportAddress.toUtf8() + QByteArrayLiteral("?subject=")
        + encodeUriComponent(subject) + QByteArrayLiteral("&body=") + encodeUriComponent(body);
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

} // namespace support_page

SupportPage::SupportPage(QWidget *parent)
    : QWidget(parent), m_stack(new QStackedLayout), m_heading(new QLabel), m_details(new QLabel),
      m_message(new QPlainTextEdit), m_cancel(new QPushButton), m_send(new QPushButton), m_copyright(nullptr)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *host = new QWidget;
    host->setLayout(m_stack);
    outer->addWidget(new Background(host, this));

    auto *spinnerPage = new QWidget;
    auto *sp = new QVBoxLayout(spinnerPage);
    sp->addStretch(1);
    sp->addWidget(info_page_parts::spinner(spinnerPage), 0, Qt::AlignCenter);
    sp->addStretch(1);
    // The spinner is stack index 0 and the form is index 1; rebuild() chooses between them by that
    // order.
    m_stack->addWidget(spinnerPage);

    auto *form = new QWidget;
    auto *col = new QVBoxLayout(form);
    col->setContentsMargins(16, 16, 16, 12);
    col->setSpacing(0);
    // rebuild() finds this panel by its object name to restyle it, and the same name is the
    // stylesheet's selector.
    auto *panel = new QFrame(form);
    panel->setObjectName(QStringLiteral("supportDetails"));
    auto *pc = new QVBoxLayout(panel);
    pc->setContentsMargins(14, 12, 14, 12);
    pc->setSpacing(6);
    m_heading->setObjectName(QStringLiteral("supportHeading"));
    m_details->setObjectName(QStringLiteral("supportDetailsText"));
    m_details->setTextFormat(Qt::RichText);
    pc->addWidget(m_heading);
    pc->addWidget(m_details);
    col->addWidget(panel);
    col->addSpacing(16);
    m_message->setObjectName(QStringLiteral("supportMessage"));
    m_message->setFrameShape(QFrame::NoFrame);
    col->addWidget(m_message, 1);
    col->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_cancel->setObjectName(QStringLiteral("supportCancel"));
    m_send->setObjectName(QStringLiteral("supportSend"));
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_send, 1);
    col->addLayout(buttons);
    col->addSpacing(16);
    m_copyright = info_page_parts::copyrightNotice(form);
    col->addWidget(m_copyright);
    m_stack->addWidget(form);

    connect(m_cancel, &QPushButton::clicked, this, &SupportPage::close);
    connect(m_send, &QPushButton::clicked, this, &SupportPage::sendSupportRequest);
    // m_loading starts true, so this first rebuild shows the spinner until the user data arrives.
    rebuild();
    loadUserData();
}

QString SupportPage::getCurrentUTCDateTime()
{
    return support_page::utcDateTimeText(Clock::instance().nowUtc());
}

void SupportPage::loadUserData()
{
    QPointer<SupportPage> self(this);
    // The lambda is a coroutine called at once. self is passed by value so it lives in the
    // coroutine frame, not in the lambda object, which is gone after this statement.
    [](QPointer<SupportPage> self) -> QCoro::Task<> {
        std::shared_ptr<PreferenceStore> store;
        try {
            store = co_await PreferenceStore::instance();
        } catch (...) {
            // If the store cannot be obtained, email and callsign stay absent, and the page still
            // leaves the loading state below.
            store = nullptr;
        }
        // The page may have been deleted while the store was being awaited.
        if (!self)
            co_return;
        if (store) {
            try {
                self->m_email = support_page::providedOrNull(store->getString(QStringLiteral("default_email")));
                self->m_callsign = support_page::providedOrNull(store->getString(QStringLiteral("default_callsign")));
            } catch (...) {
                self->m_email.reset();
                self->m_callsign.reset();
            }
        }
        // The loading flag is cleared on every path that reaches here, including store failures.
        self->m_loading = false;
        self->rebuild();
    }(self);
}

void SupportPage::rebuild()
{
    const bool rtl = globallables::isRtlLang(GlobalData::languageCode);
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const QString text = info_page_parts::textColor().name();
    m_heading->setText(globallables::tr(LabelKey::supportYourDetailsHeading));
    QFont hf = m_heading->font();
    hf.setBold(true);
    hf.setPointSizeF(12 * GlobalData::fontScale);
    m_heading->setFont(hf);
    m_heading->setStyleSheet(QStringLiteral("color: %1;").arg(text));
    const QString notProvided = globallables::tr(LabelKey::supportNotProvided);
    auto row = [&](const char *label, const QString &value) {
        // Values are HTML-escaped because the label renders rich text; the captions are fixed
        // English strings.
        return QStringLiteral("<b>%1</b>&nbsp;&nbsp;%2").arg(QLatin1String(label), value.toHtmlEscaped());
    };
    const QString rows = QStringList{row("Email:", m_email.value_or(notProvided)), row("Callsign:", m_callsign.value_or(notProvided)),
                                     row("UTC Time:", getCurrentUTCDateTime())}
                             .join(QStringLiteral("<br>"));
    // Each row opens with an English caption, which would set it left to right
    // on the left of a right-to-left page.
    m_details->setText(rtl ? QStringLiteral("<div dir=\"rtl\" align=\"right\">%1</div>").arg(rows) : rows);
    m_details->setStyleSheet(QStringLiteral("color: %1;").arg(text));
    m_message->setPlaceholderText(globallables::tr(LabelKey::supportComposeHint));
    m_message->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border-radius: 10px; padding: 8px; }")
                                 .arg(info_page_parts::cardColor().name(QColor::HexArgb), text));
    findChild<QFrame *>(QStringLiteral("supportDetails"))
        ->setStyleSheet(QStringLiteral("#supportDetails { background: %1; border-radius: 10px; }")
                            .arg(info_page_parts::cardColor().name(QColor::HexArgb)));
    m_cancel->setText(globallables::tr(LabelKey::btnCancel));
    // While a send is in progress, the send button shows an ellipsis and both buttons are
    // disabled.
    m_send->setText(m_sending ? QStringLiteral("…") : globallables::tr(LabelKey::btnSend));
    m_cancel->setEnabled(!m_sending);
    m_send->setEnabled(!m_sending);
    m_copyright->setText(info_page_parts::copyrightText());
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
}

void SupportPage::setSending(bool sending)
{
    m_sending = sending;
    rebuild();
}

void SupportPage::showSnackBar(const QString &text)
{
    AppSnackBar::autoTone(this, text, 2000);
}

void SupportPage::close()
{
    Q_EMIT closeRequested();
    // Only while this page is the one showing: a page already left closes nothing else.
    if (MyApp *app = MyApp::instance(); app && app->isAncestorOf(this) && isVisible())
        app->pop();
}

void SupportPage::sendSupportRequest()
{
    const QString message = m_message->toPlainText().trimmed();
    // A message that is empty after trimming only shows a hint; nothing is built or launched.
    if (message.isEmpty()) {
        showSnackBar(globallables::tr(LabelKey::supportSnackPleaseEnter));
        return;
    }
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    setSending(true);
    QPointer<SupportPage> self(this);
    try {
        const QString body = support_page::buildSupportEmailBody(m_callsign, getCurrentUTCDateTime(), m_email, message);
        const QUrl url = support_page::mailtoUrl(body);
        // launch() is not tried when canLaunch() says no, and both failures show the same
        // snackbar.
        const bool opened = url_launcher::canLaunch(url) && url_launcher::launch(url);
        if (!self)
            return;
        setSending(false);
        if (opened) {
            showSnackBar(globallables::tr(LabelKey::supportSnackOpeningEmail));
            // The delayed close has the page as its context and checks self again, so a page
            // deleted within the second closes nothing.
            Clock::instance().callLater(closeDelayMs, this, [self] {
                if (self)
                    self->close();
            });
        } else {
            showSnackBar(globallables::tr(LabelKey::supportEmailLaunchFailed));
        }
    } catch (const std::exception &e) {
        // Only std::exception is caught, and its text is sanitised before it is shown.
        if (!self)
            return;
        setSending(false);
        showSnackBar(globallables::tr(LabelKey::lblError) + QStringLiteral(": ")
                     + error_sanitizer::sanitiseError(QString::fromUtf8(e.what())));
    }
}

#include "moc_support_page.cpp"
