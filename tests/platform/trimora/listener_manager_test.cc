/*
 * Tests the listener manager, which keeps listeners per id and delivers each fired event to them.
 * Events fired on the thread of its task runner reach listeners at once. Events from other threads
 * are posted and delivered later, in firing order per thread, and only to listeners registered
 * under the id both when the event was fired and when it is delivered. A listener may remove
 * others or destroy the manager during delivery. Without a task runner, events run on the firing
 * thread.
 */
#include "platform/trimora/listener_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/fundo/bind.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/thread.h"
#include "tests/platform/trimora/trimora_test_util.h"

namespace {

using trimora::ListenerManager;

// One recorded call: the five arguments plus the thread it ran on, so tests can check which thread
// delivered it.
struct Received {
  int64_t position;
  int64_t duration;
  int type;
  int value;
  int id;
  std::thread::id thread;
};

class RecordingListener : public trimora::EventListener {
 public:
  void OnEvent(int64_t position, int64_t duration, int type, int value, int id) override {
    events.push_back({position, duration, type, value, id, std::this_thread::get_id()});
    // Runs after recording, letting a test act from inside delivery, for example by removing a
    // listener or destroying the manager.
    if (on_event) on_event();
  }

  std::vector<Received> events;
  std::function<void()> on_event;
};

class ListenerManagerTest : public ::testing::Test {
 protected:
  // Fires from a new thread and returns once every event has been posted.
  void FireFromThread(int id, int count, int type) {
    base::Thread thread("fire");
    ASSERT_TRUE(thread.Start());
    thread.task_runner()->PostTask(FROM_HERE, base::Closure([this, id, count, type] {
                                     for (int i = 0; i < count; ++i)
                                       manager_->FireEvent(id, i, count, type, 0);
                                   }));
    // Stop joins the thread after its posted task has run, so on return all count events are
    // queued on loop_ but none are delivered, since loop_ has not run yet.
    thread.Stop();
  }

  base::MessageLoopForUI loop_;
  // The manager is bound to the UI loop's task runner, which is where events fired from other
  // threads are posted.
  std::unique_ptr<ListenerManager> manager_ =
      std::make_unique<ListenerManager>(loop_.task_runner());
};

TEST_F(ListenerManagerTest, FireOnTheUiThreadCallsAtOnceUnderTheId) {
  RecordingListener first, second, other;
  manager_->AddListener(7, &first);
  manager_->AddListener(7, &second);
  // Adding the same listener twice under one id keeps a single entry, so first gets one call per
  // fire, not two.
  manager_->AddListener(7, &first);  // once only
  manager_->AddListener(8, &other);

  manager_->FireEvent(7, 1500, 9000, trimora::kEventProgress, -3);

  ASSERT_EQ(first.events.size(), 1u);
  const Received& event = first.events[0];
  EXPECT_EQ(event.position, 1500);
  EXPECT_EQ(event.duration, 9000);
  EXPECT_EQ(event.type, trimora::kEventProgress);
  EXPECT_EQ(event.value, -3);
  EXPECT_EQ(event.id, 7);
  EXPECT_EQ(second.events.size(), 1u);
  EXPECT_TRUE(other.events.empty());

  // After removal only second is called, so first stays at 1 event and second goes to 2.
  manager_->RemoveListener(7, &first);
  manager_->FireEvent(7, 0, 0, 0, 0);
  EXPECT_EQ(first.events.size(), 1u);
  EXPECT_EQ(second.events.size(), 2u);
}

TEST_F(ListenerManagerTest, EventsFromOtherThreadsArriveOnTheUiThreadInOrder) {
  RecordingListener listener;
  manager_->AddListener(2, &listener);
  constexpr int kPerThread = 300;
  std::vector<std::thread> threads;
  for (int type : {10, 11, 12}) {
    threads.emplace_back([this, type] {
      for (int i = 0; i < kPerThread; ++i) manager_->FireEvent(2, i, kPerThread, type, 0);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Events fired from plain threads are only queued, and the listener sees none until the loop
  // runs.
  EXPECT_TRUE(listener.events.empty());  // nothing runs off the UI thread

  // 3 threads × 300 events gives 900 deliveries to wait for.
  ASSERT_TRUE(trimora_test::RunLoopUntil([&] { return listener.events.size() == 3 * kPerThread; }));
  std::map<int, int64_t> next;  // per firing thread, the next position expected
  for (const Received& event : listener.events) {
    EXPECT_EQ(event.thread, std::this_thread::get_id());
    // The threads interleave freely, but each fired positions 0..299 in order under its own type.
    // So per type the positions must arrive as 0, 1, 2, …, with next[type] starting at 0 through
    // the map's default value.
    EXPECT_EQ(event.position, next[event.type]++);
  }
}

TEST_F(ListenerManagerTest, QueuedEventsGoOnlyToListenersStillAdded) {
  RecordingListener stays, leaves, late;
  manager_->AddListener(1, &stays);
  manager_->AddListener(1, &leaves);
  FireFromThread(1, 3, trimora::kEventProgress);

  // leaves is removed before delivery and late was not registered when the events were fired, so
  // only stays receives all 3.
  manager_->RemoveListener(1, &leaves);
  manager_->AddListener(1, &late);  // added after the events were fired
  base::RunLoop().RunUntilIdle();

  EXPECT_EQ(stays.events.size(), 3u);
  EXPECT_TRUE(leaves.events.empty());
  EXPECT_TRUE(late.events.empty());
}

TEST_F(ListenerManagerTest, ListenerRemovedDuringDeliveryIsNotCalled) {
  auto victim = std::make_unique<RecordingListener>();
  RecordingListener remover;
  remover.on_event = [&] {
    manager_->RemoveListener(4, victim.get());
    // The listener is freed during delivery of the same event, so the manager must not call it
    // afterwards.
    victim.reset();  // a page that closes and is deleted
  };
  manager_->AddListener(4, &remover);
  manager_->AddListener(4, victim.get());

  manager_->FireEvent(4, 0, 0, trimora::kEventEnded, -1);  // would touch the deleted listener

  EXPECT_EQ(remover.events.size(), 1u);
  EXPECT_EQ(victim, nullptr);
}

TEST_F(ListenerManagerTest, RemovedAndAddedAgainMissesEarlierEvents) {
  RecordingListener listener;
  manager_->AddListener(3, &listener);
  // Removing and re-adding between firing and delivery counts as a new registration, so the two
  // queued events are dropped and only the later direct fire arrives.
  FireFromThread(3, 2, trimora::kEventProgress);
  manager_->RemoveListener(3, &listener);
  manager_->AddListener(3, &listener);
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(listener.events.empty());
  manager_->FireEvent(3, 5, 5, trimora::kEventEnded, 0);
  EXPECT_EQ(listener.events.size(), 1u);
}

TEST_F(ListenerManagerTest, ManagerGoneBeforeDeliveryDropsItsEvents) {
  RecordingListener listener;
  manager_->AddListener(5, &listener);
  FireFromThread(5, 4, trimora::kEventProgress);
  // The manager is destroyed while its events are still posted on the loop, and running the loop
  // afterwards must deliver none of them.
  manager_.reset();
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(listener.events.empty());
}

TEST_F(ListenerManagerTest, ListenerMayDestroyTheManager) {
  RecordingListener first, second;
  first.on_event = [&] { manager_.reset(); };  // a graph deleted from its own event
  manager_->AddListener(6, &first);
  manager_->AddListener(6, &second);
  // first destroys the manager in the middle of delivery, so delivery stops there and second is
  // never called.
  manager_->FireEvent(6, 0, 0, trimora::kEventStopped, 0);
  EXPECT_EQ(first.events.size(), 1u);
  EXPECT_TRUE(second.events.empty());
}

TEST(ListenerManagerWithoutLoopTest, DeliversOnTheFiringThread) {
  // A null task runner means no loop to post to, so FireEvent calls listeners directly on whatever
  // thread fires.
  ListenerManager manager(nullptr);
  RecordingListener listener;
  manager.AddListener(1, &listener);
  std::thread([&] { manager.FireEvent(1, 1, 2, 3, 4); }).join();
  ASSERT_EQ(listener.events.size(), 1u);
  // The thread is joined before the check, so the recorded thread is the spawned one, not this
  // one.
  EXPECT_NE(listener.events[0].thread, std::this_thread::get_id());
}

}  // namespace
