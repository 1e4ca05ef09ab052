// The AMSAT status page as the service decodes it (Latin-1 or UTF-8), into the parser.
#include "fuzz_support.h"
#include "services/amsat_status_parser.h"

#include <QDateTime>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QDateTime now = QDateTime::fromMSecsSinceEpoch(1773604800000, Qt::UTC);
    const QByteArray bytes = fuzzBytes(data, size);
    AmsatStatusParser::parse(QString::fromLatin1(bytes), now);
    AmsatStatusParser::parse(QString::fromUtf8(bytes), now);
    AmsatStatusParser::splitReports(QString::fromLatin1(bytes));
    if (const auto parts = AmsatStatusParser::splitId(QString::fromLatin1(bytes.left(200))))
        (void)parts->first.size();
    return 0;
}
