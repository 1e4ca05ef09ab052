#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// Why a link cannot be used, in one sentence for the operator. Permanent when
// retrying cannot help until the operator changes something (credentials
// rejected, a link kind this computer cannot open).
struct RigTransportFailure {
    QString message;
    bool permanent = false;

    bool operator==(const RigTransportFailure &) const = default;
};

// What a byte-transport step came to: ok; or failed, with the underlying error
// text and, when the transport knows why the link cannot be used, the failure.
struct RigByteTransportResult {
    bool ok = false;
    QString error;
    std::optional<RigTransportFailure> failure;

    static RigByteTransportResult success() { return {true, QString(), std::nullopt}; }
    static RigByteTransportResult failed(QString why) { return {false, std::move(why), std::nullopt}; }
    static RigByteTransportResult failed(RigTransportFailure failure)
    {
        QString text = failure.message;
        return {false, std::move(text), std::move(failure)};
    }
    explicit operator bool() const { return ok; }
};

// The link that carries CAT bytes between the codec client and a radio. It
// does no CAT framing and never reconnects by itself; its client calls
// closeConnection and connect again on the same object.
//
// bytes, errors and infos are delivered from the event loop after the step
// that posted them. An opened link reports at most one loss; a failed connect
// posts exactly one text on errors, delivered before connect answers.
class RigByteTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static inline const QString kOvertaken = QStringLiteral("connect() overtaken by teardown");
    static inline const QString kNotConnected = QStringLiteral("send() while not connected");

    // Drops any open link quietly, then opens a new one (with the link's own
    // login or registration, if it has one).
    virtual QCoro::Task<RigByteTransportResult> connect() = 0;
    virtual bool isConnected() const = 0;
    // Hands the bytes over and returns at once; a write that fails later is a
    // loss. Fails with "send() while not connected" and writes nothing when
    // there is no link.
    virtual RigByteTransportResult send(const QByteArray &bytes) = 0;
    // Drops the link without a message; safe in every state.
    virtual void closeConnection() = 0;
    // Ends the transport for good; later calls do nothing.
    virtual void dispose() = 0;

Q_SIGNALS:
    // Received data in arrival order, the link's own headers removed; never empty.
    void bytes(const QByteArray &data);
    // Failed connects and losses.
    void errors(const QString &message);
    // Notices that are not failures; one posted after the link dropped ends it
    // without a retry.
    void infos(const QString &message);
};
