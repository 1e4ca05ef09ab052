#pragma once

#include "platform/clock.h"
#include "platform/completer.h"
#include "rig_control/transport/tcp_byte_transport.h"

#include <QPointer>

#include <optional>

// The login layout of a Kenwood network command server: the TS-990 writes the
// two lengths without padding.
enum class KnsVariant { ts890, ts990 };

// A Kenwood radio's network command server (KNS) over TCP: the server's
// connect request "##CN;", the account login "##ID…;", then Kenwood CAT text
// as plain bytes, with "PS;" every 5 s as a keep-alive while the link is up.
// The login goes in clear, as the server knows no other way; it is never
// logged or shown.
class KnsTransport : public TcpByteTransport {
    Q_OBJECT
public:
    static constexpr qint64 kAnswerTimeoutMs = 3000;
    static constexpr qint64 kKeepAliveMs = 5000;
    // Handshake bytes without any ";" past this are dropped.
    static constexpr qsizetype kMaxHandshakeBytes = 256;
    static inline const QString kRejected =
        QStringLiteral("Kenwood KNS login was rejected — check the username and password in Settings.");

    KnsTransport(bool fullRights, QString host, int port, QString username, QString password, KnsVariant variant,
                 QObject *parent = nullptr);
    ~KnsTransport() override;

    bool fullRights() const { return m_fullRights; }
    QString username() const { return m_username; }
    KnsVariant variant() const { return m_variant; }
    QString refusedText() const;

    // The login frame; absent when a user name or password cannot go into it
    // (not ASCII, or holding ";" or a control character, which would end the
    // frame early and hand the rest to the radio as CAT commands).
    static std::optional<QByteArray> buildLoginFrame(bool fullRights, const QString &username, const QString &password,
                                                     KnsVariant variant);

    void closeConnection() override;

protected:
    QCoro::Task<RigByteTransportResult> handshake(QTcpSocket *socket, quint64 generation) override;
    void attached(quint64 generation) override;

private:
    // How the login wait ended.
    struct LoginAnswer {
        enum class Kind { accepted, refused, silent, failed } kind = Kind::silent;
        QString cause;
    };

    void readHandshake(quint64 generation, QPointer<QTcpSocket> link);
    void scan();
    void failWaits(const QString &cause);
    void onKeepAlive(quint64 generation);

    const bool m_fullRights;
    const QString m_username;
    const QString m_password;
    const KnsVariant m_variant;
    QByteArray m_handshake;
    std::optional<Completer<QString>> m_connectWait; // empty text: "##CN1"
    std::optional<Completer<LoginAnswer>> m_loginWait;
    ClockTimer m_keepAlive{this};
};

namespace kns_transport {

// "KnsVariant.ts890" or "KnsVariant.ts990".
QString name(KnsVariant variant);
// ts990 when the profile id, in any case, holds "990".
KnsVariant variantForProfileId(const QString &profileId);

} // namespace kns_transport
