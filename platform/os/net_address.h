// Facts about network addresses as text.
#pragma once

#include <string>

namespace os {

// "localhost", 127.0.0.0/8 or ::1 (also written as an IPv4-mapped address),
// any letter case, an IPv6 address in brackets or not.
bool IsLoopbackHost(const std::string& host);

}  // namespace os
