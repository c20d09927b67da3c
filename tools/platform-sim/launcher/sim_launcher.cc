/*
 * Runs the simulator program as a child process and learns its ports, scheme and CA file from the
 * single ready line it prints on standard output. It then sends control requests to that child
 * over HTTP. Start must succeed before the port and URL accessors or the control calls give
 * meaningful values. Stop ends and reaps the child, and Start and the destructor both call it, so
 * at most one child is held at a time. Each control call opens a fresh client and turns every
 * failure into a null JSON value, which the public wrappers map to false, an empty array or -1.
 */
#include "tools/platform-sim/launcher/sim_launcher.h"

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <sstream>
#include <thread>

extern char** environ;

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// Reads one line from `fd` within the time left; false on timeout or end.
bool ReadLine(int fd, Clock::time_point deadline, std::string* line) {
  // Reads one byte at a time so that nothing after the newline is taken from the pipe. A poll that
  // times out loops back, and the deadline check then returns false.
  line->clear();
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    char c = 0;
    const ssize_t read_count = read(fd, &c, 1);
    if (read_count < 0 && errno == EINTR) continue;
    if (read_count <= 0) return false;
    if (c == '\n') return true;
    *line += c;
  }
}

// Returns the value of the first whitespace-separated word that begins with name=, or an empty
// string. "port" does not match "plain_port=..." because the prefix must start the word:
// "platform-sim ready port=4431 plain_port=0" gives "4431" for port.
std::string Field(const std::string& line, const std::string& name) {
  std::istringstream words(line);
  std::string word;
  while (words >> word)
    if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
  return {};
}

}  // namespace

std::filesystem::path DefaultSimulatorProgram() { return ZL_PLATFORM_SIM_PATH; }

Launcher::~Launcher() { Stop(); }

bool Launcher::Start(const Options& options, std::string* error) {
  // Ends any child left from an earlier Start before spawning another.
  Stop();
  const std::filesystem::path program =
      options.program.empty() ? DefaultSimulatorProgram() : options.program;
  // Port 0 lets the simulator pick a free port, which it reports in its ready line. These strings
  // must outlive argv, whose pointers point into them.
  std::vector<std::string> arguments = {
      program.string(),        "--port", "0", "--data", options.data_dir.string(), "--parent-pid",
      std::to_string(getpid())};
  if (!options.config.empty()) {
    arguments.push_back("--config");
    arguments.push_back(options.config.string());
  }
  if (options.tls) arguments.push_back("--tls");
  if (options.plain_listener) {
    arguments.push_back("--plain-port");
    arguments.push_back("0");
  }
  arguments.insert(arguments.end(), options.extra_args.begin(), options.extra_args.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child. The only exception is the write end
  // duplicated onto the child's standard output, because dup2 does not copy the flag.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *error = "pipe failed";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end so that the read end reaches end of file once the child exits.
  // ReadLine then fails at once instead of waiting out the deadline.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    *error = "cannot start " + program.string();
    return false;
  }
  // Stored before the ready check so that Stop can end and reap a child that started but never
  // reported.
  pid_ = pid;

  std::string line;
  const bool ready = ReadLine(pipe_fds[0], Clock::now() + std::chrono::seconds(15), &line) &&
                     line.rfind("platform-sim ready", 0) == 0;
  close(pipe_fds[0]);
  if (!ready) {
    *error = "the simulator did not come up (" + line + ")";
    Stop();
    return false;
  }
  // atoi of a missing field gives 0. A line without plain_port therefore leaves plain_port_ at 0,
  // and Control uses the main listener.
  port_ = std::atoi(Field(line, "port").c_str());
  plain_port_ = std::atoi(Field(line, "plain_port").c_str());
  scheme_ = Field(line, "scheme");
  ca_file_ = Field(line, "ca");
  return true;
}

void Launcher::Stop() {
  // Returns at once when no child is held, so repeated calls do nothing.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  // Polls every 10 ms. waitpid returns the pid once the child is reaped, or -1 on error, and
  // either ends the loop.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

std::string Launcher::base_url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

std::string Launcher::plain_url() const {
  return "http://127.0.0.1:" + std::to_string(plain_port_);
}

Json::Value Launcher::Control(const std::string& method, const std::string& path,
                              const std::string& body) {
  // Prefers plain HTTP: the main listener when it is plain, otherwise the plain listener when one
  // was started. Only when neither exists does it use HTTPS, verified against the simulator's CA
  // file.
  const bool plain = scheme_ == "http" || plain_port_ > 0;
  httplib::Client client(plain ? (scheme_ == "http" ? base_url() : plain_url()) : base_url());
  if (!plain) client.set_ca_cert_path(ca_file_.c_str());
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  httplib::Result result = method == "GET"      ? client.Get(path)
                           : method == "DELETE" ? client.Delete(path)
                                                : client.Post(path, body, "application/json");
  // Transport errors, statuses other than 200 and bodies that are not JSON all come back as null.
  if (!result || result->status != 200) return Json::Value();
  Json::Value answer;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(result->body);
  if (!Json::parseFromStream(builder, in, &answer, &errors)) return Json::Value();
  return answer;
}

bool Launcher::AddFault(const Json::Value& rule) {
  Json::StreamWriterBuilder builder;
  // The simulator answers an added rule with an object holding its id.
  return Control("POST", "/__sim/faults", Json::writeString(builder, rule)).isMember("id");
}

bool Launcher::ClearFaults() { return !Control("DELETE", "/__sim/faults").isNull(); }

Json::Value Launcher::Faults() { return Control("GET", "/__sim/faults"); }

bool Launcher::SetLink(const Json::Value& settings) {
  Json::StreamWriterBuilder builder;
  return Control("POST", "/__sim/link", Json::writeString(builder, settings)).isMember("rate");
}

Json::Value Launcher::LinkState() { return Control("GET", "/__sim/link"); }

Json::Value Launcher::RequestLog(int64_t since) {
  const Json::Value answer = Control("GET", "/__sim/log?since=" + std::to_string(since));
  return answer.isObject() ? answer["entries"] : Json::Value(Json::arrayValue);
}

int64_t Launcher::AnsweringCount() {
  const Json::Value answer =
      Control("GET", "/__sim/log?since=" + std::to_string(std::numeric_limits<int64_t>::max()));
  const Json::Value& count = answer.isObject() ? answer["answering"] : Json::Value::nullSingleton();
  return count.isInt64() ? count.asInt64() : -1;
}

bool Launcher::ClearRequestLog() { return !Control("DELETE", "/__sim/log").isNull(); }

}  // namespace sim
