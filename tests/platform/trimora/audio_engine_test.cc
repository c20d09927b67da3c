// The preview's music: heard through a private sound server that the test
// starts and stops by pid, and kept on time without any server.
#include "platform/trimora/audio_engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/fundo/strings.h"
#include "platform/trimora/internal/audio_decoder.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A child process started with argv (looked up on PATH), ended by its pid.
class Child {
 public:
  // With `output`, the child's standard output goes to that file.
  explicit Child(const std::vector<std::string>& argv, const std::string& output = "") {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    // The child starts with no signal blocked, whatever this thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    if (posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { Stop(); }
  bool running() const { return pid_ > 0; }
  void Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
  }
  void Stop(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Root mean square of each `seconds` of 16-bit stereo 44.1 kHz samples.
std::vector<double> RmsPerSlice(const std::string& bytes, double seconds) {
  const std::size_t slice = static_cast<std::size_t>(seconds * 44100) * 2;
  std::vector<double> result;
  const std::size_t count = bytes.size() / 2;
  for (std::size_t start = 0; start + slice <= count; start += slice) {
    double sum = 0;
    for (std::size_t i = start; i < start + slice; ++i) {
      const auto sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                               static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
      sum += double(sample) * sample;
    }
    result.push_back(std::sqrt(sum / double(slice)));
  }
  return result;
}

class AudioEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    music_ = trimora_test::MakeMedia(dir_.path() / "tone.m4a", "sine=frequency=440:duration=2",
                                     {"-c:a", "aac", "-b:a", "96k"});
  }
  void TearDown() override { unsetenv("PULSE_SERVER"); }

  std::unique_ptr<trimora::Sound> Play(trimora::AudioEngine& engine) {
    auto sound = engine.CreateSound(base::UTF8ToWide(music_.string()), R"({"repeatable":true})");
    EXPECT_TRUE(sound);
    if (!sound) return nullptr;
    engine.AttachSound(sound.get(), 0);
    engine.SetSoundPlaying(sound.get(), true);
    return sound;
  }

  // A sound server of the test's own, for this process's clients from now on
  // (null when it does not start).
  std::unique_ptr<Child> StartPrivateServer() {
    const fs::path runtime = dir_.path() / "pulse";
    fs::create_directories(runtime);
    socket_ = (runtime / "native").string();
    // PULSE_SERVER is for the clients, set once the server runs.
    unsetenv("PULSE_SERVER");
    auto server = std::make_unique<Child>(std::vector<std::string>{
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
        "--log-target=stderr", "--log-level=0", "-L",
        "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1", "-L",
        "module-null-sink sink_name=zltest"});
    if (!server->running() || !zl::test::WaitUntil([&] { return fs::exists(socket_); }))
      return nullptr;
    setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
    return server;
  }

  zl::test::TempDir dir_;
  fs::path music_;
  std::string socket_;  // the private server's
};

TEST_F(AudioEngineTest, FilesWithoutSoundGiveNoSound) {
  trimora::AudioEngine engine;
  const fs::path text = dir_.path() / "notes.txt";
  trimora_test::WriteBytes(text, "not music");
  EXPECT_FALSE(engine.CreateSound(base::UTF8ToWide(text.string()), "{}"));
  EXPECT_FALSE(engine.CreateSound(L"/no/such/file.mp3", "{}"));
}

// Seconds since `since`.
// Waits until the played time has stood still for a whole second: the engine
// mixes 20 ms chunks, so a playing sound moves far more often than that.
bool WaitForPlayedTimeToStandStill(const trimora::Sound& sound) {
  double last = -1;
  Clock::time_point since = Clock::now();
  return zl::test::WaitUntil([&] {
    const double now = sound.GetPlayedSeconds();
    if (now != last) {
      last = now;
      since = Clock::now();
    }
    return Clock::now() - since >= std::chrono::seconds(1);
  });
}

double SecondsSince(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The played time never runs ahead of the clock by more than the timing
// sink's buffer (100 ms) and a chunk (20 ms); a loaded machine may only make
// it lag, so no lower bound is set beyond its moving on.
constexpr double kAhead = 0.1 + 0.02 + 0.03;

TEST_F(AudioEngineTest, WithoutAServerPlaybackKeepsTime) {
  setenv("PULSE_SERVER", ("unix:" + (dir_.path() / "nobody").string()).c_str(), 1);
  trimora::AudioEngine engine;
  const Clock::time_point started = Clock::now();
  auto sound = Play(engine);
  ASSERT_TRUE(sound);
  EXPECT_FALSE(engine.HasSoundServer());
  // The tone loops past its 2 s.
  ASSERT_TRUE(zl::test::WaitUntil([&] { return sound->GetPlayedSeconds() >= 2.2; }));
  EXPECT_LE(sound->GetPlayedSeconds(), SecondsSince(started) + kAhead);

  // Paused, the time stands still.
  engine.SetSoundPlaying(sound.get(), false);
  ASSERT_TRUE(WaitForPlayedTimeToStandStill(*sound)) << "the time went on while paused";
  const double paused = sound->GetPlayedSeconds();

  // A seek starts the count from there.
  engine.SeekSound(sound.get(), 1.5);
  const Clock::time_point resumed = Clock::now();
  engine.SetSoundPlaying(sound.get(), true);
  double played = 0;
  ASSERT_TRUE(zl::test::WaitUntil([&] {
    played = sound->GetPlayedSeconds();
    return played >= 0.5 && played < paused;
  }));
  EXPECT_LE(played, SecondsSince(resumed) + kAhead);
  engine.DetachSound(sound.get(), 1);
}

TEST_F(AudioEngineTest, PrivateServerHearsTheMusicAndSilenceAfterPause) {
  const std::unique_ptr<Child> server = StartPrivateServer();
  ASSERT_TRUE(server);
  const std::string& socket = socket_;

  // One recording of the sink's monitor from before playing to after the pause.
  const fs::path recording = dir_.path() / "heard.raw";
  Child parec({"parec", "--server=unix:" + socket, "--device=zltest.monitor", "--raw",
               "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=20"},
              recording.string());
  ASSERT_TRUE(parec.running());
  // The recording is the clock here: it grows as the sink plays.
  const auto recorded = [&] {
    std::error_code error;
    const auto bytes = fs::file_size(recording, error);
    return error ? 0.0 : bytes / (44100.0 * 4);
  };
  const auto record_more = [&](double seconds) {
    const double until = recorded() + seconds;
    return zl::test::WaitUntil([&] { return recorded() >= until; });
  };
  // An idle null sink first sleeps out its long idle block: wait until the
  // recorder gets data, so the sink runs at the recorder's short latency.
  ASSERT_TRUE(record_more(0.2));
  trimora::AudioEngine engine;
  auto sound = Play(engine);
  ASSERT_TRUE(sound);
  ASSERT_TRUE(zl::test::WaitUntil([&] { return sound->GetPlayedSeconds() >= 1.2; }));
  EXPECT_TRUE(engine.HasSoundServer());
  engine.SetSoundPlaying(sound.get(), false);
  ASSERT_TRUE(record_more(1.0));
  parec.Stop(SIGINT);
  const std::vector<double> rms = RmsPerSlice(trimora_test::ReadBytes(recording), 0.2);
  std::string trace;
  for (double r : rms) trace += std::to_string(int(r)) + " ";
  SCOPED_TRACE(trace);
  ASSERT_GE(rms.size(), 5u);
  // The tone (amplitude 1/8 of full scale: RMS about 2900) is heard while it
  // plays; the last 0.4 s, well after the pause, are silent.
  EXPECT_GT(*std::max_element(rms.begin(), rms.end()), 2000);
  EXPECT_LT(rms[rms.size() - 1], 20);
  EXPECT_LT(rms[rms.size() - 2], 20);
  engine.DetachSound(sound.get(), 1);
  server->Stop();
}

// A sound server that stops answering holds the output thread in a write that
// never returns; stopping the engine (the client's exit) must not wait for it.
TEST_F(AudioEngineTest, StoppingDoesNotWaitForAServerThatStoppedAnswering) {
  const std::unique_ptr<Child> server = StartPrivateServer();
  ASSERT_TRUE(server);
  auto engine = std::make_unique<trimora::AudioEngine>();
  auto sound = Play(*engine);
  ASSERT_TRUE(sound);
  ASSERT_TRUE(zl::test::WaitUntil([&] { return sound->GetPlayedSeconds() >= 0.5; }));
  ASSERT_TRUE(engine->HasSoundServer());

  server->Signal(SIGSTOP);
  // Once the stream's buffer is full the thread waits in the write: the
  // played time stands still.
  ASSERT_TRUE(WaitForPlayedTimeToStandStill(*sound)) << "the music went on with the server stopped";

  engine->DetachSound(sound.get(), 1);
  sound.reset();
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    engine.reset();
    stopped = true;
  });
  const bool returned = zl::test::WaitUntil([&] { return stopped.load(); });
  // Let a stuck write fail, so the stopper ends either way.
  server->Signal(SIGCONT);
  server->Stop(SIGKILL);
  stopper.join();
  EXPECT_TRUE(returned) << "stopping the engine waited for the stopped sound server";
}

}  // namespace

namespace {

TEST(AudioDecoderTest, DecodesStereoAndLoops) {
  zl::test::TempDir dir;
  const fs::path music = trimora_test::MakeMedia(
      dir.path() / "tone.m4a", "sine=frequency=440:duration=1", {"-c:a", "aac", "-b:a", "96k"});
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    auto decoder = trimora::internal::AudioDecoder::Open(music.string(), loop);
    ASSERT_TRUE(decoder);
    std::vector<int16_t> samples(44100 * 2 * 3);
    const int frames = decoder->Read(samples.data(), 44100 * 3);
    if (loop) {
      EXPECT_EQ(frames, 44100 * 3);
    } else {
      EXPECT_NEAR(frames, 44100, 2048);
    }
    std::string bytes(reinterpret_cast<const char*>(samples.data()), std::size_t(frames) * 4);
    const std::vector<double> rms = RmsPerSlice(bytes, 0.2);
    ASSERT_FALSE(rms.empty());
    for (double r : rms) EXPECT_GT(r, 1000);
  }
}

}  // namespace
