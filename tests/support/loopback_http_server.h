#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>

// An HTTP/1.1 server on 127.0.0.1 that serves canned replies and records every request.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query exactly as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };

    struct Reply {
        enum class Mode { normal, silent, closeAtOnce, truncated };
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        Mode mode = Mode::normal;
        int delayMs = 0;

        static Reply json(const QByteArray &body, int status = 200, const QByteArray &reason = "OK");
        static Reply silent();
        static Reply closeAtOnce();
    };

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    quint16 port() const;
    QString baseUrl() const; // http://127.0.0.1:<port>

    // Replies to requests whose path (without query) starts with prefix; the longest prefix wins,
    // and of equal ones the latest, so that a test can change the reply of a route.
    void route(const QByteArray &prefix, Reply reply);
    // Computes the reply from the request.
    void route(const QByteArray &prefix, std::function<Reply(const Request &)> handler);
    // Used when no route matches (default: 404).
    void setFallback(Reply reply);

    // A reference, not a copy: `requests().first()` on a returned copy would
    // detach it and hand out a reference into a temporary.
    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    void onNewConnection();
    void serve(class QTcpSocket *socket, const Request &req);

    QTcpServer m_server;
    QList<QPair<QByteArray, std::function<Reply(const Request &)>>> m_routes;
    Reply m_fallback;
    QList<Request> m_requests;
};
