// A release-notes file into its reader, and each release's texts into the
// headline and date formatting the version history shows.
#include "fuzz_support.h"
#include "services/release_notes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const release_notes::Reading reading = release_notes::parse(bytes);
    for (const Release &r : reading.releases) {
        release_notes::headline(r.whatsNew);
        release_notes::formatDate(r.date);
    }
    // The two text helpers also take any text at all.
    const QString text = QString::fromUtf8(bytes);
    release_notes::headline(text);
    release_notes::formatDate(text);
    return 0;
}
