#include "support/rigctld_daemon.h"

#include <QElapsedTimer>
#include <QTcpSocket>

QString RigctldDaemon::rigctl(const QStringList &command) const
{
    QProcess client;
    QStringList args = {QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"),
                        QStringLiteral("127.0.0.1:%1").arg(port())};
    args << command;
    client.start(QStringLiteral("rigctl"), args);
    client.waitForFinished(10000);
    return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
}

QStringList RigctldDaemon::ask(const QByteArray &line) const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port());
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(line + '\n');
    QStringList out;
    QByteArray pending;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000 && socket.waitForReadyRead(500)) {
        pending += socket.readAll();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            out << QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            if (out.last().startsWith(QLatin1String("RPRT")))
                return out;
        }
    }
    return out;
}
