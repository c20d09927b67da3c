// Uploads of a file body over HTTPS through a kernel tbf queue at 64 kbit/s,
// in a network namespace of the test's own: the request lives as long as its
// connection moves bytes, and one given up leaves no data on the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/fundo/bind.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/run_loop.h"
#include "platform/fundo/values.h"
#include "platform/netvane/netvane.h"
#include "tests/support/shaped_link.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;

nvane::Factory* factory() { return nvane::GetNetvaneFactory(); }

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class NetvaneSlowLinkTest : public zl::test::SimulatorTest {
 protected:
  void SetUp() override {
    // Before the simulator and the library thread start: they share it.
    if (const std::string why = zl::test::ShapeLoopback({"64kbit", "8kb", "1000ms"}); !why.empty())
      GTEST_SKIP() << why;
    SimulatorTest::SetUp();
    ASSERT_TRUE(factory()->Init());
    client_.reset(factory()->CreateClient("test"));
  }

  void TearDown() override {
    client_.reset();
    factory()->Uninit();
    SimulatorTest::TearDown();
  }

  // A block request for the whole of `body` (written to a file) with the
  // block timeout; its progress reports add up in `acknowledged`.
  nvane::Task* NewBlockTask(const std::string& body) {
    const fs::path file = temp_.path() / "block.bin";
    zl::test::WriteTextFile(file, body);
    nvane::Task* task = client_->CreateTask(sim().Url("/diag/upload"), {});
    task->SetUploadFile(file.string(), 0, static_cast<int64_t>(body.size()));
    task->SetTimeout(15);
    task->SetProgressCallback(base::Bind([this](nvane::Task*, int64_t sent, int64_t) {
                                acknowledged_ += sent;
                                ++reports_;
                              }),
                              0);
    task->SetCallbackOnLoop(base::Bind([this](nvane::Task* done) { finished_.reset(done); }),
                            &loop_);
    return task;
  }

  bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    return zl::test::WaitUntil(done, limit, [this] {
      base::RunLoop run_loop;
      loop_.task_runner()->PostDelayedTask(FROM_HERE, run_loop.QuitClosure(),
                                           base::TimeDelta::FromMilliseconds(50));
      run_loop.Run();
    });
  }

  base::MessageLoopForUI loop_;
  zl::test::TempDir temp_;
  std::unique_ptr<nvane::Client> client_;
  std::unique_ptr<nvane::Task> finished_;
  int64_t acknowledged_ = 0;
  int reports_ = 0;
};

// 400 KiB take about a minute at 64 kbit/s, on a fresh TLS connection whose
// socket holds far less than what libcurl hands the TLS layer at once: every
// record the peer acknowledges is progress, so the request runs to its end
// within the 15 s timeout of quiet, and progress comes as the peer takes the
// bytes, not in lumps.
TEST_F(NetvaneSlowLinkTest, ABodyLongerThanTheTimeoutGoesThroughOverTls) {
  const std::string body = RandomBytes(400 * 1024, 7);
  ASSERT_TRUE(client_->Send(NewBlockTask(body)));
  ASSERT_TRUE(PumpUntil([&] { return finished_ != nullptr; }, std::chrono::seconds(240)));
  EXPECT_EQ(finished_->GetError(), nvane::kOk) << nvane::ErrorText(finished_->GetError());
  EXPECT_EQ(finished_->GetStatusCode(), 200);
  auto* json = dynamic_cast<nvane::ResponseAsJson*>(finished_->GetReader());
  const base::DictionaryValue* data = nullptr;
  std::string md5;
  if (json && json->GetJson() && json->GetJson()->GetDictionary("data", &data))
    data->GetString("md5", &md5);
  EXPECT_EQ(md5, base::MD5String(body));
  EXPECT_EQ(acknowledged_, static_cast<int64_t>(body.size()));
  EXPECT_GE(reports_, 10) << "progress came in " << reports_ << " reports";
}

// A request given up while its socket still holds much of its body ends with
// a reset: no closed socket is left for the kernel to push through the queue.
TEST_F(NetvaneSlowLinkTest, AGivenUpRequestLeavesNoDataOnTheLink) {
  const std::string body = RandomBytes(512 * 1024, 8);
  nvane::Task* task = NewBlockTask(body);
  ASSERT_TRUE(client_->Send(task));
  const auto loaded = [] {
    const auto sockets = zl::test::TcpSockets();
    return std::any_of(sockets.begin(), sockets.end(), [](const zl::test::TcpSocketRow& row) {
      return row.state == 1 && row.queued > 32 * 1024;
    });
  };
  ASSERT_TRUE(PumpUntil(loaded, std::chrono::seconds(60))) << "the body never queued up";
  task->Cancel();
  ASSERT_TRUE(PumpUntil([&] { return finished_ != nullptr; }, std::chrono::seconds(60)));
  EXPECT_EQ(finished_->GetError(), nvane::kCancelled);
  for (const zl::test::TcpSocketRow& row : zl::test::TcpSockets())
    EXPECT_FALSE(row.ClosedByOwner() && row.queued > 0)
        << row.local << " -> " << row.remote << " state " << row.state << " still holds "
        << row.queued << " bytes";
}

}  // namespace
