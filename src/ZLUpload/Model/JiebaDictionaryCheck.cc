#include "ZLUpload/Model/JiebaDictionaryCheck.h"

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/fundo/file_util.h"

namespace {

// The shipped files are a few MiB each.
constexpr std::size_t kMaxDictionarySize = 64u << 20;
constexpr std::size_t kHmmStates = 4;

// The segmenter's split: every separator starts a new field, so two in a row
// give an empty one, and one at the end gives none.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) {
      fields.push_back(text.substr(start));
      break;
    }
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// Every line as getline gives it (no empty line after a final newline).
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

double Number(std::string_view field) { return std::atof(std::string(field).c_str()); }

bool IsOneUtf8Character(std::string_view text) {
  if (text.empty()) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80                   ? 1
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5 ? 4
                                                           : 0;
  if (length == 0 || text.size() != length) return false;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
  return true;
}

// "word weight tag" on every line, every weight above 0.
bool MainDictionaryOk(std::string_view text) {
  double sum = 0;
  const std::vector<std::string_view> lines = Lines(text);
  for (const std::string_view line : lines) {
    const std::vector<std::string_view> fields = Split(line, " ");
    if (fields.size() != 3) return false;
    const double weight = Number(fields[1]);
    if (!(weight > 0) || !std::isfinite(weight)) return false;
    sum += weight;
  }
  return !lines.empty() && sum > 0 && std::isfinite(sum);
}

std::string_view Trim(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
}

// Emission line: "c:p,c:p,..." with one character before each colon.
bool EmissionsOk(std::string_view line) {
  for (const std::string_view item : Split(line, ",")) {
    const std::vector<std::string_view> pair = Split(item, ":");
    if (pair.size() != 2 || !IsOneUtf8Character(pair[0])) return false;
  }
  return true;
}

// Blank and "#" lines skipped: the start line and four transition lines of
// four numbers each, then four emission lines.
bool HmmModelOk(std::string_view text) {
  std::vector<std::string_view> lines;
  for (const std::string_view raw : Lines(text)) {
    const std::string_view line = Trim(raw);
    if (!line.empty() && line.front() != '#') lines.push_back(line);
  }
  if (lines.size() < 1 + kHmmStates + kHmmStates) return false;
  for (std::size_t i = 0; i < 1 + kHmmStates; ++i)
    if (Split(lines[i], " ").size() != kHmmStates) return false;
  for (std::size_t i = 1 + kHmmStates; i < 1 + 2 * kHmmStates; ++i)
    if (!EmissionsOk(lines[i])) return false;
  return true;
}

// "word idf" lines (others are skipped); the mean over all lines above 0.
bool IdfTableOk(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  double sum = 0;
  for (const std::string_view line : lines) {
    const std::vector<std::string_view> fields = Split(line, " ");
    if (fields.size() == 2) sum += Number(fields[1]);
  }
  return !lines.empty() && sum > 0 && std::isfinite(sum);
}

}  // namespace

std::string FindJiebaDictionaryFault(const std::array<std::string, 5>& paths) {
  std::array<std::string, 5> texts;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (base::ReadRegularFile(paths[i], kMaxDictionarySize, &texts[i]) !=
            base::FileReadResult::kOk ||
        texts[i].empty())
      return "cannot read " + paths[i];
  }
  // The segmenter splits the user dictionary's path into several at '|' and ';'.
  if (paths[2].find_first_of("|;") != std::string::npos) return "unusable path " + paths[2];
  if (!MainDictionaryOk(texts[0])) return "malformed dictionary " + paths[0];
  if (!HmmModelOk(texts[1])) return "malformed model " + paths[1];
  if (!IdfTableOk(texts[3])) return "malformed table " + paths[3];
  return {};
}
