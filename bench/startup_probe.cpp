// Starts the program as a user would (empty profile, offscreen) and prints one
// line when the shell with all six pages has painted its first frame, with the
// resident memory at that moment. Driven by startup_bench.
#include "app_startup.h"
#include "masterpage.h"
#include "myapp.h"
#include "platform/folders.h"
#include "platform/font_warmup.h"
#include "platform/preference_store.h"
#include "widgets/desktop_file_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

namespace {

QElapsedTimer sinceMain;

void stage(const char *name)
{
    // Under callgrind, each stage's counts go to a file of their own.
    CALLGRIND_DUMP_STATS_AT(name);
    std::fprintf(stderr, "%-28s %6.1f ms\n", name, sinceMain.nsecsElapsed() / 1e6);
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// For finding where the memory goes: the process's mappings at a named moment,
// copied into the folder PELORIN_PROBE_SMAPS_DIR names.
void saveMappings(const char *moment)
{
    const QString dir = qEnvironmentVariable("PELORIN_PROBE_SMAPS_DIR");
    if (dir.isEmpty())
        return;
    QFile in(QStringLiteral("/proc/self/smaps"));
    QFile out(dir + QLatin1Char('/') + QLatin1String(moment) + QStringLiteral(".smaps"));
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
        out.write(in.readAll());
}

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, [] {
                stage("first frame painted");
                std::printf("first-frame rss_kb=%ld\n", residentKb());
                saveMappings("first-frame");
                std::fflush(stdout);
                // For a profiler: nothing after the first frame is sampled.
                if (qEnvironmentVariableIsSet("PELORIN_PROBE_EXIT_AT_FIRST_FRAME"))
                    std::_Exit(0);
                // The memory once the pages built after the first frame are in.
                if (qEnvironmentVariableIsSet("PELORIN_PROBE_SETTLE_MS")) {
                    QTimer::singleShot(qEnvironmentVariableIntValue("PELORIN_PROBE_SETTLE_MS"), [] {
                        std::printf("settled rss_kb=%ld\n", residentKb());
                        saveMappings("settled");
                        std::fflush(stdout);
                        std::_Exit(0);
                    });
                    return;
                }
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

QCoro::Task<> start(FirstPaint *probe)
{
    co_await app_startup::loadCriticalPrefs();
    stage("critical settings loaded");
    auto *window = new MyApp();
    stage("root view built");
    window->shell()->installEventFilter(probe);
    window->show();
    stage("shown");
}

} // namespace

int main(int argc, char **argv)
{
    sinceMain.start();
    font_warmup::start();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    stage("application created");
    desktop_file_dialogs::install();
    QTemporaryDir root;
    folders::setRootForTests(root.path());
    const QString prefs = root.path() + QStringLiteral("/preferences.json");
    PreferenceStore::setOpener([prefs]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        auto store = co_await JsonFilePreferenceStore::open(prefs);
        co_return store;
    });
    FirstPaint probe;
    start(&probe);
    return app.exec();
}
