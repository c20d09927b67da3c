// Hostile things to put where a program expects one of its JSON files, for
// table tests over every reader: deep nesting, numbers past 64 bits, wrong
// member types, and a folder, FIFO, /dev/zero or a sparse 1 GiB file in the
// file's place.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zl::test {

enum class Hostile {
  kDeepNesting,  // 1,000 "["
  kInteger2p64,  // 18446744073709551616 in every number's place
  kFloat1e19,    // 1e19 in every number's place
  kWrongTypes,   // the reader's own document with members of the wrong type
  kFolder,
  kFifo,
  kDevZero,  // a link to /dev/zero
  kHuge,     // a sparse file of 1 GiB
};

// The reader's document in two forms: `numbers` holds "@N" wherever a number
// goes, and `wrong_types` has the right members with the wrong types.
struct HostileShape {
  std::string numbers;
  std::string wrong_types;
};

struct HostileCase {
  const char* name;
  Hostile kind;
};

// Every case, in a fixed order.
const std::vector<HostileCase>& HostileCases();

// Puts the hostile thing at `path`, replacing what is there and making its
// folder.
void PlantHostile(const std::filesystem::path& path, Hostile kind, const HostileShape& shape);

// The shape's `numbers` with "@N" replaced by `number`.
std::string WithNumber(const HostileShape& shape, const std::string& number);

// True when `path` is what PlantHostile put there set aside: "<path>.bad".
bool SetAside(const std::filesystem::path& path);

// A damaged file in turn: `text` in its place, or a folder holding "inner"
// (null text), found where an older damaged copy "<path>.bad" may already be
// set aside (a file, or a folder holding "older").
enum class OlderAside { kNone, kFile, kFolder };
struct DamageCase {
  const char* name;
  const char* text;
  OlderAside older;
};

// Empty, garbage, a folder, and a folder or garbage over an older copy.
const std::vector<DamageCase>& DamageCases();
// Puts the damage at `path` (removing what was there and at "<path>.bad").
void PlantDamage(const std::filesystem::path& path, const DamageCase& damage);
// Whether the damage now stands whole in "<path>.bad", in place of any older copy.
bool DamageSetAside(const std::filesystem::path& path, const DamageCase& damage);

}  // namespace zl::test
