#include "globaldata.h"
#include "myqsolistpage.h"
#include "platform/folders.h"
#include "services/qso_storage_manager.h"
#include "generated_qso_log.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimeZone>

#include <QCoroTask>

#include <benchmark/benchmark.h>

// The QSO list page over a log of 100,000 contacts (about twenty a day), opened
// in a window of its usual size until its first full paint, and scrolled.
namespace {

constexpr int kContacts = 100000;

QApplication &app()
{
    static int argc = 1;
    static char name[] = "qso_list_page_bench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *instance = new QApplication(argc, argv);
    return *instance;
}

// A documents folder holding the generated log, made once for every benchmark.
class LogFolder {
public:
    LogFolder()
    {
        app();
        folders::setRootForTests(m_root.path());
        QsoStorageManager::instance().resetForTests();
        generated_qso_log::writeLog(kContacts);
    }

private:
    QTemporaryDir m_root;
};

void ensureLog()
{
    static LogFolder folder;
}

// Opens the page in a window, waits for its list and paints it whole.
MyQsoListPage *openPainted(bool grouped)
{
    GlobalData::collapsibleQsoList = grouped;
    auto *page = new MyQsoListPage();
    page->resize(560, 760);
    page->show();
    while (page->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    // The first full paint of the page as it now stands (a grab paints every
    // visible widget, whether or not the platform has exposed the window yet).
    benchmark::DoNotOptimize(page->grab());
    return page;
}

void close(MyQsoListPage *page)
{
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The store's read alone, which the page open waits for first.
void BM_QsoListLogLoad(benchmark::State &state)
{
    ensureLog();
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(QsoStorageManager::instance().tryLoadQsos()));
}
BENCHMARK(BM_QsoListLogLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_QsoListPageOpen(benchmark::State &state)
{
    ensureLog();
    const bool grouped = state.range(0) != 0;
    close(openPainted(grouped)); // the store's first read of the file
    for (auto _ : state) {
        MyQsoListPage *page = openPainted(grouped);
        state.PauseTiming();
        state.counters["widgets"] = static_cast<double>(page->findChildren<QWidget *>().size());
        close(page);
        state.ResumeTiming();
    }
    state.SetLabel(grouped ? "grouped" : "flat");
}
BENCHMARK(BM_QsoListPageOpen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_QsoListPageClose(benchmark::State &state)
{
    ensureLog();
    for (auto _ : state) {
        state.PauseTiming();
        MyQsoListPage *page = openPainted(true);
        state.ResumeTiming();
        close(page);
    }
}
BENCHMARK(BM_QsoListPageClose)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A page closed while its log was still loading, then the next one opened:
// from the close to the next page's first full paint.
void BM_QsoListPageReopenAfterCloseWhileLoading(benchmark::State &state)
{
    ensureLog();
    close(openPainted(true));
    for (auto _ : state) {
        state.PauseTiming();
        auto *first = new MyQsoListPage();
        first->resize(560, 760);
        first->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        close(first);
        MyQsoListPage *page = openPainted(true);
        state.PauseTiming();
        close(page);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QsoListPageReopenAfterCloseWhileLoading)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One frame of scrolling the open month of the grouped list: 40 pixels and a repaint.
void BM_QsoListGroupedScrollFrame(benchmark::State &state)
{
    ensureLog();
    MyQsoListPage *page = openPainted(true);
    QAbstractScrollArea *scroller = nullptr;
    for (auto *area : page->findChildren<QAbstractScrollArea *>())
        if (area->isVisible() && (!scroller || area->verticalScrollBar()->maximum() > scroller->verticalScrollBar()->maximum()))
            scroller = area;
    QScrollBar *bar = scroller->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + 40 > bar->maximum() ? 0 : bar->value() + 40);
        benchmark::DoNotOptimize(page->grab());
    }
    close(page);
}
BENCHMARK(BM_QsoListGroupedScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
