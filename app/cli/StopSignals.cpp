/*
 * Blocks SIGINT and SIGTERM in the calling thread's mask so they stay pending, then a detached
 * thread takes one with sigwait and calls the callback once.
 */
#include "app/cli/StopSignals.h"

#include <pthread.h>

#include <thread>

sigset_t blockStopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

void onStopSignal(const sigset_t& signals, std::function<void()> onStop)
{
    std::thread([signals, onStop = std::move(onStop)] {
        int signal = 0;
        if (sigwait(&signals, &signal) == 0)
            onStop();
    }).detach();
}
