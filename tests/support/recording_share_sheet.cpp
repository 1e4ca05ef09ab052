/*
 * Test doubles for the share sheet and the file dialogs: each records the requests it gets and
 * answers from fields a test sets beforehand. install() makes a new one the process-wide instance
 * and hands back a shared pointer, so the test can script it and inspect it.
 */
#include "support/recording_share_sheet.h"

#include <QFile>

QCoro::Task<ShareResult> RecordingShareSheet::share(ShareRequest request)
{
    Call call;
    call.request = request;
    // Each file is read when share is called, so a later change to it does not alter what was
    // recorded; an unreadable path keeps its slot as nullopt.
    for (const QString &path : request.filePaths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            call.files.append(file.readAll());
        else
            call.files.append(std::nullopt);
    }
    // fileExisted and bytes mirror only the first file; with no files, or an unreadable first
    // file, they keep their defaults.
    if (!call.files.isEmpty() && call.files.first()) {
        call.fileExisted = true;
        call.bytes = *call.files.first();
    }
    calls.append(call);
    co_return answer ? answer(request) : ShareResult(result);
}

std::shared_ptr<RecordingShareSheet> RecordingShareSheet::install()
{
    auto sheet = std::make_shared<RecordingShareSheet>();
    ShareSheet::setInstance(sheet);
    return sheet;
}

QCoro::Task<std::optional<QString>> RecordingFileSaveDialog::choosePath(FileSaveRequest request)
{
    requests.append(request);
    co_return std::optional<QString>(path);
}

std::shared_ptr<RecordingFileSaveDialog> RecordingFileSaveDialog::install()
{
    auto dialog = std::make_shared<RecordingFileSaveDialog>();
    FileSaveDialog::setInstance(dialog);
    return dialog;
}

QCoro::Task<std::optional<QString>> RecordingFileOpenDialog::choosePath(FileOpenRequest request)
{
    requests.append(request);
    co_return std::optional<QString>(path);
}

std::shared_ptr<RecordingFileOpenDialog> RecordingFileOpenDialog::install()
{
    auto dialog = std::make_shared<RecordingFileOpenDialog>();
    FileOpenDialog::setInstance(dialog);
    return dialog;
}
