/*
 * Tests the two-thread service from CreateMainThread. kMainThreadIO tasks run on a worker thread,
 * and kMainThreadUI tasks run on the message loop of the thread that called Start; a loop is
 * adopted when that thread has none. A task for an unknown id is dropped. Stop and destruction
 * both run the queued IO tasks before joining. Tasks posted after Stop, or to a thread that failed
 * to start, do not run; the failed start logs each refusal.
 */
#include "ZLMain/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/platform_thread.h"
#include "platform/fundo/run_loop.h"
#include "platform/fundo/waitable_event.h"

TEST(MainThreadTest, TaskPostedFromTheIoThreadRunsOnTheUiThread) {
  base::MessageLoopForUI uiLoop;
  const auto uiThread = base::PlatformThread::CurrentId();
  auto service = CreateMainThread();
  service->Start();

  base::RunLoop runLoop;
  base::PlatformThreadId ioThread = 0;
  base::PlatformThreadId ranOn = 0;
  IMainThread* threads = service.get();
  // The IO task posts back to the UI thread, and only that hop reaches runLoop.Quit, so Run
  // returns only if the round trip works.
  service->PostTask(kMainThreadIO, FROM_HERE, base::Bind([&] {
                      ioThread = base::PlatformThread::CurrentId();
                      threads->PostTask(kMainThreadUI, FROM_HERE, base::Bind([&] {
                                          ranOn = base::PlatformThread::CurrentId();
                                          runLoop.Quit();
                                        }));
                    }));
  runLoop.Run();
  EXPECT_NE(ioThread, uiThread);
  EXPECT_NE(ioThread, 0);
  EXPECT_EQ(ranOn, uiThread);
}

TEST(MainThreadTest, UnknownIdDropsAndDestructionDrainsTheIoThread) {
  base::MessageLoopForUI uiLoop;
  std::atomic<int> ran{0};
  {
    auto service = CreateMainThread();
    service->Start();
    service->Start();  // keeps the first pair
    // Id 2 is neither IO nor UI, so the task is dropped; had it run, ran would exceed 5 by 100.
    service->PostTask(2, FROM_HERE, base::Bind([&] { ran += 100; }));
    base::WaitableEvent gate(base::WaitableEvent::ResetPolicy::MANUAL, false);
    // The gate holds the IO thread, so the five increments queue up behind it before the service
    // goes out of scope.
    service->PostTask(kMainThreadIO, FROM_HERE, base::Bind([&] { gate.Wait(); }));
    for (int i = 0; i < 5; ++i)
      service->PostTask(kMainThreadIO, FROM_HERE, base::Bind([&] { ++ran; }));
    gate.Signal();
  }  // the queued IO tasks run before the thread is joined
  EXPECT_EQ(ran, 5);
}

TEST(MainThreadTest, StopDrainsTheIoThreadAndRefusesLaterTasks) {
  base::MessageLoopForUI uiLoop;
  std::atomic<int> ran{0};
  auto service = CreateMainThread();
  service->Start();
  base::WaitableEvent gate(base::WaitableEvent::ResetPolicy::MANUAL, false);
  service->PostTask(kMainThreadIO, FROM_HERE, base::Bind([&] { gate.Wait(); }));
  for (int i = 0; i < 3; ++i)
    service->PostTask(kMainThreadIO, FROM_HERE, base::Bind([&] { ++ran; }));
  gate.Signal();
  // Stop returns only after the three queued tasks have run, so ran is already 3 here.
  service->Stop();
  EXPECT_EQ(ran, 3);
  // A task posted after Stop never runs, and a second Stop and the reset leave the count at 3.
  service->PostTask(kMainThreadIO, FROM_HERE, base::Bind([&] { ran += 100; }));
  service->Stop();
  service.reset();
  EXPECT_EQ(ran, 3);
}

TEST(MainThreadTest, AnIoTaskPostingToTheUiThreadDuringDestructionDoesNotBlockIt) {
  base::MessageLoopForUI uiLoop;
  std::atomic<bool> posted{false};
  {
    auto service = CreateMainThread();
    service->Start();
    IMainThread* raw = service.get();
    base::WaitableEvent started(base::WaitableEvent::ResetPolicy::MANUAL, false);
    service->PostTask(kMainThreadIO, FROM_HERE, base::Bind([&, raw] {
                        started.Signal();
                        // Destruction is under way by now.
                        base::PlatformThread::Sleep(base::TimeDelta::FromMilliseconds(200));
                        // This post happens while the UI thread sits in the destructor joining the
                        // IO thread. posted becoming true shows the post returned and the join
                        // finished.
                        raw->PostTask(kMainThreadUI, FROM_HERE, base::Bind([] {}));
                        posted = true;
                      }));
    started.Wait();
  }  // joins the IO thread, which still posts once
  EXPECT_TRUE(posted);
}

TEST(MainThreadTest, AdoptsALoopWhenTheThreadHasNone) {
  // A precondition: this thread has no loop, and Start installs one.
  ASSERT_EQ(base::MessageLoop::current(), nullptr);
  auto service = CreateMainThread();
  service->Start();
  ASSERT_NE(base::MessageLoop::current(), nullptr);
  bool ran = false;
  service->PostTask(kMainThreadUI, FROM_HERE, base::Bind([&] { ran = true; }));
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(ran);
}

TEST(MainThreadTest, AThreadThatFailedToStartRefusesItsTasks) {
  base::MessageLoopForUI uiLoop;
  std::vector<std::string> lines;
  static std::vector<std::string>* sink = nullptr;
  sink = &lines;
  logging::SetLogMessageHandler([](int, const char*, int, std::size_t start, const std::string& s) {
    sink->push_back(s.substr(start));
    return false;
  });
  // The start hook reports failure for the IO thread. The UI side is adopted rather than started,
  // so its task still runs.
  auto service = CreateMainThread([](base::Thread&) { return false; });
  service->Start();
  bool ran = false;
  service->PostTask(kMainThreadIO, FROM_HERE, base::Bind([&] { ran = true; }));
  service->PostTask(kMainThreadUI, FROM_HERE, base::Bind([&] { ran = true; }));
  base::RunLoop().RunUntilIdle();
  logging::SetLogMessageHandler(nullptr);
  EXPECT_TRUE(ran);  // the UI thread is adopted, never started
  // One line is logged at Start, and one for the refused IO task.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "thread ZLThreadIO did not start\n");
  EXPECT_NE(lines[1].find("refused: thread ZLThreadIO did not start"), std::string::npos);
}
