// The base library's JSON reader, with every option set, and the writer on
// what it read: written text must read back.
#include <string>

#include "platform/fundo/json_reader.h"
#include "platform/fundo/json_writer.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = zl::fuzz::AsText(data, size);
  constexpr int kOptions[] = {
      base::JSON_PARSE_RFC, base::JSON_ALLOW_TRAILING_COMMAS, base::JSON_REPLACE_INVALID_CHARACTERS,
      base::JSON_ALLOW_TRAILING_COMMAS | base::JSON_REPLACE_INVALID_CHARACTERS};
  for (const int options : kOptions) {
    int error = 0;
    std::string message;
    const std::unique_ptr<base::Value> value =
        base::JSONReader::ReadAndReturnError(text, options, &error, &message);
    if (!value) continue;
    std::string written;
    if (!base::JSONWriter::Write(*value, &written)) continue;
    zl::fuzz::Check(base::JSONReader::Read(written, base::JSON_PARSE_RFC) != nullptr,
                    "written JSON does not read back");
  }
  return 0;
}
