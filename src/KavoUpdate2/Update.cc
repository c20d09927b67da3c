/*
 * Drives one updater run: it builds the run's context from the system, takes a per-product lock,
 * installs a setup recorded by an earlier run, starts the host program, then evaluates the update
 * description and downloads the chosen setup for the next run. Run calls these steps in that order
 * and shares state with them through CUpdate's fields: ReadServerIni fills the server settings,
 * CheckForUpdate fills the setup URL and MD5 that DownloadSetup uses, and host_started_ keeps the
 * host from being started twice. A setup runs only when its folder and file belong to the process
 * users, are writable by nobody else and match the recorded MD5.
 */
#include "KavoUpdate2/Update.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "KavoUpdate2/HttpDownload.h"
#include "KavoUpdate2/Md5.h"
#include "KavoUpdate2/PendingInstallList.h"
#include "KavoUpdate2/Process.h"
#include "KavoUpdate2/SingleInstance.h"
#include "KavoUpdate2/UpdaterCommandLine.h"
#include "platform/fundo/file_util.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"
#include "platform/os/ini_file.h"
#include "platform/os/paths.h"

namespace kavo {

namespace {

constexpr wchar_t kAppDataSubPath[] = L"/IKAVO Video/Zelvio";
constexpr wchar_t kIpLocationPath[] = L"/cityjson";
// What each answer may hold: two ids, a description of a few sections, a setup.
constexpr std::size_t kMaxIpLocationBytes = 64u << 10;
constexpr std::size_t kMaxDescriptionBytes = 1u << 20;
constexpr std::size_t kMaxSetupBytes = 1u << 30;

std::string Narrow(const std::wstring& text) { return base::WideToUTF8(text); }

// The data folder of `uid` when this process acts for another user.
std::wstring DataHomeOf(uid_t uid) {
  // Reads the password database rather than the environment; a missing entry or a relative home
  // gives an empty path, which later leaves the data folder unset.
  const passwd* entry = ::getpwuid(uid);
  if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') return {};
  return base::UTF8ToWide(entry->pw_dir) + L"/.local/share";
}

// An absolute path naming a folder (not a link) that `uid` owns.
bool IsFolderOf(const std::wstring& path, uid_t uid) {
  // lstat does not follow links, so a symlink to a folder fails S_ISDIR; an empty or relative path
  // fails before any system call.
  struct stat info {};
  return !path.empty() && path.front() == L'/' &&
         ::lstat(base::WideToUTF8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == uid;
}

// Owned by one of `owners` and writable by nobody else.
bool IsPrivateTo(const struct stat& info, const std::set<uid_t>& owners) {
  // Group or other write bits fail the test even when the owner is one of `owners`.
  return owners.contains(info.st_uid) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool CanWriteFolder(const std::wstring& folder) {
  struct stat info {};
  const std::string path = Narrow(folder);
  // AT_EACCESS checks with the effective ids, which differ from the real ones in an elevated copy;
  // write and search are both needed to create and rename entries.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

UpdaterContext SystemUpdaterContext(const std::wstring& handed_app_data_root) {
  UpdaterContext context;
  context.program_dir = os::ProgramDir();
  context.own_path = os::ProgramPath();
  const uid_t invoking = InvokingUser();
  std::wstring data_home = os::UserDataDir();
  context.app_data_root = data_home.empty() ? std::wstring() : data_home + kAppDataSubPath;
  // Root acting for a non-root invoking user is an elevated copy.
  if (::geteuid() == 0 && invoking != 0) {
    // An elevated copy acts for the user who asked for it, in the folder that
    // user's copy handed over (its environment is gone), else in the default.
    context.create_app_data_root = false;
    if (IsFolderOf(handed_app_data_root, invoking)) {
      context.app_data_root = handed_app_data_root;
    } else {
      // A refused folder is logged only when one was handed over; in every case the default under
      // the invoking user's home is used instead.
      if (!handed_app_data_root.empty())
        LOG(ERROR) << "handed data folder refused: not a folder of the invoking user";
      data_home = DataHomeOf(invoking);
      context.app_data_root = data_home.empty() ? std::wstring() : data_home + kAppDataSubPath;
    }
  }
  context.lock_dir = os::UserRuntimeDir();
  context.rules = SystemRuleEnvironment(nullptr);
  context.elevation = CurrentElevationFacts();
  context.hand_over = {Narrow(context.program_dir) + "/" + kElevationHelperName, kPkexecPath};
  // The kill list and the setup checks accept processes and files of both the effective and the
  // invoking user; in an ordinary run both may be the same id, leaving one entry in the set.
  context.process_users = {::geteuid(), invoking};
  return context;
}

// The pending install list sits beside the program, so every run of this installation uses the
// same list.
CUpdate::CUpdate(UpdaterContext context)
    : context_(std::move(context)),
      pending_list_path_(context_.program_dir + L"/" + kPendingInstallFileName),
      own_path_(context_.own_path) {}

void CUpdate::SetProduct(const std::wstring& product, const std::wstring& pass_through) {
  product_ = product;
  pass_through_ = pass_through;
}

std::wstring CUpdate::SetupPath() const { return context_.app_data_root + L"/" + kSetupFileName; }

std::wstring CUpdate::DescriptionPath() const {
  return context_.app_data_root + L"/" + product_ + L"_update.ini";
}

bool CUpdate::IsElevatedCopy() const {
  // Both an elevated process and the kRunasSilent first field are needed; either one alone counts
  // as an ordinary run.
  return context_.elevation.elevated && first_field_ == kRunasSilent;
}

void CUpdate::ReadServerIni() {
  const std::wstring ini = context_.program_dir + L"/server.ini";
  version_ = os::GetPrivateProfileString(product_, L"VERSION", L"1.0.0.0", ini);
  server_ = os::GetPrivateProfileString(product_, L"SERVER", L"", ini);
  ip_location_server_ = os::GetPrivateProfileString(product_, L"IPLOCATION", L"", ini);
  allow_loopback_http_ = os::GetPrivateProfileInt(product_, L"LOOPBACKHTTP", 0, ini) == 1;
  ca_file_ = os::GetPrivateProfileString(product_, L"CAFILE", L"", ini);
}

int CUpdate::Run(const std::wstring& command_line) {
  LOG(INFO) << "-------------Update program begin--------------";
  command_line_ = command_line;
  // A failure to create the data folder is only logged and the run goes on.
  if (context_.create_app_data_root && !context_.app_data_root.empty() &&
      !os::CreatePrivateDirectory(context_.app_data_root)) {
    LOG(ERROR) << "cannot create " << context_.app_data_root;
  }

  const std::optional<UpdaterCommandLine> parsed = ParseUpdaterCommandLine(command_line);
  // A command line that does not parse ends the run with 0 and starts nothing.
  if (!parsed) return 0;
  SetProduct(parsed->product, parsed->pass_through);
  first_field_ = parsed->first_field;

  SingleInstance instance(context_.lock_dir + L"/KavoUpdate-" + product_ + L".lock");
  // With no runtime folder no lock is attempted; only a lock held by another process ends the run,
  // while an unusable lock lets it go on unguarded.
  const SingleInstance::Result lock =
      context_.lock_dir.empty() ? SingleInstance::Result::kUnavailable : instance.Acquire();
  if (lock == SingleInstance::Result::kHeldElsewhere) {
    LOG(INFO) << "A update program is running ,so exit.";
    return 0;
  }
  if (lock == SingleInstance::Result::kUnavailable)
    LOG(ERROR) << "no single-instance lock for " << product_ << ", going on without it";

  ReadServerIni();
  // Without a SERVER setting nothing is installed or checked, but the host program is still
  // started.
  if (server_.empty()) {
    LOG(INFO) << "no need go on";
    StartHostProgram();
    return 0;
  }

  const InstallResult installed = InstallPendingUpdate();
  // A started setup or a successful hand-over ends this run here, without starting the host
  // program.
  if (installed == InstallResult::kSetupStarted || installed == InstallResult::kHandedOver)
    return 0;
  // An elevated copy stops after the install step and reports through its exit code that it
  // started no setup.
  if (IsElevatedCopy()) {
    // The caller starts the host program and checks again.
    LOG(INFO) << "the elevated run ends after the install step, no setup started";
    return kElevatedCopyInstalledNothing;
  }

  // server.ini is read again after the install step; a failed hand-over may already have started
  // the host program, which host_started_ records.
  ReadServerIni();
  if (server_.empty()) {
    LOG(INFO) << "has no server run  main process.";
    if (!host_started_) StartHostProgram();
    return 0;
  }
  if (!host_started_) StartHostProgram();
  // The host program is started before this test, so a missing data folder only skips the check
  // and the download.
  if (context_.app_data_root.empty()) {
    LOG(ERROR) << "no application-data folder, no update check";
    return 0;
  }
  // A download happens only when an update is due and the deciding section named a setup with a
  // URL.
  if (CheckForUpdate() && !setup_url_.empty()) DownloadSetup();
  return 0;
}

CUpdate::InstallResult CUpdate::InstallPendingUpdate() {
  const PendingInstallList list(pending_list_path_);
  if (!list.Exists()) return InstallResult::kNothing;

  // When installing needs more rights, the work goes to an elevated copy along with this run's
  // data folder; a throw counts as a failed hand-over.
  if (NeedsElevation(context_.elevation, list, context_.program_dir)) {
    HandOver handed_over = HandOver::kFailed;
    try {
      handed_over = HandOverToElevatedCopy(own_path_, ElevatedArguments(product_, pass_through_),
                                           context_.app_data_root, context_.hand_over);
    } catch (...) {
      LOG(ERROR) << "权限提升错误！";
    }
    if (handed_over == HandOver::kInstalled) return InstallResult::kHandedOver;
    if (handed_over == HandOver::kInstalledNothing)
      LOG(INFO) << "the elevated copy started no setup";
    // Any result but kInstalled, including an elevated copy that installed nothing, falls back to
    // starting the host program here.
    StartHostProgram();
    return InstallResult::kHandOverFailed;
  }

  // Running copies of the host program and the kill-list processes are ended before the list is
  // read and the setup is run.
  EndKillList();
  bool ready = false;
  setup_paths_.clear();
  // The list must read, be marked ready and name at least one path; only the first path is used.
  if (!list.read(&ready, &setup_paths_) || !ready || setup_paths_.empty())
    return InstallResult::kNothing;
  const std::wstring setup = setup_paths_.front();
  // A listed setup that no longer exists is skipped and the list is left as it is.
  if (!base::PathExists(setup)) return InstallResult::kNothing;
  const bool started = RunSetup(setup);
  LOG(INFO) << "run setup " << setup;
  return started ? InstallResult::kSetupStarted : InstallResult::kNothing;
}

bool CUpdate::SetupIsSafeToRun(const std::wstring& path) const {
  struct stat folder {};
  struct stat file {};
  // Both checks use lstat, so a link in place of the folder or the setup fails; folder and file
  // must each be owned by a process user and writable by nobody else.
  if (::lstat(Narrow(context_.app_data_root).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
      !IsPrivateTo(folder, context_.process_users)) {
    LOG(ERROR) << "setup refused: its folder may be written by others";
    return false;
  }
  if (::lstat(Narrow(path).c_str(), &file) != 0 || !S_ISREG(file.st_mode) ||
      !IsPrivateTo(file, context_.process_users)) {
    LOG(ERROR) << "setup refused: not a private regular file";
    return false;
  }
  return true;
}

bool CUpdate::RunSetup(const std::wstring& path) {
  // Only the fixed setup name in the data folder is ever run, whatever path the list names.
  if (path != SetupPath()) {
    LOG(ERROR) << "setup refused, not the updater's own download: " << path;
    return false;
  }
  if (!SetupIsSafeToRun(path)) return false;
  // The expected MD5 is the one the last check recorded in the description's SETUP_CONFIG_DAT
  // section, not the value held in this object.
  const UpdateInfoIni description(DescriptionPath(), product_, std::wstring());
  const std::string expected = Narrow(description.RecordedSetupMd5());
  if (!Md5Matches(CMd5().FileMd5(path), expected)) {
    LOG(ERROR) << "setup " << path << " does not match its MD5; removed, not run";
    ::unlink(Narrow(path).c_str());
    return false;
  }
  // The setup counts as started only when StartProgram returns a positive pid.
  return StartProgram(Narrow(path), {}) > 0;
}

void CUpdate::EndKillList() {
  const std::string folder = Narrow(context_.program_dir);
  // The host program is ended first; the program folder and the process users are passed along
  // with each name.
  EndProcessNamed(Narrow(product_), folder, context_.process_users);

  // "kill0", "kill1", ... below "COUNT", in order; read from the section once.
  const std::wstring flags = context_.program_dir + L"/flags.ini";
  const int count = os::GetPrivateProfileInt(L"Kills", L"COUNT", 0, flags);
  std::map<int, std::wstring> names;
  for (const auto& [key, value] : os::GetPrivateProfileSection(L"Kills", flags)) {
    const std::wstring lower = base::ToLowerASCII(key);
    // Keys are compared case-insensitively; a bare "kill" has no index and is skipped.
    if (!lower.starts_with(L"kill") || lower.size() == 4) continue;
    const std::wstring digits = lower.substr(4);
    const int index = WToI(digits);
    // Only canonical indexes below COUNT are kept: with COUNT 3, "kill2" stays but "kill3" and
    // "kill02" do not, and when two keys lower to the same name the first one read wins.
    if (std::to_wstring(index) != digits || index >= count) continue;
    names.emplace(index, value);
  }
  // The map orders the ends by index whatever their order in the file; empty names are skipped.
  for (const auto& [index, name] : names) {
    if (!name.empty()) EndProcessNamed(Narrow(name), folder, context_.process_users);
  }
}

bool CUpdate::StartHostProgram() {
  if (IsElevatedCopy()) {
    LOG(INFO) << "an elevated run does not start the host program";
    return false;
  }
  // With pass-through text "x" the host gets the single argument "update,, x"; with none it gets
  // "update".
  const std::wstring parameters = pass_through_.empty() ? L"update" : L"update,, " + pass_through_;
  LOG(INFO) << "start " << product_ << " with " << parameters;
  const std::wstring host = context_.program_dir + L"/" + product_;
  const pid_t pid = StartProgram(Narrow(host), {Narrow(parameters)});
  // Only a failed start leaves host_started_ false, so a later step of Run may try again.
  if (pid < 0) {
    LOG(INFO) << "启动主程序错误 " << host;
    return false;
  }
  host_started_ = true;
  return true;
}

void CUpdate::Configure(CHttpDownload& download, bool https_required) const {
  // Each download gets the caller's https requirement plus the loopback and certificate settings
  // from server.ini.
  download.SetRule({.https_required = https_required, .allow_loopback_http = allow_loopback_http_});
  download.SetCaFile(Narrow(ca_file_));
}

std::string CUpdate::FetchIpLocation() const {
  if (ip_location_server_.empty()) return {};
  std::wstring url = ip_location_server_;
  while (!url.empty() && url.back() == L'/') url.pop_back();
  CHttpDownload download;
  // This lookup alone does not require https; any failure gives an empty answer, which
  // ParseIpLocation turns into ids 0.
  Configure(download, false);
  download.SetUrl(url + kIpLocationPath);
  download.SetMaxBytes(kMaxIpLocationBytes);
  std::string answer;
  if (!download.Download(&answer)) return {};
  return answer;
}

bool CUpdate::CheckForUpdate() {
  const UpdateInfoIni description(DescriptionPath(), product_,
                                  context_.app_data_root + L"/" + kGrayCacheFileName);
  // The recorded setup is emptied before the download, and the description is evaluated even when
  // the download fails.
  description.WriteSetupConfig({});
  LOG(INFO) << "Check is need update, IsNeedUpdate";
  const uint32_t installed = VersionNumber(version_);
  {
    CHttpDownload download;
    Configure(download, true);
    download.SetUrl(server_);
    download.SetMaxBytes(kMaxDescriptionBytes);
    download.Download(description.path());
  }

  RuleEnvironment rules = context_.rules;
  // The service is asked only when the context supplies no lookup, and AreaAndIspPass calls it
  // only while the gray cache holds no ids.
  if (!rules.ip_location) rules.ip_location = [this] { return FetchIpLocation(); };
  const CheckOutcome outcome = description.Evaluate(installed, rules);
  // A setup is taken only when an update is due and the deciding section had TYPE 1; otherwise
  // empty values are stored in the description and in the fields.
  const SetupChoice setup = outcome.update_due && outcome.setup ? *outcome.setup : SetupChoice{};
  setup_url_ = setup.url;
  setup_cmd_ = setup.cmd;
  setup_md5_ = setup.md5;
  description.WriteSetupConfig(setup);
  // A failed state write is logged but does not change the result.
  if (!WriteUpdaterState(context_.app_data_root + L"/" + kStateFileName, product_, outcome))
    LOG(ERROR) << "cannot write the updater's state file";
  return outcome.update_due;
}

bool CUpdate::DownloadSetup() {
  // The next run installs from the list beside the program; without it a
  // download would only be repeated run after run.
  if (!context_.can_write_folder(context_.program_dir)) {
    LOG(WARNING) << "update not downloaded: cannot write " << pending_list_path_
                 << "; updates need an install the user owns (such as --prefix ~/.local)";
    return false;
  }
  const std::wstring destination = SetupPath();
  // A setup already in place that is private and matches this release's MD5 is reused without
  // downloading.
  if (DownloadedSetupMatches(destination)) {
    LOG(INFO) << "setup " << destination << " of this release already downloaded, used again";
    return RecordPendingSetup(destination);
  }
  // The temporary file is made beside the destination, so the later rename stays within one folder
  // and replaces the setup in one step; mkstemp replaces the X characters.
  std::string temporary = Narrow(destination) + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    PLOG(ERROR) << "cannot create a file for the setup download";
    return false;
  }
  ::close(fd);
  const auto discard = [&temporary] { ::unlink(temporary.c_str()); };

  CHttpDownload download;
  download.SetUrl(setup_url_);
  download.AddHeader(kSetupUserAgent);
  // The setup download is capped at 1 GiB and must use https unless loopback http is allowed.
  download.SetMaxBytes(kMaxSetupBytes);
  Configure(download, true);
  if (!download.Download(base::UTF8ToWide(temporary))) {
    discard();
    return false;
  }
  // The MD5 comes from the deciding section; a mismatch deletes the temporary file.
  if (!Md5Matches(CMd5().FileMd5(base::UTF8ToWide(temporary)), Narrow(setup_md5_))) {
    LOG(INFO) << "download setup file = " << destination << " damage";
    discard();
    return false;
  }
  // The file is made executable for its owner only before it takes the setup's name; any failure
  // here removes the temporary file.
  if (::chmod(temporary.c_str(), 0700) != 0 ||
      ::rename(temporary.c_str(), Narrow(destination).c_str()) != 0) {
    PLOG(ERROR) << "cannot put the setup in place";
    discard();
    return false;
  }
  return RecordPendingSetup(destination);
}

bool CUpdate::DownloadedSetupMatches(const std::wstring& path) const {
  struct stat info {};
  // A missing file is a plain miss; one that exists but fails the privacy or MD5 test is deleted.
  if (::lstat(Narrow(path).c_str(), &info) != 0) return false;
  if (SetupIsSafeToRun(path) && Md5Matches(CMd5().FileMd5(path), Narrow(setup_md5_))) return true;
  LOG(INFO) << "setup " << path << " does not match this release; removed, downloading again";
  if (::unlink(Narrow(path).c_str()) != 0) PLOG(ERROR) << "cannot remove " << path;
  return false;
}

bool CUpdate::RecordPendingSetup(const std::wstring& path) {
  // The list always holds only this one path, and the fields keep it even when writing the list
  // fails.
  setup_paths_ = {path};
  if (!PendingInstallList(pending_list_path_).write(setup_paths_)) {
    LOG(ERROR) << "cannot write " << pending_list_path_;
    return false;
  }
  return true;
}

}  // namespace kavo
