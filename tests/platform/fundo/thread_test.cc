/*
 * Exercises the fundo threading pieces: Thread start, stop, restart and destruction with its
 * message loop and task runner, the Init and CleanUp hooks, PostTaskAndReply, PlatformThread sleep
 * and naming, WaitableEvent in both reset modes, and Lock with AutoLock and AutoUnlock. Most
 * Thread tests hand work to the worker with RunAndWait, which blocks the test thread on a
 * WaitableEvent until the task has run, so values the task writes through pointers can be read
 * afterwards. Tests that need a reply on the test thread create a MessageLoop there and spin a
 * RunLoop until the reply quits it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fundo/bind.h"
#include "platform/fundo/lock.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/platform_thread.h"
#include "platform/fundo/thread.h"
#include "platform/fundo/waitable_event.h"

namespace base {
namespace {

// Runs `task` on `runner` and waits for it.
void RunAndWait(SingleThreadTaskRunner& runner, const Closure& task) {
  // Manual reset keeps the event signalled once set. The event lives on this stack frame, which
  // stays alive because Wait blocks until the task has signalled it.
  WaitableEvent done(WaitableEvent::ResetPolicy::MANUAL, WaitableEvent::InitialState::NOT_SIGNALED);
  ASSERT_TRUE(runner.PostTask(FROM_HERE, Bind(
                                             [](const Closure& task, WaitableEvent* done) {
                                               task.Run();
                                               done->Signal();
                                             },
                                             task, &done)));
  done.Wait();
}

TEST(ThreadTest, RunsTasksOnANamedThreadOfItsOwn) {
  Thread thread("fundo-worker-with-a-long-name");
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.task_runner(), nullptr);
  ASSERT_TRUE(thread.Start());
  // A second Start on a running thread is refused.
  EXPECT_FALSE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_EQ(thread.thread_name(), "fundo-worker-with-a-long-name");

  PlatformThreadId task_thread = 0;
  std::string task_thread_name;
  bool belongs = false;
  MessageLoop* task_loop = nullptr;
  RunAndWait(*thread.task_runner(),
             Bind(
                 [](PlatformThreadId* id, std::string* name, bool* belongs, MessageLoop** loop,
                    std::shared_ptr<SingleThreadTaskRunner> runner) {
                   *id = PlatformThread::CurrentId();
                   *name = PlatformThread::GetName();
                   *belongs = runner->BelongsToCurrentThread();
                   *loop = MessageLoop::current();
                 },
                 &task_thread, &task_thread_name, &belongs, &task_loop, thread.task_runner()));
  EXPECT_EQ(task_thread, thread.GetThreadId());
  EXPECT_NE(task_thread, PlatformThread::CurrentId());
  EXPECT_EQ(task_thread_name, "fundo-worker-wi");  // the kernel keeps 15 bytes
  EXPECT_TRUE(belongs);
  EXPECT_EQ(task_loop, thread.message_loop());
  EXPECT_FALSE(thread.task_runner()->BelongsToCurrentThread());
}

TEST(ThreadTest, StopRunsReadyTasksAndDropsFutureOnes) {
  Thread thread("stopper");
  ASSERT_TRUE(thread.Start());
  const std::shared_ptr<SingleThreadTaskRunner> runner = thread.task_runner();
  std::atomic<int> ran{0};
  // The first task holds the thread up so the others are still queued at Stop.
  runner->PostTask(FROM_HERE, Bind([] { PlatformThread::Sleep(TimeDelta::FromMilliseconds(20)); }));
  for (int i = 0; i < 100; ++i)
    runner->PostTask(FROM_HERE, Bind([](std::atomic<int>* ran) { ++*ran; }, &ran));
  // The shared_ptr is bound only so use_count can show whether Stop destroyed the dropped delayed
  // task together with its arguments.
  auto argument = std::make_shared<int>(0);
  bool delayed_ran = false;
  runner->PostDelayedTask(
      FROM_HERE,
      Bind([](bool* ran, const std::shared_ptr<int>&) { *ran = true; }, &delayed_ran, argument),
      TimeDelta::FromHours(1));
  thread.Stop();

  // All 100 tasks queued before Stop run, but the task delayed by an hour is dropped and its bound
  // shared_ptr released, leaving only the local reference.
  EXPECT_EQ(ran, 100);
  EXPECT_FALSE(delayed_ran);
  EXPECT_EQ(argument.use_count(), 1);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.task_runner(), nullptr);
  EXPECT_EQ(thread.message_loop(), nullptr);
  // A runner kept from before Stop refuses new tasks and says so by returning false.
  EXPECT_FALSE(runner->PostTask(FROM_HERE, DoNothing()));
  thread.Stop();  // a second Stop does nothing
}

TEST(ThreadTest, RestartsAfterStop) {
  Thread thread("restart");
  ASSERT_TRUE(thread.Start());
  thread.Stop();
  // A stopped thread reports id 0; restarting gives a running thread again with a nonzero id.
  EXPECT_EQ(thread.GetThreadId(), 0);
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());
  int value = 0;
  RunAndWait(*thread.task_runner(), Bind([](int* value) { *value = 42; }, &value));
  EXPECT_EQ(value, 42);
  EXPECT_NE(thread.GetThreadId(), 0);
}

TEST(ThreadTest, DestructorStopsAfterReadyTasks) {
  std::atomic<bool> ran{false};
  {
    Thread thread("destroyed");
    ASSERT_TRUE(thread.Start());
    thread.task_runner()->PostTask(FROM_HERE,
                                   Bind([](std::atomic<bool>* ran) { *ran = true; }, &ran));
  }
  // Destroying a started Thread runs the tasks already posted before it finishes.
  EXPECT_TRUE(ran);
}

class HookedThread : public Thread {
 public:
  HookedThread() : Thread("hooked") {}
  // Stopping here, while the derived object still exists, lets CleanUp reach this override and its
  // events vector; once ~Thread runs, virtual calls no longer dispatch to HookedThread.
  ~HookedThread() override { Stop(); }

  std::vector<std::string> events;

 protected:
  // Init runs on the new thread after its MessageLoop exists, so the recorded event is 'init with
  // loop'.
  void Init() override { events.push_back(MessageLoop::current() ? "init with loop" : "init"); }
  void CleanUp() override { events.push_back("clean up"); }
};

TEST(ThreadTest, InitAndCleanUpRunOnTheThreadAroundTheLoop) {
  HookedThread thread;
  ASSERT_TRUE(thread.Start());
  RunAndWait(
      *thread.task_runner(),
      Bind([](std::vector<std::string>* events) { events->push_back("task"); }, &thread.events));
  thread.Stop();
  EXPECT_EQ(thread.events, (std::vector<std::string>{"init with loop", "task", "clean up"}));
}

TEST(ThreadTest, PostTaskAndReplyRepliesOnTheCallingThread) {
  // The reply is posted back to the thread that called PostTaskAndReply, so that thread needs its
  // own MessageLoop; run_loop.Run spins it until the reply runs QuitClosure.
  MessageLoop loop;
  Thread worker("worker");
  ASSERT_TRUE(worker.Start());
  PlatformThreadId task_thread = 0;
  PlatformThreadId reply_thread = 0;
  bool task_done_before_reply = false;
  RunLoop run_loop;
  worker.task_runner()->PostTaskAndReply(
      FROM_HERE,
      Bind([](PlatformThreadId* id) { *id = PlatformThread::CurrentId(); }, &task_thread),
      Bind(
          [](PlatformThreadId* task_id, PlatformThreadId* reply_id, bool* ordered,
             const Closure& quit) {
            *reply_id = PlatformThread::CurrentId();
            *ordered = *task_id != 0;
            quit.Run();
          },
          &task_thread, &reply_thread, &task_done_before_reply, run_loop.QuitClosure()));
  run_loop.Run();
  EXPECT_EQ(task_thread, worker.GetThreadId());
  EXPECT_EQ(reply_thread, PlatformThread::CurrentId());
  // The reply reads task_thread, which only the task sets, so a nonzero value there shows the task
  // finished before the reply ran.
  EXPECT_TRUE(task_done_before_reply);
}

TEST(PlatformThreadTest, SleepLastsAtLeastTheDuration) {
  const TimeTicks start = TimeTicks::Now();
  PlatformThread::Sleep(TimeDelta::FromMilliseconds(15));
  EXPECT_GE(TimeTicks::Now() - start, TimeDelta::FromMilliseconds(15));
  // A negative duration must simply return; nothing is asserted about it.
  PlatformThread::Sleep(TimeDelta::FromMilliseconds(-5));
}

TEST(WaitableEventTest, TimedWaitTimesOutUnlessSignalled) {
  WaitableEvent event(false, false);
  TimeTicks start = TimeTicks::Now();
  EXPECT_FALSE(event.TimedWait(TimeDelta::FromMilliseconds(30)));
  EXPECT_GE(TimeTicks::Now() - start, TimeDelta::FromMilliseconds(30));
  // A zero timeout polls and returns false at once on an unsignalled event.
  EXPECT_FALSE(event.TimedWait(TimeDelta()));

  std::thread signaller([&] {
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(10));
    event.Signal();
  });
  start = TimeTicks::Now();
  EXPECT_TRUE(event.TimedWait(TimeDelta::FromSeconds(10)));
  // The five-second bound shows the wait ended on the signal about 10 ms in, not at the ten-second
  // timeout.
  EXPECT_LT(TimeTicks::Now() - start, TimeDelta::FromSeconds(5));
  signaller.join();
  // The longest wait must not overflow the deadline.
  event.Signal();
  EXPECT_TRUE(event.TimedWait(TimeDelta::Max()));
}

TEST(WaitableEventTest, AutomaticResetConsumesTheSignal) {
  WaitableEvent event(WaitableEvent::ResetPolicy::AUTOMATIC, WaitableEvent::InitialState::SIGNALED);
  EXPECT_TRUE(event.IsSignaled());
  // With automatic reset, IsSignaled consumes the signal, so the second call sees it cleared.
  EXPECT_FALSE(event.IsSignaled());
  event.Signal();
  event.Wait();
  // Wait consumed the second signal, so this short wait times out.
  EXPECT_FALSE(event.TimedWait(TimeDelta::FromMilliseconds(1)));
}

TEST(WaitableEventTest, ManualResetStaysSignalledAndWakesEveryWaiter) {
  WaitableEvent event(WaitableEvent::ResetPolicy::MANUAL, false);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      event.Wait();
      ++woken;
    });
  }
  // Waiters that reach Wait after the signal still pass, since a manual event stays signalled.
  event.Signal();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(woken, 3);
  EXPECT_TRUE(event.IsSignaled());
  // Checking twice shows that, unlike the automatic mode, reading the state does not reset it.
  EXPECT_TRUE(event.IsSignaled());
  event.Reset();
  EXPECT_FALSE(event.IsSignaled());
}

TEST(LockTest, ExcludesOtherThreads) {
  Lock lock;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        AutoLock hold(lock);
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Four threads times 10000 increments gives 40000 only if no increment is lost to an unlocked
  // race.
  EXPECT_EQ(counter, 40000);

  AutoLock hold(lock);
  bool taken_elsewhere = true;
  // Try runs on another thread while this one holds the lock, so it must fail.
  std::thread([&] { taken_elsewhere = lock.Try(); }).join();
  EXPECT_FALSE(taken_elsewhere);
  {
    // AutoUnlock releases the lock for this scope and reacquires it at the end; the other thread
    // releases after a successful Try so reacquiring does not block.
    AutoUnlock release(lock);
    std::thread([&] {
      taken_elsewhere = lock.Try();
      if (taken_elsewhere) lock.Release();
    }).join();
  }
  EXPECT_TRUE(taken_elsewhere);
}

}  // namespace
}  // namespace base
