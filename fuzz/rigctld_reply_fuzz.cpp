// Lines a rigctld daemon sends back, into the rig client's reply readers.
#include "fuzz_support.h"
#include "rig_control/protocol/rigctld_client.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The transport hands over one decoded line at a time.
    const QStringList lines = QString::fromUtf8(fuzzBytes(data, size)).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const auto code = RigctldClient::parseRprt(line);
        if (code && !line.contains(QLatin1String("RPRT")))
            std::abort();
    }
    static const QDateTime asOf(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    if (const auto state = RigctldClient::parseVfoInfo(lines, asOf)) {
        if (state->asOf != asOf)
            std::abort();
    }
    (void)RigctldClient::parseFreqBody(lines);
    if (const auto mode = RigctldClient::parseModeBody(lines); mode && mode->isEmpty())
        std::abort();
    return 0;
}
