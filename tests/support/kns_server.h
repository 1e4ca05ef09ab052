/*
 * Listens on a loopback port and drives each connection through three stages. It first waits for
 * the connect request, then takes the next ';'-ended frame as the login, and after that hands
 * complete commands to a KenwoodRadio. Each readyRead appends to both received, which keeps the
 * whole byte log, and pending, which handle consumes. A new connection replaces peer and restarts
 * at the connect stage with an empty buffer, and connections counts them.
 */
#pragma once

#include "support/cat_bridge.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A Kenwood network command server on a free loopback port: it answers the
// connect request and the login with scripted blocks (none: silence), each
// written on its own a little after the one before, and then plays a TS-890
// answering CAT reads and "PS;".
struct KnsServer {
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    QByteArray received;
    // Holds bytes that handle has not consumed yet; each stage removes what it parses.
    QByteArray pending;
    enum class Stage { connect, login, radio } stage = Stage::connect;
    QList<QByteArray> connectAnswer{"##CN1;"};
    QList<QByteArray> loginAnswer{"##ID1;"};
    QByteArray loginFrame;
    KenwoodRadio radio{KenwoodRadio::Dialect::ts890};
    int connections = 0;

    KnsServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                peer = s;
                ++connections;
                stage = Stage::connect;
                pending.clear();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray chunk = s->readAll();
                    received += chunk;
                    pending += chunk;
                    handle();
                });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    void writeBlocks(const QList<QByteArray> &blocks)
    {
        // Blocks go out 0, 60 and 120 ms after the request, so each one arrives in its own read.
        int delay = 0;
        for (const QByteArray &block : blocks) {
            // Each timer holds the socket it was written for, and the block is dropped if that
            // socket is gone.
            QPointer<QTcpSocket> to = peer;
            QTimer::singleShot(delay, &server, [to, block] {
                if (to) {
                    to->write(block);
                    to->flush();
                }
            });
            delay += 60;
        }
    }

    void handle()
    {
        for (;;) {
            if (stage == Stage::connect) {
                const qsizetype at = pending.indexOf("##CN;");
                if (at < 0)
                    return;
                // Drops everything up to and including the five-byte request.
                pending.remove(0, at + 5);
                stage = Stage::login;
                writeBlocks(connectAnswer);
                // Loops on so that bytes already buffered after the request are handled in the
                // same call.
                continue;
            }
            if (stage == Stage::login) {
                const qsizetype at = pending.indexOf(';');
                if (at < 0)
                    return;
                // Kept whole, including the ';', so tests can inspect it.
                loginFrame = pending.left(at + 1);
                pending.remove(0, at + 1);
                stage = Stage::radio;
                writeBlocks(loginAnswer);
                continue;
            }
            // Returns when no full command is buffered; the rest waits for the next read.
            const std::optional<QByteArray> command = radio.takeCommand(pending);
            if (!command)
                return;
            const QByteArray reply = radio.answer(*command);
            if (!reply.isEmpty() && peer)
                peer->write(reply);
        }
    }
};
