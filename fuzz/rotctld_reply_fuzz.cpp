// Lines a rotctld daemon sends back, into the rotator client's reply readers:
// result codes, the position and the travel limits of \dump_state.
#include "fuzz_support.h"
#include "rotor_control/codec/rotctld_lines.h"

#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines = QString::fromUtf8(fuzzBytes(data, size)).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        (void)rotctld_lines::rprtCode(line.trimmed());
        // The untrimmed line goes in, and any number it yields must be finite, so texts such as
        // nan or inf must be refused.
        if (const auto real = rotctld_lines::parseReal(line); real && !std::isfinite(*real))
            std::abort();
    }
    // Each dump is read twice, once with southZero unset and once with it true.
    for (const std::optional<bool> southZero : {std::optional<bool>(), std::optional<bool>(true)}) {
        if (const auto limits = rotctld_lines::parseDumpState(lines, southZero)) {
            // Accepted limits need an azimuth range of real width, while the elevation range may
            // be a single point.
            if (!(limits->minAz < limits->maxAz) || !(limits->minEl <= limits->maxEl))
                std::abort();
            (void)limits->diagnosticText();
            (void)limits->clampAz(123.4);
            (void)limits->clampEl(-5.0);
        }
    }
    if (const auto position = rotctld_lines::parsePosition(lines)) {
        // Elevation is optional, but finite whenever present.
        if (!std::isfinite(position->az) || (position->el && !std::isfinite(*position->el)))
            std::abort();
        (void)position->diagnosticText();
    }
    return 0;
}
