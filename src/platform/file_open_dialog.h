#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct FileOpenRequest {
    QString title;
    // Extensions offered, without the dot ("json").
    QStringList extensions;
    QPointer<QObject> context;
};

// The platform's file-open dialog for one file: the chosen path, or none when
// the operator cancelled.
class FileOpenDialog {
public:
    virtual ~FileOpenDialog() = default;
    virtual QCoro::Task<std::optional<QString>> choosePath(FileOpenRequest request) = 0;

    static std::shared_ptr<FileOpenDialog> instance();
    // Replaces the dialog (tests); nullptr restores the desktop one.
    static void setInstance(std::shared_ptr<FileOpenDialog> dialog);
    // Installed by start-up from the views, like the file-save dialog.
    // Until then every request is answered as cancelled.
    static void setDesktop(std::shared_ptr<FileOpenDialog> dialog);
};
