/*
 * Keeps the per-thread cancel signal that CancelScope installs and that cancelRaised and pollUntil
 * read, so one raise from any thread ends every bounded wait of the thread running under that
 * scope.
 */
#include "platform/net/Cancellation.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace {

// Null means the thread has no signal: cancelRaised is then false and pollUntil watches only the
// caller's descriptors.
thread_local CancelSignal* threadSignal = nullptr;

}  // namespace

void CancelSignal::raise()
{
    // exchange makes only the first raise set the event; later raises change nothing.
    if (!raised_.exchange(true))
        event_.set();
}


bool cancelRaised()
{
    return threadSignal != nullptr && threadSignal->raised();
}

CancelScope::CancelScope(CancelSignal* signal) : previous_(threadSignal)
{
    threadSignal = signal;
}

CancelScope::~CancelScope()
{
    // Restoring the previous signal lets scopes nest: an inner scope ends and the outer signal
    // applies again.
    threadSignal = previous_;
}

int pollUntil(pollfd* fds, nfds_t count, std::chrono::steady_clock::time_point deadline)
{
    using Clock = std::chrono::steady_clock;
    CancelSignal* const signal = threadSignal;
    // A copy, so the caller's array is not grown by the signal's entry; only the first `count`
    // revents are copied back.
    std::vector<pollfd> entries(fds, fds + count);
    if (signal != nullptr)
        entries.push_back({signal->fd(), POLLIN, 0});
    for (;;) {
        if (cancelRaised())
            return ECANCELED;
        // Rounding up keeps a remaining 0.4 ms as a 1 ms poll rather than 0, which would report
        // ETIMEDOUT before the deadline.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return ETIMEDOUT;
        const int ready = ::poll(entries.data(), entries.size(),
                                 static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno != EINTR)
            return errno;
        // A poll timeout or EINTR loops back, so the deadline and the signal are checked again
        // before any further wait.
        if (ready <= 0)
            continue;
        // Tested after poll too, so a raise wins over a socket that became ready at the same
        // moment.
        if (cancelRaised())
            return ECANCELED;
        std::copy_n(entries.begin(), count, fds);
        return 0;
    }
}

int pollUntil(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    pollfd entry{fd, events, 0};
    return pollUntil(&entry, 1, deadline);
}
