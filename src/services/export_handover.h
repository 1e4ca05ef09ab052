#pragma once

#include "platform/share_sheet.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

// Hands an exported file (or folder) to the share sheet: written into the
// temporary folder, shared, and removed again by the share's outcome, whether
// or not the view that asked is still there.
namespace export_handover {

// When the shared export goes again, per outcome: a delay (0: at once) or
// none (kept; the start-up sweep or nobody removes it).
struct Removal {
    std::optional<qint64> afterSuccessMs;
    std::optional<qint64> afterDismissedMs;
    // The sheet opened but reported no outcome.
    std::optional<qint64> withoutOutcomeMs;
};

// Removed delayMs after a success, at once when dismissed, kept without an outcome.
constexpr Removal removeAfterSuccess(qint64 delayMs)
{
    return {delayMs, 0, std::nullopt};
}
// Left where it was written whatever the outcome.
inline constexpr Removal neverRemove{};

struct ExportFile {
    QString name;
    QByteArray bytes;
};

struct Export {
    // One plain name in the temporary folder.
    QString name{};
    QByteArray bytes{};
    // When not empty, the export is a folder called name holding these files (bytes is unused).
    QList<ExportFile> folderFiles{};
    // When not empty, the export is these plain files side by side in the
    // temporary folder, shared together in this order (name and bytes are unused).
    QList<ExportFile> files{};
    // An existing entry of that name is kept; the export takes "_2", "_3", … before the extension.
    bool keepEarlier = false;
    QString subject{};
    Removal removal{};
};

// Writing the export failed; what() is the failure's text: the system's,
// or "file_creation" when no non-empty file was there afterwards.
class WriteFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the export (never through a link), shares it from context/origin and
// removes it by the outcome (every file of a several-file export alike). A share that throws counts as dismissed for the
// removal and rethrows; a failed write throws WriteFailed and leaves nothing.
QCoro::Task<ShareResult> handOver(Export exported, QPointer<QObject> context, std::optional<QRect> origin);

// The text for the operator after a share: sharedText (or "Saved to <path>"
// when the sheet saved a copy instead), dismissedText, or empty without an outcome.
QString outcomeText(const ShareResult &result, const QString &sharedText, const QString &dismissedText);

// What one export came to: the share's result, or the failure it threw on the way.
struct Attempt {
    ShareResult result{};
    // Empty unless the export threw.
    QString error{};

    bool failed() const { return !error.isEmpty(); }
    // For a catch block: keeps the failure's text (what(), or "unknown error").
    void fail(std::exception_ptr failure);
};

// The text for the operator after an attempt: the export-failed text with the
// failure (sanitised, as it may hold an address) when it threw, else outcomeText.
QString attemptText(const Attempt &attempt, const QString &sharedText, const QString &dismissedText);

// Removes files in the temporary folder whose name isOurs accepts and that
// are at least minAgeMs old by their modification time. Links and folders are
// left alone. Never throws.
void removeLeftOvers(const std::function<bool(const QString &name)> &isOurs, qint64 minAgeMs);

} // namespace export_handover
