/*
 * Sends HTTP requests through one QNetworkAccessManager and turns each reply into an HttpResponse
 * or an HttpError. send builds the request, arms an optional whole-exchange timeout through Clock
 * and an optional body-size cap, awaits the finished signal, then sorts the outcome in a fixed
 * order: reply gone, timeout, too large, no status, broken transfer, response. The timeout and the
 * cap both abort the reply, and their flags tell those aborts apart from transport failures. close
 * aborts every reply still alive.
 */
#include "platform/http_client.h"

#include "platform/clock.h"
#include "utils/error_sanitizer.h"
#include "utils/secret_redaction.h"

#include <QCoroSignal>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

QByteArray HttpResponse::header(const QByteArray &name) const
{
    // Names compare case-insensitively; the first match wins and a missing header gives an empty
    // array.
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

HttpError::HttpError(Kind kind, const QString &text) : std::runtime_error(text.toStdString()), m_kind(kind) {}

HttpClient::HttpClient(QObject *parent) : QObject(parent), m_nam(new QNetworkAccessManager(this))
{
    // Redirects are followed except from HTTPS to HTTP.
    m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpClient::~HttpClient() = default;

QByteArray HttpClient::userAgent()
{
    return QByteArrayLiteral("Pelorin/" PELORIN_VERSION);
}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, Headers headers, qint64 timeoutMs)
{
    auto exchange = send(QByteArrayLiteral("GET"), std::move(url), std::move(headers), QByteArray(), timeoutMs);
    co_return co_await std::move(exchange);
}

void HttpClient::close()
{
    const auto replies = m_nam->findChildren<QNetworkReply *>();
    for (auto *r : replies)
        r->abort();
}

namespace {
HttpError transportError(QNetworkReply::NetworkError code, const QString &qtText, const QUrl &url)
{
    // Qt's own text may carry the whole address, decoded: it goes as one token
    // (a blank in a key would cut a pattern short), and only the sanitised rest is kept.
    const QString detail = error_sanitizer::sanitiseError(secret_redaction::redactRequest(qtText, url));
    switch (code) {
    case QNetworkReply::HostNotFoundError:
        return HttpError(HttpError::Kind::hostLookup, QStringLiteral("Failed host lookup: ") + detail);
    case QNetworkReply::SslHandshakeFailedError:
        // Qt reports every handshake failure with one code; a certificate refusal is told apart
        // only by this word in Qt's text, matching "Certificate" or "certificate".
        if (qtText.contains(QLatin1String("ertificate")))
            return HttpError(HttpError::Kind::certificate, QStringLiteral("HandshakeException: Certificate refused: ") + detail);
        return HttpError(HttpError::Kind::handshake, QStringLiteral("HandshakeException: ") + detail);
    case QNetworkReply::TimeoutError:
        return HttpError(HttpError::Kind::timeout, QStringLiteral("TimeoutException: ") + detail);
    case QNetworkReply::OperationCanceledError:
        // No text from Qt is carried, so nothing of the address can leak through it.
        return HttpError(HttpError::Kind::cancelled, QStringLiteral("Request cancelled"));
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpError(HttpError::Kind::socket, QStringLiteral("SocketException: ") + detail);
    default:
        return HttpError(HttpError::Kind::other, QStringLiteral("HttpException: ") + detail);
    }
}
} // namespace

QCoro::Task<HttpResponse> HttpClient::send(QByteArray verb, QUrl url, Headers headers, QByteArray body, qint64 timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    for (const auto &[k, v] : headers)
        request.setRawHeader(k, v);

    // QPointer lets the lambdas and the code after the await see whether the reply still exists.
    QPointer<QNetworkReply> reply = m_nam->sendCustomRequest(request, verb, body);
    auto timedOut = std::make_shared<bool>(false);
    TimerHandle timer;
    if (timeoutMs > 0) {
        // A limit on the whole exchange, not just on silence.
        timer = Clock::instance().callLater(timeoutMs, reply, [reply, timedOut] {
            *timedOut = true;
            if (reply)
                reply->abort();
        });
    }
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 limit = m_bodyLimit;
    if (limit > 0) {
        // Aborts on the first progress report past the limit, by bytes received or by the
        // announced total. Example: a limit of 1000 with a total of 5000 announced aborts before
        // 1000 bytes arrive. The flag keeps it to one abort.
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge, limit](qint64 received, qint64 total) {
            if ((received > limit || total > limit) && reply && !*tooLarge) {
                *tooLarge = true;
                reply->abort();
            }
        });
    }
    // A reply that has already finished will not emit finished again, so awaiting it would never
    // resume.
    if (!reply->isFinished()) {
        auto finished = qCoro(reply.data(), &QNetworkReply::finished);
        co_await std::move(finished);
    }
    // Cancelled so the timer cannot fire later and abort or flag a reply whose outcome is already
    // being read.
    timer.cancel();
    if (!reply)
        throw HttpError(HttpError::Kind::cancelled, QStringLiteral("Request cancelled"));
    // From here the reply is deleted later on every exit, whether by throw or by return.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply.data(), [](QNetworkReply *r) { r->deleteLater(); });

    if (*timedOut)
        throw HttpError(HttpError::Kind::timeout, QStringLiteral("TimeoutException: the request took longer than %1 ms").arg(timeoutMs));

    if (*tooLarge)
        throw HttpError(HttpError::Kind::other, QStringLiteral("HttpException: the reply is larger than %1 bytes").arg(limit));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP response arrived at all, such as a failed lookup, connect or
    // handshake.
    if (!status.isValid())
        throw transportError(reply->error(), reply->errorString(), url);
    // A status line followed by a broken transfer (connection lost, aborted)
    // leaves a partial body: that is a transport failure, not a response.
    // Qt's errors below 100 are the network-layer ones; HTTP statuses map to others.
    if (reply->error() != QNetworkReply::NoError && reply->error() < 100)
        throw transportError(reply->error(), reply->errorString(), url);

    HttpResponse out;
    out.status = status.toInt();
    out.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    out.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        out.headers.append(pair);
    co_return out;
}

#include "moc_http_client.cpp"
