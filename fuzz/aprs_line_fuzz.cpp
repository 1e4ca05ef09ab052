// Received APRS-IS bytes through the whole line intake: split at line ends,
// decoded as UTF-8, then every reader a received line can reach.
#include "aprs/aprs_message.h"
#include "aprs/aprs_parser.h"
#include "fuzz_support.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        const QByteArray raw = bytes.mid(start, i - start);
        start = i + 1;
        if (raw.size() > AprsParser::maxLineLength)
            continue;
        const QString line = QString::fromUtf8(raw);
        (void)aprs_message::parseLogresp(line);
        if (const auto station = AprsParser::parseLine(line))
            (void)station->grid6.size();
        (void)aprs_message::parseAprsMessage(line);
        (void)AprsParser::parseAuxiliary(line);
    }
    return 0;
}
