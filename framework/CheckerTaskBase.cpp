/*
 * Tasks take a fresh id and register with the worker thread when built, and unregister when
 * destroyed; cancel sets the flag and raises the signal.
 */
#include "framework/CheckerTaskBase.h"

#include "framework/CheckerTaskThread.h"

CheckerTaskBase::CheckerTaskBase() : id(CheckerTaskThread::instance()->newTaskId())
{
    CheckerTaskThread::instance()->addTask(this);
}

CheckerTaskBase::~CheckerTaskBase()
{
    CheckerTaskThread::instance()->removeTask(id);
}

void CheckerTaskBase::cancel()
{
    cancelled = true;
    cancelSignal_.raise();
}
