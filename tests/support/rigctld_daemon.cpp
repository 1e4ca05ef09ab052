#include "support/rigctld_daemon.h"

#include <algorithm>

#include <QCoreApplication>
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
    // Tests poll with this inside a wait loop; each question opens a connection,
    // so unpaced polling on a fast machine fills the ephemeral port range with
    // closed sockets and later connects fail. One question per 50 ms is plenty.
    static QElapsedTimer last;
    while (last.isValid() && last.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    last.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port());
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(line + '\n');
    QStringList out;
    QByteArray pending;
    QElapsedTimer t;
    t.start();
    // The whole three seconds: a daemon busy with another client's commands
    // (the program's own link, just reconnected) can pause longer than a beat.
    while (t.elapsed() < 3000 && socket.waitForReadyRead(int(std::max<qint64>(1, 3000 - t.elapsed())))) {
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
