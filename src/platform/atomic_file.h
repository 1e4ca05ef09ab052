#pragma once

#include <QByteArray>
#include <QString>

// Crash-safe whole-file writes: a temporary file beside the target, flushed to
// disk, then renamed over it. Private files and folders are created 0600/0700.
namespace atomic_file {

// Writes bytes to a new private (0600) file at path, never through a link, and
// flushes it to disk. Returns false (leaving no file) on any failure.
bool writeFlushed(const QString &path, const QByteArray &bytes);

// Writes bytes to path through "<path>.tmp". Returns false (leaving the old file) on any failure.
bool writeWhole(const QString &path, const QByteArray &bytes);

// Creates the folder (and parents) owner-only when missing.
bool ensurePrivateDir(const QString &dir);

} // namespace atomic_file
