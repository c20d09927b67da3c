/*
 * Decides whether an update needs administrator rights and hands it to an elevated copy of the
 * updater. CurrentElevationFacts gathers the system name, the effective user and the EnableLUA
 * setting. NeedsElevation combines those facts with the pending install list and the Runas levels
 * of the flags files. HandOverToElevatedCopy first tries the helper with an encoded service
 * request. It falls back to pkexec unless the helper's prompt was refused. It waits for the copy
 * to end and maps its exit code to a HandOver value.
 */
#include "KavoUpdate2/Elevation.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "KavoUpdate2/PendingInstallList.h"
#include "KavoUpdate2/Process.h"
#include "platform/fundo/file_util.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/kavoservice/request.h"
#include "platform/os/ini_file.h"
#include "platform/os/registry.h"

namespace kavo {

namespace {

constexpr wchar_t kPolicyKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\";
// pkexec's answers when the user dismissed the prompt or was not authorised.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorised = 127;

int RunasLevel(const std::wstring& path) {
  // A missing file, section or key counts as level 0.
  return os::GetPrivateProfileInt(L"Runas", L"level", 0, path);
}

// Starts `program` with `args` and waits for it to end: its exit code.
std::optional<int> RunAndWait(const std::string& program, const std::vector<std::string>& args) {
  StartOptions options;
  options.new_session = false;  // a prompt may need this session's agent
  const pid_t pid = StartProgram(program, args, options);
  // A program that could not be started yields no exit code, which every caller treats as failure.
  if (pid < 0) return std::nullopt;
  return WaitForChild(pid, std::chrono::milliseconds(-1));
}

}  // namespace

std::wstring CurrentSystemName() { return L"Win7"; }

// Example: "Win7" gives 4; "Win10" or an empty name gives 1.
int SystemMaskBit(std::wstring_view system_name) {
  if (system_name == L"Win8") return 8;
  if (system_name == L"Win7") return 4;
  if (system_name == L"Vista") return 2;
  return 1;
}

ElevationFacts CurrentElevationFacts() {
  ElevationFacts facts;
  facts.system_name = CurrentSystemName();
  facts.elevated = ::geteuid() == 0;
  uint32_t enable_lua = 0;
  // A missing or unreadable value counts as prompts off, as does any value other than 1.
  facts.uac_on = os::RegistryReadDword(os::RegistryRoot::LocalMachine, kPolicyKey, L"EnableLUA",
                                       &enable_lua) &&
                 enable_lua == 1;
  return facts;
}

uid_t InvokingUser() {
  if (::geteuid() == 0) {
    // PKEXEC_UID is believed only when the process runs as effective root.
    if (const char* asked_by = std::getenv("PKEXEC_UID")) {
      char* end = nullptr;
      const unsigned long uid = std::strtoul(asked_by, &end, 10);
      // Only a value that is digits alone is taken, so "1000x" or "" fall back to the real user.
      if (end != asked_by && *end == '\0') return static_cast<uid_t>(uid);
    }
  }
  return ::getuid();
}

bool PendingReleaseAsksMoreRights(const std::wstring& program_dir) {
  const std::wstring pending_flags = program_dir + L"/flags.ini.kavo";
  if (!base::PathExists(pending_flags)) return false;
  // Example: pending level 2 against current level 1 gives true; a missing current flags.ini
  // counts as 0.
  return RunasLevel(pending_flags) > RunasLevel(program_dir + L"/flags.ini");
}

bool NeedsElevation(const ElevationFacts& facts, const PendingInstallList& list,
                    const std::wstring& program_dir) {
  // Only "Vista" and "Win7" count as later systems; "Win8" and every other name never need
  // elevation here.
  const bool vista_or_later = facts.system_name == L"Vista" || facts.system_name == L"Win7";
  if (!vista_or_later || facts.elevated) return false;
  // A ready install list needs elevation only while prompts are on; a higher pending Runas level
  // needs it either way.
  return (list.ready() && facts.uac_on) || PendingReleaseAsksMoreRights(program_dir);
}

std::string EncodeForService(std::string_view text) { return kavoservice::EncodeValue(text); }

std::optional<std::string> DecodeFromService(std::string_view text) {
  return kavoservice::DecodeValue(text);
}

std::wstring ElevatedArguments(const std::wstring& product, const std::wstring& pass_through) {
  // Example: product "Foo" with pass-through "x" gives "RUNAS_SILENT,,Foo,,x".
  std::wstring arguments = std::wstring(kRunasSilent) + L",," + product;
  if (!pass_through.empty()) arguments += L",," + pass_through;
  return arguments;
}

std::string ServiceRequest(const std::wstring& program, const std::wstring& arguments,
                           const std::wstring& app_data_root) {
  return kavoservice::BuildRunRequest(base::SysWideToNativeMB(program),
                                      base::SysWideToNativeMB(arguments),
                                      base::SysWideToNativeMB(app_data_root));
}

HandOver HandOverToElevatedCopy(const std::wstring& own_path, const std::wstring& arguments,
                                const std::wstring& app_data_root,
                                const HandOverPrograms& programs) {
  if (base::PathExists(programs.helper)) {
    // The helper gets the whole request as the one argument after "-c", so the data folder travels
    // inside the request.
    const std::optional<int> code =
        RunAndWait(programs.helper, {"-c", ServiceRequest(own_path, arguments, app_data_root)});
    // A helper that could not be started gives no code, matches none of these and so falls through
    // to pkexec.
    if (code == kHelperRan) return HandOver::kInstalled;
    if (code == kElevatedCopyInstalledNothing) return HandOver::kInstalledNothing;
    if (code == kHelperDeclined) {
      LOG(INFO) << "elevation declined or not authorised; not asking again";
      return HandOver::kFailed;
    }
    // Every other helper result, -1 for no exit code, falls through to pkexec.
    LOG(INFO) << "elevation helper did not run the updater, exit code " << code.value_or(-1);
  }
  // Without an executable pkexec there is no second way to elevate.
  if (::access(programs.pkexec.c_str(), X_OK) != 0) {
    LOG(ERROR) << "cannot elevate: " << programs.pkexec << " is not available";
    return HandOver::kFailed;
  }
  // The updater's arguments are passed as a single argument, as the elevated copy expects them.
  std::vector<std::string> argv = {base::SysWideToNativeMB(own_path),
                                   base::SysWideToNativeMB(arguments)};
  if (!app_data_root.empty())
    argv.push_back(std::string(kDataDirSwitch) + base::SysWideToNativeMB(app_data_root));
  const std::optional<int> code = RunAndWait(programs.pkexec, argv);
  // Exit codes 126 and 127 come from pkexec itself rather than the copy, so they mean the copy
  // never ran.
  if (!code || *code == kPkexecDismissed || *code == kPkexecNotAuthorised) {
    LOG(INFO) << "elevated start failed or was declined, exit code " << code.value_or(-1);
    return HandOver::kFailed;
  }
  // Any other exit code, 0 and kHelperRan included, counts as an install done.
  return *code == kElevatedCopyInstalledNothing ? HandOver::kInstalledNothing
                                                : HandOver::kInstalled;
}

}  // namespace kavo
