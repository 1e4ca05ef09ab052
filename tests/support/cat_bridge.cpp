/*
 * Implements the radio models behind CatBridge and the bridge itself. The bridge listens on a free
 * localhost port and keeps only the newest client. It appends incoming bytes to a buffer and
 * repeatedly asks the model for whole commands through takeCommand. Each command is recorded in
 * heard, and the model's non-empty answer is sent back, optionally after an echo, a delay or a
 * noise prefix. Each model keeps its radio state in public fields that tests read and set; answer
 * updates that state for set commands and formats it for queries.
 */
#include "support/cat_bridge.h"

#include <QTimer>

namespace {

// Returns the bytes before the first end character and removes them, with the terminator, from the
// buffer. It returns absent, leaving the buffer untouched, while no terminator has arrived; for
// example "FA;M" yields "FA" and leaves "M".
std::optional<QByteArray> upTo(QByteArray &buffer, char end)
{
    const qsizetype at = buffer.indexOf(end);
    if (at < 0)
        return std::nullopt;
    QByteArray command = buffer.left(at);
    buffer.remove(0, at + 1);
    return command;
}

// Zero-pads a decimal number to width, e.g. 14200000 at width 11 gives "00014200000"; longer
// numbers are not cut.
QByteArray padded(qint64 value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

// Gives four bytes from the low 32 bits, most significant first: 14200000 is 0x00D8ACC0, giving
// bytes 00 D8 AC C0.
QByteArray bigEndian(qint64 value)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
    return out;
}

// The inverse of bigEndian for any length: each byte shifts the value left by eight, and bytes are
// read unsigned so values above 0x7F do not sign-extend.
qint64 fromBigEndian(const QByteArray &bytes)
{
    qint64 v = 0;
    for (char c : bytes)
        v = (v << 8) | quint8(c);
    return v;
}

} // namespace

// ---- Kenwood family ---------------------------------------------------------

std::optional<QByteArray> KenwoodRadio::takeCommand(QByteArray &buffer)
{
    return upTo(buffer, ';');
}

// Exact-match queries are tested before prefix-matched sets, so bare "DA" and "OM0" read state
// while "DA1" and "OM03" set it. Sets return empty, so the bridge sends nothing, and anything
// unmatched gets "?;".
QByteArray KenwoodRadio::answer(const QByteArray &c)
{
    const QByteArray head = c.left(2);
    if (c == "IF")
        return "IF" + padded(freqA, 11) + "00000+000000000" + "0" + modeDigit + "00" + (split ? "1" : "0") + "0000;";
    if (c == "DA")
        return QByteArray("DA") + (data ? '1' : '0') + ';';
    if (c == "OM0")
        return QByteArray("OM0") + omMode + ';';
    if (c == "PS") {
        ++powerQueries;
        return "PS1;";
    }
    if (c == "AI0" || c == "K31" || c == "FR0")
        return {};
    // The size check keeps a bare "FA" from being parsed as a set; the digits after the two
    // letters are taken as hertz.
    if ((head == "FA" || head == "FB") && c.size() > 2) {
        (head == "FA" ? freqA : freqB) = c.mid(2).toLongLong();
        return {};
    }
    if (head == "MD" && c.size() == 3) {
        modeDigit = c.at(2);
        return {};
    }
    if (head == "DA" && c.size() == 3) {
        data = c.at(2) == '1';
        return {};
    }
    if (c.startsWith("OM0") && c.size() == 4) {
        omMode = c.at(3);
        return {};
    }
    if (head == "DT" && c.size() == 3 && dialect == Dialect::elecraft) {
        elecraftDataSub = c.at(2);
        return {};
    }
    // The split command depends on the dialect: qrpLabs uses SP1 and the others FT1. The other
    // spelling falls through to "?;".
    if ((c == "FT1" && dialect != Dialect::qrpLabs) || (c == "SP1" && dialect == Dialect::qrpLabs)) {
        split = true;
        return {};
    }
    return "?;";
}

// ---- Yaesu ASCII ------------------------------------------------------------

std::optional<QByteArray> YaesuRadio::takeCommand(QByteArray &buffer)
{
    return upTo(buffer, ';');
}

QByteArray YaesuRadio::answer(const QByteArray &c)
{
    const QByteArray head = c.left(2);
    if (c == "AI0")
        return {};
    if (c == "FA")
        return "FA" + padded(freqA, 9) + ';';
    if (c == "MD0")
        return QByteArray("MD0") + mode + ';';
    if (c == "FT" && usesFt)
        return split ? "FT3;" : "FT0;";
    if (c == "ST" && !usesFt)
        return split ? "ST1;" : "ST0;";
    // Frequency sets need exactly nine digits (size 11), matching the nine-digit padding of the FA
    // query's answer. The split query and set use FT or ST according to usesFt, and the other form
    // is rejected.
    if ((head == "FA" || head == "FB") && c.size() == 11) {
        (head == "FA" ? freqA : freqB) = c.mid(2).toLongLong();
        return {};
    }
    if (c.startsWith("MD0") && c.size() == 4) {
        mode = c.at(3);
        return {};
    }
    if ((usesFt && c == "FT3") || (!usesFt && c == "ST1")) {
        split = true;
        return {};
    }
    return "?;";
}

// ---- Yaesu five-byte --------------------------------------------------------

std::optional<QByteArray> YaesuLegacyRadio::takeCommand(QByteArray &buffer)
{
    // Commands are fixed five-byte frames with no terminator, so framing only counts bytes; fewer
    // than five wait for more.
    if (buffer.size() < 5)
        return std::nullopt;
    QByteArray command = buffer.left(5);
    buffer.remove(0, 5);
    return command;
}

QByteArray YaesuLegacyRadio::answer(const QByteArray &c)
{
    const QByteArray ack(1, '\0');
    // The fifth byte is the opcode; the first four are parameters.
    switch (quint8(c.at(4))) {
    // Reports the frequency as four packed BCD bytes of tens of hertz, most significant first,
    // then the mode byte. For example, 145800000 Hz is 14580000 tens, giving bytes 14 58 00 00.
    case 0x03: {
        QByteArray reply;
        qint64 tens = freqA / 10;
        QByteArray bcd(4, '\0');
        for (int i = 3; i >= 0; --i) {
            const int low = int(tens % 10);
            tens /= 10;
            bcd[i] = char(int(tens % 10) * 16 + low);
            tens /= 10;
        }
        return bcd + char(mode);
    }
    case 0x01: {
        qint64 tens = 0;
        for (int i = 0; i < 4; ++i)
            tens = tens * 100 + (quint8(c.at(i)) >> 4) * 10 + (quint8(c.at(i)) & 0x0F);
        freqA = tens * 10;
        return ack;
    }
    case 0x07:
        mode = quint8(c.at(0));
        return ack;
    case 0x02:
        split = true;
        return ack;
    // Any other opcode is acknowledged and counted in splitFrequencyCommands.
    default:
        ++splitFrequencyCommands;
        return ack;
    }
}

// ---- Ten-Tec ----------------------------------------------------------------

std::optional<QByteArray> TenTecRadio::takeCommand(QByteArray &buffer)
{
    if (family == Family::ascii)
        return upTo(buffer, '\r');
    // Binary framing drops stray bytes until a '?' query or '*' set starts. The frame length then
    // follows from the letter: '?X' plus CR is three bytes, '*A'/'*B' carry four frequency bytes
    // (seven in all), '*M' carries two mode bytes (five), and any other set carries one byte
    // (four).
    while (!buffer.isEmpty() && buffer.at(0) != '?' && buffer.at(0) != '*')
        buffer.remove(0, 1);
    if (buffer.size() < 2)
        return std::nullopt;
    qsizetype size = 3; // "?X\r"
    if (buffer.at(0) == '*') {
        const char letter = buffer.at(1);
        size = (letter == 'A' || letter == 'B') ? 7 : letter == 'M' ? 5 : 4;
    }
    // Frequency bytes may themselves be '\r', so binary frames are cut by length rather than by
    // searching for CR.
    if (buffer.size() < size)
        return std::nullopt;
    QByteArray command = buffer.left(size - 1); // without the CR
    buffer.remove(0, size);
    return command;
}

QByteArray TenTecRadio::answer(const QByteArray &c)
{
    if (family == Family::ascii) {
        if (c == "?AF")
            return "@AF" + QByteArray::number(freqA) + '\r';
        if (c == "?RMM")
            return QByteArray("@RMM") + mainMode + '\r';
        if (c == "?KV")
            return QByteArray("@KVAA") + (split ? 'B' : 'A') + '\r';
        if (c.startsWith("*AF") || c.startsWith("*BF")) {
            (c.at(1) == 'A' ? freqA : freqB) = c.mid(3).toLongLong();
            return {};
        }
        if (c.startsWith("*RMM") && c.size() == 5) {
            mainMode = c.at(4);
            return {};
        }
        if (c == "*KVAAB") {
            split = true;
            return {};
        }
        // Unknown ASCII commands get "Z!?" followed by the command without its first character.
        return "Z!?" + c.mid(1) + '\r';
    }
    const QByteArray tail = trailer ? QByteArray("\r\0\0", 3) : QByteArray("\r");
    const QByteArray ok("G\r");
    if (c == "?A")
        return 'A' + bigEndian(freqA) + tail;
    if (c == "?M")
        return QByteArray("M") + mainMode + subMode + tail;
    if (c == "?N" || c == "?O")
        return QByteArray(1, c.at(1)) + char(split ? 1 : 0) + tail;
    if (c.startsWith("*A") || c.startsWith("*B")) {
        (c.at(1) == 'A' ? freqA : freqB) = fromBigEndian(c.mid(2, 4));
        return ok;
    }
    if (c.startsWith("*M")) {
        mainMode = c.at(2);
        subMode = c.at(3);
        return ok;
    }
    if (c.startsWith("*N") || c.startsWith("*O")) {
        // The split set accepts either a raw 1 byte or the digit '1'; anything else clears split.
        split = c.at(2) == '\x01' || c.at(2) == '1';
        return ok;
    }
    return "Z?\r";
}

// ---- Alinco -----------------------------------------------------------------

std::optional<QByteArray> AlincoRadio::takeCommand(QByteArray &buffer)
{
    std::optional<QByteArray> line = upTo(buffer, '\r');
    // A LF right after the CR is dropped when it has already arrived in the buffer.
    if (line && buffer.startsWith('\n'))
        buffer.remove(0, 1);
    return line;
}

QByteArray AlincoRadio::answer(const QByteArray &c)
{
    // Every reply starts with the command echoed back with CRLF. Models other than dx77 use the
    // AL~ register read and write commands, while dx77 uses the AL3, AL0 and AL2 forms.
    const QByteArray echo = c + "\r\n";
    const QByteArray ok = echo + "OK\r\n";
    if (!dx77) {
        if (c == "AL~RR_RXF")
            return echo + QByteArray::number(freqA) + "\r\n";
        if (c == "AL~RR_RFM")
            return echo + mode + "\r\n";
        if (c.startsWith("AL~RW_RXF")) {
            freqA = c.mid(9).toLongLong();
            return ok;
        }
        if (c.startsWith("AL~RW_RFM")) {
            mode = c.mid(9);
            return ok;
        }
        return echo + "ERR\r\n";
    }
    if (c == "AL3H")
        return echo + "00" + mode.rightJustified(2, '0') + "00" + padded(freqA, 10) + padded(freqB, 10) + "\r\n";
    if (c == "AL3I")
        return echo + (split ? "ON" : "OF") + "\r\n";
    if (c.startsWith("AL0B") || c.startsWith("AL0A")) {
        (c.at(3) == 'B' ? freqA : freqB) = c.mid(4).toLongLong();
        return ok;
    }
    if (c.startsWith("AL2G")) {
        // A leading '0' is added to the digits after AL2G, so "AL2G3" stores "03".
        mode = "0" + c.mid(4);
        return ok;
    }
    if (c == "AL2F1") {
        split = true;
        return ok;
    }
    return echo + "ERR\r\n";
}

// ---- the bridge -------------------------------------------------------------

CatBridge::CatBridge(CatRadio &radio) : m_radio(radio)
{
    // Port 0 lets the system pick a free port, which port() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // A new client replaces the previous one, which is disconnected. The buffer is cleared so
        // a partial command from the old client is never joined to the new client's bytes.
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            if (m_client)
                m_client->disconnectFromHost();
            m_client = s;
            m_buffer.clear();
            ++m_connections;
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
                // Data from a replaced socket that is still open is ignored.
                if (s == m_client)
                    onData();
            });
            // Sockets delete themselves on disconnect; m_client is a QPointer, so it becomes null
            // when that happens.
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

CatBridge::~CatBridge()
{
    // abort drops the connection at once, without flushing pending writes.
    if (m_client)
        m_client->abort();
}

void CatBridge::onData()
{
    const QByteArray chunk = m_client->readAll();
    m_buffer += chunk;
    // The raw chunk is echoed before any reply, so the client sees its own bytes first.
    if (echo)
        m_client->write(chunk);
    // All whole commands in one chunk are handled; a trailing partial command stays in m_buffer
    // for the next read.
    while (std::optional<QByteArray> command = m_radio.takeCommand(m_buffer)) {
        heard << *command;
        const QByteArray reply = m_radio.answer(*command);
        // An empty answer sends nothing, but the command has already been recorded in heard.
        if (reply.isEmpty())
            continue;
        const QByteArray bytes = noiseBeforeReplies + reply;
        // The write holds a QPointer, so a client that disconnects before a delayed write is
        // skipped. The timer's context is the bridge, so the timer does not fire once the bridge
        // is gone.
        QPointer<QTcpSocket> client = m_client;
        auto write = [client, bytes] {
            if (client)
                client->write(bytes);
        };
        if (replyDelayMs > 0)
            QTimer::singleShot(replyDelayMs, this, write);
        else
            write();
    }
}
