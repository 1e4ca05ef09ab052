#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// How a share ended, as the platform reports it. unavailable: the panel was
// opened and no outcome is known.
enum class ShareStatus { success, dismissed, unavailable };

struct ShareResult {
    ShareStatus status = ShareStatus::unavailable;
    // The platform's own result text; "pelorin:saved:<path>" when the file was
    // saved to that path instead of being shared.
    QString raw;
};

struct ShareRequest {
    // The files shared together, in the order the panel lists them; usually one.
    QStringList filePaths;
    QString subject;
    QString text;
    // Where the panel opens from (global logical coordinates); none lets it choose.
    std::optional<QRect> origin;
    // The view that asked; the panel's parent where the platform uses one.
    QPointer<QObject> context;

    // The first file: the only one of a one-file share.
    QString filePath() const { return filePaths.value(0); }
};

// The platform's share facility. On this desktop it offers to save a copy of
// the file where the operator chooses.
class ShareSheet {
public:
    static constexpr const char *savedMarker = "pelorin:saved:";

    virtual ~ShareSheet() = default;
    virtual QCoro::Task<ShareResult> share(ShareRequest request) = 0;

    static std::shared_ptr<ShareSheet> instance();
    // Replaces the facility (tests); nullptr restores the desktop one.
    static void setInstance(std::shared_ptr<ShareSheet> sheet);
    // The desktop facility is a dialog, so start-up installs it from the views.
    // Until then every share ends unavailable.
    static void setDesktop(std::shared_ptr<ShareSheet> sheet);
};
