// Bytes from a socket peer through the line splitter every byte link uses,
// arriving in pieces cut where the input says: the lines must be those of the
// whole stream split at once, none longer than the bound, and the splitter
// must never hold more than the bound.
//
// Input: one byte for the bound, one byte n, n bytes of piece lengths (used in
// turn, again and again), then the stream.
#include "fuzz_support.h"
#include "platform/bounded_reader.h"

#include <QList>

#include <algorithm>
#include <cstdlib>

namespace {

// The whole stream split at CR, LF or CR LF, lines over the bound left out;
// the unfinished last line counts as a line.
QList<QByteArray> wholeStreamLines(const QByteArray &stream, qsizetype bound)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        if (stream[i] != '\r' && stream[i] != '\n')
            continue;
        if (i - start <= bound)
            lines.append(stream.mid(start, i - start));
        if (stream[i] == '\r' && i + 1 < stream.size() && stream[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < stream.size() && stream.size() - start <= bound)
        lines.append(stream.mid(start));
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const qsizetype bound = data[0];
    size_t cutCount = std::min<size_t>(data[1], size - 2);
    const uint8_t *cuts = data + 2;
    const QByteArray stream = fuzzBytes(data + 2 + cutCount, size - 2 - cutCount);
    // Empty pieces are taken too, but pieces that are all empty would never end.
    if (std::all_of(cuts, cuts + cutCount, [](uint8_t c) { return c == 0; }))
        cutCount = 0;

    BoundedLines splitter(bound);
    QList<QByteArray> lines;
    const auto onLine = [&](QByteArray line) {
        if (line.size() > bound || line.contains('\r') || line.contains('\n'))
            std::abort();
        lines.append(std::move(line));
        return true;
    };
    qsizetype at = 0;
    for (size_t k = 0; at < stream.size(); ++k) {
        const qsizetype piece = cutCount == 0 ? stream.size() : std::min<qsizetype>(cuts[k % cutCount], stream.size() - at);
        splitter.take(QByteArrayView(stream).sliced(at, piece), onLine);
        at += piece;
        if (splitter.heldBytes() > bound)
            std::abort();
    }
    const QByteArray unfinished = splitter.takeUnfinished();
    if (unfinished.size() > bound || splitter.heldBytes() != 0)
        std::abort();
    if (!unfinished.isEmpty())
        lines.append(unfinished);
    if (lines != wholeStreamLines(stream, bound))
        std::abort();
    return 0;
}
