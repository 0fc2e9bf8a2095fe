#pragma once

#include <ace/Condition_Thread_Mutex.h>
#include <ace/Singleton.h>
#include <ace/Message_Block.h>
#include <ace/Synch_Traits.h>
#include <ace/Task.h>
#include <ace/Thread_Mutex.h>
#include <ace/UUID.h>

#include <atomic>
#include <map>
#include <string>

class CheckerTaskBase;

// The one worker thread on which every task of every stage runs, one after another in
// posting order. It keeps a registry of live tasks by id so that checkers can cancel them.
class CheckerTaskThread : public ACE_Task<ACE_MT_SYNCH> {
public:
    static CheckerTaskThread* instance();

    // Starts the worker thread; 0 when running or started, -1 when it cannot be created.
    int start();
    // Stops the worker: returns after the executing task (if any) has returned; queued
    // tasks are destroyed unexecuted.
    void stop();
    void shutdown();

    // Queues a task; the worker owns it from here on. 0, or -1 for a null task or a
    // queue that refuses it (the task is then deregistered and destroyed).
    int postTask(CheckerTaskBase* task);
    // Marks the registered task with this id as cancelled; never unqueues it.
    void cancelTask(const std::string& id);

    int addTask(CheckerTaskBase* task);
    CheckerTaskBase* findTask(const std::string& id);
    void removeTask(const std::string& id);

    // "<UUID version 1>-<counter>"; called by task constructors on the window thread.
    std::string newTaskId();

    int open(void* args = nullptr) override;
    int svc() override;

    // The queue block that carries one task (the block does not own the task).
    class CheckerTaskData : public ACE_Message_Block {
    public:
        explicit CheckerTaskData(CheckerTaskBase* t) : ACE_Message_Block(size_t(0)), task(t) {}
        CheckerTaskBase* task;
    };

    // Public for ACE's singleton template only; the worker is never destroyed.
    ~CheckerTaskThread() override = default;

private:
    friend class ACE_Singleton<CheckerTaskThread, ACE_Thread_Mutex>;
    friend class ACE_Unmanaged_Singleton<CheckerTaskThread, ACE_Thread_Mutex>;
    CheckerTaskThread();

    void runTask(CheckerTaskBase* task);
    void discardTask(CheckerTaskBase* task);
    void drainQueue();

    std::atomic<bool> running{false};
    ACE_Thread_Mutex exitLock;
    ACE_Condition_Thread_Mutex exitCondition;
    bool svcActive = false;  // guarded by exitLock
    ACE_Utils::UUID_Generator uuidGenerator;
    std::map<std::string, CheckerTaskBase*> registry;
    ACE_Thread_Mutex registryLock;
    long taskCounter = 0;
};
