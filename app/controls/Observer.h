#pragma once

#include <ace/Guard_T.h>
#include <ace/Recursive_Thread_Mutex.h>

#include <algorithm>
#include <vector>

template <typename ReturnT, typename ParamT>
class ReceiverImplBase;

// Something that passes messages of type ParamT on to the receivers attached to it.
template <typename ReturnT, typename ParamT>
class ObserverImplBase {
public:
    virtual ~ObserverImplBase() = default;
    virtual void attachReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
    virtual void detachReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
    virtual ReturnT broadcast(ParamT param) = 0;
    virtual ReturnT broadcastReverse(ParamT param) = 0;
    virtual ReturnT notify(ParamT param) = 0;
};

// Something that receives those messages and remembers the observers it is attached to.
template <typename ReturnT, typename ParamT>
class ReceiverImplBase {
public:
    virtual ~ReceiverImplBase() = default;
    virtual void attachObserver(ObserverImplBase<ReturnT, ParamT>* observer) = 0;
    virtual void detachObservers() = 0;
    virtual ReturnT receive(ParamT param) = 0;
    virtual ReturnT respond(ParamT param, ObserverImplBase<ReturnT, ParamT>* observer) = 0;
};

// An ordered list of receivers guarded by a recursive mutex, held through a whole broadcast.
// A broadcast walks a snapshot of the list and skips receivers detached meanwhile, so a
// receiver may attach or detach receivers (itself included) while it is being called, and
// another thread cannot destroy a receiver that is being called.
template <typename ReturnT, typename ParamT>
class ObserverImpl : public ObserverImplBase<ReturnT, ParamT> {
public:
    using Receiver = ReceiverImplBase<ReturnT, ParamT>;

    void attachReceiver(Receiver* receiver) override
    {
        if (receiver == nullptr)
            return;
        {
            ACE_Guard<ACE_Recursive_Thread_Mutex> guard(lock);
            receivers.push_back(receiver);
        }
        receiver->attachObserver(this);
    }

    void detachReceiver(Receiver* receiver) override
    {
        ACE_Guard<ACE_Recursive_Thread_Mutex> guard(lock);
        const auto it = std::find(receivers.begin(), receivers.end(), receiver);
        if (it != receivers.end())
            receivers.erase(it);
    }

    ReturnT broadcast(ParamT param) override
    {
        deliver(false, [&param](Receiver* receiver) { receiver->receive(param); });
        return ReturnT();
    }

    ReturnT broadcastReverse(ParamT param) override
    {
        deliver(true, [&param](Receiver* receiver) { receiver->receive(param); });
        return ReturnT();
    }

    ReturnT notify(ParamT param) override
    {
        deliver(false, [this, &param](Receiver* receiver) { receiver->respond(param, this); });
        return ReturnT();
    }

    bool isAttached(Receiver* receiver)
    {
        ACE_Guard<ACE_Recursive_Thread_Mutex> guard(lock);
        return std::find(receivers.begin(), receivers.end(), receiver) != receivers.end();
    }

private:
    // Calls `call` for each receiver of a snapshot still attached when its turn comes.
    template <typename Call>
    void deliver(bool lastToFirst, Call call)
    {
        ACE_Guard<ACE_Recursive_Thread_Mutex> guard(lock);
        std::vector<Receiver*> order = receivers;
        if (lastToFirst)
            std::reverse(order.begin(), order.end());
        for (Receiver* receiver : order)
            if (isAttached(receiver))
                call(receiver);
    }

    ACE_Recursive_Thread_Mutex lock;
    std::vector<Receiver*> receivers;
};

// A receiver that leaves every observer it was attached to when it is destroyed.
template <typename ReturnT, typename ParamT>
class ReceiverImpl : public ReceiverImplBase<ReturnT, ParamT> {
public:
    using Observer = ObserverImplBase<ReturnT, ParamT>;

    ReceiverImpl() = default;
    ReceiverImpl(const ReceiverImpl&) = delete;
    ReceiverImpl& operator=(const ReceiverImpl&) = delete;
    ~ReceiverImpl() override { detachObservers(); }

    void attachObserver(Observer* observer) override { observers.push_back(observer); }

    void detachObservers() override
    {
        std::vector<Observer*> attached;
        attached.swap(observers);
        for (Observer* observer : attached)
            observer->detachReceiver(this);
    }

    ReturnT receive(ParamT) override { return ReturnT(); }
    ReturnT respond(ParamT, Observer*) override { return ReturnT(); }

private:
    std::vector<Observer*> observers;
};
