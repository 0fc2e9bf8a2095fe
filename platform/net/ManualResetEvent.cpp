#include "platform/net/ManualResetEvent.h"

#include "platform/net/Cancellation.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

PollableEvent::PollableEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PollableEvent::~PollableEvent()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void PollableEvent::set()
{
    const std::uint64_t one = 1;
    // The counter only grows while set; a full counter is still readable, so set it stays.
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void PollableEvent::reset()
{
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t drained = ::read(fd_, &value, sizeof value);
}

int ManualResetEvent::wait(std::chrono::milliseconds timeout) const
{
    return pollUntil(event_.fd(), POLLIN, std::chrono::steady_clock::now() + timeout);
}
