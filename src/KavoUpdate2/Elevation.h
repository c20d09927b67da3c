// When an install needs administrator rights, and the hand-over to an
// elevated copy of the updater: first through the elevation helper
// "KavoService" beside the updater, else through pkexec.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace kavo {

class PendingInstallList;

inline constexpr wchar_t kRunasSilent[] = L"RUNAS_SILENT";
inline constexpr char kElevationHelperName[] = "KavoService";
inline constexpr char kPkexecPath[] = "/usr/bin/pkexec";

// Exit codes of the elevation helper.
inline constexpr int kHelperRan = 1;  // the program ran elevated
// The prompt was dismissed or authentication failed: final, since pkexec
// would put up the same prompt again.
inline constexpr int kHelperDeclined = 2;
// The elevated copy ran and started no setup (it refused it, or found none):
// its own exit code, which the helper passes on.
inline constexpr int kElevatedCopyInstalledNothing = 3;

// The system's name as the staged-release rules know it: this platform counts
// as "Win7" (the name of every current system), so its mask bit is 4.
std::wstring CurrentSystemName();
// 8 for "Win8", 4 for "Win7", 2 for "Vista", 1 for every other name.
int SystemMaskBit(std::wstring_view system_name);

struct ElevationFacts {
  std::wstring system_name;
  bool elevated = false;  // running with administrator rights
  bool uac_on = false;    // elevation prompts are in force
};

// The facts of this process: effective user root counts as elevated; the
// prompts are in force when the machine-wide setting "EnableLUA" is 1.
ElevationFacts CurrentElevationFacts();

// The user this run acts for: the one who asked for the elevation when this
// process is an elevated copy (pkexec's PKEXEC_UID), else the real user.
uid_t InvokingUser();

// "flags.ini" and flags.ini.kavo in `program_dir`, section "Runas", key "level".
bool PendingReleaseAsksMoreRights(const std::wstring& program_dir);

bool NeedsElevation(const ElevationFacts& facts, const PendingInstallList& list,
                    const std::wstring& program_dir);

// Letters and digits stay, white space becomes "+", every other byte "%XX".
std::string EncodeForService(std::string_view text);
// The reverse; nothing for a malformed escape.
std::optional<std::string> DecodeFromService(std::string_view text);

// "RUNAS_SILENT,,<product>" and ",,<pass-through>" when there is one.
std::wstring ElevatedArguments(const std::wstring& product, const std::wstring& pass_through);

// The helper's request: "sender=client&mark=kavo&dacl=high&cmd=runexe&exepath=..&args=.."
// and, when `app_data_root` is not empty, "&datadir=..".
std::string ServiceRequest(const std::wstring& program, const std::wstring& arguments,
                           const std::wstring& app_data_root = {});

// The argument after the command line that hands the elevated copy the
// invoking user's application-data folder (pkexec clears the environment).
inline constexpr std::string_view kDataDirSwitch = "--data-dir=";

struct HandOverPrograms {
  std::string helper;  // absolute path of the elevation helper
  std::string pkexec;  // absolute path of pkexec
};

enum class HandOver {
  kInstalled,         // the elevated copy ran and did the install
  kInstalledNothing,  // it ran and started no setup
  kFailed,            // it did not run (declined, no way to elevate)
};

// Runs `own_path` elevated with `arguments` (one argument) and, when
// `app_data_root` is not empty, kDataDirSwitch + `app_data_root` (a second),
// through the helper when it is there, else through pkexec. A prompt the
// helper put up and that was refused is final: pkexec is not asked again.
// Waits until the elevated copy is done.
HandOver HandOverToElevatedCopy(const std::wstring& own_path, const std::wstring& arguments,
                                const std::wstring& app_data_root,
                                const HandOverPrograms& programs);

}  // namespace kavo
