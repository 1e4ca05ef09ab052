/*
 * Serves a fake XML-RPC rig on loopback. Only the latest accepted socket is kept as the client.
 * onData cuts its byte stream into HTTP requests by the header's end and Content-Length, records
 * each one in requests and passes it to handle. handle faults the methods listed in
 * faultingMethods, answers multicalls of getters from the public radio fields, and applies setters
 * to those fields. respond wraps the XML in an HTTP reply shaped by the answer switches, then
 * writes it at once or queues it for pump, which sends chunkSize bytes on each timer turn.
 */
#include "support/flrig_fake.h"

#include <QRegularExpression>
#include <QTimer>

namespace {

QString value(const QString &inner)
{
    return QStringLiteral("<value>") + inner + QStringLiteral("</value>");
}

QString response(const QString &valueXml)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<methodResponse><params><param>\n") + valueXml
           + QStringLiteral("\n</param></params></methodResponse>\n");
}

QString fault(const QString &text)
{
    // A fault with code 1 and the given text as its faultString.
    return QStringLiteral("<?xml version=\"1.0\"?>\n<methodResponse><fault><value><struct>"
                          "<member><name>faultCode</name><value><i4>1</i4></value></member>"
                          "<member><name>faultString</name><value><string>")
           + text + QStringLiteral("</string></value></member></struct></value></fault></methodResponse>\n");
}

} // namespace

FlrigFake::FlrigFake()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Every accept is counted, so tests can see reconnects.
            ++m_connections;
            // A new connection replaces the old client. The buffer is cleared so that a half-read
            // request from the old socket cannot join the new stream.
            if (m_client)
                m_client->deleteLater();
            m_client = socket;
            m_buffer.clear();
            connect(socket, &QTcpSocket::readyRead, this, &FlrigFake::onData);
        }
    });
}

FlrigFake::~FlrigFake()
{
    if (m_client)
        m_client->abort();
}

QStringList FlrigFake::methods() const
{
    QStringList out;
    for (const Request &r : requests)
        out << r.method;
    return out;
}

void FlrigFake::onData()
{
    if (!m_client)
        return;
    m_buffer += m_client->readAll();
    static const QRegularExpression length(QStringLiteral("content-length: *([0-9]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression method(QStringLiteral("<methodName>([^<]*)</methodName>"));
    // The lazy match captures only the first parameter's value. When nothing matches, the capture
    // is an empty string.
    static const QRegularExpression param(QStringLiteral("<param><value>(.*?)</value></param>"));
    for (;;) {
        // Loops so that several requests arriving in one read are all handled. It returns while a
        // header is still incomplete.
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QRegularExpressionMatch m = length.match(QString::fromLatin1(m_buffer.left(end)));
        // A header without Content-Length counts as an empty body.
        const qsizetype bodyLength = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        // For example, a blank line found at offset 100 with length 50 needs 154 buffered bytes;
        // with fewer, it waits for more data.
        if (m_buffer.size() < end + 4 + bodyLength)
            return;
        Request request;
        request.raw = m_buffer.left(end + 4 + bodyLength);
        m_buffer.remove(0, request.raw.size());
        const QString body = QString::fromUtf8(request.raw.mid(end + 4));
        request.method = method.match(body).captured(1);
        request.param = param.match(body).captured(1);
        requests << request;
        handle(request);
    }
}

QString FlrigFake::getter(const QString &name) const
{
    // Frequencies go out as bare numbers inside value, with no type tag. Unknown names get an
    // empty value.
    if (name == QLatin1String("rig.get_xcvr"))
        return value(xcvr);
    if (name == QLatin1String("rig.get_vfoA"))
        return value(QString::number(freqA));
    if (name == QLatin1String("rig.get_modeA"))
        return value(mode);
    if (name == QLatin1String("rig.get_split"))
        return value(QStringLiteral("<i4>%1</i4>").arg(split ? 1 : 0));
    if (name == QLatin1String("rig.get_vfoB"))
        return value(QString::number(freqB));
    if (name == QLatin1String("rig.get_ptt"))
        return value(QStringLiteral("<i4>%1</i4>").arg(ptt ? 1 : 0));
    return value(QString());
}

void FlrigFake::handle(const Request &request)
{
    const QString &name = request.method;
    // Checked first, so a faulting setter leaves the radio unchanged.
    if (faultingMethods.contains(name)) {
        respond(fault(name + QStringLiteral(" failed")));
        return;
    }
    static const QRegularExpression innerNumber(QStringLiteral("<(?:double|i4|int)>([^<]*)<"));
    const QString number = innerNumber.match(request.param).captured(1);
    if (name == QLatin1String("rig.get_modes")) {
        QString items;
        for (const QString &m : modes)
            items += value(QStringLiteral("<string>") + m + QStringLiteral("</string>"));
        respond(response(value(QStringLiteral("<array><data>") + items + QStringLiteral("</data></array>"))));
    } else if (name == QLatin1String("system.multicall")) {
        // A non-empty multicallFault refuses the whole call before any getter is looked at.
        if (!multicallFault.isEmpty()) {
            respond(fault(multicallFault));
            return;
        }
        static const QRegularExpression getterName(QStringLiteral("<value>(rig\\.[a-zA-Z_]+)</value>"));
        QString results;
        // Getter names are taken from anywhere in the raw request, in order. Each one gets a
        // one-element array, or a fault struct if it is listed as faulting.
        for (auto it = getterName.globalMatch(QString::fromUtf8(request.raw)); it.hasNext();) {
            const QString g = it.next().captured(1);
            results += faultingMethods.contains(g)
                           ? value(QStringLiteral("<struct><member><name>faultCode</name><value><i4>2</i4></value></member>"
                                                  "<member><name>faultString</name><value>no</value></member></struct>"))
                           : value(QStringLiteral("<array><data>") + getter(g) + QStringLiteral("</data></array>"));
        }
        respond(response(value(QStringLiteral("<array><data>") + results + QStringLiteral("</data></array>"))));
    } else if (name == QLatin1String("rig.set_vfoA")) {
        freqA = number.toDouble();
        respond(response(value(QStringLiteral("<i4>0</i4>"))));
    } else if (name == QLatin1String("rig.set_vfoB")) {
        freqB = number.toDouble();
        respond(response(value(QStringLiteral("<i4>0</i4>"))));
    } else if (name == QLatin1String("rig.set_modeA")) {
        // The mode keeps the parameter's raw inner text, including any type tag.
        mode = request.param;
        respond(response(value(QStringLiteral("<i4>0</i4>"))));
    } else if (name == QLatin1String("rig.set_split")) {
        split = number.toInt() != 0;
        respond(response(value(QStringLiteral("<i4>0</i4>"))));
    } else {
        // Getters are answered only inside system.multicall; a direct call such as rig.get_vfoA
        // ends here with a fault.
        respond(fault(QStringLiteral("unknown method ") + name));
    }
}

void FlrigFake::respond(const QString &xml)
{
    if (!m_client)
        return;
    const QByteArray body = xml.toUtf8();
    // garbageBeforeEach comes before the status line of every response.
    QByteArray bytes = garbageBeforeEach + "HTTP/1.1 200 OK\r\nServer: XMLRPC++ 0.8\r\nContent-Type: text/xml\r\n";
    // lengthHeader sets the header's letter case. With omitLength the client has to find the
    // body's end some other way.
    if (!omitLength)
        bytes += lengthHeader + ": " + QByteArray::number(body.size()) + "\r\n";
    bytes += "\r\n" + body;
    if (chunkSize <= 0) {
        m_client->write(bytes);
        return;
    }
    // Pieces leave on separate turns of the loop, in order, so the client sees them apart.
    m_pending += bytes;
    if (!m_pumping)
        pump();
}

void FlrigFake::pump()
{
    // m_pumping stays true while a timer is pending, so respond never starts a second chain. It
    // turns false once the queue is empty.
    m_pumping = !m_pending.isEmpty();
    if (!m_pumping || !m_client)
        return;
    m_client->write(m_pending.left(chunkSize));
    m_client->flush();
    m_pending.remove(0, qMin<qsizetype>(chunkSize, m_pending.size()));
    // A 2 ms timer puts each piece on a separate loop turn.
    QTimer::singleShot(2, this, &FlrigFake::pump);
}
