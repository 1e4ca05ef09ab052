#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// A TCP peer on 127.0.0.1 for line-based daemon protocols: it records what the
// client sends and, when a reply table is set, answers each received line.
class LoopbackLinePeer : public QObject {
    Q_OBJECT
public:
    // Answer for one received line (without its end mark); nullopt: stay silent.
    using Responder = std::function<std::optional<QByteArray>(const QByteArray &line)>;

    LoopbackLinePeer();
    ~LoopbackLinePeer() override;

    quint16 port() const { return m_server.serverPort(); }
    void setResponder(Responder responder) { m_responder = std::move(responder); }

    // Bytes received on every connection so far, and the complete lines among them.
    QByteArray received() const { return m_received; }
    QList<QByteArray> receivedLines() const;
    int connections() const { return m_connections; }
    // Connections still open from the client's side (with keepEarlierClients).
    int liveConnections() const;
    // A new connection normally replaces the earlier one (closed here); kept,
    // the earlier ones stay open until their client closes them, so a test can
    // see a client that forgot to.
    void setKeepEarlierClients(bool keep) { m_keepEarlier = keep; }
    bool hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }

    void send(const QByteArray &bytes);
    // Closes the current client connection from this side.
    void closeClient();
    // Drops the current client connection at once (a reset, not an orderly close).
    void abortClient();
    // Stops listening; a later connect is refused.
    void stopListening() { m_server.close(); }

    // How a connection is cut before the peer says a word, as hamlib's daemons cut
    // one they accept while closing a leaving client's socket twice.
    enum class Cut {
        closeOnArrival, // an orderly close as soon as it is accepted
        resetOnFirstLine, // a reset once the client has written
    };
    // The next n connections are cut, and so is any that arrives within busyMs
    // of one of them, while the daemon is still busy closing.
    void cutConnections(int n, Cut how = Cut::closeOnArrival, int busyMs = 0)
    {
        m_cuts = n;
        m_cutHow = how;
        m_busyMs = busyMs;
    }

    // Cuts the next n connections when the client sends a line that starts with
    // `line`, as the daemons do when their second close of a leaving client's
    // socket lands after the new connection's first answers: before that line is
    // answered or just after, by an orderly close or (before the answer) a reset.
    enum class Moment {
        asked,      // closed instead of answering
        resetAsked, // reset instead of answering
        answered,   // answered, then closed
    };
    void cutWhenAsked(QByteArray line, int n, Moment moment = Moment::asked)
    {
        m_cutLine = std::move(line);
        m_lineCuts = n;
        m_cutMoment = moment;
    }

    // Spins the event loop until pred holds or timeoutMs of real time pass.
    static bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 5000);

private:
    void cut(QTcpSocket *socket);
    // Ends the current client connection mid-way; what it sends after is not read.
    void endClient(bool reset);
    static void reset(QTcpSocket *socket);
    void onLine(const QByteArray &line);

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_received;
    QByteArray m_partial;
    Responder m_responder;
    int m_connections = 0;
    bool m_keepEarlier = false;
    int m_cuts = 0;
    Cut m_cutHow = Cut::closeOnArrival;
    int m_busyMs = 0;
    QElapsedTimer m_sinceCut;
    QByteArray m_cutLine;
    int m_lineCuts = 0;
    Moment m_cutMoment = Moment::asked;
    QList<QPointer<QTcpSocket>> m_open;
};
