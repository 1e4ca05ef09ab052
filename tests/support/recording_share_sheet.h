#pragma once

#include "platform/file_open_dialog.h"
#include "platform/file_save_dialog.h"
#include "platform/share_sheet.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>
#include <memory>

// A share sheet that records every request (with the file's bytes at that
// moment) and answers with a scripted result.
class RecordingShareSheet : public ShareSheet {
public:
    struct Call {
        ShareRequest request;
        // Of the first file.
        bool fileExisted = false;
        QByteArray bytes;
        // Of every file in the request's order; a missing file reads as none.
        QList<std::optional<QByteArray>> files;
    };

    QCoro::Task<ShareResult> share(ShareRequest request) override;

    ShareResult result{ShareStatus::success, QString()};
    // When set, computes the answer instead of result.
    std::function<ShareResult(const ShareRequest &)> answer;
    QList<Call> calls;

    // Installs a new one as the process share sheet and returns it.
    static std::shared_ptr<RecordingShareSheet> install();
};

// A file-save dialog that records every request and answers a scripted path
// (none = cancelled).
class RecordingFileSaveDialog : public FileSaveDialog {
public:
    QCoro::Task<std::optional<QString>> choosePath(FileSaveRequest request) override;

    std::optional<QString> path;
    QList<FileSaveRequest> requests;

    static std::shared_ptr<RecordingFileSaveDialog> install();
};

// A file-open dialog that records every request and answers a scripted path
// (none = cancelled).
class RecordingFileOpenDialog : public FileOpenDialog {
public:
    QCoro::Task<std::optional<QString>> choosePath(FileOpenRequest request) override;

    std::optional<QString> path;
    QList<FileOpenRequest> requests;

    static std::shared_ptr<RecordingFileOpenDialog> install();
};

// Puts the desktop share sheet and file dialogs back when it goes out of scope.
struct ScopedShareDoubles {
    ~ScopedShareDoubles()
    {
        ShareSheet::setInstance(nullptr);
        FileSaveDialog::setInstance(nullptr);
        FileOpenDialog::setInstance(nullptr);
    }
};
