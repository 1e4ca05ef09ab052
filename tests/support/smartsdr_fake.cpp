/*
 * Plays a radio on a loopback TCP port. It greets each new client, splits incoming bytes into
 * lines and answers lines of the form "C<seq>|<command>". Accepted changes are mirrored into its
 * slice table and pushed back as status lines. Replies go only to the latest client, and each
 * command is kept in commands.
 */
#include "support/smartsdr_fake.h"

namespace {
const QByteArray kHandle = "4F1A2B3C";
}

SmartSdrFake::SmartSdrFake()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    // A later connection replaces the earlier one, which is deleted later. The buffer is cleared
    // so half a line from the old connection cannot join the new one.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            if (m_client)
                m_client->deleteLater();
            m_client = socket;
            m_buffer.clear();
            connect(socket, &QTcpSocket::readyRead, this, &SmartSdrFake::onData);
            socket->write("V1.4.0.0\nH" + kHandle + "\n");
        }
    });
}

SmartSdrFake::~SmartSdrFake()
{
    if (m_client)
        m_client->abort();
}

QStringList SmartSdrFake::transmitCommands() const
{
    QStringList out;
    for (const QByteArray &c : commands)
        if (c.startsWith("xmit") || c.startsWith("slice create") || c.startsWith("slice remove"))
            out << QString::fromLatin1(c);
    return out;
}

void SmartSdrFake::sendStatus(const QString &status)
{
    if (m_client)
        m_client->write("S" + kHandle + "|" + status.toLatin1() + "\n");
}

void SmartSdrFake::sliceStatus(int number)
{
    QString line = QStringLiteral("slice %1").arg(number);
    // Keys come out in QMap order, by UTF-16 value: RF_frequency=14.074 and mode=USB give "slice 0
    // RF_frequency=14.074 mode=USB".
    const QMap<QString, QString> &slice = slices[number];
    for (auto it = slice.begin(); it != slice.end(); ++it)
        line += QLatin1Char(' ') + it.key() + QLatin1Char('=') + it.value();
    sendStatus(line);
}

void SmartSdrFake::removeSlice(int number)
{
    slices.remove(number);
    sendStatus(QStringLiteral("slice %1 in_use=0").arg(number));
}

void SmartSdrFake::setTransmitting(bool on)
{
    sendStatus(QStringLiteral("interlock state=%1 reason=").arg(on ? QStringLiteral("TRANSMITTING") : QStringLiteral("READY")));
}

void SmartSdrFake::onData()
{
    if (!m_client)
        return;
    m_buffer += m_client->readAll();
    for (qsizetype end; (end = m_buffer.indexOf('\n')) >= 0;) {
        const QByteArray line = m_buffer.left(end);
        // "C12|slice list" gives seq "12" and command "slice list". A line without a leading C or
        // a bar is dropped with no reply.
        m_buffer.remove(0, end + 1);
        const qsizetype bar = line.indexOf('|');
        if (!line.startsWith('C') || bar < 0)
            continue;
        handle(line.mid(1, bar - 1), line.mid(bar + 1));
    }
}

void SmartSdrFake::handle(const QByteArray &seq, const QByteArray &command)
{
    // Every command is recorded before any check, refused ones included. Refusals match by prefix,
    // the first in key order wins, and the command goes no further.
    commands << command;
    for (auto it = refusals.begin(); it != refusals.end(); ++it) {
        if (command.startsWith(it.key().toLatin1())) {
            m_client->write("R" + seq + "|" + it.value().toLatin1() + "|refused\n");
            return;
        }
    }
    const QList<QByteArray> words = command.split(' ');
    if (command == "sub slice all") {
        m_client->write("R" + seq + "|0|\n");
        for (auto it = slices.begin(); it != slices.end(); ++it)
            sliceStatus(it.key());
    } else if (command == "slice list") {
        QByteArray numbers;
        for (auto it = slices.begin(); it != slices.end(); ++it)
            numbers += (numbers.isEmpty() ? "" : " ") + QByteArray::number(it.key());
        m_client->write("R" + seq + "|0|" + numbers + "\n");
    } else if (words.size() == 4 && words[0] == "slice" && words[1] == "tune" && slices.contains(words[2].toInt())) {
        const int n = words[2].toInt();
        slices[n][QStringLiteral("RF_frequency")] = QString::fromLatin1(words[3]);
        m_client->write("R" + seq + "|0|\n");
        sliceStatus(n);
    } else if (words.size() == 4 && words[0] == "slice" && words[1] == "set" && words[3].startsWith("mode=")
               && slices.contains(words[2].toInt())) {
        const int n = words[2].toInt();
        slices[n][QStringLiteral("mode")] = QString::fromLatin1(words[3].mid(5));
        m_client->write("R" + seq + "|0|\n");
        sliceStatus(n);
    } else {
        m_client->write("R" + seq + "|50000016|unknown command\n");
    }
}
