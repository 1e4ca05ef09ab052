/*
 * Runs a loopback TCP server that plays a CI-V bus holding one radio. Bytes from the current
 * client are buffered in onData and cut into FE…FD frames. Each frame is logged in heard, echoed
 * when echo is set, and handed to answerTo, which reads and changes the CivRadio state fields.
 * answer() then writes the reply back, after the optional noise and delay, and bcd/fromBcd convert
 * frequencies to and from the frames' digit bytes.
 */
#include "support/civ_bridge.h"

#include <QTimer>

namespace {
// Packs hz as two decimal digits per byte, least significant byte first: 145000000 with width 5
// gives 00 00 00 45 01, and any digits beyond width*2 are dropped.
QByteArray bcd(qint64 hz, int width)
{
    QByteArray out;
    for (int i = 0; i < width; ++i) {
        const int low = int(hz % 10);
        hz /= 10;
        const int high = int(hz % 10);
        hz /= 10;
        out.append(char(high * 16 + low));
    }
    return out;
}

// Reverses bcd by starting from the last, most significant byte: 00 00 00 45 01 builds 1, then
// 145, and so on up to 145000000.
qint64 fromBcd(const QByteArray &bytes)
{
    qint64 hz = 0;
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        const auto b = quint8(bytes.at(i));
        hz = hz * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return hz;
}
} // namespace

CivBridge::CivBridge(quint8 radioAddress) : CivRadio(radioAddress)
{
    // Port 0 lets the system pick a free port, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            // One client at a time, as a serial server: the newest wins.
            if (m_client)
                m_client->disconnectFromHost();
            m_client = s;
            // Clearing drops any half frame left by the previous client, so it cannot join the new
            // client's bytes.
            m_buffer.clear();
            ++m_connections;
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
                // A replaced socket can still deliver data, and only the current client's bytes
                // are parsed.
                if (s == m_client)
                    onData();
            });
            // m_client is a QPointer, so it turns null once the socket is deleted.
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

CivBridge::~CivBridge()
{
    // abort closes the socket at once, without flushing pending writes.
    if (m_client)
        m_client->abort();
}

void CivBridge::closeClient()
{
    if (m_client)
        m_client->disconnectFromHost();
}

void CivBridge::onData()
{
    m_buffer += m_client->readAll();
    for (;;) {
        // Anything before the first FE FE is discarded together with the frame, and an unfinished
        // frame stays in m_buffer until more bytes arrive.
        const qsizetype start = m_buffer.indexOf("\xFE\xFE");
        if (start < 0)
            return;
        const qsizetype end = m_buffer.indexOf('\xFD', start);
        if (end < 0)
            return;
        const QByteArray frame = m_buffer.mid(start, end - start + 1);
        m_buffer.remove(0, end + 1);
        heard << frame;
        // The echo is written before any reply, so the client sees its own frame first.
        if (echo)
            m_client->write(frame);
        const QByteArray reply = answerTo(frame);
        if (!reply.isEmpty())
            answer(reply);
    }
}

QByteArray CivRadio::answerTo(const QByteArray &frame)
{
    // Six bytes is the shortest accepted frame (FE FE, two address bytes, command, FD), so body
    // always holds the command byte; byte 2 must equal this radio's address or the frame gets no
    // answer.
    if (frame.size() < 6 || quint8(frame.at(2)) != address)
        return {};
    const auto answer = [this](const QByteArray &body) { return QByteArray("\xFE\xFE\xE0", 3) + char(address) + body + '\xFD'; };
    const QByteArray body = frame.mid(4, frame.size() - 5);
    const auto command = quint8(body.at(0));
    const QByteArray args = body.mid(1);
    const QByteArray ok("\xFB", 1);
    const QByteArray ng("\xFA", 1);
    // A reference, so a frequency write below changes whichever VFO vfoB selects.
    qint64 &selected = vfoB ? freqB : freqA;

    // Reads are matched before the refuseWrites check, so they are still answered when writes are
    // refused.
    if (command == 0x03 && args.isEmpty())
        return answer(QByteArray(1, '\x03') + bcd(selected, 5));
    if (command == 0x04 && args.isEmpty())
        return answer(QByteArray("\x04", 1) + char(mode) + '\x01');
    if (command == 0x0F && args.isEmpty())
        return answer(QByteArray("\x0F", 1) + char(split ? 1 : 0));
    if (command == 0x1A && args == QByteArray("\x06", 1))
        return answer(QByteArray("\x1A\x06", 2) + char(data ? 1 : 0) + char(data ? 1 : 0));
    if (command == 0x26 && args == QByteArray(1, '\0'))
        return answer(QByteArray("\x26\x00", 2) + char(mode) + char(data ? 1 : 0) + '\x01');
    if (refuseWrites)
        return answer(ng);

    if (command == 0x05 && (args.size() == 5 || args.size() == 6)) {
        selected = fromBcd(args);
        return answer(ok);
    }
    if (command == 0x25 && args.size() >= 6) {
        (quint8(args.at(0)) == 0x01 ? (vfoB ? freqA : freqB) : selected) = fromBcd(args.mid(1));
        return answer(ok);
    }
    if (command == 0x07 && args.size() == 1) {
        vfoB = args.at(0) == 0x01;
        return answer(ok);
    }
    if (command == 0x0F && args.size() == 1) {
        split = args.at(0) == 0x01;
        return answer(ok);
    }
    if (command == 0x06 && !args.isEmpty()) {
        mode = quint8(args.at(0));
        return answer(ok);
    }
    if (command == 0x1A && args.size() >= 2 && args.at(0) == 0x06) {
        data = args.at(1) == 0x01;
        return answer(ok);
    }
    if (command == 0x26 && args.size() >= 3) {
        mode = quint8(args.at(1));
        data = args.at(2) == 0x01;
        return answer(ok);
    }
    // Anything unmatched gets the NG byte, including a read sent with unexpected arguments.
    return answer(ng);
}

void CivBridge::answer(const QByteArray &frame)
{
    const QByteArray bytes = noiseBeforeReplies + frame;
    // The reply is bound to the client that is current now, and nothing is sent if that socket is
    // deleted before a delayed write runs. Using this as the timer's context drops the write if
    // the bridge is destroyed first.
    QPointer<QTcpSocket> client = m_client;
    auto write = [client, bytes] {
        if (client)
            client->write(bytes);
    };
    if (replyDelayMs > 0)
        QTimer::singleShot(replyDelayMs, this, write);
    else
        write();
}
