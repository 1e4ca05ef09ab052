/*
 * Fakes an APRS-IS server for tests by answering login lines on a LoopbackLinePeer. For the
 * object's lifetime it points Endpoints at that peer: the constructor redirects the APRS-IS host
 * and port, and the destructor resets Endpoints.
 */
#pragma once

#include "endpoints.h"
#include "support/loopback_line_peer.h"

inline const QByteArray kLogrespVerified = "# logresp OH2XYZ-7 verified, server T2TEST\r\n";
inline const QByteArray kLogrespUnverified = "# logresp OH2XYZ-7 unverified, server T2TEST\r\n";

// An APRS-IS server on 127.0.0.1: answers each login with the chosen logresp and
// records every line the client sends.
class AprsIsFake {
public:
    AprsIsFake()
    {
        // Only lines starting "user " get a reply. With answerLogin false, logins go unanswered;
        // verifyLogins picks the verified or unverified logresp.
        peer.setResponder([this](const QByteArray &line) -> std::optional<QByteArray> {
            if (!line.startsWith("user "))
                return std::nullopt;
            if (!answerLogin)
                return std::nullopt;
            return verifyLogins ? kLogrespVerified : kLogrespUnverified;
        });
        Endpoints e = Endpoints::current();
        e.aprsIsHost = QStringLiteral("127.0.0.1");
        e.aprsIsPort = peer.port();
        Endpoints::set(e);
    }
    ~AprsIsFake() { Endpoints::reset(); }

    QList<QByteArray> logins() const
    {
        // Filters the peer's received lines down to logins, in arrival order, each with a newline
        // appended.
        QList<QByteArray> out;
        for (const QByteArray &l : peer.receivedLines())
            if (l.startsWith("user "))
                out << l + '\n';
        return out;
    }

    LoopbackLinePeer peer;
    bool verifyLogins = true;
    bool answerLogin = true;
};

