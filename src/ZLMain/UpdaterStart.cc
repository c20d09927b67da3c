/*
 * Builds the updater's parameter text and starts the updater program from the program folder as a
 * detached process.
 */
#include "ZLMain/UpdaterStart.h"

#include <string>
#include <vector>

#include "platform/fundo/logging.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "platform/os/system.h"

namespace {

constexpr wchar_t kUpdaterProgram[] = L"KavoUpdate";
constexpr wchar_t kUpdaterProduct[] = L"vo,,KVUploader";

}  // namespace

std::wstring UpdaterParameters(const std::wstring& text, bool flag) {
  // Example: text "a b" with flag false gives "a b"; with flag true it gives "vo,,KVUploader,,a
  // b".
  if (!text.empty() && !flag) return text;
  std::wstring parameters = kUpdaterProduct;
  if (!text.empty()) parameters += L",," + text;
  return parameters;
}

bool StartUpdater(const std::wstring& text, bool flag) {
  const std::wstring program = os::ProgramDir() + L"/" + kUpdaterProgram;
  // The first argument is the program path itself, followed by the parameter words.
  std::vector<std::string> arguments = {base::WideToUTF8(program)};
  // Empty pieces are dropped, so runs of blanks do not make empty arguments.
  for (const std::wstring& word : base::SplitString(
           UpdaterParameters(text, flag), L" ", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY))
    arguments.push_back(base::WideToUTF8(word));
  if (os::StartDetachedProcess(arguments)) return true;
  LOG(ERROR) << "the updater could not be started";
  return false;
}
