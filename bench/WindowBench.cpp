// Figures of the main window on the offscreen platform:
//   start-up to the first painted frame, resident memory of the idle window, of the running
//   check at its first rows and with all rows, the latency from a worker event to its
//   message row being painted (median and 95th percentile), and the processor time and
//   frame rate of the banner and spinner animations while a stage runs.
//   pg_bench_window [EVENTS]        default 300 events
#include "tests/gui/GuiHarness.h"
#include "tests/gui/ScriptedStages.h"

#include "framework/CheckerTaskBase.h"
#include "platform/ui/RichEditUI.h"
#include "platform/util/Config.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

long heapInUseKilobytes()
{
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

// Records the first paint of the window and of each message row (by the row's name).
class PaintWatcher : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const auto now = Clock::now();
        if (!firstFrame)
            firstFrame = now;
        if (object->objectName() == "LoginGifStatic" || object->objectName() == "NetworkCheckStatic")
            ++animationPaints;
        // A message row's text paints in its view, named by the control.
        const std::string name = object->objectName().toStdString();
        if (dynamic_cast<RichTextView*>(object) != nullptr && name.rfind("NetworkCheckLabel", 0) == 0) {
            std::lock_guard guard(lock);
            rows.emplace(std::stoi(name.substr(17)), now);
        }
        return false;
    }
    std::optional<Clock::time_point> firstFrame;
    int animationPaints = 0;
    std::mutex lock;
    std::map<int, Clock::time_point> rows;
};

// Sends `count` progress events, one every 4 ms, noting when each was sent.
class StreamingChecker : public CheckerBase {
public:
    explicit StreamingChecker(int count) : CheckerBase("streaming"), sent(static_cast<size_t>(count)) {}
    void start() override
    {
        CheckerBase::start();
        postNewTask(new Task(*this));
    }
    std::vector<Clock::time_point> sent;

private:
    class Task : public CheckerTaskBase {
    public:
        explicit Task(StreamingChecker& checker) : checker_(checker) {}
        void execute() override
        {
            for (size_t i = 0; i < checker_.sent.size() && !isCancelled(); ++i) {
                checker_.sent[i] = Clock::now();
                checker_.notifyListener(4, "第 " + std::to_string(i) + " 条检测信息 http://example.com/" + std::to_string(i));
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
        }

    private:
        StreamingChecker& checker_;
    };
};

class BenchStages : public ScriptedStages {
public:
    explicit BenchStages(int count) : network(count) {}
    CheckerBase* checker(int stage) override { return stage == 1 ? &network : ScriptedStages::checker(stage); }
    StreamingChecker network;
};

// The processor time of this process over `span` while the event loop runs.
double cpuSecondsWhileRunning(std::chrono::milliseconds span)
{
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    QEventLoop loop;  // the program's own kind of loop, which sleeps between events
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
}

// A stage held running: the caption's rings and the stage's spinner animate. Their paints per
// second and the share of one core the process uses meanwhile, and with both hidden.
void measureAnimation(gui::ObservedDialog& dialog, PaintWatcher& watcher)
{
    CPaintManagerUI* manager = dialog.GetPaintManager();
    manager->FindControl("LoginGifStatic")->SetVisible(true);
    CControlUI* spinner = manager->FindControl("NetworkCheckStatic");
    spinner->SetVisible(true);
    spinner->SetBkImage("..\\images\\circumrotate.gif");
    gui::waitUntil([] { return false; }, std::chrono::milliseconds(500));
    const auto span = std::chrono::milliseconds(5000);
    watcher.animationPaints = 0;
    const double animating = cpuSecondsWhileRunning(span);
    const int paints = watcher.animationPaints;
    manager->FindControl("LoginGifStatic")->SetVisible(false);
    spinner->SetVisible(false);
    gui::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    const double still = cpuSecondsWhileRunning(span);
    std::printf("animations (caption rings and spinner): %.1f paints per second; %.2f %% of one core while they "
                "animate, %.2f %% with both hidden (%s platform)\n",
                paints / 5.0, animating / 5.0 * 100, still / 5.0 * 100,
                QGuiApplication::platformName().toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv)
{
    const int events = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const auto processStart = Clock::now();
    gui::usePrivateConfigHome();
    gui::ensureApplication();
    Config::instance()->load("");
    PaintWatcher watcher;
    QCoreApplication::instance()->installEventFilter(&watcher);

    BenchStages stages(events);
    bool destroyed = false;
    gui::ObservedDialog* dialog = gui::openMainDialog(stages, destroyed);
    if (dialog == nullptr || !gui::waitUntil([&] { return watcher.firstFrame.has_value(); })) {
        std::fprintf(stderr, "the window did not paint\n");
        return 1;
    }
    std::printf("start-up to first painted frame: %.1f ms\n", milliseconds(*watcher.firstFrame - processStart));

    gui::waitUntil([] { return false; }, std::chrono::milliseconds(500));
    const long idle = residentKilobytes();
    std::printf("resident memory of the idle window: %ld KiB (heap in use %ld KiB)\n", idle, heapInUseKilobytes());

    CPaintManagerUI* manager = dialog->GetPaintManager();
    gui::startCheck(manager, "user@example.com", "secret");
    // The running page loads its animations (the banner's frames) before the first rows.
    gui::waitUntil([&] {
        std::lock_guard guard(watcher.lock);
        return watcher.rows.count(1) > 0;
    });
    const long running = residentKilobytes();
    std::printf("resident memory once the check runs (first rows): %ld KiB (heap in use %ld KiB)\n", running,
                heapInUseKilobytes());
    // Row 0 is the start text; event i becomes row i + 1.
    gui::waitUntil([&] {
        std::lock_guard guard(watcher.lock);
        return watcher.rows.count(events) > 0;
    }, std::chrono::milliseconds(60000));

    std::vector<double> latencies;
    {
        std::lock_guard guard(watcher.lock);
        for (int i = 0; i < events; ++i) {
            const auto it = watcher.rows.find(i + 1);
            if (it != watcher.rows.end())
                latencies.push_back(milliseconds(it->second - stages.network.sent[static_cast<size_t>(i)]));
        }
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty())
        std::printf("event to painted row: median %.2f ms, p95 %.2f ms, max %.2f ms (%zu of %d rows painted)\n",
                    latencies[latencies.size() / 2], latencies[latencies.size() * 95 / 100], latencies.back(),
                    latencies.size(), events);
    const long full = residentKilobytes();
    std::printf("resident memory with %d message rows: %ld KiB (heap in use %ld KiB): +%ld KiB over the idle "
                "window, +%ld KiB over the first rows\n",
                events + 1, full, heapInUseKilobytes(), full - idle, full - running);

    measureAnimation(*dialog, watcher);

    gui::closeMainDialog(dialog, destroyed);
    QCoreApplication::instance()->removeEventFilter(&watcher);
    CPaintManagerUI::Term();
    return 0;
}
