/*
 * Keeps one APRS-IS TCP session. open normalises the callsign and logs in with the passcode and a
 * buddy filter; after that, incoming bytes are split into lines, parsed, and queued out as
 * station, message, auxiliary, verification, error and info signals. A generation counter, bumped
 * whenever the socket is released or given up, lets callbacks and suspended coroutines detect that
 * their connection is no longer current. Idle timeouts, peer closes and socket errors lead to
 * silent reconnects, the latter two only up to maxSilentReconnects in a row. Sends run one at a
 * time through a completer chain and need a verified login.
 */
#include "aprs/aprs_is_source.h"

#include "endpoints.h"
#include "platform/async_util.h"
#include "platform/bounded_reader.h"
#include "services/diagnostics_service.h"
#include "utils/error_sanitizer.h"

#include <QMetaMethod>
#include <QTcpSocket>

namespace {

const QString kNeedsCall = QStringLiteral("APRS-IS requires a callsign for login.");
const QString kUnreachable = QStringLiteral("Could not reach APRS-IS server. Check your internet.");
const QString kLoginFailed = QStringLiteral("APRS-IS login failed.");
const QString kLost = QStringLiteral("APRS-IS connection lost.");
const QString kClosedByServer = QStringLiteral("APRS-IS connection closed by server.");
const QString kRefreshed = QStringLiteral("APRS-IS connection refreshed.");
const QString kOvertaken = QStringLiteral("APRS-IS login overtaken by close.");
const QString kTimedOut = QStringLiteral("Socket operation timed out");
const QString kSocketGone = QStringLiteral("Connection closed");
const QString kSoftwareName = QStringLiteral("Pelorin");
const QString kSoftwareVersion = QStringLiteral("6.0.0");

// Disconnecting every signal first keeps abort() from calling back into the source; deleteLater
// defers deletion to the event loop, so a call made from inside one of the socket's own signals
// does not free it under itself.
void destroySocket(QTcpSocket *socket)
{
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater();
}

// A passcode is one to five ASCII digits: "12345" passes, while "123456" and "12a" do not and
// count as no passcode.
bool isPasscode(const QString &s)
{
    if (s.isEmpty() || s.size() > 5)
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

AprsIsSource::AprsIsSource(QObject *parent) : QObject(parent), m_watchdog(this)
{
    // The send chain starts out completed, so the first send does not wait.
    m_sendChain.complete(true);
}

AprsIsSource::~AprsIsSource()
{
    // Bumping the generation makes every callback and coroutine of the current connection treat
    // itself as stale.
    ++m_generation;
    m_watchdog.stop();
    destroySocket(m_socket.data());
    // Pending flush waits are completed with the socket-gone text, so their coroutines can finish.
    for (auto &wait : std::exchange(m_flushWaits, {}))
        wait.complete(kSocketGone);
}

QString AprsIsSource::normalize(QStringView callsign)
{
    // Trimmed, upper-cased and cut at the first slash: " ab1cd-9/p" becomes "AB1CD-9".
    QString call = callsign.trimmed().toString().toUpper();
    const qsizetype slash = call.indexOf(u'/');
    if (slash >= 0)
        call.truncate(slash);
    return call;
}

QString AprsIsSource::buddyFilterFor(const QString &loginCall)
{
    // Built from the login call and from its base call as aprs_message::aprsBaseCall gives it,
    // each followed by the * wildcard.
    return QStringLiteral("b/") + loginCall + QStringLiteral("* g/") + aprs_message::aprsBaseCall(loginCall)
        + u'*';
}

QCoro::Task<AprsIsResult> AprsIsSource::open(QString callsign, QString passcode)
{
    // A disposed or already connected source reports success without doing anything.
    if (m_disposed || m_connected)
        co_return AprsIsResult::success();
    const QString trimmedPass = passcode.trimmed();
    // An invalid passcode is dropped, so the login line sends -1 in its place.
    m_passcode = isPasscode(trimmedPass) ? trimmedPass : QString();
    // Verification is unknown until the server's login response arrives.
    setVerified(std::nullopt);
    const QString call = normalize(callsign);
    if (call.isEmpty())
        co_return AprsIsResult::failure(kNeedsCall);
    m_loginCall = call;
    // Any previous socket is released before the new generation is taken, so its late callbacks
    // are ignored.
    releaseSocket();
    const quint64 generation = ++m_generation;
    co_return co_await login(generation);
}

QCoro::Task<AprsIsResult> AprsIsSource::login(quint64 generation)
{
    QPointer<AprsIsSource> self(this);
    const Endpoints &endpoints = Endpoints::current();
    // The socket has no parent while connecting; it is adopted only once the connection is up, and
    // every failure path destroys it.
    QPointer<QTcpSocket> socket = new QTcpSocket();
    bounded_reader::bound(socket);
    // Whichever of connected, error or the time limit fires first completes it; empty text means
    // connected, any other text is the reason.
    Completer<QString> opened; // empty text: connected
    QObject::connect(socket, &QTcpSocket::connected, socket, [opened]() mutable { opened.complete(QString()); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [opened, socket](QAbstractSocket::SocketError) mutable {
        opened.complete(socket ? socket->errorString() : kSocketGone);
    });
    // On timeout the socket is also aborted, so it does not keep connecting in the background.
    TimerHandle limit = Clock::instance().callLater(connectTimeoutMs, socket, [opened, socket]() mutable {
        opened.complete(kTimedOut);
        if (socket)
            socket->abort();
    });
    socket->connectToHost(endpoints.aprsIsHost, static_cast<quint16>(endpoints.aprsIsPort));
    const QString failure = co_await opened.future();
    limit.cancel();

    // The source may have been destroyed during the await, and then no member may be touched.
    if (!self) {
        destroySocket(socket.data());
        co_return AprsIsResult::failure(kOvertaken);
    }
    // A close, dispose or newer open during the connect makes this attempt stale.
    if (m_disposed || m_generation != generation) {
        destroySocket(socket.data());
        co_return AprsIsResult::failure(kOvertaken);
    }
    if (!failure.isEmpty() || !socket) {
        destroySocket(socket.data());
        m_connected = false;
        postError(kUnreachable);
        // The error signal gets the generic unreachable text; the returned result carries the
        // sanitised socket reason.
        co_return AprsIsResult::failure(error_sanitizer::sanitiseError(failure.isEmpty() ? kSocketGone : failure));
    }

    socket->setParent(this);
    m_socket = socket;
    const QString passField = m_passcode.isEmpty() ? QStringLiteral("-1") : m_passcode;
    const QByteArray loginLine = (QStringLiteral("user ") + *m_loginCall + QStringLiteral(" pass ") + passField
                                  + QStringLiteral(" vers ") + kSoftwareName + u' ' + kSoftwareVersion
                                  + QStringLiteral(" filter ") + buddyFilterFor(*m_loginCall) + QStringLiteral("\r\n"))
                                     .toUtf8();
    QString writeError;
    if (socket->write(loginLine) != loginLine.size())
        writeError = socket->errorString();
    else
        writeError = co_await waitForFlush(socket, sendFlushTimeoutMs);
    if (!self)
        co_return AprsIsResult::failure(kOvertaken);
    if (m_disposed || m_generation != generation) {
        if (m_socket == socket)
            releaseSocket();
        co_return AprsIsResult::failure(kOvertaken);
    }
    if (!writeError.isEmpty()) {
        safeClose(QStringLiteral("Login write failed: ") + error_sanitizer::sanitiseError(writeError));
        co_return AprsIsResult::failure(kLoginFailed);
    }
    attach(socket.data(), generation);
    // Set before the watchdog restart, because resetIdleWatchdog does nothing while not connected.
    m_connected = true;
    resetIdleWatchdog();
    co_return AprsIsResult::success();
}

QCoro::Task<QString> AprsIsSource::waitForFlush(QPointer<QTcpSocket> socket, qint64 limitMs)
{
    if (!socket)
        co_return kSocketGone;
    // An empty write buffer means the data has already been flushed.
    if (socket->bytesToWrite() == 0)
        co_return QString();
    Completer<QString> flushed;
    // Listed so that releaseSocket and the destructor can complete it with the socket-gone text.
    m_flushWaits.push_back(flushed);
    QList<QMetaObject::Connection> links;
    // bytesWritten fires per written chunk; only an empty write buffer counts as flushed.
    links << QObject::connect(socket, &QTcpSocket::bytesWritten, this, [flushed, socket](qint64) mutable {
        if (socket && socket->bytesToWrite() == 0)
            flushed.complete(QString());
    });
    links << QObject::connect(socket, &QTcpSocket::errorOccurred, this, [flushed, socket](QAbstractSocket::SocketError) mutable {
        flushed.complete(socket ? socket->errorString() : kSocketGone);
    });
    TimerHandle limit = Clock::instance().callLater(limitMs, this, [flushed]() mutable { flushed.complete(kTimedOut); });
    QPointer<AprsIsSource> self(this);
    const QString result = co_await flushed.future();
    limit.cancel();
    for (const auto &link : links)
        QObject::disconnect(link);
    // Completed waits are pruned from the list only when the source still exists after the await.
    if (self) {
        auto &waits = self->m_flushWaits;
        waits.erase(std::remove_if(waits.begin(), waits.end(), [](const Completer<QString> &c) { return c.isCompleted(); }),
                    waits.end());
    }
    co_return result;
}

void AprsIsSource::attach(QTcpSocket *socket, quint64 generation)
{
    // Partial line bytes left from an older socket must not prefix this socket's data.
    m_lines.clear();
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, generation] { onReadable(generation); });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, generation] { onPeerClosed(generation); },
                     Qt::QueuedConnection);
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, generation](QAbstractSocket::SocketError error) {
        // The peer's orderly close arrives as disconnected, after its last bytes.
        if (error == QAbstractSocket::RemoteHostClosedError || generation != m_generation)
            return;
        ++m_generation; // the reader ends at its first error
        silentReconnectOrFail(kLost);
    }, Qt::QueuedConnection);
    // Bytes that came with the connection, before anyone listened.
    QMetaObject::invokeMethod(this, [this, generation] { onReadable(generation); }, Qt::QueuedConnection);
}

void AprsIsSource::onReadable(quint64 generation)
{
    // A stale generation, a disposed source or a released socket makes the read do nothing.
    if (generation != m_generation || m_disposed || !m_socket)
        return;
    // The callback handed along re-enters onReadable for the same generation.
    takeBytes(bounded_reader::takeSlice(m_socket, this, [this, generation] { onReadable(generation); }));
}

qsizetype AprsIsSource::bufferedBytes() const
{
    // Bytes still inside the socket plus the partial-line bytes held by the line splitter.
    return (m_socket ? m_socket->bytesAvailable() : 0) + m_lines.heldBytes();
}

void AprsIsSource::onPeerClosed(quint64 generation)
{
    if (generation != m_generation || m_disposed || !m_socket)
        return;
    // The socket holds at most one slice once the peer has finished.
    takeBytes(m_socket->readAll());
    // Handling those lines may itself have replaced the connection; then nothing more is done.
    if (generation != m_generation)
        return;
    // The closed socket's generation is retired before any reconnect starts.
    ++m_generation;
    // A close that arrives while not connected is only retired, with no reconnect.
    if (m_connected)
        silentReconnectOrFail(kClosedByServer);
}

void AprsIsSource::takeBytes(QByteArrayView bytes)
{
    // Captured once, so the per-line callback can tell when a handled line has replaced or
    // disposed the connection and report that the rest of the slice no longer belongs to it.
    const quint64 generation = m_generation;
    bool heard = false;
    m_lines.take(bytes, [this, generation, &heard](QByteArray line) {
        heard = true;
        // Malformed UTF-8 becomes replacement characters; the line is still read.
        handleLine(QString::fromUtf8(line));
        return generation == m_generation && !m_disposed;
    });
    // Once per slice, not per line: each restart of the watchdog holds a timer
    // until it would have fired, and a flood of short lines would pile them up.
    if (heard && generation == m_generation && !m_disposed) {
        resetIdleWatchdog();
        // Any heard line resets the count, so the reconnect limit counts only losses in a row.
        m_silentReconnects = 0;
    }
}

void AprsIsSource::onLine(const QString &line)
{
    if (m_disposed)
        return;
    // Unlike takeBytes, this restarts the watchdog and clears the reconnect count once per line.
    resetIdleWatchdog();
    m_silentReconnects = 0;
    handleLine(line);
}

void AprsIsSource::handleLine(const QString &line)
{
    // Server comment lines start with #; only a login response among them changes the verification
    // state.
    if (line.startsWith(u'#')) {
        if (const auto verified = aprs_message::parseLogresp(line))
            setVerified(*verified);
        return;
    }
    if (auto station = AprsParser::parseLine(line)) {
        // Emission is queued, so listeners run after the read handling returns; with no listener
        // nothing is queued.
        if (isSignalConnected(QMetaMethod::fromSignal(&AprsIsSource::stations))) {
            QMetaObject::invokeMethod(this, [this, st = std::move(*station)] { Q_EMIT stations(st); },
                                      Qt::QueuedConnection);
        }
        return;
    }
    if (auto message = aprs_message::parseAprsMessage(line)) {
        // Only messages addressed to the login call's base call are emitted; any other message
        // falls through to auxiliary parsing.
        if (m_loginCall && aprs_message::aprsBaseCall(message->addressee) == aprs_message::aprsBaseCall(*m_loginCall)) {
            if (isSignalConnected(QMetaMethod::fromSignal(&AprsIsSource::messages))) {
                QMetaObject::invokeMethod(this, [this, m = std::move(*message)] { Q_EMIT messages(m); },
                                          Qt::QueuedConnection);
            }
            return;
        }
    }
    // An event added while nobody listens is lost, so none is queued.
    if (!isSignalConnected(QMetaMethod::fromSignal(&AprsIsSource::auxiliary)))
        return;
    if (auto aux = AprsParser::parseAuxiliary(line)) {
        QMetaObject::invokeMethod(this, [this, a = std::move(*aux)] { Q_EMIT auxiliary(a); }, Qt::QueuedConnection);
    }
}

void AprsIsSource::resetIdleWatchdog()
{
    if (!m_connected)
        return;
    // Each heard slice restarts the countdown toward onIdleTimeout.
    m_watchdog.start(idleTimeoutMs, false, [this] { onIdleTimeout(); });
}

void AprsIsSource::onIdleTimeout()
{
    // An idle timeout reconnects without counting against maxSilentReconnects.
    runDetached(silentReconnect());
}

void AprsIsSource::silentReconnectOrFail(const QString &reason)
{
    if (!m_connected)
        return;
    // The first maxSilentReconnects losses in a row reconnect silently; the next closes the
    // session and shows the reason as an error.
    if (m_silentReconnects < maxSilentReconnects) {
        ++m_silentReconnects;
        runDetached(silentReconnect());
        return;
    }
    safeClose(reason);
}

QCoro::Task<> AprsIsSource::silentReconnect()
{
    // Keeps a second reconnect from running alongside one already in progress.
    if (m_disposed || !m_connected || m_reconnecting)
        co_return;
    m_reconnecting = true;
    if (!m_loginCall) {
        m_reconnecting = false;
        co_return;
    }
    // Cleared first so that open() below proceeds, since it returns at once on a connected source.
    m_connected = false;
    m_watchdog.stop();
    releaseSocket();
    QPointer<AprsIsSource> self(this);
    if (!m_disposed) {
        // Reuses the stored passcode, which open has already filtered.
        const AprsIsResult result = co_await open(*m_loginCall, m_passcode);
        if (!self)
            co_return;
        if (result.ok) {
            // A dispose during the reconnect closes the fresh connection again.
            if (m_disposed)
                safeClose();
            else
                QMetaObject::invokeMethod(this, [this] { Q_EMIT infos(kRefreshed); }, Qt::QueuedConnection);
        }
    }
    // Cleared on every path where the source still exists, including a failed open.
    m_reconnecting = false;
}

QCoro::Task<bool> AprsIsSource::send(QString line)
{
    // Each send takes the previous completer and installs its own, which it completes after
    // sending whether or not that worked, so sends go out strictly in call order.
    const Completer<bool> previous = m_sendChain;
    Completer<bool> mine;
    m_sendChain = mine;
    QPointer<AprsIsSource> self(this);
    co_await previous.future();
    bool ok = false;
    // The source may have been destroyed while waiting, and then the send reports false.
    if (self)
        ok = co_await self->sendNow(std::move(line));
    mine.complete(true);
    co_return ok;
}

QCoro::Task<bool> AprsIsSource::sendNow(QString line)
{
    // Nothing is sent until the server has verified the login; an unknown or false verification
    // fails the send.
    if (m_disposed || !m_connected || !m_socket || m_verified != std::optional<bool>(true))
        co_return false;
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    QPointer<QTcpSocket> socket = m_socket;
    if (socket->write(bytes) != bytes.size())
        co_return false;
    const QString error = co_await waitForFlush(socket, sendFlushTimeoutMs);
    co_return error.isEmpty();
}

QCoro::Task<> AprsIsSource::close()
{
    safeClose();
    co_return;
}

QCoro::Task<> AprsIsSource::dispose()
{
    if (m_disposed)
        co_return;
    // Set first, so every later open returns at once and no further error is posted.
    m_disposed = true;
    safeClose();
    // The verification value is released without telling anyone.
    m_verified.reset();
    co_return;
}

void AprsIsSource::safeClose(const std::optional<QString> &text)
{
    // Only a given text is reported; a plain close is silent.
    if (text)
        postError(*text);
    m_connected = false;
    m_watchdog.stop();
    releaseSocket();
}

void AprsIsSource::releaseSocket()
{
    // Every release retires the generation, so callbacks bound to the old socket stop acting.
    ++m_generation;
    m_lines.clear();
    destroySocket(m_socket.data());
    m_socket.clear();
    for (auto &wait : std::exchange(m_flushWaits, {}))
        wait.complete(kSocketGone);
}

void AprsIsSource::setVerified(std::optional<bool> value)
{
    // Only a real change is announced, queued to the event loop.
    if (m_verified == value)
        return;
    m_verified = value;
    QMetaObject::invokeMethod(this, [this, value] { Q_EMIT verifiedChanged(value); }, Qt::QueuedConnection);
}

void AprsIsSource::postError(const QString &text)
{
    // A disposed source posts no more errors.
    if (m_disposed)
        return;
    QMetaObject::invokeMethod(this, [this, text] { Q_EMIT errors(text); }, Qt::QueuedConnection);
}

void AprsIsSource::runDetached(QCoro::Task<> task)
{
    // The task is moved into a shared pointer so the copyable lambda can own it; any error it ends
    // with is sanitised and recorded under this source's name.
    auto shared = std::make_shared<QCoro::Task<>>(std::move(task));
    async_util::detach([shared]() -> QCoro::Task<> { co_await std::move(*shared); }, [](const QString &error) {
        DiagnosticsService::instance().recordError(error_sanitizer::sanitiseError(error), QString(),
                                                   QStringLiteral("AprsIsSource"));
    });
}

#include "moc_aprs_is_source.cpp"
