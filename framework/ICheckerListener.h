#pragma once

#include <string>

// Receives the events of the running stage. Called on the worker thread (and, for the
// DNS stage's empty-domain event, on the window thread): copy what is needed and return
// without blocking.
class ICheckerListener {
public:
    virtual ~ICheckerListener() = default;
    virtual void onCheckEvent(int /*code*/, const std::string& /*text*/) {}
    // The checker's task with this id is done with (ran to its end, or was dropped unrun):
    // no event of it follows, and the worker destroys it next. Called on the worker thread,
    // also while the checker is stopped.
    virtual void onTaskEnded(const std::string& /*taskId*/) {}
};
