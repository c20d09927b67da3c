/*
 * Decides by parsing, not by pattern: after lowercasing and stripping brackets, the text must
 * parse as IPv4 or IPv6.
 */
#include "platform/os/net_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "platform/fundo/string_util.h"

namespace os {

bool IsLoopbackHost(const std::string& host_text) {
  std::string host = base::ToLowerASCII(host_text);
  if (host == "localhost") return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
  return false;
}

}  // namespace os
