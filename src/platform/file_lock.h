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

    // Takes the lock, waiting up to timeoutMs while another live process holds
    // it; false when it is still held then (or the file cannot be opened).
    bool tryLock(int timeoutMs);
    // Removes the lock file and releases the lock.
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    // After a failed tryLock: the lock file could not be made because its
    // folder cannot be written (read-only, out of room or quota, not allowed).
    // Nobody can change the data beside it then either.
    bool folderNotWritable() const { return m_folderNotWritable; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_folderNotWritable = false;
};
