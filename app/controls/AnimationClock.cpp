/*
 * Keeps one shared precise QTimer that calls every registered callback on each tick; listen starts
 * it and stop halts it when the last listener leaves.
 */
#include "app/controls/AnimationClock.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <vector>

AnimationClock& AnimationClock::instance()
{
    static AnimationClock clock;
    return clock;
}

AnimationClock::AnimationClock()
{
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

int AnimationClock::interval() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The screen rate is clamped to 1..60 Hz, capped at kMaxRate and rounded up: 60 Hz gives
    // ceil(1000 / 30) = 34 ms, and a 24 Hz screen gives 42 ms.
    const qreal refresh = screen != nullptr ? std::clamp<qreal>(screen->refreshRate(), 1, 60) : 60;
    return static_cast<int>(std::ceil(1000 / std::min(refresh, kMaxRate)));
}

void AnimationClock::listen(const void* listener, std::function<void()> onTick)
{
    listeners_[listener] = std::move(onTick);
    if (!timer_.isActive())
        timer_.start(interval());
}

void AnimationClock::stop(const void* listener)
{
    listeners_.erase(listener);
    if (listeners_.empty())
        timer_.stop();
}

void AnimationClock::tick()
{
    // A listener may stop listening (itself or another) while told.
    std::vector<const void*> now;
    for (const auto& [listener, onTick] : listeners_)
        now.push_back(listener);
    // The callback is copied before it runs, so erasing its entry from inside it does not destroy
    // the function being executed.
    for (const void* listener : now)
        if (const auto it = listeners_.find(listener); it != listeners_.end())
            std::function<void()>(it->second)();
}
