// A peer of the client's instance socket that connects, sends some bytes and
// then stalls: the listener must neither wait for it nor keep it for ever.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace zl::test {

// The connected socket, or -1.
inline int ConnectAndStall(const std::filesystem::path& path, const std::string& bytes) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      (!bytes.empty() && write(fd, bytes.data(), bytes.size()) < 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace zl::test
