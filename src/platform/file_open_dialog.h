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
    // Other files offered as a filter of their own: its label and the name
    // patterns it shows ("qso_log.json.bak1").
    QString otherLabel;
    QStringList otherPatterns;
    // Whether that filter is the one shown first.
    bool othersFirst = false;
    // The folder the dialog opens in; empty for the downloads folder.
    QString directory;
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
