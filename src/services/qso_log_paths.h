#pragma once

#include "services/qso_storage_manager.h"

#include <QString>

#include <optional>

// What stands at the QSO log's file names, and what the store may do with it:
// the facts a write checks before it touches a file.
namespace qso_log_paths {

// Whether a rename can put a new file at path: nothing there, a regular file
// or a link, in a folder that takes renames. A folder or a pipe there, a file
// or folder marked unchangeable or append-only, or a file with another mounted
// in its place would refuse the final rename, so such a write is refused
// before it starts. (A refusal this cannot foresee is undone instead.)
bool replaceable(const QString &path);

// The file the log's name stands for: the name itself, or the file a link
// there leads to, so that the link stays and its file is what is written. A
// link whose file cannot be found gives where it leads as missing.
struct LogTarget {
    QString path;
    std::optional<QString> missing;
};

LogTarget followLink(const QString &path);

// Whether path is one of the log's side files (the temporary file, a backup)
// that a read or a copy can use: there, or a link to a file, and not a pipe,
// folder or device, which holds no log and is never waited on nor passed down.
bool usableSideFile(const QString &path);

// Whether the rotation may move the entry at path one backup down: a regular
// file or a link, never a pipe or the like, which the next save would open.
bool rotatable(const QString &path);

// A pipe or socket at path holds nothing of the log: it is removed so the
// file can be made there. Anything else stays as it is.
void removePipeAt(const QString &path);

// Why a write of path failed with err, where the words can say it.
QsoStorageManager::WriteProblem problemOf(int err, const QString &path);

// Flushes the folder that holds path, so a name made or changed in it lasts.
void flushFolderOf(const QString &path);

} // namespace qso_log_paths
