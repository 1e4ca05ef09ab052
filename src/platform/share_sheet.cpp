#include "platform/share_sheet.h"

#include "platform/file_save_dialog.h"
#include "widgets/desktop_file_dialogs.h"

namespace share_sheet_detail {

std::shared_ptr<ShareSheet> &installedSheet()
{
    static std::shared_ptr<ShareSheet> sheet;
    return sheet;
}

std::shared_ptr<FileSaveDialog> &installedSaveDialog()
{
    static std::shared_ptr<FileSaveDialog> dialog;
    return dialog;
}

} // namespace share_sheet_detail

std::shared_ptr<ShareSheet> ShareSheet::instance()
{
    auto &sheet = share_sheet_detail::installedSheet();
    if (!sheet)
        sheet = std::make_shared<DesktopShareSheet>();
    return sheet;
}

void ShareSheet::setInstance(std::shared_ptr<ShareSheet> sheet)
{
    share_sheet_detail::installedSheet() = std::move(sheet);
}

std::shared_ptr<FileSaveDialog> FileSaveDialog::instance()
{
    auto &dialog = share_sheet_detail::installedSaveDialog();
    if (!dialog)
        dialog = std::make_shared<DesktopFileSaveDialog>();
    return dialog;
}

void FileSaveDialog::setInstance(std::shared_ptr<FileSaveDialog> dialog)
{
    share_sheet_detail::installedSaveDialog() = std::move(dialog);
}
