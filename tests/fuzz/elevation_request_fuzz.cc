// The elevation helper's request: any text parsed as the helper parses it;
// a request that parses is built again from its parts and must parse to the
// same parts, and every value survives encoding (white space of any kind is
// sent as "+" and so comes back as a blank).
#include <algorithm>
#include <string>

#include "platform/kavoservice/request.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string BlanksForSpaces(std::string_view text) {
  std::string result(text);
  std::replace_if(
      result.begin(), result.end(),
      [](char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }, ' ');
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zl::fuzz::Check;
  const std::string_view text = zl::fuzz::AsText(data, size);
  kavoservice::DecodeValue(text);
  const std::optional<std::string> decoded =
      kavoservice::DecodeValue(kavoservice::EncodeValue(text));
  Check(decoded && *decoded == BlanksForSpaces(text), "a value does not survive encoding");
  const std::optional<kavoservice::RunRequest> request = kavoservice::ParseRunRequest(text);
  if (!request) return 0;
  const std::optional<kavoservice::RunRequest> rebuilt = kavoservice::ParseRunRequest(
      kavoservice::BuildRunRequest(request->program, request->arguments));
  Check(rebuilt && rebuilt->program == BlanksForSpaces(request->program) &&
            rebuilt->arguments == BlanksForSpaces(request->arguments),
        "a rebuilt request parses otherwise");
  return 0;
}
