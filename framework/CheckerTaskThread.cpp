#include "framework/CheckerTaskThread.h"

#include "framework/CheckerTaskBase.h"
#include "platform/log/Log.h"
#include "platform/log/Trace.h"

#include <ace/Guard_T.h>
#include <ace/OS_NS_stdio.h>
#include <ace/Singleton.h>

#include <functional>
#include <memory>

namespace {

// The end-of-work marker; svc recognises it by address. Never released.
ACE_Message_Block* shutdownBlock()
{
    return ACE_Unmanaged_Singleton<ACE_Message_Block, ACE_Thread_Mutex>::instance();
}

}  // namespace

CheckerTaskThread* CheckerTaskThread::instance()
{
    return ACE_Unmanaged_Singleton<CheckerTaskThread, ACE_Thread_Mutex>::instance();
}

CheckerTaskThread::CheckerTaskThread() : exitCondition(exitLock)
{
    uuidGenerator.init();
    // The task does not own the queue; it lives as long as the worker, which is never destroyed.
    msg_queue(new ACE_Message_Queue<ACE_MT_SYNCH>());
}

int CheckerTaskThread::start()
{
    PG_TRACE("CheckerTaskThread::start");
    return open(nullptr);
}

int CheckerTaskThread::open(void*)
{
    PG_TRACE("CheckerTaskThread::open");
    // Marked running before the thread exists, so that a second start() or an early
    // shutdown() sees the worker that is being created.
    if (running.exchange(true))
        return 0;
    {
        ACE_GUARD_RETURN(ACE_Thread_Mutex, guard, exitLock, -1);
        svcActive = true;
    }
    if (activate(THR_NEW_LWP | THR_JOINABLE, 1, 0) == -1) {
        {
            ACE_GUARD_RETURN(ACE_Thread_Mutex, guard, exitLock, -1);
            svcActive = false;
        }
        running = false;
        PG_LOG_TEXT(LM_INFO, "CheckerTaskThread, [status = Start failed]");
        return -1;
    }
    return 0;
}

void CheckerTaskThread::stop()
{
    PG_TRACE("CheckerTaskThread::stop");
    shutdown();
}

void CheckerTaskThread::shutdown()
{
    PG_TRACE("CheckerTaskThread::shutdown");
    if (!running.exchange(false))
        return;
    putq(shutdownBlock());
    {
        ACE_GUARD(ACE_Thread_Mutex, guard, exitLock);
        while (svcActive)
            exitCondition.wait();
    }
    wait();  // join the ended thread so that nothing of it outlives shutdown
    // svc may have seen `running` false and ended before the marker arrived: a marker left
    // in the queue would end the next worker at once.
    drainQueue();
}

int CheckerTaskThread::postTask(CheckerTaskBase* task)
{
    PG_TRACE("CheckerTaskThread::postTask");
    if (task == nullptr)
        return -1;
    auto* block = new CheckerTaskData(task);
    if (putq(block) == -1) {
        PG_LOG_TEXT(LM_ERROR, "postTask. putq Faild");
        block->release();
        // Nobody else will ever run or free a refused task: release it here.
        discardTask(task);
        return -1;
    }
    return 0;
}

void CheckerTaskThread::cancelTask(const std::string& id)
{
    PG_TRACE("CheckerTaskThread::cancelTask");
    ACE_GUARD(ACE_Thread_Mutex, guard, registryLock);
    auto entry = registry.find(id);
    if (entry != registry.end() && entry->second != nullptr)
        entry->second->cancel();
    PG_LOG(LM_DEBUG, "cancelTask. [%s]", id.c_str());
}

int CheckerTaskThread::addTask(CheckerTaskBase* task)
{
    PG_TRACE("CheckerTaskThread::addTask");
    const std::string id = task->getId();
    if (findTask(id) != nullptr) {
        PG_TRACE_RETURN_LINE();
        return -1;
    }
    ACE_GUARD_RETURN(ACE_Thread_Mutex, guard, registryLock, -1);
    registry[id] = task;
    return 0;
}

CheckerTaskBase* CheckerTaskThread::findTask(const std::string& id)
{
    PG_TRACE("CheckerTaskThread::findTask");
    ACE_GUARD_RETURN(ACE_Thread_Mutex, guard, registryLock, nullptr);
    auto entry = registry.find(id);
    return entry == registry.end() ? nullptr : entry->second;
}

void CheckerTaskThread::removeTask(const std::string& id)
{
    PG_TRACE("CheckerTaskThread::removeTask");
    ACE_GUARD(ACE_Thread_Mutex, guard, registryLock);
    registry.erase(id);
}

std::string CheckerTaskThread::newTaskId()
{
    std::unique_ptr<ACE_Utils::UUID> uuid(uuidGenerator.generate_UUID(0x0001, 0x80));
    std::string id = uuid ? uuid->to_string()->c_str() : "";
    char counter[32];
    ACE_OS::snprintf(counter, sizeof counter, "-%ld", ++taskCounter);
    return id + counter;
}

void CheckerTaskThread::discardTask(CheckerTaskBase* task)
{
    if (task == nullptr)
        return;
    // Told while the task is still registered: whoever waits for its removal before letting
    // the listener go also waits for this call.
    if (const std::function<void()> ended = task->takeEndHook())
        ended();
    removeTask(task->getId());
    delete task;
}

void CheckerTaskThread::runTask(CheckerTaskBase* task)
{
    if (task == nullptr)
        return;
    if (!task->isCancelled() && running) {
        CancelScope scope(&task->cancelSignal());
        task->execute();
    }
    discardTask(task);
}

void CheckerTaskThread::drainQueue()
{
    while (!msg_queue()->is_empty()) {
        ACE_Message_Block* block = nullptr;
        if (getq(block) == -1)
            continue;
        if (block == shutdownBlock())
            continue;  // a marker that came late: consumed
        auto* data = dynamic_cast<CheckerTaskData*>(block);
        if (data == nullptr) {
            PG_LOG_TEXT(LM_EMERGENCY, "CheckerTaskThread, [status = Got invalid object]");
            break;
        }
        discardTask(data->task);
        data->release();
    }
}

int CheckerTaskThread::svc()
{
    PG_TRACE("CheckerTaskThread::svc");
    // `running` was set by open() before the thread was created.
    while (running) {
        ACE_Message_Block* block = nullptr;
        if (getq(block) == -1) {
            PG_LOG_TEXT(LM_ERROR, "CheckerTaskThread, [status = Got object from queue error]");
            break;
        }
        if (block == shutdownBlock())
            break;
        auto* data = dynamic_cast<CheckerTaskData*>(block);
        if (data == nullptr) {
            PG_LOG_TEXT(LM_EMERGENCY, "CheckerTaskThread, [status = Got invalid object]");
            break;
        }
        if (!running) {
            // Shut down while this block waited: it is drained like the rest.
            discardTask(data->task);
            data->release();
            break;
        }
        runTask(data->task);
        data->release();
    }
    drainQueue();

    ACE_GUARD_RETURN(ACE_Thread_Mutex, guard, exitLock, 0);
    svcActive = false;
    exitCondition.signal();
    return 0;
}
