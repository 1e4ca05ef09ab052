#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct FileSaveRequest {
    QString title;
    QString suggestedName;
    // Extensions offered, without the dot ("png").
    QStringList extensions;
    QPointer<QObject> context;
};

// The platform's file-save dialog: the chosen path, or none when the operator cancelled.
class FileSaveDialog {
public:
    virtual ~FileSaveDialog() = default;
    virtual QCoro::Task<std::optional<QString>> choosePath(FileSaveRequest request) = 0;

    static std::shared_ptr<FileSaveDialog> instance();
    // Replaces the dialog (tests); nullptr restores the desktop one.
    static void setInstance(std::shared_ptr<FileSaveDialog> dialog);
    // Installed by start-up from the views, like the desktop share sheet.
    // Until then every request is answered as cancelled.
    static void setDesktop(std::shared_ptr<FileSaveDialog> dialog);
};
