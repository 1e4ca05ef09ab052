#pragma once

#include "platform/file_open_dialog.h"
#include "platform/file_save_dialog.h"
#include "platform/share_sheet.h"

// The desktop share facility: a "Save a copy as…" dialog that copies the file
// where the operator chooses; for several files, a folder picker that copies
// them all into the chosen folder. Success carries "pelorin:saved:<path>"
// (the folder for several files).
class DesktopShareSheet final : public ShareSheet {
public:
    static QString title();
    // The folder picker's title when several files are shared at once.
    static QString folderTitle();
    QCoro::Task<ShareResult> share(ShareRequest request) override;
};

// The desktop file-save dialog.
class DesktopFileSaveDialog final : public FileSaveDialog {
public:
    QCoro::Task<std::optional<QString>> choosePath(FileSaveRequest request) override;
};

// The desktop file-open dialog for one existing file.
class DesktopFileOpenDialog final : public FileOpenDialog {
public:
    QCoro::Task<std::optional<QString>> choosePath(FileOpenRequest request) override;
};

namespace desktop_file_dialogs {

// Object name of the dialogs these open, so tests can find and answer them.
inline constexpr const char *dialogObjectName = "pelorinSaveDialog";

// Copies source to target through a temporary file that is flushed to disk
// and renamed over the target. Throws std::runtime_error on failure.
void copyFile(const QString &source, const QString &target);

// Makes these the platform's share sheet and file dialogs; start-up calls it.
void install();

} // namespace desktop_file_dialogs
