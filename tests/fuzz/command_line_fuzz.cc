// The launch command line: argv as main() gets it (parts split at NUL bytes),
// the launch command read from it, the text a later start forwards and its
// re-reading by the running client, which must give back the same switches,
// arguments and command.
#include <string>
#include <vector>

#include "ZLUtils/ParseCommandLine.h"
#include "platform/fundo/command_line.h"
#include "platform/fundo/strings.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<std::string> ArgvOf(std::string_view input) {
  std::vector<std::string> argv{"KVUploader"};
  while (!input.empty()) {
    const std::size_t nul = input.find('\0');
    argv.emplace_back(input.substr(0, nul));
    if (nul == std::string_view::npos) break;
    input.remove_prefix(nul + 1);
  }
  return argv;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = zl::fuzz::AsText(data, size);
  const std::vector<std::string> argv = ArgvOf(input);
  std::vector<const char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(argument.c_str());
  const base::CommandLine sender(static_cast<int>(pointers.size()), pointers.data());
  ParseCommandLine direct(sender);
  direct.GetFirstExistingPath();

  // What a later start forwards, read back as the running client does.
  const std::wstring forwarded = sender.GetArgumentsString();
  const base::CommandLine received = base::CommandLine::FromString(L"KVUploader " + forwarded);
  using zl::fuzz::Check;
  Check(received.GetSwitches() == sender.GetSwitches(), "forwarded switches differ");
  Check(received.GetArgs() == sender.GetArgs(), "forwarded arguments differ");
  ParseCommandLine reparsed(sender);
  reparsed.Reparse(forwarded.c_str());
  Check(reparsed.GetCommand() == direct.GetCommand(), "forwarded command differs");
  Check(reparsed.GetPathCount() == direct.GetPathCount(), "forwarded paths differ");

  // Any text handed to Reparse, and any text read as a whole command line.
  const std::wstring text = base::UTF8ToWide(input);
  reparsed.Reparse(text.c_str());
  reparsed.ForEachExistingPath([](const wchar_t*) {});
  base::CommandLine::FromString(text).GetCommandLineString();
  return 0;
}
