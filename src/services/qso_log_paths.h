#pragma once

#include "services/qso_log_write.h"

#include <QString>

#include <optional>

// What stands at the QSO log's file names, and what the store may do with it:
// the facts a write checks before it touches a file.
namespace qso_log_paths {

// Why a rename cannot put a new file at path; none when it can (nothing
// there, a regular file or a link, in a folder that takes renames). A file or
// folder marked unchangeable or append-only, a file with another mounted in
// its place, another user's file in a folder that lets only owners replace
// their files, or a folder or pipe there would refuse the final rename, so
// such a write is refused before it starts. (A refusal this cannot foresee is
// undone instead.)
qso_log_write::Problem replaceProblem(const QString &path);

// The file the log's name stands for: the name itself, or the file a link
// there leads to, so that the link stays and its file is what is written.
// When the log cannot be reached through a link (one at its name or at one of
// its folders leads nowhere now, or round in a circle) unreachable says which,
// with where the link leads in where (the link itself for a circle).
struct LogTarget {
    QString path;
    qso_log_write::Problem unreachable = qso_log_write::Problem::none;
    QString where;
};

LogTarget followLink(const QString &path);

// Whether path is a backup a read or a copy can use: there, or a link to a
// file, and not a pipe, folder or device, which holds no log and is never
// waited on nor passed down.
bool usableSideFile(const QString &path);

// Whether path is a save this program left: a regular file itself. A link at
// the temporary file's name is not, however it got there: it is never read
// nor renamed onto the log as one.
bool isOwnSave(const QString &path);

// Whether something stands at path (a link too, wherever it leads).
bool present(const QString &path);

// Whether the rotation may move the entry at path one backup down: a regular
// file or a link, never a pipe or the like, which the next save would open.
bool rotatable(const QString &path);

// A pipe or socket at path holds nothing of the log: it is removed, so a
// file can be made or moved there. Anything else stays as it is.
void removePipeAt(const QString &path);

// The same at the temporary file's name, where a link is removed too: the
// temporary file is never written through a link.
void clearTemporaryName(const QString &path);

// Why a write of path failed with err, where the words can say it.
qso_log_write::Problem problemOf(int err, const QString &path);

} // namespace qso_log_paths
