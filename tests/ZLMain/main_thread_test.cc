#include "ZLMain/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/fundo/bind.h"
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
    service->PostTask(2, FROM_HERE, base::Bind([&] { ran += 100; }));
    base::WaitableEvent gate(base::WaitableEvent::ResetPolicy::MANUAL, false);
    service->PostTask(kMainThreadIO, FROM_HERE, base::Bind([&] { gate.Wait(); }));
    for (int i = 0; i < 5; ++i)
      service->PostTask(kMainThreadIO, FROM_HERE, base::Bind([&] { ++ran; }));
    gate.Signal();
  }  // the queued IO tasks run before the thread is joined
  EXPECT_EQ(ran, 5);
}

TEST(MainThreadTest, AdoptsALoopWhenTheThreadHasNone) {
  ASSERT_EQ(base::MessageLoop::current(), nullptr);
  auto service = CreateMainThread();
  service->Start();
  ASSERT_NE(base::MessageLoop::current(), nullptr);
  bool ran = false;
  service->PostTask(kMainThreadUI, FROM_HERE, base::Bind([&] { ran = true; }));
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(ran);
}
