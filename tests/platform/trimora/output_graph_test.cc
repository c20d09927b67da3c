// Output graphs end to end: the file is checked with ffprobe and frames and
// sound decoded with ffmpeg.
#include <gtest/gtest.h>
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

#include "platform/fundo/message_loop.h"
#include "platform/os/json_util.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/graph.h"
#include "platform/trimora/ipc_channel.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;

// The frame size shared by the encoder settings, the test photos and the colour sampler; Script
// writes the same size into the template.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// An event as recorded, without the id, since each test's recorder listens to one graph.
struct Event {
  int64_t position;
  int64_t duration;
  int type;
  int value;
};

struct Recorder : trimora::EventListener {
  void OnEvent(int64_t position, int64_t duration, int type, int value, int) override {
    events.push_back({position, duration, type, value});
  }
  // True once the last event is either a normal end or the worker's end, which is the condition
  // the tests wait on.
  bool Ended() const {
    return !events.empty() && (events.back().type == trimora::kEventEnded ||
                               events.back().type == trimora::kEventWorkerEnded);
  }
  std::vector<Event> events;
};

Json::Value Probe(const fs::path& file) {
  Json::Value root;
  // Runs ffprobe through a shell with the path in single quotes; streams and format come back as
  // one JSON object, and root stays null if parsing fails.
  os::ParseJson(trimora_test::Capture("ffprobe -v error -show_streams -show_format -of json '" +
                                      file.string() + "'"),
                &root);
  return root;
}

// The top-level box types of an MP4 file, in order.
std::vector<std::string> TopLevelBoxes(const fs::path& file) {
  const std::string bytes = trimora_test::ReadBytes(file);
  std::vector<std::string> boxes;
  // Each box starts with a 4-byte big-endian size and a 4-byte type. For example, 00 00 00 20
  // followed by ftyp gives size 32, so the next box starts 32 bytes later. Size 1 means a 64-bit
  // size follows the type.
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    uint64_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | uint8_t(bytes[at + i]);
    boxes.push_back(bytes.substr(at + 4, 4));
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | uint8_t(bytes[at + i]);
    }
    // A size below 8 cannot hold the header, and stopping here also keeps a size of 0 from looping
    // in place.
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

uint32_t CentreColour(const fs::path& video, double seconds, const fs::path& scratch) {
  return trimora_test::FrameCentreColour(video, seconds, kWidth, kHeight, scratch);
}

// RMS of the mono sound between `from` and `from + length` seconds.
double SoundRms(const fs::path& video, double from, double length, const fs::path& scratch) {
  const fs::path raw = scratch / "sound.raw";
  // Decodes the slice to raw mono signed 16-bit little-endian samples in the scratch folder.
  EXPECT_TRUE(trimora_test::RunProgram(
      {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", video.string(), "-ss", std::to_string(from),
       "-t", std::to_string(length), "-ac", "1", "-f", "s16le", raw.string()}));
  const std::string bytes = trimora_test::ReadBytes(raw);
  double sum = 0;
  const std::size_t count = bytes.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    // Rebuilds each little-endian sample from two bytes, casting through uint8_t so a byte's sign
    // does not spread.
    const int16_t sample =
        int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint8_t(bytes[2 * i + 1]) << 8);
    sum += double(sample) * sample;
  }
  // An empty decode gives 0 instead of dividing by zero.
  return count ? std::sqrt(sum / double(count)) : 0;
}

class OutputGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Init runs here and Release runs in TearDown, so each test starts a fresh engine.
    ASSERT_TRUE(GetEditEngineFactory()->Init(1));
    // Every output file's name is built from this base, which is what Leftovers looks for.
    out_ = dir_.path() / "out.mp4";
  }
  void TearDown() override { GetEditEngineFactory()->Release(); }

  // A template of 320x180 at 10 fps with still photos of `photo_ms`.
  std::string Script(int photo_ms) {
    // With N photos of photo_ms each, the video should last N × photo_ms, for example 3 × 1500 =
    // 4500 ms.
    const fs::path path = dir_.path() / "t.lua";
    trimora_test::WriteBytes(path,
                             "scene = { width = 320, height = 180, fps = 10, photoDuration = " +
                                 std::to_string(photo_ms) +
                                 ", transitionDuration = 200 }\n"
                                 "function photo() return { transition = 'slide' } end\n");
    return path.string();
  }

  std::string Photo(const std::string& name, uint32_t colour) {
    const fs::path path = dir_.path() / name;
    trimora_test::WritePicture(path, kWidth, kHeight, "png", [=](int, int) { return colour; });
    return path.string();
  }

  Json::Value Graph(const std::string& script, const std::vector<std::string>& photos,
                    const std::string& music) {
    Json::Value root;
    const std::string out = out_.string();
    // The video chain is always added and the audio chain only with music. Each writer writes a
    // file named after out, which must be gone once the graph ends, as Leftovers checks.
    root["filterChains"].append("VideoScene>>VideoEncoder>>VideoWriter");
    Json::Value& filters = root["filters"];
    filters["VideoScene"]["script"] = script;
    for (const std::string& photo : photos) {
      Json::Value entry;
      entry["path"] = photo;
      filters["VideoScene"]["photos"].append(entry);
    }
    filters["VideoEncoder"]["codecdesc"] = "h264";
    filters["VideoEncoder"]["width"] = kWidth;
    filters["VideoEncoder"]["height"] = kHeight;
    filters["VideoWriter"]["filename"] = out + "_V0.out";
    if (!music.empty()) {
      root["filterChains"].append("AudioReader>>AudioEncoder>>AudioWriter");
      filters["AudioReader"]["file"] = music;
      filters["AudioEncoder"]["codecdesc"] = "aac";
      filters["AudioWriter"]["filename"] = out + "_A0.out";
    }
    root["muxer"]["filename"] = out;
    return root;
  }

  std::unique_ptr<trimora::Graph> Start(const Json::Value& json) {
    auto graph = GetEditEngineFactory()->CreateOutputGraph();
    // The listener is added under the graph's id before Run, so the first event is recorded too.
    graph->listeners().AddListener(graph->Identity(), &recorder_);
    EXPECT_TRUE(graph->Load(json.toStyledString()));
    EXPECT_TRUE(graph->Prepare());
    EXPECT_TRUE(graph->Run());
    return graph;
  }

  // Files of the folder other than the inputs the test wrote.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      // Any name containing out.mp4 matches, so the writers' _V0.out and _A0.out files count,
      // while inputs such as r.png do not.
      if (name.find("out.mp4") != std::string::npos) names.push_back(name);
    }
    return names;
  }

  // Declared first, so the loop is destroyed after the other members.
  base::MessageLoopForUI loop_;
  zl::test::TempDir dir_;
  fs::path out_;
  Recorder recorder_;
};

TEST_F(OutputGraphTest, WritesH264AndAacIndexFirstWithColoursAndFadingMusic) {
  const std::string music =
      trimora_test::MakeMedia(dir_.path() / "m.m4a", "sine=frequency=440:duration=1",
                              {"-c:a", "aac"})
          .string();
  const std::vector<std::string> photos = {Photo("r.png", 0xFFFF0000), Photo("g.png", 0xFF00FF00),
                                           Photo("b.png", 0xFF0000FF)};
  // 3 photos × 1500 ms give 4500 ms of video, against 1 s of music.
  auto graph = Start(Graph(Script(1500), photos, music));
  // Encoding may take a while, so the wait allows up to 60 s.
  ASSERT_TRUE(trimora_test::RunLoopUntil([&] { return recorder_.Ended(); }, 60000));

  // 0 first, progress, then the finish with position = duration.
  const auto& events = recorder_.events;
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().type, trimora::kEventStarted);
  EXPECT_EQ(events.back().type, trimora::kEventEnded);
  EXPECT_EQ(events.back().value, -1);
  EXPECT_EQ(events.back().position, 4500);
  EXPECT_EQ(events.back().duration, 4500);
  for (std::size_t i = 1; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].type, 2);
  // Only the final file remains, because the writers' files were deleted.
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"out.mp4"});

  const Json::Value probe = Probe(out_);
  ASSERT_EQ(probe["streams"].size(), 2u);
  const Json::Value& video = probe["streams"][0];
  const Json::Value& audio = probe["streams"][1];
  EXPECT_EQ(video["codec_name"].asString(), "h264");
  EXPECT_EQ(video["pix_fmt"].asString(), "yuv420p");
  EXPECT_EQ(video["color_space"].asString(), "bt709");
  EXPECT_EQ(video["width"].asInt(), kWidth);
  EXPECT_NEAR(std::stod(video["duration"].asString()), 4.5, 0.1);
  EXPECT_EQ(audio["codec_name"].asString(), "aac");
  EXPECT_EQ(audio["sample_rate"].asString(), "44100");
  EXPECT_EQ(audio["channels"].asInt(), 2);
  EXPECT_NEAR(std::stod(audio["duration"].asString()), 4.5, 0.1);

  // moov before mdat means the index was written at the front of the file.
  const std::vector<std::string> boxes = TopLevelBoxes(out_);
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(mdat, boxes.end());
  EXPECT_LT(moov, mdat);

  const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int i = 0; i < 3; ++i) {
    // Samples each photo's 1.5 s slot at its centre (0.75, 2.25 and 3.75 s), away from the 200 ms
    // transitions.
    const uint32_t actual = CentreColour(out_, 0.75 + 1.5 * i, dir_.path());
    EXPECT_TRUE(trimora_test::NearColour(actual, colours[i], 24))
        << i << ": " << std::hex << actual;
  }
  // The one-second music loops (sound in the third second) and fades out.
  const double middle = SoundRms(out_, 2.0, 0.3, dir_.path());
  EXPECT_GT(middle, 1000);
  EXPECT_LT(SoundRms(out_, 4.2, 0.3, dir_.path()), middle / 2);
}

TEST_F(OutputGraphTest, WithoutMusicAndWithAnUndecodablePhotoTheVideoHasNoSound) {
  // The unreadable photo still takes its slot, as black: 2 photos × 1000 ms give 2 s, black first
  // and then white.
  trimora_test::WriteBytes(dir_.path() / "broken.jpg", "not a picture");
  auto graph = Start(
      Graph(Script(1000), {(dir_.path() / "broken.jpg").string(), Photo("w.png", 0xFFFFFFFF)}, ""));
  ASSERT_TRUE(trimora_test::RunLoopUntil([&] { return recorder_.Ended(); }, 60000));
  EXPECT_EQ(recorder_.events.back().type, trimora::kEventEnded);
  const Json::Value probe = Probe(out_);
  ASSERT_EQ(probe["streams"].size(), 1u);
  EXPECT_EQ(probe["streams"][0]["codec_type"].asString(), "video");
  EXPECT_NEAR(std::stod(probe["streams"][0]["duration"].asString()), 2.0, 0.1);
  EXPECT_TRUE(trimora_test::NearColour(CentreColour(out_, 0.5, dir_.path()), 0xFF000000, 24));
  EXPECT_TRUE(trimora_test::NearColour(CentreColour(out_, 1.5, dir_.path()), 0xFFFFFFFF, 24));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"out.mp4"});
}

TEST_F(OutputGraphTest, StopReportsCancelBeforeReturningAndLeavesNothing) {
  auto graph = Start(Graph(Script(60000), {Photo("r.png", 0xFFFF0000)}, ""));
  ASSERT_TRUE(trimora_test::RunLoopUntil(
      [&] { return recorder_.events.size() >= 2 && recorder_.events.back().type == 2; }));
  // The stopped event must already be recorded when Stop returns, with no loop run in between.
  graph->Stop(1);
  ASSERT_FALSE(recorder_.events.empty());
  EXPECT_EQ(recorder_.events.back().type, trimora::kEventStopped);
  EXPECT_EQ(recorder_.events.back().value, 0);
  EXPECT_TRUE(Leftovers().empty());
  // Nothing queued arrives after the cancel.
  graph.reset();
  const std::size_t count = recorder_.events.size();
  // Runs the loop for 300 ms only so that any stale posted event could arrive; the condition never
  // holds, so the result is ignored.
  trimora_test::RunLoopUntil([] { return false; }, 300);
  EXPECT_EQ(recorder_.events.size(), count);
}

TEST_F(OutputGraphTest, AnExistingFileIsNeverReplaced) {
  // An output file already exists at the path, so the run must end with the worker's end event,
  // value 2, and leave the file's content unchanged.
  trimora_test::WriteBytes(out_, "keep");
  auto graph = Start(Graph(Script(500), {Photo("r.png", 0xFFFF0000)}, ""));
  ASSERT_TRUE(trimora_test::RunLoopUntil([&] { return recorder_.Ended(); }, 60000));
  EXPECT_EQ(recorder_.events.back().type, trimora::kEventWorkerEnded);
  EXPECT_EQ(recorder_.events.back().value, 2);
  EXPECT_EQ(trimora_test::ReadBytes(out_), "keep");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"out.mp4"});
}

TEST_F(OutputGraphTest, GraphsWithoutTheVideoChainOrFilesDoNotLoad) {
  // Graphs that must be rejected: a chain without encoder and writer, no muxer, two chains where
  // only the video writer is configured, and a JSON array instead of an object.
  const char* graphs[] = {
      R"({"filterChains": ["VideoScene"], "muxer": {"filename": "/tmp/x.mp4"}})",
      R"({"filterChains": ["VideoScene>>VideoEncoder>>VideoWriter"]})",
      R"({"filterChains": ["VideoScene>>VideoEncoder>>VideoWriter",
          "AudioReader>>AudioEncoder>>AudioWriter"],
          "filters": {"VideoWriter": {"filename": "/tmp/x_V0.out"}},
          "muxer": {"filename": "/tmp/x.mp4"}})",
      "[]",
  };
  for (const char* json : graphs) {
    SCOPED_TRACE(json);
    auto graph = GetEditEngineFactory()->CreateOutputGraph();
    EXPECT_FALSE(graph->Load(json));
    // Run after a failed Load must also fail.
    EXPECT_FALSE(graph->Run());
  }
}

// The worker program run by hand: its records read from a channel of the test.
class WorkerTest : public OutputGraphTest {
 protected:
  void SetUp() override {
    OutputGraphTest::SetUp();
    // The channel name includes the test's process id, so concurrent test processes do not share a
    // channel.
    name_ = "drovex-test-" + std::to_string(getpid());
    channel_ = trimora::IpcChannel::Open(std::wstring(name_.begin(), name_.end()),
                                         trimora::IpcChannel::Mode::kRead);
    ASSERT_TRUE(channel_);
  }
  void TearDown() override {
    // A worker still running after a failed assertion is killed and reaped, so it does not outlive
    // the test.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    OutputGraphTest::TearDown();
  }

  void Start(const Json::Value& graph) {
    const fs::path config = dir_.path() / "worker.json";
    trimora_test::WriteBytes(config, graph.toStyledString());
    const std::vector<std::string> argv = {
        ZL_STAGE_BIN_DIR "/Drovex", "--jsonconfig=" + config.string(), "--ipc=" + name_,
        "--hwnd=0x0", "--logfile=" + (dir_.path() / "w.log").string()};
    std::vector<char*> args;
    // posix_spawn takes a null-terminated char* array, and the strings in argv outlive the call.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The worker inherits this process's environment.
    ASSERT_EQ(posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ), 0);
  }

  // Reads records until one of `type` came or `timeout_ms` passed.
  bool ReadUntil(int type, int timeout_ms = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      // Polls the channel's descriptor in 100 ms steps so the deadline is checked between waits.
      pollfd fd = {channel_->GetEvent(), POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      uint8_t buffer[trimora::IpcMessage::kSize];
      trimora::IpcMessage message;
      // Drains every record available now; a record that fails to decode ends the wait with false.
      while (channel_->Read(buffer, sizeof buffer)) {
        if (!trimora::IpcMessage::Decode(buffer, sizeof buffer, &message)) return false;
        records_.push_back(message);
        if (message.type == type) return true;
      }
    }
    return false;
  }

  // The exit code, or -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    // waitpid is retried when a signal interrupts it, and pid_ is reset so TearDown does not wait
    // again.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // A worker killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string name_;
  std::unique_ptr<trimora::IpcChannel> channel_;
  std::vector<trimora::IpcMessage> records_;
  pid_t pid_ = -1;
};

TEST_F(WorkerTest, ReportsStartProgressAndTheFinishWithThePathThenExits) {
  Start(Graph(Script(1000), {Photo("r.png", 0xFFFF0000)}, ""));
  ASSERT_TRUE(ReadUntil(trimora::kEventEnded));
  EXPECT_EQ(Wait(), 0);
  EXPECT_EQ(records_.front().type, trimora::kEventStarted);
  EXPECT_EQ(records_.back().value, -1);
  // One photo of 1000 ms puts the finish at position 1000, and the record's text carries the
  // output path, compared after widening each byte.
  EXPECT_EQ(records_.back().position, 1000);
  const std::string out = out_.string();
  EXPECT_EQ(records_.back().text, std::u16string(out.begin(), out.end()));
  const Json::Value probe = Probe(out_);
  ASSERT_EQ(probe["streams"].size(), 1u);
  EXPECT_EQ(probe["streams"][0]["codec_name"].asString(), "h264");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"out.mp4"});
}

TEST_F(WorkerTest, EndsOnSigtermOrALostChannelAndLeavesNothing) {
  // Runs the SIGTERM case and then the lost-channel case. The second resets channel_ for good, so
  // the loop breaks after it.
  for (const bool terminate : {true, false}) {
    SCOPED_TRACE(terminate);
    records_.clear();
    Start(Graph(Script(60000), {Photo("r.png", 0xFFFF0000)}, ""));
    ASSERT_TRUE(ReadUntil(trimora::kEventProgress));
    if (terminate) {
      kill(pid_, SIGTERM);
    } else {
      // Dropping the channel closes the read end the worker writes its records to.
      channel_.reset();
    }
    // Its exit code says why it stopped; a worker that ignored the request
    // would run its minute of video to the end and exit with 0.
    const auto asked = std::chrono::steady_clock::now();
    // The expected exit code is 4 after SIGTERM and 5 after a lost channel. The 30 s bound shows
    // the worker stopped early rather than finishing the 60 s video.
    EXPECT_EQ(Wait(), terminate ? 4 : 5);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(30));
    // No file containing out.mp4 remains, neither the final file nor the writers' files.
    EXPECT_TRUE(Leftovers().empty());
    if (!terminate) break;
  }
}

}  // namespace
