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
    task->setEndHook([this, id = taskId] {
        if (ICheckerListener* target = listener.load())
            target->onTaskEnded(id);
    });
    CheckerTaskThread::instance()->postTask(task);
}
