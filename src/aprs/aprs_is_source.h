#pragma once

#include "aprs/aprs_message.h"
#include "aprs/aprs_parser.h"
#include "aprs/aprs_station.h"
#include "platform/bounded_reader.h"
#include "platform/clock.h"
#include "platform/completer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QTcpSocket;

// Outcome of a login: ok, or the reason it failed (never holding the passcode).
struct AprsIsResult {
    bool ok = false;
    QString error;

    static AprsIsResult success() { return {true, QString()}; }
    static AprsIsResult failure(QString why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

// Client of the APRS-IS network: one TCP connection, a one-line login, received
// lines turned into stations, messages, statuses and bulletins, and serialised
// sends. An idle watchdog and up to three silent reconnects hide short outages.
//
// Every signal is delivered from the event loop after the step that added it,
// and only to listeners connected when it was added: connect before open().
// The passcode is written in the login line (the protocol needs it) and nowhere
// else: no error text, log line or diagnostics record carries it.
class AprsIsSource : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 connectTimeoutMs = 8000;
    static constexpr qint64 idleTimeoutMs = 180000;
    static constexpr qint64 sendFlushTimeoutMs = 10000;
    static constexpr int maxSilentReconnects = 3;
    // A peer that sends more than this without a line end cannot grow memory:
    // the overlong line is dropped whole, up to its end.
    static constexpr qsizetype maxLineBytes = AprsParser::maxLineLength;

    explicit AprsIsSource(QObject *parent = nullptr);
    ~AprsIsSource() override;

    // Logs in with the call sign and passcode; completes when the login line is
    // written. Does nothing when disposed or already connected.
    QCoro::Task<AprsIsResult> open(QString callsign, QString passcode);
    // Queues one raw TNC2 line (no line end) behind earlier sends; true when it
    // was written and flushed.
    QCoro::Task<bool> send(QString line);
    // Ends the connection quietly.
    QCoro::Task<> close();
    // Ends the connection for good; every later operation does nothing.
    QCoro::Task<> dispose();

    static QString normalize(QStringView callsign);
    static QString buddyFilterFor(const QString &loginCall);

    std::optional<bool> verified() const { return m_verified; }
    bool connected() const { return m_connected; }
    bool reconnecting() const { return m_reconnecting; }
    bool disposed() const { return m_disposed; }
    int silentReconnects() const { return m_silentReconnects; }
    std::optional<QString> loginCall() const { return m_loginCall; }
    bool hasPasscode() const { return !m_passcode.isEmpty(); }
    // What the link holds unread or unfinished: at most one slice and one line.
    qsizetype bufferedBytes() const;

    // One received line, as read from the socket (also the benchmark's entry).
    void onLine(const QString &line);

Q_SIGNALS:
    void stations(const AprsStation &station);
    void errors(const QString &text);
    void auxiliary(const AprsAuxiliary &record);
    void infos(const QString &text);
    void messages(const AprsMessage &message);
    void verifiedChanged(std::optional<bool> verified);

private:
    QCoro::Task<AprsIsResult> login(quint64 generation);
    QCoro::Task<bool> sendNow(QString line);
    QCoro::Task<> silentReconnect();
    void silentReconnectOrFail(const QString &reason);
    void onIdleTimeout();
    void resetIdleWatchdog();
    void safeClose(const std::optional<QString> &text = std::nullopt);
    void attach(QTcpSocket *socket, quint64 generation);
    void onReadable(quint64 generation);
    void onPeerClosed(quint64 generation);
    void takeBytes(QByteArrayView bytes);
    void handleLine(const QString &line);
    void setVerified(std::optional<bool> value);
    void postError(const QString &text);
    void releaseSocket();
    void runDetached(QCoro::Task<> task);
    QCoro::Task<QString> waitForFlush(QPointer<QTcpSocket> socket, qint64 limitMs);

    QString m_passcode;
    std::optional<QString> m_loginCall;
    std::optional<bool> m_verified;
    QPointer<QTcpSocket> m_socket;
    bool m_connected = false;
    bool m_reconnecting = false;
    bool m_disposed = false;
    int m_silentReconnects = 0;
    quint64 m_generation = 0;
    ClockTimer m_watchdog;
    // The last queued send; the next one starts after it.
    Completer<bool> m_sendChain;
    // Flush waits in progress; a released socket ends them at once.
    std::vector<Completer<QString>> m_flushWaits;

    BoundedLines m_lines{maxLineBytes};
};
