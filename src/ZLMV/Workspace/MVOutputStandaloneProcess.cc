/*
 * Runs an output graph in a separate worker program. Prepare writes the graph to a private file,
 * and Run starts the worker with that file, the channel name and a log path on its command line. A
 * watch thread then relays the worker's records to the listener manager. The watch thread owns
 * last_ and the silence clock, and it ends on the worker's exit, on a silence timeout or on the
 * stop eventfd. Stop signals the eventfd and joins the thread, then kills and reaps a
 * still-running worker through its pidfd. finished_ and ended_ carry the thread's outcome to Stop
 * and decide whether partial files are deleted.
 */
#include "ZLMV/Workspace/MVOutputStandaloneProcess.h"

#include <fcntl.h>
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include "ZLUtils/ComDef.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/json_util.h"
#include "platform/os/paths.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/engine_utils.h"
#include "platform/trimora/listener_manager.h"

namespace {

// These bound standaloneBlockingDectectSecs: a configured 2 becomes 5 seconds and 300 becomes 60
// seconds.
constexpr int kMinSilenceSecs = 5;
constexpr int kMaxSilenceSecs = 60;

// Names the log after the local start time, to the second. Two starts within the same second
// produce the same name.
std::string LogFileName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  std::strftime(name, sizeof name, "%Y-%m-%d %H-%M-%S.log", &local);
  return name;
}

// Starts `argv` (argv[0] an absolute path) in `folder` with no descriptor
// but 0-2 inherited. When the calling thread dies the child gets SIGTERM, on
// which the worker deletes its partial files and exits. -1 on failure.
pid_t StartWorker(const std::vector<std::string>& argv, const std::string& folder) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Read before fork so the child can tell whether its parent died before PR_SET_PDEATHSIG took
  // effect: in that case getppid no longer matches and the child exits.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Child: only async-signal-safe calls.
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
  syscall(SYS_close_range, 3u, ~0u, 0u);
  if (chdir(folder.c_str()) != 0) _exit(127);
  execv(args[0], args.data());
  _exit(127);
}

// Errors go into a local error_code and are dropped. An empty path is skipped rather than passed
// to remove.
void RemoveFile(const std::wstring& path) {
  std::error_code error;
  if (!path.empty()) std::filesystem::remove(base::WideToUTF8(path), error);
}

}  // namespace

MVOutputStandaloneProcess::MVOutputStandaloneProcess(const Json::Value& graphWorker,
                                                     const std::wstring& audioTemp,
                                                     const std::wstring& videoTemp,
                                                     const std::wstring& outputPath)
    : audioTemp_(audioTemp), videoTemp_(videoTemp), outputPath_(outputPath) {
  // When JsonInt yields no value the minimum is used. The clamped result is stored in
  // milliseconds, so a configured 12 becomes 12000.
  const int secs = os::JsonInt(os::JsonMember(graphWorker, "standaloneBlockingDectectSecs"))
                       .value_or(kMinSilenceSecs);
  silenceMs_ = std::clamp(secs, kMinSilenceSecs, kMaxSilenceSecs) * 1000;
  extraArgs_ = os::JsonString(graphWorker, "standaloneCmdlineExtra");
}

// Stop(1) does nothing when no worker was started, and otherwise leaves stopEvent_ open, so the
// eventfd is closed here in both cases.
MVOutputStandaloneProcess::~MVOutputStandaloneProcess() {
  Stop(1);
  if (stopEvent_ >= 0) close(stopEvent_);
}

bool MVOutputStandaloneProcess::Prepare(const Json::Value& graph) {
  const std::wstring root = get_app_data_root_path();
  if (root.empty()) return false;
  // The name is fixed, so each Prepare overwrites the previous graph file. Mode 0600 limits it to
  // the user.
  configPath_ = root + L"/worker_mv.json";
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "\t";
  if (!os::WriteFileAtomically(configPath_, Json::writeString(writer, graph), 0600)) {
    // Kept so that PrepareError can tell the workspace why the write failed.
    prepareError_ = os::LastWriteError();
    LOG(ERROR) << "worker graph not written: " << base::WideToUTF8(configPath_);
    return false;
  }
  return true;
}

// Reaches the listener that Run registered under id_ with the manager. Without a manager nothing
// is reported.
void MVOutputStandaloneProcess::Fire(int64_t position, int64_t duration, int type, int value) {
  if (listenerManager_) listenerManager_->FireEvent(id_, position, duration, type, value);
}

bool MVOutputStandaloneProcess::Run(int id, trimora::EventListener* listener, int*) {
  // Requires a successful Prepare, and refuses a second start while the worker started earlier has
  // not been stopped.
  if (configPath_.empty() || process_ > 0) return false;
  id_ = id;
  listener_ = listener;
  trimora::EditEngineFactory* engine = GetEditEngineFactory();
  listenerManager_ = engine->GetService<trimora::ListenerManager>();
  // Registered before the worker starts, so no early record is missed. Stop removes the same id
  // and listener pair.
  if (listenerManager_ && listener_) listenerManager_->AddListener(id_, listener_);
  const auto* utils = engine->GetService<trimora::EngineUtils>();
  channel_ = utils ? utils->OpenIpcChannel(base::UTF8ToWide(kChannelName), "") : nullptr;
  // Stop writes to this eventfd to wake the watch thread's poll. Close-on-exec keeps it out of the
  // worker.
  stopEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  const std::string root = base::WideToUTF8(get_app_data_root_path());
  const std::string logFolder = root + "/transcode";
  std::error_code error;
  std::filesystem::create_directories(logFolder, error);
  // Each whitespace-separated word of standaloneCmdlineExtra is appended as its own argument, and
  // quotes are not honoured, so "--a=1 --b" adds two arguments.
  std::vector<std::string> argv = {base::WideToUTF8(os::ProgramDir() + L"/Drovex"),
                                   "--jsonconfig=" + base::WideToUTF8(configPath_),
                                   std::string("--ipc=") + kChannelName, "--hwnd=0x0",
                                   "--logfile=" + logFolder + "/" + LogFileName()};
  std::istringstream extra(extraArgs_);
  for (std::string word; extra >> word;) argv.push_back(word);
  // The worker starts only when the channel and the eventfd exist and the program is executable.
  // Otherwise pidfd_ stays -1 and the failure branch below runs.
  if (channel_ && stopEvent_ >= 0 && access(argv[0].c_str(), X_OK) == 0) {
    const std::string folder = std::filesystem::path(base::WideToUTF8(configPath_)).parent_path();
    process_ = StartWorker(argv, folder);
    // The pidfd refers to this exact process, so later polls, kills and waits cannot reach another
    // process that reuses the pid.
    pidfd_ = process_ > 0 ? static_cast<int>(syscall(SYS_pidfd_open, process_, 0)) : -1;
  }
  if (pidfd_ < 0) {
    LOG(ERROR) << "worker does not start: " << argv[0];
    // A worker that started but yielded no pidfd is killed and waited for at once, so no zombie
    // remains.
    if (process_ > 0) {
      kill(process_, SIGKILL);
      waitpid(process_, nullptr, 0);
      process_ = -1;
    }
    channel_.reset();
    if (stopEvent_ >= 0) close(stopEvent_);
    stopEvent_ = -1;
    return false;
  }
  // Started last, once every descriptor it polls is valid.
  watchThread_ = std::thread([this] { WatchThread(); });
  return true;
}

void MVOutputStandaloneProcess::DeleteFiles() const {
  RemoveFile(audioTemp_);
  RemoveFile(videoTemp_);
  RemoveFile(outputPath_ + L".part");
}

void MVOutputStandaloneProcess::ReapWorker() const {
  siginfo_t info{};
  // Retries only on EINTR. Any other error ends the wait.
  while (waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED) != 0 && errno == EINTR) {
  }
}

void MVOutputStandaloneProcess::WatchThread() {
  using Clock = std::chrono::steady_clock;
  bool busy = true;  // no silence counts before the first record
  // The worker is alive while its position moves: records that repeat the
  // same position count as silence.
  int64_t lastPosition = -1;
  Clock::time_point lastAdvance = Clock::now();
  for (;;) {
    pollfd fds[3] = {
        {pidfd_, POLLIN, 0}, {channel_->GetEvent(), POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastAdvance).count();
    // The timeout is whatever remains of the silence window since the last advance. For example,
    // with 5000 ms and 1200 ms already passed, poll waits at most 3800 ms, and it waits 0 ms once
    // the window is used up.
    const int ready = poll(fds, 3, static_cast<int>(std::max<int64_t>(0, silenceMs_ - waited)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      PLOG(ERROR) << "worker watch";
      return;  // Stop ends the worker
    }
    // A stop request takes precedence over pending records and the worker's exit; reporting and
    // ending the worker are then left to Stop.
    if (fds[2].revents & POLLIN) return;  // Stop reports
    uint8_t buffer[trimora::IpcMessage::kSize];
    trimora::IpcMessage message;
    pid_t sender = -1;
    // Drains every queued record before it checks the exit, so the last records of a worker that
    // has just exited are still delivered.
    while (channel_->Read(buffer, sizeof buffer, &sender)) {
      // Only the worker speaks for the job; any other writer is ignored.
      if (sender != process_) {
        LOG(WARNING) << "MV output record from process " << sender << " ignored";
        continue;
      }
      if (!trimora::IpcMessage::Decode(buffer, sizeof buffer, &message)) continue;
      VLOG(5) << "MV output event received: " << message.position << ", " << message.duration
              << ", " << message.type << ", " << message.value;
      // A busy record restarts the clock and suspends the silence check until a record of another
      // type arrives.
      busy = message.type == trimora::kEventWorkerBusy;
      // Otherwise the clock restarts only when the position moves forward. For example, records at
      // 4000, 4000 and 4000 leave lastAdvance where the first one set it.
      if (busy || message.position > lastPosition) {
        lastPosition = std::max(lastPosition, message.position);
        lastAdvance = Clock::now();
      }
      last_ = message;
      // An ended record with a negative value is the finish: its text becomes the result, and
      // finished_ stops both the watch and Stop from deleting files or reporting a stop.
      if (message.type == trimora::kEventEnded && message.value < 0) {
        std::lock_guard lock(resultMutex_);
        resultText_ = base::UTF16ToWide(message.text);
        finished_ = true;
      }
      // Fired on the watch thread.
      Fire(message.position, message.duration, message.type, message.value);
    }
    // Checked after the drain. A worker that exits without a finish gets its partial files removed
    // and is reported as kEventWorkerEnded with value 2.
    if (fds[0].revents & POLLIN) {
      ReapWorker();
      ended_ = true;
      if (!finished_) {
        DeleteFiles();
        Fire(last_.position, last_.duration, trimora::kEventWorkerEnded, 2);
      }
      return;
    }
    // Silence counts only when the last record was not busy. This kill is reported as
    // kEventWorkerEnded with value 1, which tells it apart from an exit (value 2).
    if (!busy && Clock::now() - lastAdvance >= std::chrono::milliseconds(silenceMs_)) {
      LOG(WARNING) << "MV output blocking detected, kill process";
      syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
      ReapWorker();
      ended_ = true;
      DeleteFiles();
      Fire(last_.position, last_.duration, trimora::kEventWorkerEnded, 1);
      return;
    }
  }
}

void MVOutputStandaloneProcess::Stop(int) {
  // Returns when no worker was started or it was already stopped, so a repeated call, including
  // the destructor's, does nothing.
  if (process_ <= 0) return;
  const uint64_t one = 1;
  // Wakes the poll. If the thread has already returned, the value simply stays in the eventfd's
  // counter.
  [[maybe_unused]] const ssize_t written = write(stopEvent_, &one, sizeof one);
  if (watchThread_.joinable()) watchThread_.join();
  // When the watch neither saw a finish nor ended on its own, the user stopped a live output. That
  // is reported as kEventStopped with the last known position.
  if (!finished_ && !ended_) {
    LOG(WARNING) << "MV output cancel by user, process terminate";
    // On the UI thread: the listener hears it before this returns.
    Fire(last_.position, last_.duration, trimora::kEventStopped, 0);
  }
  if (listenerManager_ && listener_) listenerManager_->RemoveListener(id_, listener_);
  listener_ = nullptr;
  channel_.reset();
  // Through the pidfd: a worker the watch reaped answers no more, and its pid
  // may be another child's by now.
  siginfo_t info{};
  // WNOHANG with si_pid 0 means the worker is still alive. When the watch has already reaped it,
  // waitid fails and running stays false.
  const bool running =
      waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG) == 0 && info.si_pid == 0;
  if (running) {
    syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED);
  }
  // Files are kept only when the worker had finished and was no longer running.
  if (running || !finished_) DeleteFiles();
  close(pidfd_);
  pidfd_ = -1;
  process_ = -1;
}

std::wstring MVOutputStandaloneProcess::GetResultText() {
  std::lock_guard lock(resultMutex_);
  return resultText_;
}
