/*
 * Each of the three facilities keeps a test-installed and a desktop handle in a function-local
 * static; instance() prefers the installed one, then the desktop one, and otherwise creates a
 * fallback that only warns and reports no outcome.
 */
#include "platform/share_sheet.h"

#include "platform/file_open_dialog.h"
#include "platform/file_save_dialog.h"

#include <QtGlobal>

namespace share_sheet_detail {

// Stands in while no desktop facility is installed (a program without views).
class NoShareSheet final : public ShareSheet {
public:
    QCoro::Task<ShareResult> share(ShareRequest) override
    {
        qWarning("No share sheet is installed");
        // No panel was shown, so status is unavailable and raw stays empty.
        co_return ShareResult{ShareStatus::unavailable, QString()};
    }
};

class NoFileSaveDialog final : public FileSaveDialog {
public:
    QCoro::Task<std::optional<QString>> choosePath(FileSaveRequest) override
    {
        qWarning("No file-save dialog is installed");
        co_return std::nullopt;
    }
};

class NoFileOpenDialog final : public FileOpenDialog {
public:
    QCoro::Task<std::optional<QString>> choosePath(FileOpenRequest) override
    {
        qWarning("No file-open dialog is installed");
        co_return std::nullopt;
    }
};

// installed comes from setInstance and wins over desktop; desktop comes from setDesktop or holds
// the fallback created on first need.
template <typename T>
struct Held {
    std::shared_ptr<T> installed;
    std::shared_ptr<T> desktop;
};

Held<ShareSheet> &sheets()
{
    static Held<ShareSheet> s;
    return s;
}

Held<FileSaveDialog> &saveDialogs()
{
    static Held<FileSaveDialog> s;
    return s;
}

Held<FileOpenDialog> &openDialogs()
{
    static Held<FileOpenDialog> s;
    return s;
}

template <typename T, typename Fallback>
std::shared_ptr<T> current(Held<T> &held)
{
    if (held.installed)
        return held.installed;
    // The fallback is made once and kept in desktop, so repeated calls return the same object
    // until setDesktop replaces it.
    if (!held.desktop)
        held.desktop = std::make_shared<Fallback>();
    return held.desktop;
}

} // namespace share_sheet_detail

std::shared_ptr<ShareSheet> ShareSheet::instance()
{
    using namespace share_sheet_detail;
    return current<ShareSheet, NoShareSheet>(sheets());
}

void ShareSheet::setInstance(std::shared_ptr<ShareSheet> sheet)
{
    // nullptr clears the override, so instance() returns to the desktop facility or the fallback.
    share_sheet_detail::sheets().installed = std::move(sheet);
}

void ShareSheet::setDesktop(std::shared_ptr<ShareSheet> sheet)
{
    share_sheet_detail::sheets().desktop = std::move(sheet);
}

std::shared_ptr<FileSaveDialog> FileSaveDialog::instance()
{
    using namespace share_sheet_detail;
    return current<FileSaveDialog, NoFileSaveDialog>(saveDialogs());
}

void FileSaveDialog::setInstance(std::shared_ptr<FileSaveDialog> dialog)
{
    // As with the share sheet, nullptr here falls back to the desktop dialog or the fallback.
    share_sheet_detail::saveDialogs().installed = std::move(dialog);
}

void FileSaveDialog::setDesktop(std::shared_ptr<FileSaveDialog> dialog)
{
    share_sheet_detail::saveDialogs().desktop = std::move(dialog);
}

std::shared_ptr<FileOpenDialog> FileOpenDialog::instance()
{
    using namespace share_sheet_detail;
    return current<FileOpenDialog, NoFileOpenDialog>(openDialogs());
}

void FileOpenDialog::setInstance(std::shared_ptr<FileOpenDialog> dialog)
{
    share_sheet_detail::openDialogs().installed = std::move(dialog);
}

void FileOpenDialog::setDesktop(std::shared_ptr<FileOpenDialog> dialog)
{
    share_sheet_detail::openDialogs().desktop = std::move(dialog);
}
