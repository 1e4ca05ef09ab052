#pragma once

#include "aprs/aprs_messenger.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The composer's state: the two fields' texts and the error line.
class AprsMessagesViewState {
public:
    static constexpr int maxRecipient = 9;
    // UTF-16 units, as the encoder counts them, so a typed text is never refused whole.
    static constexpr int maxText = 67;

    QString recipient;
    QString message;
    std::optional<QString> errorText;

    // Checks the fields and hands a good message to the messenger; the message
    // field is emptied, the recipient kept. Returns the send, or none.
    std::optional<QCoro::Task<std::optional<QString>>> send(AprsMessenger &messenger);

    static QString statusWord(AprsOutStatus status);
};

// The dialog's content: the conversation, the hint or the composer. Rebuilt
// whenever the messenger tells of a change.
class AprsMessagesView : public QWidget {
    Q_OBJECT
public:
    AprsMessagesView(AprsMessenger *messenger, bool hasPasscode, QWidget *parent = nullptr);

    AprsMessenger *messenger() const { return m_messenger; }
    bool hasPasscode() const { return m_hasPasscode; }
    const AprsMessagesViewState &state() const { return m_state; }

Q_SIGNALS:
    void closeRequested();

private:
    void rebuild();
    void sendFromComposer();
    QWidget *buildEntry(const AprsChatEntry &entry) const;

    QPointer<AprsMessenger> m_messenger;
    bool m_hasPasscode;
    AprsMessagesViewState m_state;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
};

namespace AprsMessagesPanel {
// Opens the messages dialog over context; completes when it is closed.
QCoro::Task<> show(QWidget *context, AprsMessenger *messenger, bool hasPasscode);
} // namespace AprsMessagesPanel

namespace aprs_messages_panel {
// Takes the input focus away and asks the platform to hide its on-screen keyboard.
void dismissAprsKeyboard();
} // namespace aprs_messages_panel
