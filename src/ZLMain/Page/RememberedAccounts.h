// The account names the login dialog remembers ("accountList.json" in the
// application-data root): a JSON array of {"name", "timestamp"} in list
// order, at most three names once the dialog has written it.
#pragma once

#include <cstdint>
#include <list>
#include <string>

struct RememberedAccount {
  std::string name;       // UTF-8, as typed
  int64_t timestamp = 0;  // seconds since 1970 of the last sign-in
};

// The usable entries of the file (objects with a non-empty "name"; a missing
// or bad "timestamp" reads 0), newest first; equal timestamps keep file
// order. A missing file gives an empty list; a damaged one is set aside.
std::list<RememberedAccount> load_remembered_accounts(const std::wstring& path);
// Writes the list in its order, indented with tabs, replacing the file. On
// failure os::LastWriteError() tells why.
bool save_remembered_accounts(const std::wstring& path,
                              const std::list<RememberedAccount>& accounts);
// Whether a failed write of the list (`error`, an errno value) is to be told
// now: each cause once, until a write of the list succeeds again.
bool remembered_accounts_failure_to_tell(int error);
// A known name gets the new timestamp in place; a new one goes to the front.
// Then the oldest entries (the first of equal ones) leave until at most three
// remain.
void remember_account(std::list<RememberedAccount>& accounts, const std::string& name, int64_t now);
