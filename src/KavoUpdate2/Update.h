// The updater's run: install what an earlier run downloaded, start the host
// program, then look for the next update and download it for the next run.
#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "KavoUpdate2/Elevation.h"
#include "KavoUpdate2/UpdateRules.h"

namespace kavo {

class CHttpDownload;

// The setup download's file name in the application-data folder.
inline constexpr wchar_t kSetupFileName[] = L"KAVOUploader_u_00.exe";
inline constexpr char kSetupUserAgent[] =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; KavoUpdate)";

// Whether this process may create and replace files in `folder`.
bool CanWriteFolder(const std::wstring& folder);

// Where a run finds things and what it knows of the machine. The program
// fills it from the system; tests build their own.
struct UpdaterContext {
  std::wstring program_dir;    // the updater's folder, also the host program's
  std::wstring own_path;       // the updater's own program
  std::wstring app_data_root;  // ".../IKAVO Video/Zelvio" of the user the run acts for
  bool create_app_data_root = true;
  std::wstring lock_dir;  // the user's runtime folder
  RuleEnvironment rules;  // an empty ip_location asks the configured service
  ElevationFacts elevation;
  HandOverPrograms hand_over;
  std::set<uid_t> process_users;  // whose processes the kill list may end
  // The pending list lives in the program folder: no setup is downloaded
  // unless this says it may be written there.
  std::function<bool(const std::wstring& folder)> can_write_folder = CanWriteFolder;
};

// `handed_app_data_root`: the folder an unprivileged copy handed to this
// elevated copy; used only in an elevated copy, when it is a folder of the
// invoking user.
UpdaterContext SystemUpdaterContext(const std::wstring& handed_app_data_root = {});

class CUpdate {
 public:
  explicit CUpdate(UpdaterContext context);

  // The whole run for the text after the program name; the program's exit
  // code: 0, or for an elevated copy that started no setup
  // kElevatedCopyInstalledNothing.
  int Run(const std::wstring& command_line);

  enum class InstallResult {
    kNothing,         // no list, or nothing to run
    kSetupStarted,    // the setup takes over
    kHandedOver,      // an elevated copy did the install
    kHandOverFailed,  // the host program was started instead
  };
  InstallResult InstallPendingUpdate();
  // The check of the update description; true when an update is due.
  bool CheckForUpdate();
  // Downloads and verifies the chosen setup and records it for the next run.
  bool DownloadSetup();
  bool StartHostProgram();
  void EndKillList();

  // Reads the product's section of server.ini (also done by Run).
  void ReadServerIni();
  void SetProduct(const std::wstring& product, const std::wstring& pass_through);

  std::wstring SetupPath() const;
  std::wstring DescriptionPath() const;
  const std::wstring& pending_list_path() const { return pending_list_path_; }

 private:
  bool IsElevatedCopy() const;
  bool SetupIsSafeToRun(const std::wstring& path) const;
  bool RunSetup(const std::wstring& path);
  // The setup an earlier run downloaded, when it still matches this
  // release's MD5; one that does not is removed.
  bool DownloadedSetupMatches(const std::wstring& path) const;
  // Makes `path` the setup the next run installs.
  bool RecordPendingSetup(const std::wstring& path);
  std::string FetchIpLocation() const;
  // A download client with the settings' rule and certificates.
  void Configure(CHttpDownload& download, bool https_required) const;

  UpdaterContext context_;
  // In the order the updater keeps them.
  std::wstring product_;
  std::wstring server_;
  std::wstring version_;
  std::wstring setup_url_;
  std::wstring setup_cmd_;
  std::wstring setup_md5_;
  std::wstring pending_list_path_;
  std::wstring own_path_;
  std::wstring command_line_;
  std::wstring pass_through_;
  std::vector<std::wstring> setup_paths_;

  std::wstring first_field_;
  // Settings beside "SERVER": the IP-location service, plain http from
  // loopback (tests), certificates to trust in place of the system's.
  std::wstring ip_location_server_;
  bool allow_loopback_http_ = false;
  std::wstring ca_file_;
  bool host_started_ = false;
};

}  // namespace kavo
