// A QSO log's bytes into the worked-squares reader; every count must match its square's lists.
#include "fuzz_support.h"
#include "grid_locator/worked_grids_reader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const worked_grids_reader::WorkedGrids g = worked_grids_reader::read(fuzzBytes(data, size));
    // Each of the three maps must hold exactly one entry per square.
    if (g.squares.size() != g.qsoCountBySquare.size() || g.squares.size() != g.gridsBySquare.size())
        std::abort();
    for (const QString &square : g.squares) {
        const int count = g.qsoCountBySquare.value(square);
        const QStringList grids = g.gridsBySquare.value(square);
        // Squares have four characters and at least one contact, and neither the grids nor the
        // callsigns listed for a square may outnumber its contacts.
        if (square.size() != 4 || count < 1 || grids.isEmpty() || grids.size() > count
            || g.callsignsBySquare.value(square).size() > count)
            std::abort();
        // Each grid extends its square, as JO01ab does JO01.
        for (const QString &grid : grids)
            if (!grid.startsWith(square))
                std::abort();
    }
    return 0;
}
