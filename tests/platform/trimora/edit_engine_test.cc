/*
 * Exercises the process-wide edit engine factory. Init starts its named services, a nested Init
 * shares the running set, and the services stop with the Release that balances the first Init. The
 * fixture points the program folder at the staged build so Init finds its configuration. Its
 * destructor releases until the factory reports uninitialized, so one test's services do not reach
 * the next. The tests also check that configuration is read from the data folder beside the
 * program's bin folder, and that listener events fired from a worker thread arrive on the UI
 * thread in firing order.
 */
#include "platform/trimora/edit_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "platform/trimora/audio_engine.h"
#include "platform/trimora/config_engine.h"
#include "platform/trimora/engine_utils.h"
#include "platform/trimora/ffmpeg_service.h"
#include "platform/trimora/image_cache.h"
#include "platform/trimora/listener_manager.h"
#include "platform/trimora/mv_serialize.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;

class EditEngineTest : public ::testing::Test {
 protected:
  EditEngineTest() {
    os::SetProgramDirForTesting(base::UTF8ToWide((zl::test::StageDir() / "bin").string()));
  }
  // Loops because a failed assertion can leave several Init calls unbalanced, and the factory is
  // shared by every test.
  ~EditEngineTest() override {
    while (engine_->IsInitialized()) engine_->Release();
    os::SetProgramDirForTesting(L"");
  }

  // Gives the test thread a UI message loop; the factory's ui_task_runner must be this loop's
  // runner.
  base::MessageLoopForUI loop_;
  // GetEditEngineFactory returns this same pointer again below, so the fixture and the test body
  // drive one factory.
  trimora::EditEngineFactory* const engine_ = GetEditEngineFactory();
};

TEST_F(EditEngineTest, ServicesLiveFromInitToTheLastRelease) {
  EXPECT_EQ(GetEditEngineFactory(), engine_);
  // Before Init no service is registered, so lookup by name gives null.
  EXPECT_EQ(engine_->GetService("ImageCache"), nullptr);

  ASSERT_TRUE(engine_->Init(trimora::EditEngineFactory::kInitDefault));
  EXPECT_NE(engine_->GetService<trimora::ImageCache>(), nullptr);
  EXPECT_NE(engine_->GetService<trimora::FFmpegService>(), nullptr);
  EXPECT_NE(engine_->GetService<trimora::ConfigEngine>(), nullptr);
  EXPECT_NE(engine_->GetService<trimora::ListenerManager>(), nullptr);
  EXPECT_NE(engine_->GetService<trimora::EngineUtils>(), nullptr);
  EXPECT_NE(engine_->GetService<trimora::MVSerialize>(), nullptr);
  // The name FFmpeg resolves to the same object as the typed lookup.
  EXPECT_EQ(engine_->GetService("FFmpeg"), engine_->GetService<trimora::FFmpegService>());
  EXPECT_NE(engine_->GetService<trimora::AudioEngine>(), nullptr);
  EXPECT_EQ(engine_->GetService("Teleporter"), nullptr);
  // Lookup is case sensitive: the lowercase spelling of a registered name finds nothing.
  EXPECT_EQ(engine_->GetService("imagecache"), nullptr);
  EXPECT_EQ(engine_->ui_task_runner(), loop_.task_runner());

  // A nested start shares the running engine.
  trimora::Service* const cache = engine_->GetService("ImageCache");
  // A second Init, with another flag, raises the count; its Release leaves the first start running
  // and the same cache object in place.
  ASSERT_TRUE(engine_->Init(1));
  engine_->Release();
  EXPECT_EQ(engine_->GetService("ImageCache"), cache);

  engine_->Release();
  EXPECT_FALSE(engine_->IsInitialized());
  EXPECT_EQ(engine_->GetService("ImageCache"), nullptr);
  engine_->Release();  // one too many: ignored
  EXPECT_FALSE(engine_->IsInitialized());
}

TEST_F(EditEngineTest, ConfigurationComesFromTheProgramsDataFolder) {
  const zl::test::TempDir program;
  fs::create_directories(program.path() / "bin");
  fs::create_directories(program.path() / "data");
  trimora_test::WriteBytes(program.path() / "data" / "engine.json",
                           R"({"graphWorker": {"standaloneExe": false},
                               "imageCache": {"maxMegabytes": 3}})");
  // Overrides the staged folder set by the fixture; the destructor clears it again.
  os::SetProgramDirForTesting(base::UTF8ToWide((program.path() / "bin").string()));

  ASSERT_TRUE(engine_->Init(1));
  const auto* config = engine_->GetService<trimora::ConfigEngine>();
  ASSERT_NE(config, nullptr);
  EXPECT_FALSE(config->GetSection("graphWorker")["standaloneExe"].asBool());
  // maxMegabytes 3 becomes a budget of 3 << 20 = 3145728 bytes.
  EXPECT_EQ(engine_->GetService<trimora::ImageCache>()->budget_bytes(), 3u << 20);
}

TEST_F(EditEngineTest, GlobalListenersHearWorkerThreadsOnTheUiThread) {
  ASSERT_TRUE(engine_->Init(1));
  auto* listeners = engine_->GetService<trimora::ListenerManager>();
  struct Listener : trimora::EventListener {
    void OnEvent(int64_t, int64_t, int type, int, int id) override {
      // Only events seen on the thread that built the listener, the UI thread, with id 2 are kept.
      // A delivery made directly on the worker thread would leave the list short, and the wait
      // below would fail.
      if (std::this_thread::get_id() == ui && id == 2) types.push_back(type);
    }
    std::thread::id ui = std::this_thread::get_id();
    std::vector<int> types;
  } page;
  listeners->AddListener(2, &page);
  // The thread is joined before waiting, so all four events are already fired and only their
  // delivery through the UI loop remains.
  std::thread([&] {
    for (int type : {0, 2, 2, 1}) listeners->FireEvent(2, 0, 1000, type, -1);
  }).join();
  // The deliveries need the UI loop to run; the check fails if four have not been recorded when
  // RunLoopUntil gives up.
  ASSERT_TRUE(trimora_test::RunLoopUntil([&] { return page.types.size() == 4; }));
  EXPECT_EQ(page.types, (std::vector<int>{0, 2, 2, 1}));
  // Removed before page goes out of scope so the manager keeps no pointer to a dead listener.
  listeners->RemoveListener(2, &page);
}

}  // namespace
