#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// One received message, acknowledgement or rejection.
struct AprsMessage {
    QString from;
    QString addressee;
    QString text; // empty for an ack or a rej
    std::optional<QString> msgNo;
    std::optional<QString> ackNo;
    std::optional<QString> rejNo;
};

// Text rules of APRS messaging on APRS-IS: reading and writing message lines.
namespace aprs_message {

// The tocall and path of every line this program writes.
inline constexpr QStringView toCall = u"APZKRV";

std::optional<AprsMessage> parseAprsMessage(QStringView line);
QString aprsBaseCall(QStringView call);
std::optional<QString> encodeAprsMessage(QStringView from, QStringView number, QStringView text,
                                         QStringView addressee);
QString encodeAprsAck(QStringView from, QStringView number, QStringView addressee);
std::optional<QString> aprsForbiddenChar(QStringView text);
std::optional<bool> parseLogresp(QStringView line);

// 1 to 5 ASCII letters or digits.
bool isMsgNo(QStringView s);
// 1 to 9 of A-Z, 0-9 and "-": a call that can stand in a message line's addressee field.
bool isSafeAddressee(QStringView call);

} // namespace aprs_message
