#pragma once

#include <csignal>
#include <functional>

// Ctrl-C and TERM, taken by one thread with sigwait.
//
//   const sigset_t stops = blockStopSignals();   // before any other thread starts
//   ...                                           // threads started now inherit the mask
//   onStopSignal(stops, [&] { run.interrupt(); });
sigset_t blockStopSignals();
// Starts the (detached) thread that waits for one of `signals` and then calls `onStop`.
void onStopSignal(const sigset_t& signals, std::function<void()> onStop);
