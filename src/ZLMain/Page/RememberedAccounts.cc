/*
 * Loads, updates and saves the login dialog's remembered account names as a JSON array.
 * load_remembered_accounts reads the file, keeps the usable entries and sorts them newest first;
 * remember_account records a sign-in and trims the list; save_remembered_accounts writes it back
 * atomically. A process-wide notice object, shared by the save and the failure check, decides
 * which write failures get reported to the user.
 */
#include "ZLMain/Page/RememberedAccounts.h"

#include <json/json.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "ZLUtils/SaveFailure.h"
#include "platform/fundo/logging.h"
#include "platform/os/atomic_file.h"
#include "platform/os/json_util.h"

namespace {

// Bounds the read of the file (64 KiB).
constexpr std::size_t kMaxFileSize = 64 * 1024;
constexpr std::size_t kMaxAccounts = 3;
// The files hold the user's own names: readable by the user only.
constexpr unsigned kFileMode = 0600;
// The key under which the notice tracks this file's write failures.
constexpr char kNoticeName[] = "accountList";

// Built on first use and shared by every save and failure check, so a success clears what the
// failure check has already reported.
SaveFailureNotice& Notice() {
  static SaveFailureNotice notice;
  return notice;
}

}  // namespace

std::list<RememberedAccount> load_remembered_accounts(const std::wstring& path) {
  std::list<RememberedAccount> accounts;
  Json::Value root;
  const os::JsonFileResult result = os::ReadJsonFile(path, kMaxFileSize, &root);
  // A file that parses but is not an array is treated like a damaged one, so it is set aside and
  // not read again.
  if (result == os::JsonFileResult::kDamaged ||
      (result == os::JsonFileResult::kOk && !root.isArray())) {
    LOG(WARNING) << "the remembered accounts cannot be read; the file is set aside";
    os::SetAsideDamagedFile(path);
    return accounts;
  }
  // Any other failed read, such as a missing file, just gives an empty list.
  if (result != os::JsonFileResult::kOk) return accounts;
  for (const Json::Value& item : root) {
    if (!item.isObject()) continue;
    const std::string name = os::JsonString(item, "name");
    if (name.empty()) continue;
    // A negative timestamp is clamped to 0 below, so it sorts among the oldest.
    const int64_t timestamp = os::JsonInt64(os::JsonMember(item, "timestamp")).value_or(0);
    accounts.push_back({name, std::max<int64_t>(timestamp, 0)});
  }
  // std::list::sort is stable, so entries with equal timestamps keep their file order.
  accounts.sort([](const RememberedAccount& a, const RememberedAccount& b) {
    return a.timestamp > b.timestamp;
  });
  return accounts;
}

bool remembered_accounts_failure_to_tell(int error) {
  return Notice().ShouldTell(kNoticeName, error);
}

bool save_remembered_accounts(const std::wstring& path,
                              const std::list<RememberedAccount>& accounts) {
  Json::Value root(Json::arrayValue);
  for (const RememberedAccount& account : accounts) {
    Json::Value item(Json::objectValue);
    item["name"] = account.name;
    item["timestamp"] = static_cast<Json::UInt64>(account.timestamp);
    root.append(item);
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  const std::string text = Json::writeString(builder, root) + "\n";
  // A success clears the recorded failures, so a later failure is reported again.
  if (os::WriteFileAtomically(path, text, kFileMode)) {
    Notice().Succeeded(kNoticeName);
    return true;
  }
  LOG(WARNING) << "the remembered accounts could not be written";
  return false;
}

void remember_account(std::list<RememberedAccount>& accounts, const std::string& name,
                      int64_t now) {
  const auto known = std::find_if(accounts.begin(), accounts.end(),
                                  [&](const RememberedAccount& a) { return a.name == name; });
  // Removes one entry with the smallest timestamp.
  const auto dropOldest = [&accounts] {
    // min_element finds the first of equal timestamps.
    accounts.erase(std::min_element(accounts.begin(), accounts.end(),
                                    [](const RememberedAccount& a, const RememberedAccount& b) {
                                      return a.timestamp < b.timestamp;
                                    }));
  };
  // A known name keeps its place in the list, so the list is not newest first afterwards; for
  // example, updating the last of five file entries leaves it last and drops the two oldest of the
  // others.
  if (known != accounts.end()) {
    known->timestamp = now;
    while (accounts.size() > kMaxAccounts) dropOldest();
    return;
  }
  // A longer list from the file loses all its oldest names beyond the three.
  while (accounts.size() >= kMaxAccounts) dropOldest();
  accounts.push_front({name, now});
}
