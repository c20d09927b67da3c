/*
 * Specifies how message loops run tasks, checked on both the plain loop and the GLib-based UI loop
 * through a parameterised fixture that creates the loop on the test thread. Tests post closures
 * that append names to an Order vector and then compare the final order. They cover thread
 * binding, immediate and delayed ordering, every kind of quit including nested RunLoops and
 * QuitAllWhenIdle, posting and waking from other threads, weak-pointer tasks, and what happens to
 * queued tasks when a loop is destroyed. A second group mixes GLib timers and idle sources with
 * tasks on MessageLoopForUI. Each of these has a five-second timer that records a failure and
 * quits rather than hanging.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fundo/bind.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/platform_thread.h"
#include "platform/fundo/run_loop.h"
#include "platform/fundo/thread_task_runner_handle.h"
#include "platform/fundo/weak_ptr.h"

namespace base {
namespace {

using Order = std::vector<std::string>;

// Returns a closure that appends name to order when it runs.
Closure Record(Order* order, const std::string& name) {
  return Bind([](Order* order, const std::string& name) { order->push_back(name); }, order, name);
}

// The same behaviour is expected from the plain loop and the GLib-based UI loop.
class MessageLoopTest : public ::testing::TestWithParam<MessageLoop::Type> {
 protected:
  // The loop is built in the fixture constructor, on the test's thread, so it is that thread's
  // current loop for the whole test body. It is destroyed with the fixture unless a test resets it
  // first.
  MessageLoopTest()
      : loop_(GetParam() == MessageLoop::TYPE_UI ? std::make_unique<MessageLoopForUI>()
                                                 : std::make_unique<MessageLoop>()) {}

  std::unique_ptr<MessageLoop> loop_;
};

TEST_P(MessageLoopTest, BindsToItsThread) {
  // Creating the loop makes it current and sets the thread's task runner handle.
  EXPECT_EQ(MessageLoop::current(), loop_.get());
  EXPECT_EQ(ThreadTaskRunnerHandle::Get(), loop_->task_runner());
  EXPECT_TRUE(loop_->task_runner()->BelongsToCurrentThread());
  bool elsewhere = true;
  // On another thread, no loop or handle is set, and the runner reports that it does not belong
  // there.
  std::thread([&] {
    EXPECT_EQ(MessageLoop::current(), nullptr);
    EXPECT_FALSE(ThreadTaskRunnerHandle::IsSet());
    elsewhere = loop_->task_runner()->BelongsToCurrentThread();
  }).join();
  EXPECT_FALSE(elsewhere);
  // MessageLoopForUI::current() is non-null only for the UI type.
  EXPECT_EQ(MessageLoopForUI::current() != nullptr, GetParam() == MessageLoop::TYPE_UI);
}

TEST_P(MessageLoopTest, RunUntilIdleRunsReadyTasksInPostingOrder) {
  Order order;
  loop_->PostTask(FROM_HERE, Bind(
                                 [](Order* order) {
                                   order->push_back("a");
                                   // Posted by a task: still run before RunUntilIdle returns.
                                   MessageLoop::current()->PostTask(FROM_HERE, Record(order, "c"));
                                 },
                                 &order));
  loop_->PostTask(FROM_HERE, Record(&order, "b"));
  // It is not due for an hour, so RunUntilIdle returns without it and it stays queued until the
  // loop is destroyed.
  loop_->PostDelayedTask(FROM_HERE, Record(&order, "later"), TimeDelta::FromHours(1));
  loop_->RunUntilIdle();
  EXPECT_EQ(order, (Order{"a", "b", "c"}));
  EXPECT_FALSE(loop_->is_running());
}

TEST_P(MessageLoopTest, DelayedTasksRunWhenDueInDueTimeOrder) {
  Order order;
  std::vector<TimeTicks> ran_at;
  const auto record = [&](const std::string& name) {
    return Bind(
        [](Order* order, std::vector<TimeTicks>* ran_at, const std::string& name) {
          order->push_back(name);
          ran_at->push_back(TimeTicks::Now());
        },
        &order, &ran_at, name);
  };
  const TimeTicks start = TimeTicks::Now();
  // Tasks are posted out of due order. They must run sorted by due time, tasks with equal delays
  // (20a, 20b) keep their posting order, and the immediate task runs first. The quit at 40 ms
  // comes after all of them.
  loop_->PostDelayedTask(FROM_HERE, record("30"), TimeDelta::FromMilliseconds(30));
  loop_->PostDelayedTask(FROM_HERE, record("10"), TimeDelta::FromMilliseconds(10));
  loop_->PostDelayedTask(FROM_HERE, record("20a"), TimeDelta::FromMilliseconds(20));
  loop_->PostDelayedTask(FROM_HERE, record("20b"), TimeDelta::FromMilliseconds(20));
  loop_->PostTask(FROM_HERE, record("now"));
  RunLoop run_loop;
  loop_->PostDelayedTask(FROM_HERE, run_loop.QuitClosure(), TimeDelta::FromMilliseconds(40));
  run_loop.Run();

  ASSERT_EQ(order, (Order{"now", "10", "20a", "20b", "30"}));
  // Only lower bounds are checked: no task may run before its delay has passed since start, but a
  // loaded machine may run it later.
  EXPECT_GE(ran_at[1] - start, TimeDelta::FromMilliseconds(10));
  EXPECT_GE(ran_at[2] - start, TimeDelta::FromMilliseconds(20));
  EXPECT_GE(ran_at[4] - start, TimeDelta::FromMilliseconds(30));
}

TEST_P(MessageLoopTest, QuitWhenIdleFinishesReadyWorkButNotFutureWork) {
  Order order;
  loop_->PostTask(FROM_HERE, Record(&order, "a"));
  // b, already queued behind the quit, still runs, but the task due in an hour does not keep Run
  // going.
  loop_->PostTask(FROM_HERE, MessageLoop::QuitWhenIdleClosure());
  loop_->PostTask(FROM_HERE, Record(&order, "b"));
  loop_->PostDelayedTask(FROM_HERE, Record(&order, "later"), TimeDelta::FromHours(1));
  loop_->Run();
  EXPECT_EQ(order, (Order{"a", "b"}));
}

TEST_P(MessageLoopTest, QuitNowReturnsAfterTheCurrentTask) {
  Order order;
  loop_->PostTask(FROM_HERE, Record(&order, "a"));
  // QuitNow ends Run right after this task, leaving b queued; the RunUntilIdle that follows then
  // runs it.
  loop_->PostTask(FROM_HERE, Bind([] { MessageLoop::current()->QuitNow(); }));
  loop_->PostTask(FROM_HERE, Record(&order, "b"));
  loop_->Run();
  EXPECT_EQ(order, (Order{"a"}));
  loop_->RunUntilIdle();
  EXPECT_EQ(order, (Order{"a", "b"}));
}

TEST_P(MessageLoopTest, QuitBeforeRunMakesRunReturnAtOnce) {
  RunLoop run_loop;
  // A Quit before Run is remembered, so Run returns at once instead of waiting for work.
  run_loop.Quit();
  run_loop.Run();
  EXPECT_FALSE(run_loop.running());
}

TEST_P(MessageLoopTest, NestedRunLoopKeepsRunningTasksAndQuitsOnlyItself) {
  Order order;
  RunLoop outer;
  loop_->PostTask(FROM_HERE, Bind(
                                 [](Order* order, const Closure& quit_outer) {
                                   order->push_back("outer task begins");
                                   MessageLoop* loop = MessageLoop::current();
                                   RunLoop nested;
                                   loop->PostTask(FROM_HERE, Record(order, "inside nested"));
                                   loop->PostTask(FROM_HERE, nested.QuitClosure());
                                   // The nested RunLoop runs inside a task but still takes tasks
                                   // from the same queue. Its quit closure ends only this level,
                                   // so control returns to this task while the outer Run keeps
                                   // going.
                                   nested.Run();
                                   order->push_back("outer task ends");
                                   // The outer loop still runs and quits only when told.
                                   loop->PostTask(FROM_HERE, Record(order, "after nested"));
                                   loop->PostTask(FROM_HERE, quit_outer);
                                 },
                                 &order, outer.QuitClosure()));
  outer.Run();
  EXPECT_EQ(order,
            (Order{"outer task begins", "inside nested", "outer task ends", "after nested"}));
}

TEST_P(MessageLoopTest, QuitAllEndsEveryNestedLoopThenTheOuterOneAndThenLapses) {
  Order order;
  MessageLoop* loop = loop_.get();
  // Two nested levels; the innermost asks every level to quit. A level
  // started while the quit is pending ends too; one started after the
  // outermost returned runs normally.
  loop->PostTask(FROM_HERE, Closure([&] {
                   RunLoop middle;
                   loop->PostTask(FROM_HERE, Closure([&] {
                                    RunLoop inner;
                                    loop->PostTask(FROM_HERE,
                                                   Closure([&] { loop->QuitAllWhenIdle(); }));
                                    inner.Run();
                                    order.push_back("inner ended");
                                    RunLoop late;
                                    late.Run();
                                    order.push_back("late ended");
                                  }));
                   middle.Run();
                   order.push_back("middle ended");
                 }));
  // A guard, so a broken quit fails instead of hanging.
  loop->PostDelayedTask(FROM_HERE, Closure([&] {
                          order.push_back("timed out");
                          loop->QuitNow();
                        }),
                        TimeDelta::FromSeconds(10));
  // This unnamed RunLoop is the outermost level.
  RunLoop().Run();
  order.push_back("outer ended");
  EXPECT_EQ(order, (Order{"inner ended", "late ended", "middle ended", "outer ended"}));

  // Once the outermost level has returned the quit-all no longer applies, so a new RunLoop runs
  // until its own quit.
  RunLoop after;
  loop->PostTask(FROM_HERE, Record(&order, "after"));
  loop->PostTask(FROM_HERE, after.QuitClosure());
  after.Run();
  EXPECT_EQ(order.back(), "after");
}

TEST_P(MessageLoopTest, TasksPostedFromAnotherThreadRunHereInOrder) {
  Order order;
  std::vector<PlatformThreadId> ran_on;
  RunLoop run_loop;
  // The runner and quit closure are taken on the loop's thread before the poster starts.
  const std::shared_ptr<SingleThreadTaskRunner> runner = loop_->task_runner();
  const Closure quit = run_loop.QuitClosure();
  std::thread poster([&] {
    // Give the loop time to block waiting for work.
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(20));
    for (int i = 0; i < 50; ++i) {
      // PostTask reports success while the loop exists.
      EXPECT_TRUE(runner->PostTask(
          FROM_HERE, Bind(
                         [](Order* order, std::vector<PlatformThreadId>* ran_on, int i) {
                           order->push_back(std::to_string(i));
                           ran_on->push_back(PlatformThread::CurrentId());
                         },
                         &order, &ran_on, i)));
    }
    runner->PostTask(FROM_HERE, quit);
  });
  run_loop.Run();
  poster.join();
  ASSERT_EQ(order.size(), 50u);
  // Tasks from one posting thread keep their order, and each ran on the loop's thread, not the
  // poster's.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], std::to_string(i));
  for (const PlatformThreadId id : ran_on) EXPECT_EQ(id, PlatformThread::CurrentId());
}

TEST_P(MessageLoopTest, QuitFromAnotherThreadWakesAnIdleLoop) {
  RunLoop run_loop;
  // A quit closure run on another thread must wake a loop that is waiting with no work. The
  // five-second bound fails a loop that did not wake promptly.
  std::thread quitter([quit = run_loop.QuitClosure()] {
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(20));
    quit.Run();
  });
  const TimeTicks start = TimeTicks::Now();
  run_loop.Run();
  quitter.join();
  EXPECT_LT(TimeTicks::Now() - start, TimeDelta::FromSeconds(5));
}

// Appends names to a shared Order and hands out weak pointers that become invalid when
// InvalidateWeakPtrs runs or the object is destroyed.
class Recorder {
 public:
  explicit Recorder(Order* order) : order_(order) {}
  void Record(const std::string& name) { order_->push_back(name); }
  WeakPtr<Recorder> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }
  void InvalidateWeakPtrs() { weak_factory_.InvalidateWeakPtrs(); }

 private:
  Order* const order_;
  // As the last member it is destroyed first, so weak pointers are invalid before the other
  // members go.
  WeakPtrFactory<Recorder> weak_factory_{this};
};

TEST_P(MessageLoopTest, TasksBoundToAWeakPtrAreDroppedOnceItIsInvalid) {
  Order order;
  auto alive = std::make_unique<Recorder>(&order);
  auto invalidated = std::make_unique<Recorder>(&order);
  auto destroyed = std::make_unique<Recorder>(&order);
  loop_->PostTask(FROM_HERE, Bind(&Recorder::Record, alive->GetWeakPtr(), "alive"));
  loop_->PostTask(FROM_HERE, Bind(&Recorder::Record, invalidated->GetWeakPtr(), "invalidated"));
  loop_->PostTask(FROM_HERE, Bind(&Recorder::Record, destroyed->GetWeakPtr(), "destroyed"));
  // Invalidation and destruction both happen before the loop runs, so only the task bound to alive
  // finds a valid pointer; the other two are dropped without calling Record.
  invalidated->InvalidateWeakPtrs();
  destroyed.reset();
  loop_->RunUntilIdle();
  EXPECT_EQ(order, (Order{"alive"}));
}

// Destroying a bound argument posts to the loop that is being destroyed.
struct PostsWhenDestroyed {
  std::shared_ptr<SingleThreadTaskRunner> runner;
  bool* posted;
  // Runs when the loop destroys the queued task holding this object, and records whether posting
  // to the same runner still succeeds at that point.
  ~PostsWhenDestroyed() { *posted = runner->PostTask(FROM_HERE, DoNothing()); }
};

TEST_P(MessageLoopTest, DestroyedLoopDropsQueuedTasksAndRefusesNewOnes) {
  auto argument = std::make_shared<int>(0);
  const std::shared_ptr<SingleThreadTaskRunner> runner = loop_->task_runner();
  bool ran = false;
  const auto task = [](bool* ran, const std::shared_ptr<int>&) { *ran = true; };
  ASSERT_TRUE(runner->PostTask(FROM_HERE, Bind(task, &ran, argument)));
  ASSERT_TRUE(runner->PostDelayedTask(FROM_HERE, Bind(task, &ran, argument),
                                      TimeDelta::FromMilliseconds(1)));
  bool posted_while_dying = true;
  runner->PostTask(
      FROM_HERE,
      Bind([](const std::shared_ptr<PostsWhenDestroyed>&) {},
           std::make_shared<PostsWhenDestroyed>(PostsWhenDestroyed{runner, &posted_while_dying})));
  // The owners are argument itself and the two queued tasks.
  EXPECT_EQ(argument.use_count(), 3);

  // Destroying the loop discards both tasks without running them and releases their copies of
  // argument. Posting from within that teardown is already refused.
  loop_.reset();
  EXPECT_FALSE(ran);
  EXPECT_EQ(argument.use_count(), 1);
  EXPECT_FALSE(posted_while_dying);

  // Once the loop is gone, the runner refuses new tasks and releases them at once, so use_count
  // stays 1.
  EXPECT_FALSE(runner->PostTask(FROM_HERE, Bind(task, &ran, argument)));
  EXPECT_FALSE(runner->PostDelayedTask(FROM_HERE, Bind(task, &ran, argument),
                                       TimeDelta::FromMilliseconds(1)));
  EXPECT_EQ(argument.use_count(), 1);
  EXPECT_FALSE(runner->BelongsToCurrentThread());
  EXPECT_EQ(MessageLoop::current(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(AllLoopTypes, MessageLoopTest,
                         ::testing::Values(MessageLoop::TYPE_DEFAULT, MessageLoop::TYPE_UI),
                         [](const ::testing::TestParamInfo<MessageLoop::Type>& info) {
                           // Names the two instances Default and UI.
                           return info.param == MessageLoop::TYPE_UI ? "UI" : "Default";
                         });

// GLib sources and tasks share the UI loop.

gboolean QuitAndFailAfterTimeout(gpointer run_loop) {
  // A guard timeout callback: it records a failure, quits the RunLoop passed as data, and returns
  // G_SOURCE_REMOVE so it fires only once.
  ADD_FAILURE() << "the UI loop did not wake up";
  static_cast<RunLoop*>(run_loop)->Quit();
  return G_SOURCE_REMOVE;
}

TEST(MessageLoopForUITest, GLibSourcesAndTasksInterleave) {
  MessageLoopForUI loop;
  RunLoop run_loop;
  Order order;
  struct Context {
    Order* order;
    RunLoop* run_loop;
  } context{&order, &run_loop};
  // A GLib timer posts a task, which quits.
  g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        auto* context = static_cast<Context*>(data);
        context->order->push_back("glib timer");
        MessageLoop::current()->PostTask(FROM_HERE, Bind(
                                                        [](Context* context) {
                                                          context->order->push_back("task");
                                                          context->run_loop->Quit();
                                                        },
                                                        context));
        return G_SOURCE_REMOVE;
      },
      &context);
  loop.PostTask(FROM_HERE, Record(&order, "first task"));
  const guint guard = g_timeout_add(5000, QuitAndFailAfterTimeout, &run_loop);
  run_loop.Run();
  // Removed after a normal return so the guard cannot fire later, with run_loop gone.
  g_source_remove(guard);
  EXPECT_EQ(order, (Order{"first task", "glib timer", "task"}));
}

TEST(MessageLoopForUITest, IdleTasksWaitForTasksAndRedrawsAndDieWithTheirLoop) {
  Order order;
  {
    MessageLoopForUI loop;
    RunLoop run_loop;
    // The idle task must wait until no ordinary task and no higher-priority GLib idle source is
    // ready.
    loop.PostIdleTask(FROM_HERE, Bind(
                                     [](Order* order, RunLoop* run_loop) {
                                       order->push_back("idle task");
                                       run_loop->Quit();
                                     },
                                     &order, &run_loop));
    loop.PostTask(FROM_HERE, Record(&order, "task"));
    // At the priority of a toolkit's redraw.
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE + 20,
        [](gpointer data) -> gboolean {
          static_cast<Order*>(data)->push_back("redraw");
          return G_SOURCE_REMOVE;
        },
        &order, nullptr);
    const guint guard = g_timeout_add(5000, QuitAndFailAfterTimeout, &run_loop);
    run_loop.Run();
    g_source_remove(guard);
    // The redraw-priority source runs between the plain task and the idle task, so idle tasks rank
    // below it.
    EXPECT_EQ(order, (Order{"task", "redraw", "idle task"}));

    // Posted just before the loop is destroyed at the closing brace.
    loop.PostIdleTask(FROM_HERE, Record(&order, "idle task of a loop gone"));
  }
  // Drains the default GLib context without blocking. The idle task of the destroyed loop must not
  // run, so the last entry stays "idle task".
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(order.back(), "idle task");
}

TEST(MessageLoopForUITest, NestedRunLoopServesGLibSources) {
  MessageLoopForUI loop;
  bool timer_fired_inside = false;
  loop.PostTask(FROM_HERE, Bind(
                               [](bool* fired) {
                                 // A modal dialog's loop, run from a task.
                                 RunLoop nested;
                                 struct Context {
                                   bool* fired;
                                   RunLoop* nested;
                                 } context{fired, &nested};
                                 // context lives on this task's stack, which stays valid because
                                 // nested.Run() does not return until the timer has quit it.
                                 g_timeout_add(
                                     5,
                                     [](gpointer data) -> gboolean {
                                       auto* context = static_cast<Context*>(data);
                                       *context->fired = true;
                                       context->nested->Quit();
                                       return G_SOURCE_REMOVE;
                                     },
                                     &context);
                                 nested.Run();
                               },
                               &timer_fired_inside));
  // RunUntilIdle runs the task, whose nested Run must dispatch the 5 ms GLib timer while the outer
  // call is still inside that task.
  loop.RunUntilIdle();
  EXPECT_TRUE(timer_fired_inside);
}

TEST(MessageLoopForUITest, TaskPostedFromAnotherThreadWakesTheContext) {
  MessageLoopForUI loop;
  RunLoop run_loop;
  std::atomic<bool> ran{false};
  std::thread poster([&, runner = loop.task_runner(), quit = run_loop.QuitClosure()] {
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(20));
    // The post comes 20 ms later, while the UI loop is waiting in GLib with nothing ready, so the
    // post itself must wake the context before the guard fires.
    runner->PostTask(FROM_HERE, Bind(
                                    [](std::atomic<bool>* ran, const Closure& quit) {
                                      *ran = true;
                                      quit.Run();
                                    },
                                    &ran, quit));
  });
  const guint guard = g_timeout_add(5000, QuitAndFailAfterTimeout, &run_loop);
  run_loop.Run();
  g_source_remove(guard);
  poster.join();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace base
