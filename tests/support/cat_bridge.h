#pragma once

// A serial-over-TCP bridge on 127.0.0.1 with one small radio model behind it,
// one per CAT family. Each model frames and answers its radio's commands on
// its own, written from the radios' CAT references independently of the
// codecs under test.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

class CatRadio {
public:
    virtual ~CatRadio() = default;
    // Takes the first whole command off the front of the buffer; absent while
    // it is incomplete. Bytes that start no command are dropped.
    virtual std::optional<QByteArray> takeCommand(QByteArray &buffer) = 0;
    // What the radio sends back for one command (often nothing).
    virtual QByteArray answer(const QByteArray &command) = 0;
};

// Kenwood, Elecraft and QRP Labs: "XX…;" commands; sets answer nothing.
class KenwoodRadio : public CatRadio {
public:
    enum class Dialect { classic, ts890, elecraft, qrpLabs };
    explicit KenwoodRadio(Dialect d) : dialect(d) {}

    Dialect dialect;
    qint64 freqA = 14'200'000;
    qint64 freqB = 14'200'000;
    char modeDigit = '2';
    char omMode = '2';
    bool data = false;
    char elecraftDataSub = '0';
    bool split = false;
    int powerQueries = 0;

    std::optional<QByteArray> takeCommand(QByteArray &buffer) override;
    QByteArray answer(const QByteArray &command) override;
};

// Yaesu ASCII CAT: ";" commands; FT-991A splits with FT, the others with ST.
class YaesuRadio : public CatRadio {
public:
    explicit YaesuRadio(bool ft991a) : usesFt(ft991a) {}
    bool usesFt;
    qint64 freqA = 14'200'000;
    qint64 freqB = 14'200'000;
    char mode = '2';
    bool split = false;

    std::optional<QByteArray> takeCommand(QByteArray &buffer) override;
    QByteArray answer(const QByteArray &command) override;
};

// Yaesu five-byte CAT: four parameters and an opcode; sets answer one byte.
class YaesuLegacyRadio : public CatRadio {
public:
    qint64 freqA = 145'800'000;
    quint8 mode = 0x01;
    bool split = false;
    int splitFrequencyCommands = 0; // the radio has none; counted if one arrives

    std::optional<QByteArray> takeCommand(QByteArray &buffer) override;
    QByteArray answer(const QByteArray &command) override;
};

// Ten-Tec, ASCII ("*AF…\r", "?AF\r" → "@AF…\r") or binary ("*A" + 4 bytes + CR).
class TenTecRadio : public CatRadio {
public:
    enum class Family { ascii, binary };
    TenTecRadio(Family f, bool argonaut5 = false) : family(f), trailer(argonaut5) {}
    Family family;
    bool trailer; // binary replies carry two bytes after the CR
    qint64 freqA = 14'200'000;
    qint64 freqB = 14'200'000;
    char mainMode = '0';
    char subMode = '0';
    bool split = false;

    std::optional<QByteArray> takeCommand(QByteArray &buffer) override;
    QByteArray answer(const QByteArray &command) override;
};

// Alinco: the radio echoes each command line, then answers or says "OK".
class AlincoRadio : public CatRadio {
public:
    explicit AlincoRadio(bool dx77) : dx77(dx77) {}
    bool dx77;
    qint64 freqA = 14'200'000;
    qint64 freqB = 14'200'000;
    QByteArray mode = "00";
    bool split = false;

    std::optional<QByteArray> takeCommand(QByteArray &buffer) override;
    QByteArray answer(const QByteArray &command) override;
};

class CatBridge : public QObject {
    Q_OBJECT
public:
    explicit CatBridge(CatRadio &radio);
    ~CatBridge() override;

    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

    // Behaviour.
    bool echo = false;             // the cable echoes what it hears
    int replyDelayMs = 0;
    QByteArray noiseBeforeReplies; // written before every answer

    // Commands heard, in order.
    QList<QByteArray> heard;

private:
    void onData();

    CatRadio &m_radio;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_buffer;
    int m_connections = 0;
};
