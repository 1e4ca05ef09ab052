/*
 * Provides the desktop versions of the share sheet, the save dialog and the open dialog, and
 * install registers one of each. Each of them answers through coroutines over a QFileDialog that
 * has no parent. newDialog builds that dialog and the filter helpers set its name filters.
 * chosenPath then opens it, waits for its finished signal, returns the first selected path or
 * none, and schedules the dialog's deletion. The share sheet copies files to the chosen place with
 * copyFile, which writes through QSaveFile and reports any failure as an exception. The starting
 * folder is the downloads folder unless the request, or for saves the pictures folder, gives
 * another.
 */
#include "widgets/desktop_file_dialogs.h"

#include "platform/folders.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace desktop_file_dialogs {

// A dialog without a parent, so nothing but the operator can end it.
QPointer<QFileDialog> newDialog(const QString &title, QFileDialog::AcceptMode accept, QFileDialog::FileMode mode,
                                const QString &directory)
{
    // A QPointer is used so that chosenPath can tell whether the dialog was destroyed while it was
    // being awaited.
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title);
    dialog->setObjectName(QString::fromLatin1(dialogObjectName));
    dialog->setAcceptMode(accept);
    dialog->setFileMode(mode);
    dialog->setDirectory(directory);
    return dialog;
}

void filterByExtensions(QFileDialog *dialog, const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &ext : extensions)
        patterns << QStringLiteral("*.") + ext;
    dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
}

// A name pattern as a dialog filter can hold it: the filter's patterns are
// separated by spaces and the dialog reads only plain characters between its
// brackets, so any other character (a space, a bracket, a letter outside
// ASCII) stands as '?', which matches it.
QString filterPattern(const QString &pattern)
{
    static const QString plain = QStringLiteral("_.,*?+;#-@{}/!<>$%&=^~:|");
    QString out = pattern;
    for (QChar &c : out) {
        // Only ASCII letters, ASCII digits and the listed punctuation pass through unchanged. For
        // example, "my file.txt" becomes "my?file.txt".
        const bool ascii = c.unicode() < 0x80 && (c.isLetterOrNumber() || plain.contains(c));
        if (!ascii)
            c = QLatin1Char('?');
    }
    return out;
}

// Opens the dialog without a nested event loop and waits for its answer: the
// first path chosen, or none.
QCoro::Task<std::optional<QString>> chosenPath(QPointer<QFileDialog> dialog)
{
    // open returns at once, and the coroutine suspends until the dialog emits finished.
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // If the dialog was destroyed meanwhile, the result is none and there is nothing left to
    // delete.
    if (!dialog)
        co_return std::nullopt;
    std::optional<QString> path;
    const QStringList chosen = dialog->selectedFiles();
    // A rejected dialog, an empty selection or an empty first entry all give none.
    if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
        path = chosen.first();
    // The dialog has no parent, so this deleteLater is what frees it.
    dialog->deleteLater();
    co_return path;
}

// A save dialog; the path to write, or none.
QCoro::Task<std::optional<QString>> askForPath(QString title, QString directory, QString suggestedName,
                                               QStringList extensions)
{
    QPointer<QFileDialog> dialog = newDialog(title, QFileDialog::AcceptSave, QFileDialog::AnyFile, directory);
    if (!extensions.isEmpty()) {
        filterByExtensions(dialog, extensions);
        // The first extension becomes the default suffix, so a name typed without one gets it
        // added.
        dialog->setDefaultSuffix(extensions.first());
    }
    dialog->selectFile(suggestedName);
    co_return co_await chosenPath(dialog);
}

// A picker of one existing file; the chosen file, or none.
QCoro::Task<std::optional<QString>> askForFile(FileOpenRequest request, QString directory)
{
    QPointer<QFileDialog> dialog =
        newDialog(request.title, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, directory);
    QStringList filters;
    if (!request.extensions.isEmpty()) {
        QStringList patterns;
        for (const QString &ext : request.extensions)
            patterns << QStringLiteral("*.") + ext;
        filters << patterns.join(QLatin1Char(' '));
    }
    // The shown filter defaults to the extensions filter. value(0) gives an empty string when
    // there is none.
    QString shown = filters.value(0);
    if (!request.otherPatterns.isEmpty()) {
        QStringList patterns;
        for (const QString &pattern : request.otherPatterns)
            patterns << filterPattern(pattern);
        // The other filter reads as its label followed by the patterns in parentheses. The label
        // "Logs" with patterns *.log and notes* gives "Logs (*.log notes*)".
        filters << request.otherLabel + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        // The other filter is shown first when the request asks for it, or when there is no
        // extensions filter.
        if (request.othersFirst || shown.isEmpty())
            shown = filters.last();
    }
    // With no filters at all, the dialog keeps its own default.
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        dialog->selectNameFilter(shown);
    }
    co_return co_await chosenPath(dialog);
}

// A folder picker; the chosen folder, or none.
QCoro::Task<std::optional<QString>> askForFolder(QString title, QString directory)
{
    QPointer<QFileDialog> dialog = newDialog(title, QFileDialog::AcceptOpen, QFileDialog::Directory, directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    co_return co_await chosenPath(dialog);
}

void copyFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not read the file: " + in.errorString().toStdString());
    // The whole source is read into memory before the target is opened.
    const QByteArray bytes = in.readAll();
    in.close();
    QSaveFile out(target);
    // QSaveFile replaces the target only on commit. An open failure, a short write or a failed
    // commit all throw, with the save file's error text.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error("Could not save the copy: " + out.errorString().toStdString());
}

void install()
{
    ShareSheet::setDesktop(std::make_shared<DesktopShareSheet>());
    FileSaveDialog::setDesktop(std::make_shared<DesktopFileSaveDialog>());
    FileOpenDialog::setDesktop(std::make_shared<DesktopFileOpenDialog>());
}

} // namespace desktop_file_dialogs

QString DesktopShareSheet::title()
{
    return QString::fromUtf8("Save a copy as\u2026");
}

QString DesktopShareSheet::folderTitle()
{
    return QString::fromUtf8("Save copies into folder\u2026");
}

QCoro::Task<ShareResult> DesktopShareSheet::share(ShareRequest request)
{
    // An exception from copyFile leaves the task with the files copied so far still in place.
    if (request.filePaths.size() > 1) {
        // Several files: one folder for all of them, each keeping its own name.
        const std::optional<QString> folder =
            co_await desktop_file_dialogs::askForFolder(folderTitle(), folders::downloadsDir());
        if (!folder)
            co_return ShareResult{ShareStatus::dismissed, QString()};
        for (const QString &source : request.filePaths) {
            const QFileInfo info(source);
            const QString target = QDir(*folder).filePath(info.fileName());
            // A target that is the source itself is not copied, yet it still counts as success.
            if (QFileInfo(target).absoluteFilePath() != info.absoluteFilePath())
                desktop_file_dialogs::copyFile(source, target);
        }
        // The result text is savedMarker followed by the chosen folder.
        co_return ShareResult{ShareStatus::success, QString::fromLatin1(savedMarker) + *folder};
    }
    const QFileInfo info(request.filePath());
    const QString suffix = info.suffix();
    QStringList extensions;
    if (!suffix.isEmpty())
        extensions << suffix;
    const std::optional<QString> target =
        co_await desktop_file_dialogs::askForPath(title(), folders::downloadsDir(), info.fileName(), extensions);
    if (!target)
        co_return ShareResult{ShareStatus::dismissed, QString()};
    if (QFileInfo(*target).absoluteFilePath() != info.absoluteFilePath())
        desktop_file_dialogs::copyFile(request.filePath(), *target);
    co_return ShareResult{ShareStatus::success, QString::fromLatin1(savedMarker) + *target};
}

QCoro::Task<std::optional<QString>> DesktopFileSaveDialog::choosePath(FileSaveRequest request)
{
    // The pictures folder is used when it exists, otherwise the downloads folder.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = folders::downloadsDir();
    co_return co_await desktop_file_dialogs::askForPath(request.title, dir, request.suggestedName, request.extensions);
}

QCoro::Task<std::optional<QString>> DesktopFileOpenDialog::choosePath(FileOpenRequest request)
{
    // An empty directory in the request falls back to the downloads folder.
    const QString directory = request.directory.isEmpty() ? folders::downloadsDir() : request.directory;
    co_return co_await desktop_file_dialogs::askForFile(std::move(request), directory);
}
