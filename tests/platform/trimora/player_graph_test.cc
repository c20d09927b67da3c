/*
 * Tests the trimora graph that builds a player from a JSON description, and a helper that hands
 * finished video frames to a window. Each PlayerGraphTest initialises the edit engine factory in
 * SetUp and releases it in TearDown, and keeps a UI message loop alive so RunLoopUntil can pump
 * the events the graph posts. The graph tests give Load a JSON text and check the events a
 * PlayerRecorder collects. The frame test paints a red image, presents it from another thread,
 * then reads back what the window painted.
 */
#include "platform/trimora/graph.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/fundo/message_loop.h"
#include "platform/orvo/image.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_system.h"
#include "platform/trimora/edit_engine.h"
#include "tests/platform/trimora/trimora_test_util.h"

namespace {

// Keeps every event type in arrival order, plus the position and duration of the latest event; -1
// in either means no event has arrived yet.
struct PlayerRecorder : trimora::EventListener {
  void OnEvent(int64_t position, int64_t duration, int type, int, int) override {
    types.push_back(type);
    last_position = position;
    last_duration = duration;
  }
  std::vector<int> types;
  int64_t last_position = -1;
  int64_t last_duration = -1;
};

class PlayerGraphTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so no test runs against an engine that did not
  // start.
  void SetUp() override { ASSERT_TRUE(GetEditEngineFactory()->Init(1)); }
  void TearDown() override { GetEditEngineFactory()->Release(); }

  // Built with the fixture, before SetUp, so anything the graph posts during a test has a loop to
  // run on.
  base::MessageLoopForUI loop_;
};

TEST_F(PlayerGraphTest, UnknownFiltersAndBadJsonDoNotLoad) {
  const char* graphs[] = {
      R"({"filterChains": ["VideoScene", "Teleporter"]})",
      R"({"filters": {"VideoScene": {}, "Teleporter": {}}})",
      R"({"filterChains": "VideoScene"})",
      R"({"filterChains": [5]})",
      "[]",
      "{",
      "",
  };
  // Each text is broken JSON, the wrong shape, or names a filter the graph does not know; none may
  // load, expose a scene accessor or run.
  for (const char* json : graphs) {
    SCOPED_TRACE(json);
    auto graph = GetEditEngineFactory()->CreateGraph();
    ASSERT_TRUE(graph);
    EXPECT_FALSE(graph->Load(json));
    EXPECT_EQ(graph->GetFilter<trimora::VideoSceneAccessor>(), nullptr);
    EXPECT_FALSE(graph->Run());
  }
}

TEST_F(PlayerGraphTest, LoadPostsSceneReadyThenProgressAndStopReportsAtOnce) {
  auto graph = GetEditEngineFactory()->CreateGraph();
  PlayerRecorder recorder;
  // Registered before Load so the events Load posts reach the recorder.
  graph->listeners().AddListener(graph->Identity(), &recorder);
  ASSERT_TRUE(graph->Load(
      R"({"filterChains": ["VideoScene"], "filters": {"VideoPlayer": {"vsync": true},
          "VideoScene": {"script": "", "photos": [{"path": "/nothing.png"}]}}})"));
  // Posted, never delivered inside the call.
  EXPECT_TRUE(recorder.types.empty());
  // Events arrive only while the loop runs; scene ready comes first, then progress with the
  // scene's duration of 5000.
  ASSERT_TRUE(trimora_test::RunLoopUntil([&] { return recorder.types.size() >= 2; }));
  EXPECT_EQ(recorder.types[0], trimora::kEventSceneReady);
  EXPECT_EQ(recorder.types[1], trimora::kEventProgress);
  EXPECT_EQ(recorder.last_duration, 5000);
  auto* scene = graph->GetFilter<trimora::VideoSceneAccessor>();
  ASSERT_NE(scene, nullptr);
  // The script path is empty, so the scene takes the default width of 1280.
  EXPECT_EQ(scene->GetInt("scene.width"), 1280);
  EXPECT_EQ(scene->GetDuration(), 5000);
  recorder.types.clear();
  // Stop reports inside the call itself, so the check needs no loop run; earlier events were
  // cleared to see only this one.
  graph->Stop(0);
  EXPECT_EQ(recorder.types, std::vector<int>{trimora::kEventStopped});
}

// A window that counts its paints.
class CountingWindow : public DuiLib::IWindowProcedure {
 public:
  CountingWindow() {
    hwnd = DuiLib::WindowSystem::Get().CreateWindowEx(this, 0, L"Video", L"", WS_VISIBLE, 0, 0, 40,
                                                      30, nullptr, nullptr);
  }
  ~CountingWindow() { ::DestroyWindow(hwnd); }
  LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PAINT) ++paints;
    return ::DefWindowProc(window, message, wParam, lParam);
  }
  HWND hwnd = nullptr;
  int paints = 0;
};

TEST(PresentVideoFrameTest, FramesFromAnyThreadArePaintedOnceEach) {
  base::MessageLoopForUI loop;
  CountingWindow window;
  auto red = Orvo::Image::Create(40, 30);
  cairo_t* cr = cairo_create(red->surface());
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::shared_ptr<const Orvo::Image> frame = red;
  bool presented = false;
  // Joined before any check, so presenting happens off the UI thread while the paint still happens
  // on this loop.
  std::thread([&] { presented = DuiLib::PresentVideoFrame(window.hwnd, frame); }).join();
  EXPECT_TRUE(presented);
  ASSERT_TRUE(trimora_test::RunLoopUntil([&] { return window.paints > 0; }));
  // The middle pixel of the 40 x 30 window must be opaque red, 0xFFFF0000 as ARGB.
  EXPECT_EQ(DuiLib::RenderWindowImage(window.hwnd)->pixel(20, 15), 0xFFFF0000u);
  int width = 0;
  int height = 0;
  EXPECT_TRUE(DuiLib::GetVideoFrameSize(window.hwnd, &width, &height));
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 30);
  // The same frame again: no news, no paint.
  const int paints = window.paints;
  EXPECT_FALSE(DuiLib::PresentVideoFrame(window.hwnd, frame));
  // A condition that never holds just runs the loop for 100 ms, time enough for a stray paint to
  // show up.
  trimora_test::RunLoopUntil([] { return false; }, 100);
  EXPECT_EQ(window.paints, paints);
  // A gone window takes nothing.
  ::DestroyWindow(window.hwnd);
  // The handle now names a destroyed window, so presenting must report false.
  EXPECT_FALSE(DuiLib::PresentVideoFrame(window.hwnd, Orvo::Image::Create(4, 4)));
}

}  // namespace
