#pragma once

#include "platform/bounded_reader.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTcpSocket;

// What a transport step came to: ok, or the reason it did not happen.
struct RigctldTransportResult {
    bool ok = false;
    QString error;

    static RigctldTransportResult success() { return {true, QString()}; }
    static RigctldTransportResult failure(QString why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

// Newline-framed text over one TCP connection to a hamlib daemon (rigctld for
// the radio, rotctld for the rotator). It knows nothing of either protocol and
// never reconnects by itself: its client does, on the same object.
//
// lines and errors are delivered from the event loop after the step that
// posted them. A connection reports at most one loss.
class RigctldTransport : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kConnectTimeoutMs = 3000;
    // hamlib 4.5's daemons close a leaving client's socket twice, and so cut a
    // connection they accept in that moment: before saying a word or, on a busy
    // machine, after its first answers. Their clients open a connection cut
    // before the handshake is done once more after this pause, by when the
    // daemon is done with the old one.
    static constexpr qint64 kReopenPauseMs = 100;
    // A peer that sends more than this without an end mark is talking nonsense;
    // the overlong line is dropped up to its end mark.
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;
    // A daemon's longest answer (its state dump) is a few kilobytes; a reply's
    // body is cut at the first line that would pass this bound.
    static constexpr qsizetype kMaxReplyChars = 64 * 1024;

    // Adds a line to a reply's body unless the body was cut or would pass the
    // bound; held counts the body's characters.
    static void addReplyLine(QStringList &body, qsizetype &held, const QString &line);

    RigctldTransport(QString host, int port, QObject *parent = nullptr);
    ~RigctldTransport() override;

    QString host() const { return m_host; }
    int port() const { return m_port; }

    // Drops any open connection quietly, then opens a new one within 3 s.
    // Fails with the socket's error (after posting "Could not reach rig control
    // at host:port." on errors), with "connect() overtaken by teardown" when a
    // close, a newer connect or dispose came first, or with
    // "RigctldTransport used after dispose()".
    QCoro::Task<RigctldTransportResult> connect();
    // Writes text and one LF in UTF-8. Fails with "sendLine() while not
    // connected" and writes nothing when there is no connection.
    RigctldTransportResult sendLine(const QString &text);
    bool isConnected() const { return m_connected; }
    // True when the peer ended the last connection: it closed or reset it, or a
    // write to it failed. False after a connection this side closed.
    bool lostByPeer() const { return m_lostByPeer; }
    // Drops the connection without a message; safe at any time.
    void closeConnection();
    // Ends the transport for good; later calls do nothing.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    // What the link holds unread or unfinished: at most one slice and one line.
    qsizetype bufferedBytes() const;

Q_SIGNALS:
    // One received line without its end mark (empty lines included).
    void lines(const QString &line);
    // Loss and reachability messages.
    void errors(const QString &message);

private:
    void attach(QTcpSocket *socket, quint64 generation);
    void onReadable(quint64 generation);
    void onPeerClosed(quint64 generation);
    void takeBytes(QByteArrayView bytes);
    void postLine(QByteArray bytes);
    void reportLoss(quint64 generation, const QString &message);
    void releaseSocket();
    void post(const QString &message);

    const QString m_host;
    const int m_port;
    QPointer<QTcpSocket> m_socket;
    bool m_connected = false;
    bool m_disposed = false;
    bool m_lostByPeer = false;
    quint64 m_generation = 0;
    // Raised by connect, closeConnection and dispose but not by a loss, so the
    // last line of a peer that closed still reaches the listeners.
    quint64 m_lineEpoch = 0;

    BoundedLines m_lines{kMaxLineBytes};
};
