/*
 * Shows the APRS messages dialog: a scrolling list of sent and received entries, then either a
 * composer or a hint line saying why sending is not yet possible. AprsMessagesView throws away its
 * whole content and builds it again on every changed signal from the messenger. The typed texts
 * and the error line live in AprsMessagesViewState, so a rebuild loses nothing. A send goes from
 * the composer through the state's checks to AprsMessenger::sendMessage, and its entry and status
 * word appear through later rebuilds. AprsMessagesPanel::show puts the view in a dialog, marks
 * messages read when the dialog opens and closes, and then hides the on-screen keyboard.
 */
#include "aprs/aprs_messages_panel.h"

#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "utils/theme_colors.h"
#include "utils/upper_case_text_formatter.h"
#include "widgets/dialog_result.h"
#include "widgets/gradient_dialog.h"
#include "widgets/material_icons.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr char16_t kChat = 0xE0B7;
constexpr char16_t kSend = 0xE163;
constexpr char16_t kIncoming = 0xE0B5; // call_received: down and left
constexpr char16_t kOutgoing = 0xE0B2; // call_made: up and right
constexpr QRgb kGreen = 0xFF43A047;
constexpr QRgb kOrange = 0xFFFB8C00;
constexpr QRgb kRed = 0xFFE53935;

QString textColour() { return GlobalData::darkModeEnabled ? QStringLiteral("#F5F5F5") : QStringLiteral("#000000"); }

// Counts user-perceived characters (grapheme clusters) for the counter. An "e" plus a combining
// accent counts 1, and so does an emoji stored as a surrogate pair, while the field's maxLength
// limits UTF-16 units. toNextBoundary returns -1 at the end, which stops the loop.
int perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

// A local 16:05 in a UTC+2 zone shows as "14:05Z".
QString utcTime(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("HH:mm")) + u'Z';
}

} // namespace

std::optional<QCoro::Task<std::optional<QString>>> AprsMessagesViewState::send(AprsMessenger &messenger)
{
    // Only these copies are trimmed; the stored fields keep what was typed.
    const QString to = recipient.trimmed().toUpper();
    const QString text = message.trimmed();
    // The recipient is refused if it is empty, longer than nine characters, or holds an inner
    // space, as in "W1 AW".
    if (to.isEmpty() || to.size() > maxRecipient || to.contains(u' ')) {
        errorText = globallables::tr(LabelKey::aprsMsgBadCall);
        return std::nullopt;
    }
    // The label's {c} placeholder is replaced by the offending character.
    if (const auto bad = aprs_message::aprsForbiddenChar(text)) {
        errorText = globallables::tr(LabelKey::aprsMsgBadChar).replace(QStringLiteral("{c}"), *bad);
        return std::nullopt;
    }
    // An empty text returns none without touching errorText, so an earlier error line stays.
    if (text.isEmpty())
        return std::nullopt;
    // Only a good message clears the error and the message field; the recipient is kept for the
    // next message.
    errorText.reset();
    message.clear();
    return messenger.sendMessage(to, text);
}

QString AprsMessagesViewState::statusWord(AprsOutStatus status)
{
    // Each status maps to its label; the final return covers a value outside the enum.
    switch (status) {
    case AprsOutStatus::sending:
        return globallables::tr(LabelKey::aprsMsgSending);
    case AprsOutStatus::acked:
        return globallables::tr(LabelKey::aprsMsgDelivered);
    case AprsOutStatus::rejected:
        return globallables::tr(LabelKey::aprsMsgRejected);
    case AprsOutStatus::failed:
        return globallables::tr(LabelKey::aprsMsgNoReply);
    }
    return QString();
}

AprsMessagesView::AprsMessagesView(AprsMessenger *messenger, bool hasPasscode, QWidget *parent)
    : QWidget(parent), m_messenger(messenger), m_hasPasscode(hasPasscode)
{
    setObjectName(QStringLiteral("aprsMessagesView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_body = outer;
    // Without a messenger, the view is built once and never refreshed.
    if (m_messenger)
        connect(m_messenger, &AprsMessenger::changed, this, &AprsMessagesView::rebuild);
    rebuild();
}

QWidget *AprsMessagesView::buildEntry(const AprsChatEntry &entry) const
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("aprsMsgEntry"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    auto *arrow = new QLabel;
    // Outgoing rows get an orange up-right arrow and incoming rows a green down-left one, both 18
    // pixels.
    arrow->setPixmap(material_icons::icon(entry.outgoing ? kOutgoing : kIncoming,
                                          QColor::fromRgba(entry.outgoing ? kOrange : kGreen), 18)
                         .pixmap(18, 18));
    arrow->setAlignment(Qt::AlignTop);
    h->addWidget(arrow, 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    v->setSpacing(2);
    QString head = entry.peer + QStringLiteral("  ·  ") + utcTime(entry.time);
    // Only outgoing entries carry a status word after the call and time.
    if (entry.outgoing && entry.status)
        head += QStringLiteral("  ·  ") + AprsMessagesViewState::statusWord(*entry.status);
    auto *header = new QLabel(head);
    header->setObjectName(QStringLiteral("aprsMsgHeader"));
    // Calls and times read left to right in every language.
    header->setLayoutDirection(Qt::LeftToRight);
    header->setTextFormat(Qt::PlainText);
    // U+202A (left-to-right embedding) and U+202C (pop directional formatting) keep call signs and
    // the time in order inside a right-to-left dialog. This replaces the text given in the
    // constructor.
    header->setText(QChar(0x202A) + head + QChar(0x202C));
    QFont hf = header->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 0.85);
    header->setFont(hf);
    header->setStyleSheet(QStringLiteral("color: %1;").arg(textColour()));
    auto *text = new QLabel;
    text->setObjectName(QStringLiteral("aprsMsgText"));
    // Plain text, so any markup in a received message shows as typed characters.
    text->setTextFormat(Qt::PlainText);
    text->setText(entry.text);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(textColour()));
    v->addWidget(header);
    v->addWidget(text);
    h->addLayout(v, 1);
    return row;
}

void AprsMessagesView::rebuild()
{
    // The focused child's object name is saved because the widget itself is about to be replaced;
    // the new content is searched for that name at the end.
    const bool hadFocus = focusWidget() && isAncestorOf(focusWidget());
    const QString focusName = hadFocus ? focusWidget()->objectName() : QString();
    if (m_content) {
        // The old content is hidden at once but deleted later. rebuild can run from a signal of
        // one of its children: returnPressed in the message field reaches sendFromComposer, which
        // calls rebuild. Deleting the sender inside its own signal would leave Qt using a
        // destroyed object.
        m_content->hide();
        m_content->deleteLater();
    }
    // Each rebuild adds fresh content to the outer layout; the old content leaves it when deleted.
    m_content = new QWidget(this);
    m_body->addWidget(m_content);
    auto *v = new QVBoxLayout(m_content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    const QString colour = textColour();

    auto *header = new QHBoxLayout;
    auto *chat = new QLabel;
    chat->setPixmap(material_icons::icon(kChat, QColor(colour), 22).pixmap(22, 22));
    auto *title = new QLabel(globallables::tr(LabelKey::aprsMsgTitle));
    title->setObjectName(QStringLiteral("aprsMsgTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("aprsMsgClose"));
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: 18px; }").arg(colour));
    connect(close, &QToolButton::clicked, this, &AprsMessagesView::closeRequested);
    header->addWidget(chat);
    header->addWidget(title, 1);
    header->addWidget(close);
    v->addLayout(header);

    AprsMessenger *messenger = m_messenger.data();
    const QString myCall = messenger ? messenger->myCall() : QString();
    // The list appears only when there are entries. Otherwise the empty text names the base call,
    // e.g. "N0CALL" for "N0CALL-9".
    if (messenger && !messenger->entries().isEmpty()) {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("aprsMsgList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMaximumHeight(320);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        auto *list = new QWidget;
        list->setStyleSheet(QStringLiteral("background: transparent;"));
        auto *lv = new QVBoxLayout(list);
        lv->setContentsMargins(0, 0, 0, 0);
        for (const AprsChatEntry &e : messenger->entries())
            lv->addWidget(buildEntry(e));
        lv->addStretch(1);
        scroll->setWidget(list);
        v->addWidget(scroll);
        // Newest at the bottom, and the list starts scrolled to it.
        QMetaObject::invokeMethod(scroll, [scroll] { scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum()); },
                                  Qt::QueuedConnection);
    } else {
        auto *empty = new QLabel(globallables::tr(LabelKey::aprsMsgEmpty).replace(QStringLiteral("{call}"),
                                                                               aprs_message::aprsBaseCall(myCall)));
        empty->setObjectName(QStringLiteral("aprsMsgEmpty"));
        empty->setWordWrap(true);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
        v->addWidget(empty);
    }

    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeColors::dialogBorderColor().name()));
    v->addWidget(rule);

    // verified has three states: none while the login reply is awaited, false, and true.
    const std::optional<bool> verified = messenger ? messenger->verified() : std::nullopt;
    // The composer is built only for a confirmed true.
    if (verified == std::optional<bool>(true)) {
        auto *row = new QHBoxLayout;
        auto *to = new QLineEdit(m_state.recipient);
        to->setObjectName(QStringLiteral("aprsMsgTo"));
        to->setPlaceholderText(globallables::tr(LabelKey::aprsMsgTo));
        to->setToolTip(globallables::tr(LabelKey::aprsMsgTo));
        to->setFixedWidth(110);
        // Capped at maxRecipient, the same limit send checks.
        to->setMaxLength(AprsMessagesViewState::maxRecipient);
        to->setValidator(new UpperCaseTextFormatter(to));
        // Asks the on-screen keyboard for capitals without word suggestions.
        to->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
        auto *msg = new QLineEdit(m_state.message);
        msg->setObjectName(QStringLiteral("aprsMsgText"));
        msg->setPlaceholderText(globallables::tr(LabelKey::aprsMsgHint));
        // maxText is in UTF-16 units, like the encoder's 67 limit, so a text typed up to the cap
        // never fails that check.
        msg->setMaxLength(AprsMessagesViewState::maxText);
        auto *counter = new QLabel;
        counter->setObjectName(QStringLiteral("aprsMsgCounter"));
        QFont cf = counter->font();
        cf.setPointSizeF(cf.pointSizeF() * 0.8);
        counter->setFont(cf);
        // A colour of "#000000" means light mode, so the counter uses translucent black; otherwise
        // it uses translucent near-white.
        counter->setStyleSheet(QStringLiteral("color: %1; opacity: 0.6;").arg(colour == u"#000000" ? QStringLiteral("rgba(0,0,0,0.55)") : QStringLiteral("rgba(245,245,245,0.6)")));
        // Shows, for example, "12/67" and is recomputed on every edit of the message field.
        const auto updateCounter = [counter, msg] {
            counter->setText(QString::number(perceivedLength(msg->text())) + u'/' + QString::number(AprsMessagesViewState::maxText));
        };
        updateCounter();
        connect(msg, &QLineEdit::textChanged, counter, updateCounter);
        // Return in the message field sends, just like the button.
        connect(msg, &QLineEdit::returnPressed, this, &AprsMessagesView::sendFromComposer);
        // The state follows every edit, so a rebuild keeps what is being typed.
        connect(to, &QLineEdit::textChanged, this, [this](const QString &t) { m_state.recipient = t; });
        connect(msg, &QLineEdit::textChanged, this, [this](const QString &t) { m_state.message = t; });
        auto *send = new QToolButton;
        send->setObjectName(QStringLiteral("aprsMsgSend"));
        send->setIcon(material_icons::icon(kSend, QColor(colour), 22));
        send->setIconSize(QSize(22, 22));
        send->setAutoRaise(true);
        send->setToolTip(globallables::tr(LabelKey::aprsMsgSend));
        connect(send, &QToolButton::clicked, this, &AprsMessagesView::sendFromComposer);
        row->addWidget(to);
        row->addWidget(msg, 1);
        row->addWidget(counter);
        row->addWidget(send);
        v->addLayout(row);
        // The error line stays under the composer through rebuilds until a good message clears it
        // in m_state.
        if (m_state.errorText) {
            auto *error = new QLabel(*m_state.errorText);
            error->setObjectName(QStringLiteral("aprsMsgError"));
            error->setTextFormat(Qt::PlainText);
            error->setWordWrap(true);
            error->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(kRed).name()));
            v->addWidget(error);
        }
        // Focus goes back to the new widget with the saved object name, so typing continues after
        // a rebuild.
        if (!focusName.isEmpty()) {
            if (auto *w = m_content->findChild<QWidget *>(focusName))
                w->setFocus();
        }
    } else {
        // No passcode shows the need-passcode hint. A passcode with a known false answer shows
        // "unverified", and a passcode with no answer yet shows "checking".
        LabelKey key = LabelKey::aprsMsgNeedPasscode;
        if (m_hasPasscode)
            key = verified.has_value() ? LabelKey::aprsMsgUnverified : LabelKey::aprsMsgChecking;
        // Here {call} gets the full call with its SSID, unlike the empty-list text.
        auto *hint = new QLabel(globallables::tr(key).replace(QStringLiteral("{call}"), myCall));
        hint->setObjectName(QStringLiteral("aprsMsgHintLine"));
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(kOrange).name()));
        v->addWidget(hint);
    }
}

void AprsMessagesView::sendFromComposer()
{
    // The QPointer is null if the messenger has been destroyed.
    if (!m_messenger)
        return;
    // send empties the message field in m_state, so the rebuilt composer comes up empty.
    auto task = m_state.send(*m_messenger);
    // Nothing needs redrawing when an empty text was refused and no error line is pending.
    if (!task && !m_state.errorText)
        return; // an empty message: nothing happens
    // The outcome shows as the new entry and its status word; the send runs on.
    if (task) {
        // The task moves into a shared_ptr that is passed as a parameter to a capture-less
        // coroutine lambda, so the coroutine frame owns it while the send runs. Any exception is
        // swallowed, since the result shows as the entry's status.
        auto shared = std::make_shared<QCoro::Task<std::optional<QString>>>(std::move(*task));
        [](std::shared_ptr<QCoro::Task<std::optional<QString>>> t) -> QCoro::Task<> {
            try {
                co_await std::move(*t);
            } catch (...) {
            }
        }(shared);
    }
    // Redraws with the cleared field or the new error line.
    rebuild();
}

namespace AprsMessagesPanel {

QCoro::Task<> show(QWidget *context, AprsMessenger *messenger, bool hasPasscode)
{
    // The guard turns null if the messenger is destroyed while the dialog is open, and then both
    // markRead calls are skipped.
    QPointer<AprsMessenger> guard(messenger);
    // Messages are marked read on opening and again on closing, so those that arrive while the
    // dialog is open do not stay unread.
    if (guard)
        guard->markRead();
    QWidget *window = context ? context->window() : nullptr;
    QPointer<GradientDialog> dialog = new GradientDialog(window, 12);
    dialog->setObjectName(QStringLiteral("aprsMessagesDialog"));
    // The dialog deletes itself once closed; the QPointer then turns null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(globallables::tr(LabelKey::aprsMsgTitle));
    // A right-to-left language mirrors the dialog, while entry headers keep left-to-right order.
    dialog->setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(16, 24, 16, 24);
    // The view is created without a parent; addWidget reparents it into the dialog.
    auto *view = new AprsMessagesView(messenger, hasPasscode);
    outer->addWidget(view);
    // The view's × button rejects the dialog, which ends the wait below the same way as any other
    // close.
    QObject::connect(view, &AprsMessagesView::closeRequested, dialog, &QDialog::reject);
    dialog->resize(460, 360);
    // open returns at once; the coroutine then waits until the dialog finishes.
    dialog->open();
    dialog_result::Finished answer(dialog.data());
    co_await answer;
    // Runs after the dialog has closed, so the keyboard does not stay up once its field is gone.
    aprs_messages_panel::dismissAprsKeyboard();
    if (guard)
        guard->markRead();
}

} // namespace AprsMessagesPanel

namespace aprs_messages_panel {

void dismissAprsKeyboard()
{
    // Focus is cleared first, then the platform input method is asked to hide.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->hide();
}

} // namespace aprs_messages_panel

#include "moc_aprs_messages_panel.cpp"
