#include "framework/CheckerBase.h"

#include "framework/CheckerTaskBase.h"
#include "framework/CheckerTaskThread.h"

void CheckerBase::stop()
{
    stopped = true;
    CheckerTaskThread::instance()->cancelTask(taskId);
}

void CheckerBase::postNewTask(CheckerTaskBase* task)
{
    taskId = task->getId();
    CheckerTaskThread::instance()->postTask(task);
}
