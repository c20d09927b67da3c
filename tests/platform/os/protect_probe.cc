// Protects and opens values for the keyring tests, one process per profile
// (the keyring's connection and the key are kept for the process). Reads
// lines from standard input and answers each on standard output:
//   protect TEXT     -> the stored form, or "FAIL"
//   unprotect STORED -> "OK TEXT", or "FAIL"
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
    if (command == "protect" && os::ProtectData(argument, &answer)) {
      std::cout << answer << std::endl;
    } else if (command == "unprotect" && os::UnprotectData(argument, &answer)) {
      std::cout << "OK " << answer << std::endl;
    } else if (command == "mapped") {
      std::cout << (Mapped(argument) ? "yes" : "no") << std::endl;
    } else {
      std::cout << "FAIL" << std::endl;
    }
  }
  // libsecret keeps its connection for the life of the process.
  ::_exit(0);
}
