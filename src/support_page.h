#pragma once

#include "utils/rebuild_all_descendants.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

namespace support_page {

inline const QString supportAddress = QStringLiteral("support@pelorin.app");
inline const QString subject = QStringLiteral("Support Request from Pelorin App");

// The trimmed text, or nothing when it is absent or blank.
std::optional<QString> providedOrNull(const std::optional<QString> &text);
QString buildSupportEmailBody(const std::optional<QString> &callsign, const QString &utcTime,
                              const std::optional<QString> &email, const QString &message);
// "2025-03-07 09:05:02 UTC".
QString utcDateTimeText(const QDateTime &moment);
// UTF-8 percent-encoding that keeps letters, digits and - _ . ! ~ * ' ( ).
QByteArray encodeUriComponent(const QString &text);
QUrl mailtoUrl(const QString &body);

} // namespace support_page

// Writes a question to the maker and hands it, with the operator's details,
// to the system's mail application; it sends nothing itself.
class SupportPage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    explicit SupportPage(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSending() const { return m_sending; }
    const std::optional<QString> &email() const { return m_email; }
    const std::optional<QString> &callsign() const { return m_callsign; }
    QPlainTextEdit *messageField() const { return m_message; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *detailsLabel() const { return m_details; }

    static QString getCurrentUTCDateTime();
    void sendSupportRequest();
    void rebuild() override;

    static constexpr int closeDelayMs = 1000;

Q_SIGNALS:
    // The page asks to be closed (Cancel, or a second after the mail application opened).
    void closeRequested();

private:
    void loadUserData();
    void showSnackBar(const QString &text);
    void setSending(bool sending);
    void close();

    bool m_loading = true;
    bool m_sending = false;
    std::optional<QString> m_email;
    std::optional<QString> m_callsign;
    QStackedLayout *m_stack;
    QLabel *m_heading;
    QLabel *m_details;
    QPlainTextEdit *m_message;
    QPushButton *m_cancel;
    QPushButton *m_send;
    QLabel *m_copyright;
};
