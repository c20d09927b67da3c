// The updater's command line: fields separated by ",,", the second naming the
// product, later ones passed on to the host program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavo {

// What the main window passes on a forced update: the word, one blank, the product.
inline constexpr std::wstring_view kForceUpdatePrefix = L"FORCEUPDATE ";

struct UpdaterCommandLine {
  std::wstring product;
  // Every field after the product, each followed by one blank; empty when none.
  std::wstring pass_through;
  // The first field when there were two or more ("vo", "RUNAS_SILENT").
  std::wstring first_field;
};

// Cuts `text` at every ",," and drops the empty pieces.
std::vector<std::wstring> SplitUpdaterFields(std::wstring_view text);

// Product names name files and sections: [A-Za-z0-9_.-]{1,64}, and neither "." nor "..".
bool IsValidProductName(std::wstring_view name);

// The arguments after the program name, joined by one blank, as one text.
std::wstring JoinArguments(int argc, const char* const* argv);

// The folder of a last argument "--data-dir=<folder>" (as an elevated copy is
// started), which is then dropped from `argc`; empty when there is none.
std::wstring TakeDataDirArgument(int* argc, const char* const* argv);

// Nothing when there is no field or the product name is not acceptable.
std::optional<UpdaterCommandLine> ParseUpdaterCommandLine(std::wstring_view text);

}  // namespace kavo
