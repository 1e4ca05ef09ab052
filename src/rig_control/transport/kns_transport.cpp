/*
 * Runs the connect-and-login exchange of a network command server over a TCP socket, then leaves
 * the socket to the base transport as a plain byte stream. handshake writes "##CN;", waits for the
 * connect answer, writes the login frame and waits for the login answer. readHandshake and scan
 * fill both waits from the bytes gathered in m_handshake, and a timer of kAnswerTimeoutMs bounds
 * each wait. Every socket callback carries the generation it was made for and does nothing once
 * the base transport has moved on. attached then passes leftover bytes on and starts the
 * keep-alive, while closeConnection and failWaits end any wait still open.
 */
#include "rig_control/transport/kns_transport.h"

#include "platform/bounded_reader.h"

#include <QPointer>
#include <QTcpSocket>

namespace kns_transport_detail {

const QString kWriteFailed = QStringLiteral("Rig connection write failed.");
const QByteArray kConnectRequest = QByteArrayLiteral("##CN;");
const QByteArray kKeepAlive = QByteArrayLiteral("PS;");

// Printable ASCII without the frame's end mark.
bool fitsFrame(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || c == QLatin1Char(';'))
            return false;
    return true;
}

// Width of one length field in the login frame. For n=5, ts890 gives "05" and ts990 gives "5".
// n=123 gives "123" for both, because rightJustified pads but does not cut by default.
QByteArray length(qsizetype n, KnsVariant variant)
{
    const QByteArray digits = QByteArray::number(n);
    return variant == KnsVariant::ts890 ? digits.rightJustified(2, '0') : digits;
}

// A handshake write that failed: one loss text, and connect fails with why.
RigByteTransportResult writeFailure(const QString &why)
{
    return {false, why, RigTransportFailure{kWriteFailed, false}};
}

} // namespace kns_transport_detail

using namespace kns_transport_detail;

namespace kns_transport {

QString name(KnsVariant variant)
{
    return variant == KnsVariant::ts990 ? QStringLiteral("KnsVariant.ts990") : QStringLiteral("KnsVariant.ts890");
}

KnsVariant variantForProfileId(const QString &profileId)
{
    // Example: "TS-990S" lowers to "ts-990s" and gives ts990. Any id without "990", the empty id
    // included, gives ts890.
    return profileId.toLower().contains(QLatin1String("990")) ? KnsVariant::ts990 : KnsVariant::ts890;
}

} // namespace kns_transport

KnsTransport::KnsTransport(bool fullRights, QString host, int port, QString username, QString password,
                           KnsVariant variant, QObject *parent)
    : TcpByteTransport({.className = QStringLiteral("KnsTransport"),
                        .unreachablePrefix = QStringLiteral("Could not reach Kenwood KNS at ")},
                       std::move(host), port, parent),
      m_fullRights(fullRights), m_username(std::move(username)), m_password(std::move(password)), m_variant(variant)
{
}

KnsTransport::~KnsTransport()
{
    // Ends any open connect or login wait, so a coroutine suspended on one resumes instead of
    // waiting on a destroyed object.
    failWaits(QStringLiteral("KNS connection closed"));
}

QString KnsTransport::refusedText() const
{
    return QStringLiteral("Kenwood KNS refused the connection at ") + host() + QLatin1Char(':') + QString::number(port())
        + QLatin1Char('.');
}

std::optional<QByteArray> KnsTransport::buildLoginFrame(bool fullRights, const QString &username,
                                                        const QString &password, KnsVariant variant)
{
    if (!fitsFrame(username) || !fitsFrame(password))
        return std::nullopt;
    // The rights digit is '0' for full rights and '1' otherwise. With full rights, user "ab",
    // password "xyz" and ts890 this gives "##ID00203abxyz;", and ts990 gives "##ID023abxyz;".
    // size() equals the byte count and toLatin1 is exact only because fitsFrame let through
    // printable ASCII alone.
    return QByteArrayLiteral("##ID") + (fullRights ? '0' : '1') + length(username.size(), variant)
        + length(password.size(), variant) + username.toLatin1() + password.toLatin1() + ';';
}

void KnsTransport::closeConnection()
{
    // Keep-alive and buffered handshake bytes are dropped first so nothing from the old link
    // reaches a new one. Waits are then failed before the base class closes the socket.
    m_keepAlive.stop();
    m_handshake.clear();
    failWaits(QStringLiteral("KNS connection closed"));
    TcpByteTransport::closeConnection();
}

void KnsTransport::failWaits(const QString &cause)
{
    // std::exchange empties the member before completing it, so code that runs on completion finds
    // no wait left to complete a second time.
    if (auto wait = std::exchange(m_connectWait, std::nullopt))
        wait->complete(cause);
    if (auto wait = std::exchange(m_loginWait, std::nullopt))
        wait->complete({LoginAnswer::Kind::failed, cause});
}

QCoro::Task<RigByteTransportResult> KnsTransport::handshake(QTcpSocket *socket, quint64 generation)
{
    QPointer<KnsTransport> self(this);
    QPointer<QTcpSocket> link(socket);
    // True only while this object lives, is not disposed and no newer connection has begun. It is
    // checked after each await because any of these can change while suspended.
    auto current = [&] { return self && !self->isDisposed() && self->generation() == generation; };
    m_handshake.clear();
    m_keepAlive.stop();

    // Checked before anything is written, so a bad credential never reaches the radio.
    const std::optional<QByteArray> login = buildLoginFrame(m_fullRights, m_username, m_password, m_variant);
    if (!login)
        co_return writeFailure(QStringLiteral("KNS login write failed"));

    // The socket is held as a QPointer so a deleted socket is noticed in readHandshake.
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, generation, link] { readHandshake(generation, link); });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, generation] {
        if (this->generation() != generation)
            return;
        failWaits(QStringLiteral("KNS connection torn down"));
        lost(generation, QStringLiteral("Rig connection closed."));
    }, Qt::QueuedConnection);
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, generation](QAbstractSocket::SocketError error) {
        // A remote close also emits disconnected, which the handler above reports, so skipping it
        // here reports the loss once.
        if (error == QAbstractSocket::RemoteHostClosedError || this->generation() != generation)
            return;
        failWaits(QStringLiteral("KNS connection torn down"));
        lost(generation, QStringLiteral("Rig connection error."));
    }, Qt::QueuedConnection);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    Completer<QString> connectWait;
    m_connectWait = connectWait;
    // The connect wait is stored before the write, so an answer read at once already finds it.
    if (socket->write(kConnectRequest) != kConnectRequest.size())
        co_return writeFailure(QStringLiteral("KNS handshake write failed"));
    TimerHandle limit = Clock::instance().callLater(kAnswerTimeoutMs, this, [connectWait]() mutable {
        connectWait.complete(QStringLiteral("no answer to the connect request"));
    });
    // Bytes that came with the connection.
    readHandshake(generation, link);
    const QString refused = co_await connectWait.future();
    limit.cancel();
    if (!current() || !link)
        co_return RigByteTransportResult::failed(QStringLiteral("KNS handshake failed: ") + refused);
    m_connectWait.reset();
    // Non-empty text covers a "##CN" refusal and the timeout alike, and both are reported as a
    // refusal at this host and port.
    if (!refused.isEmpty())
        co_return RigByteTransportResult{false, QStringLiteral("KNS handshake failed: ") + refused,
                                         RigTransportFailure{refusedText(), false}};

    Completer<LoginAnswer> loginWait;
    m_loginWait = loginWait;
    if (link->write(*login) != login->size())
        co_return writeFailure(QStringLiteral("KNS login write failed"));
    limit = Clock::instance().callLater(kAnswerTimeoutMs, this, [loginWait]() mutable {
        loginWait.complete({LoginAnswer::Kind::silent, QString()});
    });
    // An answer may already wait behind the connect answer.
    scan();
    const LoginAnswer answer = co_await loginWait.future();
    limit.cancel();
    // Only failWaits gives failed, on close or teardown. Its cause is reported before the
    // generation check, which would otherwise mask it as overtaken.
    if (answer.kind == LoginAnswer::Kind::failed)
        co_return RigByteTransportResult::failed(QStringLiteral("KNS login failed: ") + answer.cause);
    if (!current())
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    m_loginWait.reset();
    // Silence counts as accepted: the client's first read proves the radio answers.
    if (answer.kind == LoginAnswer::Kind::refused)
        co_return RigByteTransportResult::failed(RigTransportFailure{kRejected, true});
    co_return RigByteTransportResult::success();
}

void KnsTransport::readHandshake(quint64 generation, QPointer<QTcpSocket> link)
{
    if (this->generation() != generation || isDisposed() || !link)
        return;
    // Once the login is answered the rest stays in the socket for the radio's reader.
    if (m_loginWait && m_loginWait->isCompleted())
        return;
    // The lambda handed to takeSlice calls back into this method with the same generation and
    // socket.
    m_handshake += bounded_reader::takeSlice(link, this, [this, generation, link] { readHandshake(generation, link); });
    scan();
}

void KnsTransport::scan()
{
    for (;;) {
        // Once the login is answered the rest belongs to the radio.
        if (m_loginWait && m_loginWait->isCompleted())
            return;
        const qsizetype end = m_handshake.indexOf(';');
        // Without a ';' the bytes wait for more. Past kMaxHandshakeBytes (256) they are dropped,
        // so a peer that never sends ';' cannot grow the buffer without end.
        if (end < 0) {
            if (m_handshake.size() > kMaxHandshakeBytes)
                m_handshake.clear();
            return;
        }
        const QString text = QString::fromLatin1(m_handshake.left(end)).trimmed();
        m_handshake.remove(0, end + 1);
        // While the login wait is open only "##ID" frames count, and others such as a late "##CN"
        // are skipped. Each return after an answer leaves the rest of the buffer for the next
        // stage.
        if (m_loginWait && !m_loginWait->isCompleted()) {
            if (!text.startsWith(QLatin1String("##ID")))
                continue;
            m_loginWait->complete({text == QLatin1String("##ID1") ? LoginAnswer::Kind::accepted
                                                                  : LoginAnswer::Kind::refused,
                                   QString()});
            return;
        }
        // Before the login wait exists, frames other than "##CN…" fall through and the loop reads
        // the next one.
        if (text == QLatin1String("##CN1")) {
            if (m_connectWait)
                m_connectWait->complete(QString());
            return;
        }
        if (text.startsWith(QLatin1String("##CN"))) {
            if (m_connectWait)
                m_connectWait->complete(QStringLiteral("KNS refused connection: ") + text + QLatin1Char(';'));
            return;
        }
    }
}

void KnsTransport::attached(quint64 generation)
{
    // Bytes read past the login answer are handed on as link data, so radio text that arrived with
    // the answer is not lost.
    postBytes(std::exchange(m_handshake, {}));
    m_keepAlive.start(kKeepAliveMs, true, [this, generation] { onKeepAlive(generation); });
}

void KnsTransport::onKeepAlive(quint64 generation)
{
    // A stale, disposed or disconnected transport stops its own timer instead of sending.
    if (this->generation() != generation || isDisposed() || !isConnected()) {
        m_keepAlive.stop();
        return;
    }
    send(kKeepAlive);
}

#include "moc_kns_transport.cpp"
