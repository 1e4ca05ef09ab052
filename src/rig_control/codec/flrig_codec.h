#pragma once

#include "rig_control/codec/rig_codec.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

// The few XML-RPC values flrig answers with. Immutable once read.
struct XrValue {
    virtual ~XrValue() = default;
};
using XrValuePtr = std::shared_ptr<const XrValue>;

struct XrString : XrValue {
    explicit XrString(QString t) : text(std::move(t)) {}
    const QString text;
};
struct XrInt : XrValue {
    explicit XrInt(qint64 v) : value(v) {}
    const qint64 value;
};
struct XrDouble : XrValue {
    explicit XrDouble(double v) : value(v) {}
    const double value;
};
// A boolean is recognised but its value is not used by anything here.
struct XrBool : XrValue {};
struct XrArray : XrValue {
    explicit XrArray(QList<XrValuePtr> v) : values(std::move(v)) {}
    const QList<XrValuePtr> values;
};
struct XrStruct : XrValue {
    explicit XrStruct(QMap<QString, XrValuePtr> m) : members(std::move(m)) {}
    const QMap<QString, XrValuePtr> members;
};
struct XrFault : XrValue {
    explicit XrFault(QString t) : text(std::move(t)) {}
    const QString text;
};

// Reads one XML-RPC response text from the start; throws XrFormatError.
class XrReader {
public:
    explicit XrReader(QString text) : m_text(std::move(text)) {}
    XrValuePtr readResponse();

private:
    void skipWhitespace();
    bool startsWith(const QString &s) const;
    bool tryOpen(const QString &name);
    void expectOpen(const QString &name);
    void expectClose(const QString &name);
    void expect(const QString &tag);
    QString textUntil(const QString &endTag);
    XrValuePtr readValue(int depth);

    const QString m_text;
    qsizetype m_pos = 0;
};

struct XrFormatError {
    QString message;
};

// flrig's XML-RPC server: HTTP/1.1 POSTs to /RPC2 carrying method calls, as
// the XML-RPC description (xmlrpc.com) and flrig's list of rig.* methods lay them out.
class FlrigCodec : public RigCodec {
public:
    RigCodecCaps caps() const override;
    void reset() override;
    RigFrameList encodeOpen() override;
    RigFrameList encodeReadState() override;
    std::optional<RigFrame> tryParse(const QByteArray &buffer) override;
    std::optional<RigByteFrame> encodeSetFreqHz(qint64 hz) override;
    std::optional<RigByteFrame> encodeSetSplitFreqHz(qint64 hz) override;
    std::optional<RigByteFrame> encodeSetMode(const QString &mode) override;
    std::optional<RigByteFrame> encodeSetSplit(bool on) override;

    const std::optional<QStringList> &modeList() const { return m_modes; }

private:
    RigFrame classify(const QString &body, qsizetype consumed);

    std::optional<QStringList> m_modes;
};

namespace flrig_codec {

// One whole request: header and body, ready for the socket.
QByteArray flrigRequest(const QString &method, const QStringList &params = {});
QByteArray flrigMulticall();
QByteArray http(const QString &body);
QString xmlEscape(const QString &text);

// The response's value, or its fault; a format error gives its text instead.
std::variant<XrValuePtr, XrFormatError> parseXmlRpcResponse(const QString &text);

// The flrig name to send for a rig mode token, given the radio's list if known.
std::optional<QString> flrigModeName(const QString &token, const std::optional<QStringList> &modes);
QString tokenForFlrigMode(const QString &name);

// Whole hertz and on/off of a result, as flrig sends them in several types.
std::optional<qint64> hz(const XrValuePtr &value);
std::optional<bool> flag(const XrValuePtr &value);

} // namespace flrig_codec
