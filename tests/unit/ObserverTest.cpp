// The observer behind the context menu: order of delivery, detaching, re-entry and threads.
#include "app/controls/Observer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestObserver = ObserverImpl<int, int>;

// Logs each call into the shared log: receive() logs name plus parameter and respond() logs name,
// "?" and parameter, so the log shows which kind of call each receiver got and in what order. The
// optional onReceive hook runs after logging, which lets a test act in the middle of a broadcast.
class Recorder : public ReceiverImpl<int, int> {
public:
    Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    int receive(int param) override
    {
        log_.push_back(name_ + std::to_string(param));
        if (onReceive)
            onReceive();
        return 1;
    }
    int respond(int param, ObserverImplBase<int, int>*) override
    {
        log_.push_back(name_ + "?" + std::to_string(param));
        return 1;
    }
    std::function<void()> onReceive;

private:
    std::string name_;
    // A reference, so the vector must outlive the recorder; all recorders in a test share one log,
    // which makes the order across receivers visible.
    std::vector<std::string>& log_;
};

TEST(ObserverTest, DeliversFirstToLastAndLastToFirst)
{
    std::vector<std::string> log;
    TestObserver observer;
    Recorder a("a", log), b("b", log), c("c", log);
    for (Recorder* receiver : {&a, &b, &c})
        observer.attachReceiver(receiver);

    // broadcast() reaches receivers in attach order and broadcastReverse() in the opposite order,
    // while notify() calls respond() rather than receive(), in attach order, as the "?" entries
    // show.
    observer.broadcast(1);
    observer.broadcastReverse(2);
    observer.notify(3);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "c1", "c2", "b2", "a2", "a?3", "b?3", "c?3"}));
}

TEST(ObserverTest, DetachingIsHarmlessAndReceiversLeaveWhenDestroyed)
{
    std::vector<std::string> log;
    TestObserver observer;
    Recorder kept("k", log);
    observer.attachReceiver(&kept);
    {
        Recorder stranger("s", log);
        // Detaching a receiver that was never attached, and detaching nullptr below, must both do
        // nothing.
        observer.detachReceiver(&stranger);  // never attached
        observer.attachReceiver(&stranger);
    }  // leaves on destruction
    observer.detachReceiver(nullptr);
    // Only "k1" is logged, so the stranger left the observer when it was destroyed; otherwise this
    // broadcast would reach a dead object.
    observer.broadcast(1);
    EXPECT_EQ(log, std::vector<std::string>{"k1"});

    kept.detachObservers();
    // A second detachObservers() finds nothing to detach; afterwards broadcast(2) reaches no one,
    // so the log stays unchanged.
    kept.detachObservers();
    observer.broadcast(2);
    EXPECT_EQ(log, std::vector<std::string>{"k1"});
}

TEST(ObserverTest, AReceiverMayDetachItselfOrOthersDuringABroadcast)
{
    std::vector<std::string> log;
    TestObserver observer;
    Recorder first("a", log), second("b", log), third("c", log);
    for (Recorder* receiver : {&first, &second, &third})
        observer.attachReceiver(receiver);
    // c (called first in reverse) leaves and takes b with it; a menu window does the same
    // when it closes during a broadcast.
    third.onReceive = [&] {
        // Removing both the receiver being called and one not yet visited must not break the walk:
        // c is logged, b is skipped and a is still reached.
        observer.detachReceiver(&third);
        observer.detachReceiver(&second);
    };
    observer.broadcastReverse(1);
    EXPECT_EQ(log, (std::vector<std::string>{"c1", "a1"}));
    EXPECT_FALSE(observer.isAttached(&third));

    log.clear();
    // A receiver attached during broadcast(2) is not called by it, but broadcast(3) reaches it
    // after a, so it was added at the end.
    first.onReceive = [&] { observer.attachReceiver(&second); };  // attaching during a broadcast
    observer.broadcast(2);
    EXPECT_EQ(log, std::vector<std::string>{"a2"});
    first.onReceive = nullptr;
    observer.broadcast(3);
    EXPECT_EQ(log, (std::vector<std::string>{"a2", "a3", "b3"}));
}

TEST(ObserverTest, AttachDetachAndBroadcastFromSeveralThreads)
{
    TestObserver observer;
    std::atomic<int> calls{0};
    class Counter : public ReceiverImpl<int, int> {
    public:
        explicit Counter(std::atomic<int>& calls) : calls_(calls) {}
        int receive(int) override { return ++calls_; }

    private:
        std::atomic<int>& calls_;
    };
    Counter resident(calls);
    observer.attachReceiver(&resident);
    std::vector<std::thread> threads;
    for (int worker = 0; worker < 4; ++worker)
        threads.emplace_back([&observer, &calls] {
            // Each round attaches a local visitor, broadcasts and detaches it before the visitor
            // goes out of scope.
            for (int round = 0; round < 200; ++round) {
                Counter visitor(calls);
                observer.attachReceiver(&visitor);
                observer.broadcast(round);
                observer.detachReceiver(&visitor);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Each worker's broadcast reaches at least the resident and its own visitor, so 4 × 200 × 2 =
    // 1600 calls. Other workers' visitors may be attached at the same moment and add more, hence a
    // lower bound.
    EXPECT_GE(calls.load(), 4 * 200 * 2);
    EXPECT_TRUE(observer.isAttached(&resident));
}

}  // namespace
