#pragma once

#include "support/loopback_line_peer.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

// A scripted rigctld on 127.0.0.1: one canned answer per command verb, RPRT 0
// for anything else, silence for the verbs a test names.
struct FakeRigctld {
    using Script = QList<std::pair<QByteArray, QByteArray>>;

    // What hamlib's dummy radio answers to a client's handshake and first read.
    static inline const Script kPlainDaemon = {
        {"\\chk_vfo", "0\n"},
        {"+\\dump_state", "dump_state:\n0\nRPRT 0\n"},
        {"+\\client_version", "RPRT -1\n"},
        {"+\\get_vfo_info", "get_vfo_info: currVFO\nFreq: 145000000\nMode: FM\nSplit: 0\nRPRT 0\n"},
    };

    LoopbackLinePeer peer;
    Script script;
    QList<QByteArray> silentFor;

    explicit FakeRigctld(Script s = kPlainDaemon) : script(std::move(s))
    {
        peer.setResponder([this](const QByteArray &line) -> std::optional<QByteArray> {
            for (const QByteArray &verb : silentFor)
                if (line.startsWith(verb))
                    return std::nullopt;
            for (const auto &[verb, answer] : script)
                if (line == verb || line.startsWith(verb + ' '))
                    return answer;
            return QByteArray("RPRT 0\n");
        });
    }
    void answer(const QByteArray &verb, const QByteArray &reply) { script.prepend({verb, reply}); }
};
