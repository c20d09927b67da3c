/*
 * Performs the client's shared start-up and shut-down. zl_common_init fixes the application-data
 * root, prepares and prunes the log folders, reserves the quit note and starts logging. It then
 * fills the fixed-info record from server.ini, a client-id library and two registry-held device
 * ids, and publishes the records and a settings object through the shared-data registry. After
 * that it logs a diagnostics report, points the UI at the skin folder and starts the HTTP client
 * and the fingerprint request. zl_common_uninit releases the libraries, the client and the
 * settings object.
 */
#include "ZLUtils/Environment.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/BrowserLibraryLoader.h"
#include "ZLUtils/CommonUI/CommonCreator.h"
#include "ZLUtils/Dfp.h"
#include "ZLUtils/LostAtQuit.h"
#include "ZLUtils/PathUtils.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/Pingback.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <memory>
#include <sstream>

#include "platform/fundo/command_line.h"
#include "platform/fundo/file_util.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"
#include "platform/os/ini_file.h"
#include "platform/os/paths.h"
#include "platform/os/system.h"
#include "platform/skindo/core/ui_system.h"

namespace {

constexpr wchar_t kProductSection[] = L"KVUploader";
constexpr char kPlatformId[] = "01013531010000000000";
constexpr char kOpenPlatformId[] = "20141231000000000001";
constexpr int32_t kAgentType = 82;

// Empty until zl_common_init sets it; get_app_data_root_path returns it as it is.
std::wstring g_appDataRoot;
// Held for the process so that the callback handed to the library in StartFingerprint can still be
// called from the library's thread; zl_common_uninit releases it first.
std::unique_ptr<DllModule> g_dfpLibrary;

using GetClientIdFunction = int (*)(wchar_t*, uint8_t*);
using GetDfpFunction = int (*)(IDfpCallback*);

std::wstring ProgramFile(const std::wstring& name) {
  return PathString(get_module_dir(nullptr)).Append(name).value();
}

std::wstring ReadServerIni(const wchar_t* key, const wchar_t* defaultValue) {
  return os::GetPrivateProfileString(kProductSection, key, defaultValue,
                                     ProgramFile(L"server.ini"));
}

// Empty when the library or its export is missing; `library` unloads when it leaves scope, after
// the id has been copied out of the buffer.
std::wstring ReadClientId() {
  DllModule library;
  if (!library.Load(ProgramFile(L"libTagora.so"))) return {};
  auto getClientId = library.GetFunctionAs<GetClientIdFunction>("GetClientID");
  if (!getClientId) return {};
  wchar_t buffer[128] = {};
  uint8_t flag = 0;
  getClientId(buffer, &flag);
  // Forces a terminator, so a callee that fills all 128 characters still yields at most 127.
  buffer[127] = L'\0';
  return buffer;
}

// Returns at once; the answer arrives later through CDfpCallback::OnDfp, which stores it and
// deletes the callback.
void StartFingerprint() {
  g_dfpLibrary = std::make_unique<DllModule>();
  if (!g_dfpLibrary->Load(ProgramFile(L"libDexfin.so"))) return;
  auto getDfp = g_dfpLibrary->GetFunctionAs<GetDfpFunction>("get_dfp");
  if (!getDfp) return;
  auto* callback = new CDfpCallback;
  // The library takes the request only when it can answer it.
  if (!getDfp(callback)) callback->Abandon();
}

// Reads dxdiag.txt beside the program; a missing section or key is created empty by operator[] and
// logs as an empty value.
void LogSystemReport() {
  zl_env::DxdiagReport report;
  if (!zl_env::parse_dxdiag_report(ProgramFile(L"dxdiag.txt"),
                                   {"System Information", "Display Devices", "Sound Devices"},
                                   &report)) {
    LOG(INFO) << "  fail to parse dxdiag report file";
    return;
  }
  auto& system = report["System Information"];
  auto& display = report["Display Devices"];
  auto& sound = report["Sound Devices"];
  LOG(INFO) << "OS: " << system["Operating System"] << ", CPU: " << system["Processor"]
            << ", Memory: " << system["Memory"];
  LOG(INFO) << "VideoCard: " << display["Card name"] << ", DirectX: " << system["DirectX Version"]
            << ", DisplayMemory: " << display["Display Memory"]
            << ", DedicatedMemory: " << display["Dedicated Memory"];
  LOG(INFO) << "SoundDevice: " << sound["Description"];
}

std::string Trim(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(" \t\r\n");
  return line.substr(first, last - first + 1);
}

// A report of a few pages.
constexpr std::size_t kMaxReportSize = 4u << 20;

bool IsRuleLine(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == '-'; });
}

}  // namespace

namespace zl_env {

// Runs a state machine over trimmed, non-blank lines. kBody reads "key: value" lines into the
// current section. A dashed rule moves to kAfterRule, where the next line is taken as a title, and
// the following rule returns to kBody. Only wanted titles get a map in `result`; lines under other
// titles are dropped because `current` is null.
bool parse_dxdiag_report(const std::wstring& path, const std::vector<std::string>& sections,
                         DxdiagReport* result) {
  std::map<std::string, bool> seen;
  for (const auto& section : sections) seen[section] = false;
  std::string text;
  if (base::ReadRegularFile(path, kMaxReportSize, &text) != base::FileReadResult::kOk) return false;
  std::istringstream in(text);
  enum { kBody, kAfterRule, kAfterTitle } state = kBody;
  std::map<std::string, std::string>* current = nullptr;
  std::string raw;
  while (std::getline(in, raw)) {
    const std::string line = Trim(raw);
    if (line.empty()) continue;
    const bool rule = IsRuleLine(line);
    if (state == kBody) {
      if (rule) {
        state = kAfterRule;
        // At the rule that opens the next section, the parse stops once every wanted section has
        // been read; with an empty `sections` this already holds at the first rule.
        if (std::all_of(seen.begin(), seen.end(), [](const auto& entry) { return entry.second; }))
          return true;
        continue;
      }
      const auto colon = line.find(':');
      if (!current || colon == std::string::npos) continue;
      // The key is the text before the first colon, and the value starts at the first non-space
      // after it: "Card name:  X: Y" gives key "Card name" and value "X: Y", while "Key:" gives an
      // empty value.
      const auto valueStart = line.find_first_not_of(' ', colon + 1);
      (*current)[line.substr(0, colon)] =
          valueStart == std::string::npos ? std::string() : line.substr(valueStart);
    } else if (state == kAfterRule) {
      const auto wanted = seen.find(line);
      if (wanted != seen.end()) {
        wanted->second = true;
        current = &(*result)[line];
      } else {
        current = nullptr;
      }
      state = kAfterTitle;
    } else if (rule) {
      state = kBody;
    }
  }
  return true;
}

// Orders the logs by the number formed from all digits in the file title, so a name shaped
// "YYYY-MM-DD HH-MM-SS" sorts by time; the smallest number is the oldest and is deleted first.
void prune_log_files(const std::wstring& folder, std::size_t keep) {
  std::map<uint64_t, std::wstring> byTime;
  for (const std::wstring& file : find_files(folder, L"*.log", false, false)) {
    std::wstring digits;
    for (wchar_t c : PathString(file).FileTitle())
      if (c >= L'0' && c <= L'9') digits += c;
    // Titles that do not have exactly 14 digits are not counted and are never deleted.
    if (digits.size() != 14) continue;
    const uint64_t number = std::wcstoull(digits.c_str(), nullptr, 10);
    if (number != 0) byTime[number] = file;
  }
  while (byTime.size() > keep) {
    std::remove(base::WideToUTF8(byTime.begin()->second).c_str());
    byTime.erase(byTime.begin());
  }
}

std::wstring get_or_create_device_id(const std::wstring& keyPath, const std::wstring& valueName) {
  const RegistryValue value(os::RegistryRoot::CurrentUser, keyPath, valueName);
  std::wstring id = value.Read();
  if (!id.empty()) return id;
  os::Guid guid{};
  if (os::CreateGuid(&guid)) {
    // Hex of the GUID's fields, 8+4+4+8×2 = 32 digits with no dashes.
    id = base::StringPrintf(L"%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", guid.data1, guid.data2,
                            guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                            guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
  } else {
    // Without a GUID, four 8-digit hex fields (time, tick count, zero and a random value below
    // 0x8000) give the same 32-digit length.
    id = base::StringPrintf(L"%08x%08x%08x%08x", static_cast<unsigned>(std::time(nullptr)),
                            os::TickCount(), 0u, static_cast<unsigned>(std::rand() & 0x7FFF));
  }
  value.Write(id);
  return id;
}

}  // namespace zl_env

std::wstring get_app_data_root_path() { return g_appDataRoot; }

std::wstring get_date_time_str(const wchar_t* format, int size, const int64_t* time) {
  const std::time_t when = time ? static_cast<std::time_t>(*time) : std::time(nullptr);
  std::tm local{};
  if (!format || !localtime_r(&when, &local)) return {};
  // `size` is clamped to 64..2048 characters, so 10 becomes 64 and 5000 becomes 2048.
  const std::size_t capacity = std::min<std::size_t>(std::max(size, 64), 2048);
  std::wstring buffer(capacity, L'\0');
  // wcsftime returns 0 when the text and its terminator do not fit, which leaves the result empty.
  const std::size_t written = std::wcsftime(buffer.data(), capacity, format, &local);
  buffer.resize(written);
  return buffer;
}

// Order matters here: the root must be set before any folder or note path is built, and each log
// folder is pruned before this run's log file exists, so the new file is never a pruning
// candidate.
void zl_common_init() {
  g_appDataRoot = os::UserDataDir() + L"/IKAVO Video/Zelvio";

  const std::wstring frameworkLogs = g_appDataRoot + L"/logs/framework";
  create_directory_tree(frameworkLogs.c_str(), false);
  zl_env::prune_log_files(frameworkLogs, 10);
  const std::wstring transcodeLogs = g_appDataRoot + L"/logs/transcode";
  ::mkdir(base::WideToUTF8(transcodeLogs).c_str(), 0700);
  zl_env::prune_log_files(transcodeLogs, 20);
  // While the disk still has room.
  lost_at_quit::Reserve(g_appDataRoot);

  // The name holds exactly 14 digits, which is the form prune_log_files counts at the next start.
  const std::wstring logFile =
      frameworkLogs + L"/" + get_date_time_str(L"%Y-%m-%d %H-%M-%S.log", 64, nullptr);
  base::CommandLine::Init(0, nullptr);
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_ALL;
  settings.log_file = logFile;
  settings.lock_log = logging::DONT_LOCK_LOG_FILE;
  settings.delete_old = logging::DELETE_OLD_LOG_FILE;
  logging::BaseInitLoggingImpl(settings);

  ZLFixedInfo& fixed = fixed_info_record();
  const std::wstring clientId = ReadClientId();
  const std::wstring version = ReadServerIni(L"VERSION", L"0.0.0.0");
  fixed.versionW = version;
  fixed.clientIdW = clientId;
  fixed.windowName = ReadServerIni(L"window_name", L"");
  fixed.computerName = base::WideToUTF8(os::ComputerName());
  fixed.ptid = kPlatformId;
  fixed.agentType = kAgentType;
  fixed.openPlatformId = kOpenPlatformId;
  fixed.startTick = os::TickCount();
  fixed.channelId = base::SysWideToNativeMB(ReadServerIni(L"channelId", L"000"));
  fixed.macAddr = base::SysWideToNativeMB(
      zl_env::get_or_create_device_id(zl_env::kMacAddrKey, zl_env::kMacAddrValue));
  fixed.flashMacAddr = base::SysWideToNativeMB(
      zl_env::get_or_create_device_id(zl_env::kFlashMacAddrKey, zl_env::kFlashMacAddrValue));
  fixed.version = base::SysWideToNativeMB(version);
  fixed.clientId = base::SysWideToNativeMB(clientId);

  IShareDataManager* registry = getShareDataManager();
  registry->Register("ZLFixedInfo", &fixed);
  registry->Register("ZLPassportInfo", &passport_info_record());
  // Settings lost at the quit are told at the next start.
  registry->Register("ZLPersistConfig",
                     create_persist_config(
                         [root = g_appDataRoot](const std::vector<std::wstring>& what, int error) {
                           // Called with the names that were not saved and the errno; `root` is
                           // captured by value, so the callback does not read the global.
                           LOG(ERROR) << "settings not saved at the end, errno " << error;
                           lost_at_quit::Note(root, what, error);
                         }));

  LOG(INFO) << "APP version: " << fixed.version << ", channelId: " << fixed.channelId;
  LogSystemReport();
  DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->SetResourcePath(
      PathString(get_module_dir(nullptr)).Append(L"../skin").value());
  zl_ping::start_shared_http_client();
  StartFingerprint();
}

void zl_common_uninit() {
  g_dfpLibrary.reset();
  zl_ping::stop_shared_http_client();
  release_default_control_creator();
  BrowserLibraryLoader::Release();
  delete GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  // A later start in this process registers its own settings object.
  getShareDataManager()->Unregister("ZLPersistConfig");
}
