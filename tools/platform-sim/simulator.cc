/*
 * Runs the simulator. Run loads the config, builds each registered service and gathers its routes,
 * adds the startup faults and link settings, and prepares TLS when asked. It then serves every
 * route on an internal loopback listener behind one or two Gateways on the public ports. Each
 * service request passes through Dispatch, which describes it for the log, decides its faults,
 * delays it, answers with an injected failure or the route, and shapes the body. Control routes
 * under /__sim/ read and change the log, faults and link, and request shutdown. A watcher loop
 * waits for SIGINT/SIGTERM or the parent's exit; Shutdown then stops everything.
 */
#include "simulator.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "gateway.h"
#include "http_util.h"
#include "shaping.h"
#include "tls.h"

namespace sim {

namespace {

constexpr char kControlPrefix[] = "/__sim/";

// A missing file gives an empty object silently; a file that does not parse to an object is
// reported and also gives an empty object.
Json::Value ReadJsonFile(const std::filesystem::path& path) {
  Json::Value root(Json::objectValue);
  std::ifstream in(path);
  if (!in) return root;
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) {
    std::cerr << "platform-sim: " << path << " is not a JSON object; ignored\n";
    root = Json::Value(Json::objectValue);
  }
  return root;
}

Json::Value ToJson(const std::map<std::string, std::string>& pairs) {
  Json::Value object(Json::objectValue);
  for (const auto& [key, value] : pairs) object[key] = value;
  return object;
}

// Accepts any JSON value; the caller's FromJson checks its shape.
bool ParseJsonBody(const std::string& body, Json::Value* value) {
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(body);
  return Json::parseFromStream(builder, in, value, &errors);
}

}  // namespace

Simulator::Simulator(Options options) : options_(std::move(options)) {}

Simulator::~Simulator() = default;

// Streamed requests get no body fields here, since their body is not yet read; Dispatch fills in
// bodySize and bodyMd5 after the route has streamed it.
Json::Value Simulator::Describe(const httplib::Request& request, bool streamed) const {
  Json::Value entry(Json::objectValue);
  entry["method"] = request.method;
  entry["path"] = request.path;
  entry["query"] = ToJson(QueryOf(request));
  entry["headers"] = ToJson(HeadersOf(request));
  if (streamed) return entry;
  entry["bodySize"] = static_cast<Json::UInt64>(request.body.size());
  if (!request.body.empty()) entry["bodyMd5"] = Md5Hex(request.body);
  const auto form = FormOf(request);
  if (!form.empty()) entry["form"] = ToJson(form);
  if (request.is_multipart_form_data()) {
    Json::Value parts(Json::objectValue);
    for (const auto& [name, part] : request.files) {
      Json::Value item(Json::objectValue);
      item["filename"] = part.filename;
      item["contentType"] = part.content_type;
      item["size"] = static_cast<Json::UInt64>(part.content.size());
      item["md5"] = Md5Hex(part.content);
      // A part with no filename and at most 4096 bytes is logged with its text as well.
      if (part.filename.empty() && part.content.size() <= 4096) item["value"] = part.content;
      parts[name] = item;
    }
    entry["parts"] = parts;
  }
  return entry;
}

void Simulator::Dispatch(const Routes::Route& route, const httplib::Request& request,
                         httplib::Response& response, const httplib::ContentReader* reader) {
  // The guard lives until Dispatch returns, so it spans the latency sleep and the handler.
  const RequestLog::Answering answering(log_);
  Json::Value entry = Describe(request, reader != nullptr);
  const FaultDecision fault = faults_.Decide(request.method, request.path);
  const std::string applied = fault.Describe();
  if (!applied.empty()) entry["fault"] = applied;
  // The latency comes before everything else, injected failures included.
  if (fault.latency_ms > 0) SleepUnlessStopping(int64_t(fault.latency_ms) * 1000);

  bool cut = false;
  // An injected status wins over an injected code, which wins over the route. In neither injected
  // case does the route run, so a streaming body is never read here.
  if (fault.fail_status) {
    response.status = fault.fail_status;
    response.set_content("injected failure\n", "text/plain");
  } else if (!fault.code.empty()) {
    AnswerJson(response, Envelope(fault.code, fault.msg));
  } else if (reader) {
    // A missing Content-Length gives 0, which puts the pacer's midpoint at 0.
    const int64_t length = request.get_header_value<uint64_t>("Content-Length");
    PacedBodyReader body(*reader, fault, length);
    route.stream(request, response, body);
    // If the route never read the body, it is read and discarded here so that its size and hash
    // are logged; if the route read it, this call does nothing.
    if (!body.cut()) body.Read([](const char*, std::size_t) { return true; });  // drain the rest
    entry["bodySize"] = static_cast<Json::Int64>(body.size());
    const std::string md5 = body.md5();
    if (!md5.empty()) entry["bodyMd5"] = md5;
    cut = body.cut();
  } else {
    route.handler(request, response);
  }
  // non_json replaces whatever body was produced but keeps its status.
  if (!cut && fault.non_json)
    response.set_content("<html><body>Service Unavailable</body></html>", "text/html");

  if (cut) {
    entry["bodyCut"] = true;
    CutResponse(response);
  }
  // A status of -1 means nothing set one, and it is logged as 200.
  entry["status"] = response.status == -1 ? 200 : response.status;
  if (options_.verbose)
    std::cerr << "platform-sim: " << request.method << " " << request.path << " -> "
              << entry["status"].asInt() << (applied.empty() ? "" : " [" + applied + "]") << "\n";
  // The entry is logged before the answer's body is sent, so a shaped, slow body does not hold it
  // back.
  log_.Append(std::move(entry));
  // Request bodies of streaming routes take the body faults; other routes'
  // answers take them.
  if (!reader && !cut && fault.ShapesBody()) ShapeResponse(response, fault);
}

void Simulator::InstallControl(httplib::Server& server) {
  server.Get("/__sim/health", [](const httplib::Request&, httplib::Response& response) {
    Json::Value answer(Json::objectValue);
    answer["ok"] = true;
    AnswerJson(response, answer);
  });
  server.Get("/__sim/log", [this](const httplib::Request& request, httplib::Response& response) {
    int64_t since = 0;
    // A missing or non-numeric since gives 0, which asks for entries from the start.
    if (request.has_param("since")) since = std::atoll(request.get_param_value("since").c_str());
    Json::Value answer(Json::objectValue);
    answer["entries"] = log_.Since(since);
    answer["answering"] = static_cast<Json::Int64>(log_.AnsweringCount());
    AnswerJson(response, answer);
  });
  server.Delete("/__sim/log", [this](const httplib::Request&, httplib::Response& response) {
    log_.Clear();
    AnswerJson(response, Json::Value(Json::objectValue));
  });
  server.Get("/__sim/faults", [this](const httplib::Request&, httplib::Response& response) {
    AnswerJson(response, faults_.List());
  });
  server.Post(
      "/__sim/faults", [this](const httplib::Request& request, httplib::Response& response) {
        Json::Value json;
        FaultRule rule;
        // This default covers a parse failure; FromJson replaces it with its own reason.
        std::string error = "the body is not JSON";
        if (!ParseJsonBody(request.body, &json) || !FaultRule::FromJson(json, &rule, &error)) {
          Json::Value answer(Json::objectValue);
          answer["error"] = error;
          AnswerJson(response, answer, 400);
          return;
        }
        Json::Value answer(Json::objectValue);
        answer["id"] = faults_.Add(rule);
        AnswerJson(response, answer);
      });
  server.Delete("/__sim/faults", [this](const httplib::Request&, httplib::Response& response) {
    faults_.Clear();
    AnswerJson(response, Json::Value(Json::objectValue));
  });
  server.Get("/__sim/link", [this](const httplib::Request&, httplib::Response& response) {
    AnswerJson(response, link_.State());
  });
  server.Post("/__sim/link", [this](const httplib::Request& request, httplib::Response& response) {
    Json::Value json;
    LinkSettings settings;
    std::string error = "the body is not JSON";
    if (!ParseJsonBody(request.body, &json) || !LinkSettings::FromJson(json, &settings, &error)) {
      Json::Value answer(Json::objectValue);
      answer["error"] = error;
      AnswerJson(response, answer, 400);
      return;
    }
    link_.Set(settings);
    AnswerJson(response, link_.State());
  });
  server.Delete("/__sim/link", [this](const httplib::Request&, httplib::Response& response) {
    // Resets the link to a default LinkSettings.
    link_.Set(LinkSettings());
    AnswerJson(response, link_.State());
  });
  server.Post("/__sim/shutdown", [this](const httplib::Request&, httplib::Response& response) {
    // The answer is set before the stop is requested; the watcher loop in Run receives the signal
    // and calls Shutdown.
    AnswerJson(response, Json::Value(Json::objectValue));
    RequestStop();
  });
}

void Simulator::Install(httplib::Server& server) {
  const int threads = options_.threads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_read_timeout(30);
  server.set_write_timeout(30);
  server.set_keep_alive_max_count(1000);
  server.set_keep_alive_timeout(10);
  InstallControl(server);

  for (const Routes::Route& route : routes_.all()) {
    // Handlers keep this pointer into routes_, so routes_ must not change after Install.
    const Routes::Route* bound = &route;
    if (route.stream) {
      auto handler = [this, bound](const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& reader) {
        Dispatch(*bound, request, response, &reader);
      };
      // Streaming routes are bound only for POST and PUT, through the overload that hands over a
      // ContentReader instead of a read body.
      if (route.method == "POST") server.Post(route.pattern, handler);
      if (route.method == "PUT") server.Put(route.pattern, handler);
      continue;
    }
    auto handler = [this, bound](const httplib::Request& request, httplib::Response& response) {
      Dispatch(*bound, request, response, nullptr);
    };
    if (route.method == "GET") server.Get(route.pattern, handler);
    if (route.method == "POST") server.Post(route.pattern, handler);
    if (route.method == "PUT") server.Put(route.pattern, handler);
    if (route.method == "DELETE") server.Delete(route.pattern, handler);
  }

  // Paths no service knows are logged too, and answered 404.
  static const Routes::Route kUnknown{"", ".*",
                                      [](const httplib::Request&, httplib::Response& response) {
                                        AnswerJson(response, Envelope("E00404", "no such path"),
                                                   404);
                                      },
                                      nullptr};
  auto unknown = [this](const httplib::Request& request, httplib::Response& response) {
    // Unknown /__sim/ paths get a bare 404 and bypass Dispatch, so they are neither logged nor
    // given faults.
    if (request.path.rfind(kControlPrefix, 0) == 0) {
      response.status = 404;
      return;
    }
    Dispatch(kUnknown, request, response, nullptr);
  };
  // These are registered after every other route, and httplib tries routes in registration order,
  // so they catch only what nothing else matched.
  server.Get(".*", unknown);
  server.Post(".*", unknown);
  server.Put(".*", unknown);
  server.Delete(".*", unknown);
}

void Simulator::RequestStop() {
  // The signal watcher stops the listeners.
  kill(getpid(), SIGTERM);
}

int Simulator::Run() {
  std::error_code fs_error;
  // The data directory is created if it is missing; an existing one is kept.
  std::filesystem::create_directories(options_.data_dir, fs_error);
  if (fs_error) {
    std::cerr << "platform-sim: cannot create " << options_.data_dir << "\n";
    return 1;
  }
  context_.data_dir = std::filesystem::absolute(options_.data_dir);
  if (!options_.config_path.empty()) context_.config = ReadJsonFile(options_.config_path);
  // Services are built before the server exists; their routes collect in routes_, which Install
  // registers later.
  for (const auto& [name, factory] : RegisteredServices()) {
    services_.push_back(factory(context_));
    services_.back()->AddRoutes(routes_);
  }
  for (const FaultRule& rule : options_.faults) faults_.Add(rule);
  link_.Set(options_.link);

  if (options_.tls) {
    TlsFiles files;
    std::string error;
    if (!PrepareTls(context_.data_dir / "tls", options_.tls_names, &files, &error)) {
      std::cerr << "platform-sim: " << error << "\n";
      return 1;
    }
    ca_file_ = files.ca_cert;
    cert_file_ = files.server_cert;
    key_file_ = files.server_key;
  }

  // Signals are taken by the watcher thread only.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The signals are blocked before any thread starts, so every thread inherits the mask and only
  // sigtimedwait receives them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A peer that went away is an error to handle, not a reason to exit.
  signal(SIGPIPE, SIG_IGN);

  // The services run on an internal plain listener; the public ones are
  // gateways in front of it.
  server_ = std::make_unique<httplib::Server>();
  Install(*server_);
  // Binds a free port on loopback only; the gateways are the public face.
  const int internal_port = server_->bind_to_any_port("127.0.0.1");
  if (internal_port <= 0) {
    std::cerr << "platform-sim: cannot open the internal listener\n";
    return 1;
  }
  std::thread internal([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // Both gateways forward to the internal port and share link_, so link settings apply to both.
  auto main_gateway = std::make_unique<Gateway>(internal_port, &link_);
  std::string error;
  if (options_.tls && !main_gateway->EnableTls(cert_file_, key_file_, &error)) {
    std::cerr << "platform-sim: " << error << "\n";
    // Shutdown is needed here because the internal thread is already running, and destroying a
    // joinable std::thread terminates the program.
    return Shutdown(internal, 1);
  }
  const int port = main_gateway->Listen(options_.host, options_.port);
  if (port <= 0) {
    std::cerr << "platform-sim: cannot listen on " << options_.host << ":" << options_.port << "\n";
    return Shutdown(internal, 1);
  }
  gateways_.push_back(std::move(main_gateway));
  int plain_port = -1;
  // A negative plain_port means no second listener; the plain gateway never gets TLS.
  if (options_.plain_port >= 0) {
    auto plain = std::make_unique<Gateway>(internal_port, &link_);
    plain_port = plain->Listen(options_.host, options_.plain_port);
    if (plain_port <= 0) {
      std::cerr << "platform-sim: cannot listen on " << options_.host << ":" << options_.plain_port
                << "\n";
      return Shutdown(internal, 1);
    }
    gateways_.push_back(std::move(plain));
  }
  // Gateways start only after every listener opened successfully.
  for (auto& gateway : gateways_) gateway->Start();

  std::printf("platform-sim ready port=%d scheme=%s plain_port=%d ca=%s data=%s\n", port,
              options_.tls ? "https" : "http", plain_port, ca_file_.c_str(),
              context_.data_dir.c_str());
  // Flushed at once so that a process reading stdout through a pipe sees the ready line without
  // waiting for the buffer to fill.
  std::fflush(stdout);

  // Wait for a signal, or for the parent to go away.
  const timespec tick{0, 200 * 1000 * 1000};
  while (true) {
    // sigtimedwait returns the signal number when a signal arrives and -1 on timeout, so the
    // parent is also checked every 200 ms.
    if (sigtimedwait(&signals, nullptr, &tick) > 0) break;
    // After the parent exits the process is reparented, so getppid no longer matches.
    if (options_.parent_pid > 0 && getppid() != options_.parent_pid) break;
  }
  return Shutdown(internal, 0);
}

int Simulator::Shutdown(std::thread& internal, int status) {
  // g_stopping is set first so that pacer and latency sleeps end and handlers can finish before
  // the listeners stop.
  g_stopping = true;
  for (auto& gateway : gateways_) gateway->Stop();
  server_->stop();
  internal.join();
  return status;
}

}  // namespace sim
