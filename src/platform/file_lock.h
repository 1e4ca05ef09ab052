#pragma once

#include <QString>

// An exclusive lock between processes, held through the system's advisory
// lock on a file beside the data it guards. The system releases it when the
// holder's process ends, however it ends, so a lock left by a crash never
// keeps the next process waiting. Not for two holders within one process.
class FileLock {
public:
    explicit FileLock(QString path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Why the last tryLock gave no lock.
    enum class Failure {
        none,
        // Another live process held it all the time.
        held,
        // The lock file could not be made because its folder cannot be
        // written (read-only, not allowed): nobody can change the data beside it.
        folderNotWritable,
        // No room or quota left for the lock file.
        noRoom,
        // Something that is not a lock file (a folder, a device) stands at its
        // path and is not ours to remove.
        inTheWay,
        other,
    };

    // Takes the lock, waiting up to timeoutMs while another live process holds
    // it; false when it is still held then (or the file cannot be opened).
    // A lock file left by a run as another user is locked read-only when it
    // can be read, else replaced when no live process holds it; a pipe or a
    // link at the path is replaced. Nothing is opened in a way that can wait.
    bool tryLock(int timeoutMs);
    // Removes the lock file and releases the lock.
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    Failure failure() const { return m_failure; }
    const QString &path() const { return m_path; }
    bool folderNotWritable() const { return m_failure == Failure::folderNotWritable; }

private:
    QString m_path;
    int m_fd = -1;
    Failure m_failure = Failure::none;
};
