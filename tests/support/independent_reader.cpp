/*
 * Runs an external program to completion and packs the result. The output is kept whenever the
 * program finishes, and error holds the reason for any failure.
 */
#include "support/independent_reader.h"

#include <QProcess>

ReaderRun runReader(const QString &program, const QStringList &arguments, int timeoutMs)
{
    ReaderRun run;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        run.error = program + QStringLiteral(" did not start: ") + process.errorString();
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill(); // the child's own PID
        // Waited for after the kill so that the child has exited before QProcess goes out of
        // scope.
        process.waitForFinished(5000);
        run.error = program + QStringLiteral(" took longer than allowed");
        return run;
    }
    run.out = process.readAllStandardOutput();
    // A crash or a non-zero exit counts as failure, and stderr then becomes the error text.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        run.error = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    run.ok = true;
    return run;
}

ReaderRun runPython(const char *script, const QString &path)
{
    // The script and the path follow -c as the program's arguments.
    return runReader(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
}

QString testToolsDir()
{
    return QStringLiteral(PELORIN_SOURCE_DIR "/tests/tools");
}
