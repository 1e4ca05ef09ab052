/*
 * Plays a TCI server on a loopback WebSocket port. Each new client replaces the last and is
 * greeted with the current modulation list and mode. Its text messages are recorded and answered,
 * while its binary messages are only counted.
 */
#include "support/tci_fake.h"

TciFake::TciFake() : m_server(QStringLiteral("tci fake"), QWebSocketServer::NonSecureMode)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server.nextPendingConnection()) {
            if (m_client)
                m_client->deleteLater();
            m_client = socket;
            // The greeting reads modulations and modulation at the moment the client connects, so
            // a test must set them beforehand.
            connect(socket, &QWebSocket::textMessageReceived, this, &TciFake::onText);
            connect(socket, &QWebSocket::binaryMessageReceived, this, [this] { ++binaryReceived; });
            // The greeting: several commands in one message, as servers send them.
            socket->sendTextMessage(QStringLiteral("protocol:ExpertSDR3,1.8;device:SunSDR2PRO;modulations_list:")
                                    + modulations.join(QLatin1Char(',')) + QStringLiteral(";modulation:0,") + modulation
                                    + QStringLiteral(";trx:0,false;ready;"));
        }
    });
}

TciFake::~TciFake()
{
    if (m_client)
        m_client->abort();
}

void TciFake::sendText(const QString &text)
{
    if (m_client)
        m_client->sendTextMessage(text);
}

void TciFake::sendBinary(const QByteArray &bytes)
{
    if (m_client)
        m_client->sendBinaryMessage(bytes);
}

void TciFake::closeClient()
{
    if (m_client)
        m_client->close();
}

void TciFake::abortClient()
{
    if (m_client)
        m_client->abort();
}

void TciFake::onText(const QString &text)
{
    received << text;
    // One message may hold several commands. Each part's name is lower-cased, and its arguments
    // are split on commas.
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
        const QStringList args = part.section(QLatin1Char(':'), 1).split(QLatin1Char(','));
        if (name == QLatin1String("vfo") && args.size() == 2) {
            // A query echoes back the receiver and channel it was given: with the default dial,
            // "vfo:1,0;" is answered "vfo:1,0,14074000;".
            sendText(QStringLiteral("vfo:%1,%2,%3;").arg(args[0], args[1]).arg(vfoHz));
        } else if (name == QLatin1String("vfo") && args.size() == 3 && args[0] == QLatin1String("0")
                   && args[1] == QLatin1String("0")) {
            vfoHz = args[2].toLongLong();
            sendText(QStringLiteral("vfo:0,0,%1;").arg(vfoHz));
        } else if (name == QLatin1String("modulation") && args.size() == 2) {
            // The receiver in args[0] is not checked, and the reply always names receiver 0.
            modulation = args[1];
            sendText(QStringLiteral("modulation:0,%1;").arg(modulation));
        }
    }
}
