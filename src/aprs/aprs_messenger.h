#pragma once

#include "aprs/aprs_message.h"
#include "platform/clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

enum class AprsOutStatus { sending, acked, rejected, failed };

// One line of the conversation.
struct AprsChatEntry {
    bool outgoing = false;
    QString peer;
    QString text;
    QDateTime time; // local
    std::optional<QString> msgNo;
    std::optional<AprsOutStatus> status; // outgoing only
    int attempts = 0;
};

// The operator's APRS conversation: numbers, sends and retries outgoing
// messages until acknowledged, rejected or given up, acknowledges incoming
// numbered messages and drops duplicates. It never talks to the network itself:
// lines go out through the line sink. changed() follows every visible change.
class AprsMessenger : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 retryInterval = 30000;
    static constexpr int maxAttempts = 5;
    static constexpr qint64 duplicateWindowMs = 30 * 60 * 1000;
    // Sends one raw line; true when it was written.
    using LineSink = std::function<QCoro::Task<bool>(QString line)>;

    explicit AprsMessenger(QString call, QObject *parent = nullptr);
    ~AprsMessenger() override;

    // None when taken and sent once; "not verified" or "invalid" otherwise.
    QCoro::Task<std::optional<QString>> sendMessage(QString to, QString text);
    void onIncoming(const AprsMessage &message);
    bool acksFor(QStringView addressee) const;
    void reset(QString call);
    void setVerified(std::optional<bool> verified);
    void markRead();
    void dispose();

    QString myCall() const { return m_myCall; }
    const QList<AprsChatEntry> &entries() const { return m_entries; }
    int unreadCount() const { return m_unreadCount; }
    std::optional<bool> verified() const { return m_verified; }
    int nextMsgNo() const { return m_nextMsgNo; }
    void setNextMsgNo(int number) { m_nextMsgNo = number; }
    void setLineSink(LineSink sink) { m_lineSink = std::move(sink); }
    bool hasLineSink() const { return static_cast<bool>(m_lineSink); }
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> attempt(QString key, QString line, quint64 epoch);
    void onRetry(const QString &key, const QString &line, quint64 epoch);
    AprsChatEntry *findSending(const QString &key);
    void cancelTimers();
    void runDetached(QCoro::Task<> task);

    QString m_myCall;
    LineSink m_lineSink;
    std::optional<bool> m_verified;
    QList<AprsChatEntry> m_entries;
    QHash<QString, QDateTime> m_seen;
    QHash<QString, TimerHandle> m_retryTimers;
    int m_nextMsgNo = 1;
    int m_unreadCount = 0;
    bool m_disposed = false;
    // Raised by reset, so work of an earlier conversation never touches the new one.
    quint64 m_epoch = 0;
};
