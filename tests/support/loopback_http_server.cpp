/*
 * Serves scripted HTTP replies on a loopback port. onNewConnection gives each socket its own
 * buffer, cuts complete requests out of it, records each one in m_requests and passes it to serve.
 * serve picks the handler whose prefix matches the path longest and writes its reply, which may be
 * delayed, silent, cut off or an abort. Routes are added with route, and requests that match none
 * get the fallback, which is a 404 with "{}" unless setFallback replaces it.
 */
#include "support/loopback_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

QByteArray LoopbackHttpServer::Request::header(const QByteArray &name) const
{
    // Header names match case-insensitively, the first match wins, and a missing header gives an
    // empty array.
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::json(const QByteArray &body, int status, const QByteArray &reason)
{
    Reply r;
    r.status = status;
    r.reason = reason;
    r.body = body;
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::silent()
{
    Reply r;
    r.mode = Mode::silent;
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::closeAtOnce()
{
    Reply r;
    r.mode = Mode::closeAtOnce;
    return r;
}

LoopbackHttpServer::LoopbackHttpServer(QObject *parent) : QObject(parent)
{
    // The default answer for paths that no route matches.
    m_fallback.status = 404;
    m_fallback.reason = "Not Found";
    m_fallback.body = "{}";
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
    // Port 0 lets the system pick a free port, which port() and baseUrl() report.
    m_server.listen(QHostAddress::LocalHost, 0);
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

quint16 LoopbackHttpServer::port() const
{
    return m_server.serverPort();
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LoopbackHttpServer::route(const QByteArray &prefix, Reply reply)
{
    // Wraps a fixed reply as a handler that ignores the request and returns the same reply on
    // every call.
    route(prefix, [reply](const Request &) { return reply; });
}

void LoopbackHttpServer::route(const QByteArray &prefix, std::function<Reply(const Request &)> handler)
{
    // Routes are appended, never replaced, and a later route with the same prefix wins because
    // serve accepts equal lengths.
    m_routes.append({prefix, std::move(handler)});
}

void LoopbackHttpServer::setFallback(Reply reply)
{
    m_fallback = std::move(reply);
}

void LoopbackHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Parented to the server so that sockets still open are destroyed with it.
        socket->setParent(this);
        // Shared with the lambda so that a request split across several reads builds up in one
        // buffer per connection.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // One read may carry several pipelined requests; each pass handles one and removes it
            // from the buffer.
            for (;;) {
                const int headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
                Request req;
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                req.method = first.value(0);
                req.target = first.value(1);
                qsizetype contentLength = 0;
                for (int i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines[i].trimmed();
                    const int colon = line.indexOf(':');
                    // Skips lines with no name before the colon.
                    if (colon <= 0)
                        continue;
                    const QByteArray name = line.left(colon).trimmed();
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    req.headers.append({name, value});
                    if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                        contentLength = value.toLongLong();
                }
                // Waits for the whole body; for example, a header ending at 100 with
                // Content-Length 20 needs 124 bytes.
                if (buffer->size() < headerEnd + 4 + contentLength)
                    return;
                req.body = buffer->mid(headerEnd + 4, contentLength);
                buffer->remove(0, headerEnd + 4 + contentLength);
                m_requests.append(req);
                serve(socket, req);
            }
        });
    }
}

void LoopbackHttpServer::serve(QTcpSocket *socket, const Request &req)
{
    // The query string is ignored for routing but stays in req.target for handlers.
    QByteArray path = req.target;
    const int q = path.indexOf('?');
    if (q >= 0)
        path.truncate(q);
    const std::function<Reply(const Request &)> *best = nullptr;
    qsizetype bestLen = -1;
    for (const auto &[prefix, handler] : m_routes) {
        // With >=, a later route of equal prefix length overrides an earlier one, and an empty
        // prefix matches every path.
        if (path.startsWith(prefix) && prefix.size() >= bestLen) {
            best = &handler;
            bestLen = prefix.size();
        }
    }
    const Reply reply = best ? (*best)(req) : m_fallback;
    // The socket may be gone by the time a delayed send runs, and the QPointer then reads null.
    QPointer<QTcpSocket> guard(socket);
    auto send = [guard, reply] {
        if (!guard)
            return;
        switch (reply.mode) {
        case Reply::Mode::silent:
            return;
        case Reply::Mode::closeAtOnce:
            // Resets the connection at once, so nothing is written.
            guard->abort();
            return;
        default:
            break;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
        out += "Content-Type: " + reply.contentType + "\r\n";
        for (const auto &[k, v] : reply.headers)
            out += k + ": " + v + "\r\n";
        // A truncated reply announces more than it sends: a 10-byte body is announced as 30 bytes,
        // and then the connection closes.
        const qsizetype announced = reply.mode == Reply::Mode::truncated ? reply.body.size() * 2 + 10 : reply.body.size();
        out += "Content-Length: " + QByteArray::number(announced) + "\r\n";
        out += "Connection: keep-alive\r\n\r\n";
        out += reply.body;
        guard->write(out);
        guard->flush();
        if (reply.mode == Reply::Mode::truncated)
            guard->disconnectFromHost();
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, send);
    else
        send();
}

#include "moc_loopback_http_server.cpp"
