// The edit engine's worker program: renders one output graph and reports its
// progress through a channel.
//   Drovex --jsonconfig=<graph file> --ipc=<channel> --hwnd=0x<window>
//          --logfile=<log file> [extra arguments]
// The graph file holds the output graph JSON; the window is not used.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <json/value.h>

#include <string>
#include <string_view>

#include "platform/fundo/file_util.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/json_util.h"
#include "platform/trimora/drovex/drovex_worker.h"
#include "platform/trimora/engine_utils.h"
#include "platform/trimora/internal/media_input.h"
#include "platform/trimora/ipc_channel.h"

namespace {

constexpr std::size_t kMaxGraphBytes = 16u << 20;

struct Arguments {
  std::string config;
  std::string ipc;
  std::string log_file;
};

bool TakeValue(std::string_view argument, std::string_view key, std::string* out) {
  if (argument.substr(0, key.size()) != key) return false;
  *out = std::string(argument.substr(key.size()));
  return true;
}

bool ParseArguments(int argc, char** argv, Arguments* out) {
  std::string window;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Extra arguments are accepted and not used.
    TakeValue(argument, "--jsonconfig=", &out->config) ||
        TakeValue(argument, "--ipc=", &out->ipc) || TakeValue(argument, "--hwnd=", &window) ||
        TakeValue(argument, "--logfile=", &out->log_file);
  }
  return !out->config.empty() && !out->ipc.empty();
}

}  // namespace

int main(int argc, char** argv) {
  // SIGTERM and SIGINT are read from a descriptor, before any thread starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);

  Arguments arguments;
  if (signal_fd < 0 || !ParseArguments(argc, argv, &arguments))
    return trimora::DrovexWorker::kBadArguments;
  if (!arguments.log_file.empty()) {
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE;
    settings.log_file = base::UTF8ToWide(arguments.log_file);
    logging::InitLogging(settings);
  }
  trimora::internal::RouteFFmpegLogging();
  std::string json;
  Json::Value graph;
  if (base::ReadRegularFile(arguments.config, kMaxGraphBytes, &json) != base::FileReadResult::kOk ||
      !os::ParseJson(json, &graph)) {
    LOG(ERROR) << "graph file does not read: " << arguments.config;
    return trimora::DrovexWorker::kBadArguments;
  }
  auto channel = trimora::EngineUtils().OpenIpcChannel(base::UTF8ToWide(arguments.ipc), "write");
  if (!channel) return trimora::DrovexWorker::kNoChannel;
  trimora::DrovexWorker worker(std::move(channel),
                               os::JsonString(os::JsonMember(graph, "muxer"), "filename"));
  const int code = worker.Run(json, signal_fd);
  close(signal_fd);
  return code;
}
