#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <stdexcept>

struct HttpResponse {
    int status = 0;
    QByteArray reason;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray &name) const;
};

// A transport failure. The text names the kind in the words callers sort by
// ("TimeoutException", "SocketException", "Failed host lookup",
// "HandshakeException", "Certificate") and never holds the request address.
class HttpError : public std::runtime_error {
public:
    enum class Kind { timeout, socket, hostLookup, handshake, certificate, cancelled, other };
    HttpError(Kind kind, const QString &text);
    Kind kind() const { return m_kind; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// HTTP client for the web services. Every reply with a status, whatever the
// status, is a response; only transport failures throw HttpError.
class HttpClient : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    static QByteArray userAgent();

    // timeoutMs bounds the whole exchange; 0 means no limit. Arguments are taken
    // by value (cheap, implicitly shared): the task may outlive the caller's temporaries.
    QCoro::Task<HttpResponse> get(QUrl url, Headers headers = {}, qint64 timeoutMs = 30000);
    QCoro::Task<HttpResponse> send(QByteArray verb, QUrl url, Headers headers, QByteArray body, qint64 timeoutMs);
    // Aborts every request in flight.
    void close();
    // A reply whose body grows past bytes is aborted and fails with HttpError
    // (kind other); 0, the default, means no limit.
    void setBodyLimit(qint64 bytes) { m_bodyLimit = bytes; }

private:
    QNetworkAccessManager *m_nam;
    qint64 m_bodyLimit = 0;
};
