// The machine id both device-id libraries derive from; not exported.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace devid {

// The trimmed content of $DEVID_MACHINE_ID_FILE when that is set, else of
// /etc/machine-id, else of /var/lib/dbus/machine-id. Nothing when empty or
// unreadable.
std::optional<std::string> ReadMachineId();

// Lower-case hex SHA-256 of `salt` + `machine_id`.
std::string SaltedHash(std::string_view salt, std::string_view machine_id);

}  // namespace devid
