// Protects and opens values for the keyring tests, one process per profile
// (the keyring's connection and the key are kept for the process). Reads
// lines from standard input and answers each on standard output:
//   protect TEXT     -> the stored form, or "FAIL"
//   unprotect STORED -> "OK TEXT", or "FAIL"
//   protect-for PURPOSE TEXT, unprotect-for PURPOSE STORED: the same for a
//                       purpose
//   renew PURPOSE    -> the errno value RenewProtectionKey answered
//   mapped NAME      -> "yes" when a library whose file name starts with NAME
//                       is mapped, else "no"
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>

#include "platform/os/protect.h"

bool Mapped(const std::string& prefix) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0)
      return true;
  }
  return false;
}

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    std::string answer;
    // For the purpose commands: the purpose, then the rest.
    const auto second = argument.find(' ');
    const std::string purpose = argument.substr(0, second);
    const std::string rest = second == std::string::npos ? "" : argument.substr(second + 1);
    if (command == "protect" && os::ProtectData(argument, &answer)) {
      std::cout << answer << std::endl;
    } else if (command == "unprotect" && os::UnprotectData(argument, &answer)) {
      std::cout << "OK " << answer << std::endl;
    } else if (command == "protect-for" && os::ProtectData(rest, &answer, purpose)) {
      std::cout << answer << std::endl;
    } else if (command == "unprotect-for" && os::UnprotectData(rest, &answer, purpose)) {
      std::cout << "OK " << answer << std::endl;
    } else if (command == "renew") {
      std::cout << os::RenewProtectionKey(argument) << std::endl;
    } else if (command == "mapped") {
      std::cout << (Mapped(argument) ? "yes" : "no") << std::endl;
    } else {
      std::cout << "FAIL" << std::endl;
    }
  }
  // libsecret keeps its connection for the life of the process.
  ::_exit(0);
}
