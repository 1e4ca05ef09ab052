/*
 * Writes an export into the temporary folder, hands the written paths to the share sheet, and
 * schedules their removal according to the outcome. handOver calls writeAll, which writes each
 * entry through write: a file goes through atomic_file, and a folder is staged and then renamed
 * into place. Each written path records its identity and a generation in the process-wide
 * latestExport table. Removal, immediate or delayed, deletes an entry only while it is still the
 * newest export of that path and still the same inode, size and time. The remaining functions turn
 * outcomes and failures into operator text and sweep old files a caller's predicate claims.
 */
#include "services/export_handover.h"

#include "globallables.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "services/save_instead_of_share.h"
#include "utils/error_sanitizer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <sys/stat.h>

namespace export_handover_detail {

using export_handover::Export;
using export_handover::Removal;
using export_handover::WriteFailed;

// Which entry a path named when it was written: a later export of the same
// name is a new inode, so the two can be told apart.
using Identity = atomic_file::FileIdentity;

enum class Kind { none, file, folder, other };

// lstat: links are never followed.
Kind kindOf(const QString &path, Identity *identity = nullptr)
{
    struct stat st {};
    // A missing or unreadable path counts as none, which targetPath treats as free.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::none;
    const Kind kind = S_ISREG(st.st_mode) ? Kind::file : S_ISDIR(st.st_mode) ? Kind::folder : Kind::other;
    if (identity) {
        *identity = {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), 0, 0, 0, 0, 0};
        // A folder's size and time change with its contents; a file's tell a rewrite in place.
        if (kind == Kind::file)
            *identity = {identity->device, identity->inode, static_cast<qint64>(st.st_size),
                         static_cast<qint64>(st.st_mtim.tv_sec), static_cast<qint64>(st.st_mtim.tv_nsec), 0, 0};
    }
    return kind;
}

// The export one hand-over wrote.
struct Written {
    QString path;
    bool folder = false;
    Identity identity;
    quint64 generation = 0;
};

// The newest export of each path in this process; older exports leave it alone.
QHash<QString, quint64> &latestExport()
{
    // Maps each path to the generation of its latest write; a removal scheduled by an earlier
    // export then sees a different generation and does nothing.
    static QHash<QString, quint64> latest;
    return latest;
}

void removeWritten(const Written &written)
{
    // Example: export A writes x.csv as generation 3, then export B rewrites it as 4. When A's
    // timer fires it finds 4, not 3, and leaves B's file alone.
    if (written.path.isEmpty() || latestExport().value(written.path) != written.generation)
        return;
    Identity now;
    const Kind kind = kindOf(written.path, &now);
    // A changed type, or a different inode, size or time, means something else now sits at the
    // path, so it is left in place.
    if (kind != (written.folder ? Kind::folder : Kind::file) || now != written.identity)
        return;
    if (written.folder)
        QDir(written.path).removeRecursively();
    else
        QFile::remove(written.path);
    // Afterwards value() returns 0, which no generation matches because they start at 1, so a
    // repeated removal does nothing.
    latestExport().remove(written.path);
}

void removeAfter(const std::optional<qint64> &delayMs, const Written &written)
{
    // An unset delay keeps the entry. Zero or a negative delay removes it at once; otherwise a
    // Clock timer removes it later using a copy of written.
    if (!delayMs)
        return;
    if (*delayMs <= 0)
        removeWritten(written);
    else
        Clock::instance().callLater(*delayMs, nullptr, [written] { removeWritten(written); });
}

bool isPlainName(const QString &name)
{
    // The name must be one path component: empty, ".", "..", any slash and NUL are refused, so
    // nothing is written outside the folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// name, or with keepEarlier the first of name, name_2, … that is free.
QString targetPath(const QString &dir, const Export &exported)
{
    if (!isPlainName(exported.name))
        throw WriteFailed("file_creation");
    if (!exported.keepEarlier)
        return dir + QLatin1Char('/') + exported.name;
    // Only single files get the number before their extension, so "log.adi" becomes "log_2.adi". A
    // folder, or a name whose only dot is leading such as ".cfg", gets "_2" after the whole name.
    const qsizetype dot = exported.folderFiles.isEmpty() ? exported.name.lastIndexOf(QLatin1Char('.')) : -1;
    const QString stem = dot > 0 ? exported.name.left(dot) : exported.name;
    const QString extension = dot > 0 ? exported.name.mid(dot) : QString();
    // Up to 100 candidate names are tried; if all of them exist, the export fails with
    // file_creation.
    for (int n = 1; n <= 100; ++n) {
        const QString path = dir + QLatin1Char('/')
            + (n == 1 ? exported.name : stem + QLatin1Char('_') + QString::number(n) + extension);
        if (kindOf(path) == Kind::none)
            return path;
    }
    throw WriteFailed("file_creation");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // An empty string means success; any other text is the reason carried by WriteFailed.
    const QString error = atomic_file::writeWholeOrError(path, bytes);
    if (!error.isEmpty())
        throw WriteFailed(error.toStdString());
}

// The files go into a fresh folder beside the target, which then takes its place.
void writeFolder(const QString &path, const QList<export_handover::ExportFile> &files, quint64 generation)
{
    // Example: target dir/q with generation 7 is staged as dir/.q.7.tmp, so two exports of one
    // name never share a staging folder.
    const QString staging = QFileInfo(path).absolutePath() + QStringLiteral("/.") + QFileInfo(path).fileName()
        + QLatin1Char('.') + QString::number(generation) + QStringLiteral(".tmp");
    QDir(staging).removeRecursively();
    if (!QDir().mkdir(staging, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw WriteFailed("file_creation");
    try {
        for (const export_handover::ExportFile &file : files) {
            if (!isPlainName(file.name))
                throw WriteFailed("file_creation");
            if (!atomic_file::writeFlushed(staging + QLatin1Char('/') + file.name, file.bytes))
                throw WriteFailed("file_creation");
        }
        // An existing folder at the target is deleted first, because rename cannot replace a
        // non-empty directory.
        if (kindOf(path) == Kind::folder)
            QDir(path).removeRecursively();
        if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(path).constData()) != 0)
            throw WriteFailed(qt_error_string(errno).toStdString());
    } catch (...) {
        // On any failure the staging folder is removed and the same exception is rethrown.
        QDir(staging).removeRecursively();
        throw;
    }
}

Written write(const Export &exported)
{
    // One counter for the whole process, so each write gets a new generation, starting at 1.
    static quint64 counter = 0;
    const QString dir = folders::temporaryDir();
    if (dir.isEmpty())
        throw WriteFailed("temporary folder unavailable");
    const QString path = targetPath(dir, exported);
    // A link in the way is refused, not replaced: whatever it points at stays untouched.
    if (QFileInfo(path).isSymLink())
        throw WriteFailed(qt_error_string(ELOOP).toStdString());

    Written written{path, !exported.folderFiles.isEmpty(), {}, ++counter};
    if (written.folder)
        writeFolder(path, exported.folderFiles, written.generation);
    else
        writeFile(path, exported.bytes);

    // The identity is taken right after writing, so a later removal can tell this entry from a
    // replacement.
    const Kind kind = kindOf(path, &written.identity);
    if (kind != (written.folder ? Kind::folder : Kind::file))
        throw WriteFailed("file_creation");
    latestExport().insert(path, written.generation);
    // An empty file is first recorded in latestExport, so that removeWritten passes its generation
    // check and deletes it; the export then fails.
    if (!written.folder && written.identity.size == 0) {
        removeWritten(written);
        throw WriteFailed("file_creation");
    }
    return written;
}

// Every entry of the export; a failure removes what this export already wrote.
QList<Written> writeAll(const Export &exported)
{
    // Without a files list, the export itself is the single entry, either one file or one folder.
    if (exported.files.isEmpty())
        return {write(exported)};
    QList<Written> all;
    try {
        for (const export_handover::ExportFile &file : exported.files) {
            // Each entry becomes its own single-file Export that carries only name, bytes and
            // keepEarlier.
            Export one;
            one.name = file.name;
            one.bytes = file.bytes;
            one.keepEarlier = exported.keepEarlier;
            all.append(write(one));
        }
    } catch (...) {
        // Entries written before the failure are removed at once, and the error then propagates to
        // handOver's caller.
        for (const Written &written : all)
            removeWritten(written);
        throw;
    }
    return all;
}

void removeAllAfter(const std::optional<qint64> &delayMs, const QList<Written> &all)
{
    for (const Written &written : all)
        removeAfter(delayMs, written);
}

} // namespace export_handover_detail

namespace export_handover {

QCoro::Task<ShareResult> handOver(Export exported, QPointer<QObject> context, std::optional<QRect> origin)
{
    using namespace export_handover_detail;
    // A write failure propagates before any sheet is shown; writeAll has already removed partial
    // output.
    const QList<Written> written = writeAll(exported);

    ShareRequest request;
    for (const Written &one : written)
        request.filePaths.append(one.path);
    request.subject = exported.subject;
    request.origin = origin;
    request.context = context;
    std::exception_ptr failure;
    ShareResult result;
    try {
        const std::shared_ptr<ShareSheet> sheet = ShareSheet::instance();
        result = co_await sheet->share(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    // A failing sheet is cleaned up with the dismissal delay, and its exception then reaches the
    // caller.
    if (failure) {
        removeAllAfter(exported.removal.afterDismissedMs, written);
        std::rethrow_exception(failure);
    }
    // Each outcome takes its own delay from exported.removal; an unset delay keeps the files.
    switch (result.status) {
    case ShareStatus::success:
        removeAllAfter(exported.removal.afterSuccessMs, written);
        break;
    case ShareStatus::dismissed:
        removeAllAfter(exported.removal.afterDismissedMs, written);
        break;
    case ShareStatus::unavailable:
        removeAllAfter(exported.removal.withoutOutcomeMs, written);
        break;
    }
    co_return result;
}

QString outcomeText(const ShareResult &result, const QString &sharedText, const QString &dismissedText)
{
    switch (result.status) {
    case ShareStatus::success:
        return save_instead_of_share::shareSuccessText(result, sharedText);
    case ShareStatus::dismissed:
        return dismissedText;
    case ShareStatus::unavailable:
        break;
    }
    // unavailable yields an empty string.
    return QString();
}

void Attempt::fail(std::exception_ptr failure)
{
    try {
        // Rethrowing is the only way to read an exception_ptr. A std::exception supplies what();
        // anything else, or an empty what(), becomes "unknown error".
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error.clear();
    }
    if (error.isEmpty())
        error = QStringLiteral("unknown error");
}

QString attemptText(const Attempt &attempt, const QString &sharedText, const QString &dismissedText)
{
    // A failure shows the localised export-failed label, a colon, and the sanitised error text.
    if (attempt.failed())
        return globallables::tr(LabelKey::qsoListExportFailed) + QStringLiteral(": ")
               + error_sanitizer::sanitiseError(attempt.error);
    return outcomeText(attempt.result, sharedText, dismissedText);
}

void removeLeftOvers(const std::function<bool(const QString &name)> &isOurs, qint64 minAgeMs)
{
    try {
        const QString dir = folders::temporaryDir();
        if (dir.isEmpty() || !QDir(dir).exists())
            return;
        // Only regular files directly in the temporary folder are considered. Links are skipped
        // both by the filter and by the per-entry check, and folders are never swept.
        const QFileInfoList entries =
            QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System, QDir::NoSort);
        const qint64 now = Clock::instance().nowMs();
        for (const QFileInfo &entry : entries) {
            if (entry.isSymLink() || !entry.isFile() || !isOurs(entry.fileName()))
                continue;
            const QDateTime modified = entry.lastModified();
            // A file is deleted once its age reaches minAgeMs. With 3600000, a file modified two
            // hours ago goes and one from ten minutes ago stays; an invalid time keeps the file.
            if (modified.isValid() && now - modified.toMSecsSinceEpoch() >= minAgeMs)
                QFile::remove(entry.absoluteFilePath());
        }
    } catch (...) {
        // A sweep that cannot list the folder simply does nothing this time.
    }
}

} // namespace export_handover
