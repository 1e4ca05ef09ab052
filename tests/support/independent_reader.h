#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs an independent reader (python3, node) on a file through QProcess with a
// time limit; a reader still running at the limit is killed. ok is false when
// it could not start, timed out or exited with an error.
struct ReaderRun {
    bool ok = false;
    QByteArray out;
    QString error;
};

ReaderRun runReader(const QString &program, const QStringList &arguments, int timeoutMs = 30000);

// python3 -c script path.
ReaderRun runPython(const char *script, const QString &path);

// The checked-in tools folder (tests/tools).
QString testToolsDir();
