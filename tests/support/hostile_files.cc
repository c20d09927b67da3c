/*
 * Builds hostile and damaged inputs for reader tests and checks what the reader did with them.
 * PlantHostile and PlantDamage clear the target first and create one case; SetAside and
 * DamageSetAside then look for the "<path>.bad" sibling the reader is expected to leave. Each case
 * table is built on first call and returned by reference.
 */
#include "tests/support/hostile_files.h"

#include <sys/stat.h>

#include <stdexcept>
#include <system_error>

#include "tests/support/test_environment.h"

namespace zl::test {

namespace fs = std::filesystem;

const std::vector<HostileCase>& HostileCases() {
  static const std::vector<HostileCase> cases = {
      {"deep nesting", Hostile::kDeepNesting},
      {"2^64", Hostile::kInteger2p64},
      {"1e19", Hostile::kFloat1e19},
      {"wrong types", Hostile::kWrongTypes},
      {"folder", Hostile::kFolder},
      {"FIFO", Hostile::kFifo},
      {"/dev/zero", Hostile::kDevZero},
  };
  return cases;
}

std::string WithNumber(const HostileShape& shape, const std::string& number) {
  std::string text = shape.numbers;
  for (std::size_t at = text.find("@N"); at != std::string::npos; at = text.find("@N", at)) {
    text.replace(at, 2, number);
    // Scanning resumes after the inserted number, so a number containing "@N" is never rescanned;
    // "[@N,@N]" with "1e19" gives "[1e19,1e19]".
    at += number.size();
  }
  return text;
}

void PlantHostile(const fs::path& path, Hostile kind, const HostileShape& shape) {
  // The error code lets a missing path pass quietly.
  std::error_code ignored;
  fs::remove_all(path, ignored);
  fs::create_directories(path.parent_path());
  switch (kind) {
    case Hostile::kDeepNesting:
      WriteTextFile(path, std::string(1000, '['));
      return;
    case Hostile::kInteger2p64:
      WriteTextFile(path, WithNumber(shape, "18446744073709551616"));
      return;
    case Hostile::kFloat1e19:
      WriteTextFile(path, WithNumber(shape, "1e19"));
      return;
    case Hostile::kWrongTypes:
      WriteTextFile(path, shape.wrong_types);
      return;
    case Hostile::kFolder:
      fs::create_directories(path / "inner");
      return;
    case Hostile::kFifo:
      if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
      return;
    case Hostile::kDevZero:
      fs::create_symlink("/dev/zero", path);
      return;
    case Hostile::kHuge:
      WriteTextFile(path, "{");
      // Growing the one-byte file to 1073741824 bytes leaves "{" followed by zeros, sparse where
      // the filesystem supports holes.
      fs::resize_file(path, 1ull << 30);
      return;
  }
}

bool SetAside(const fs::path& path) {
  std::error_code ignored;
  // symlink_status looks at a link itself, so an aside that is a link to /dev/zero counts.
  return fs::exists(fs::symlink_status(fs::path(path.string() + ".bad"), ignored));
}

const std::vector<DamageCase>& DamageCases() {
  static const std::vector<DamageCase> cases = {
      {"empty", "", OlderAside::kNone},
      {"garbage", "\x01garbage{", OlderAside::kNone},
      {"folder", nullptr, OlderAside::kNone},
      {"folder over an older .bad folder", nullptr, OlderAside::kFolder},
      {"folder over an older .bad file", nullptr, OlderAside::kFile},
      {"garbage over an older .bad folder", "{not json", OlderAside::kFolder},
  };
  return cases;
}

void PlantDamage(const fs::path& path, const DamageCase& damage) {
  const fs::path aside = path.string() + ".bad";
  fs::remove_all(path);
  fs::remove_all(aside);
  if (damage.older == OlderAside::kFile) WriteTextFile(aside, "older");
  if (damage.older == OlderAside::kFolder) WriteTextFile(aside / "older" / "older.json", "{}");
  // An empty string is still text and makes an empty file; only null makes a folder.
  if (damage.text) {
    WriteTextFile(path, damage.text);
  } else {
    fs::create_directories(path / "inner");
  }
}

bool DamageSetAside(const fs::path& path, const DamageCase& damage) {
  const fs::path aside = path.string() + ".bad";
  std::error_code ignored;
  // An "older" entry still inside the aside means the older folder copy was not replaced.
  if (fs::exists(aside / "older", ignored)) return false;
  return damage.text ? fs::is_regular_file(aside, ignored) && ReadTextFile(aside) == damage.text
                     : fs::is_directory(aside / "inner", ignored);
}

}  // namespace zl::test
