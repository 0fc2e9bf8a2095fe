#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>

// One clock for the smoothly animated images of the process: a timer at the screen's
// refresh rate, at most kMaxRate ticks a second, that runs while anyone listens. All
// listeners are told on the same tick, so their repaints share one paint pass of the window.
class AnimationClock {
public:
    // Each tick repaints (about 0.6 ms a pass with the window's two animations): 30 a second
    // keep them within 2 % of a core, where 60 took 3.5 to 4.5 % (pg_bench_window).
    static constexpr double kMaxRate = 30;

    static AnimationClock& instance();

    // `onTick` runs on every tick until `listener` stops listening.
    void listen(const void* listener, std::function<void()> onTick);
    void stop(const void* listener);
    bool isListening(const void* listener) const { return listeners_.count(listener) > 0; }
    // Milliseconds between ticks.
    int interval() const;

private:
    AnimationClock();
    void tick();

    QTimer timer_;
    std::map<const void*, std::function<void()>> listeners_;
};
