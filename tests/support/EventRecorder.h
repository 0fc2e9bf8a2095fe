#pragma once

#include "framework/CheckEventCode.h"
#include "framework/ICheckerListener.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// One event as a stage reported it.
struct RecordedEvent {
    int code;
    std::string text;
    bool operator==(const RecordedEvent&) const = default;
};

// A listener that keeps every event and lets a test wait, with a deadline, for the verdict
// (the first PASSED, FAILED or LOGIN_FAILED event).
class EventRecorder : public ICheckerListener {
public:
    void onCheckEvent(int code, const std::string& text) override
    {
        std::lock_guard guard(lock_);
        events_.push_back({code, text});
        changed_.notify_all();
    }

    void clear()
    {
        std::lock_guard guard(lock_);
        events_.clear();
    }

    std::vector<RecordedEvent> events() const
    {
        std::lock_guard guard(lock_);
        return events_;
    }

    bool waitForVerdict(std::chrono::milliseconds deadline = std::chrono::seconds(30))
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, deadline, [this] {
            for (const RecordedEvent& event : events_)
                if (event.code != CHECK_EVENT_PROGRESS)
                    return true;
            return false;
        });
    }

    bool waitForCount(std::size_t count, std::chrono::milliseconds deadline)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, deadline, [&] { return events_.size() >= count; });
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<RecordedEvent> events_;
};

// gtest prints events readably.
inline void PrintTo(const RecordedEvent& event, std::ostream* out)
{
    *out << event.code << ":\"" << event.text << "\"";
}
