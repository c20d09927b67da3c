/*
 * Runs a template's Lua script in a bounded interpreter and turns what it defines into SceneParams
 * and per-photo PhotoMotion values. Load reads the file, builds a State whose allocator caps
 * memory and whose count hook stops long runs, opens a reduced library set, runs the chunk, then
 * reads the global scene table through TableReader, which range-checks fields and keeps the first
 * error. The interpreter is kept in state_ so Motions can later call the global photo function
 * once per photo and read each answer the same way. Script runs go through State::Call, which
 * resets budgets before and raises the memory cap for reading after.
 */
#include "platform/trimora/scene_script.h"

#include <lua.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/fundo/file_util.h"
#include "platform/fundo/strings.h"

namespace trimora {

namespace {

using Clock = std::chrono::steady_clock;

// The hook fires every 1000 VM instructions, so counts are exact to 1000 and the clock is read
// once per 1000 instructions.
constexpr int kHookEvery = 1000;               // instructions between hook calls
// 50,000,000 instructions is 50,000 hook calls.
constexpr long kMaxInstructions = 50'000'000;  // per call into the script
constexpr auto kMaxRunTime = std::chrono::milliseconds(500);
// Reading the results back may create a few key strings.
constexpr std::size_t kReadHeadroom = 1u << 20;
// Going past either limit fails the load rather than truncating.
constexpr int kMaxSubtitles = 64;
constexpr std::size_t kMaxTextBytes = 4096;

struct LuaClose {
  void operator()(lua_State* L) const { lua_close(L); }
};

// Reads a regular file of at most `limit` bytes.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit,
                                         std::string* error) {
  // Any result besides kOk or kTooLarge reports an unreadable file.
  std::string text;
  switch (base::ReadRegularFile(path, limit, &text)) {
    case base::FileReadResult::kOk:
      return text;
    case base::FileReadResult::kTooLarge:
      *error = "file too large";
      return std::nullopt;
    default:
      *error = "not a readable file";
      return std::nullopt;
  }
}

// Keeps the trailing slash so a file name can be appended; a path with no slash gives an empty
// folder.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Reads fields of the table on top of the stack; the first problem is kept.
class TableReader {
 public:
  TableReader(lua_State* L, std::string* error) : L_(L), error_(error) {}

  // ok() means the shared error string is empty, so callers clear it before reading, as Load and
  // Motions do.
  bool ok() const { return error_->empty(); }
  void Fail(const std::string& what) {
    if (error_->empty()) *error_ = what;
  }

  // Pushes field `key` of the table at `index` when it is a table; false (and
  // nothing pushed) when missing; an error when of another type.
  bool PushTable(int index, const char* key) {
    // Callers pass -1: the index is resolved before the field is pushed, and each reader pops what
    // it pushed, so -1 keeps naming the same table.
    const int type = lua_getfield(L_, index, key);
    if (type == LUA_TTABLE) return true;
    lua_pop(L_, 1);
    if (type != LUA_TNIL) Fail(std::string(key) + " must be a table");
    return false;
  }

  // Nil leaves *out as it was; NaN, infinities and values outside the inclusive range fail.
  void Number(int index, const char* key, double low, double high, double* out) {
    const int type = lua_getfield(L_, index, key);
    if (type == LUA_TNUMBER) {
      const double value = lua_tonumber(L_, -1);
      if (std::isfinite(value) && value >= low && value <= high) {
        *out = value;
      } else {
        Fail(std::string(key) + " out of range");
      }
    } else if (type != LUA_TNIL) {
      Fail(std::string(key) + " must be a number");
    }
    lua_pop(L_, 1);
  }

  template <typename T>
  void Integer(int index, const char* key, int64_t low, int64_t high, T* out) {
    const int type = lua_getfield(L_, index, key);
    if (type == LUA_TNUMBER) {
      int is_integer = 0;
      const lua_Integer value = lua_tointegerx(L_, -1, &is_integer);
      if (!is_integer) {
        Fail(std::string(key) + " must be an integer");
      } else if (value < low || value > high) {
        Fail(std::string(key) + " out of range");
      } else {
        *out = static_cast<T>(value);
      }
    } else if (type != LUA_TNIL) {
      Fail(std::string(key) + " must be an integer");
    }
    lua_pop(L_, 1);
  }

  void Float(int index, const char* key, double low, double high, float* out) {
    // Seeded with the current value so a missing field keeps the default.
    double value = *out;
    Number(index, key, low, high, &value);
    *out = static_cast<float>(value);
  }

  // Only real strings are taken; numbers are not converted.
  void String(int index, const char* key, std::string* out) {
    const int type = lua_getfield(L_, index, key);
    if (type == LUA_TSTRING) {
      std::size_t length = 0;
      const char* text = lua_tolstring(L_, -1, &length);
      if (length > kMaxTextBytes) {
        Fail(std::string(key) + " too long");
      } else {
        out->assign(text, length);
      }
    } else if (type != LUA_TNIL) {
      Fail(std::string(key) + " must be a string");
    }
    lua_pop(L_, 1);
  }

 private:
  lua_State* L_;
  std::string* error_;
};

// A missing pose keeps zoom 1 at the centre; zoom must lie in 0.25..4, x and y in -1..1. The final
// pop drops the table PushTable pushed.
void ReadPose(TableReader& reader, lua_State* L, const char* key, PhotoPose* pose) {
  if (!reader.PushTable(-1, key)) return;
  reader.Float(-1, "zoom", 0.25, 4, &pose->zoom);
  reader.Float(-1, "x", -1, 1, &pose->x);
  reader.Float(-1, "y", -1, 1, &pose->y);
  lua_pop(L, 1);
}

// Names are case-sensitive.
std::optional<Transition> ParseTransition(const std::string& name) {
  if (name == "none") return Transition::kNone;
  if (name == "fade") return Transition::kFade;
  if (name == "slide") return Transition::kSlide;
  if (name == "zoom") return Transition::kZoom;
  return std::nullopt;
}

void ReadSubtitles(TableReader& reader, lua_State* L, std::vector<MVSubtitle>* out) {
  // Raw length and raw reads ignore metamethods; more than 64 entries fails before any is read.
  const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, -1));
  if (count > kMaxSubtitles) return reader.Fail("too many subtitles");
  for (lua_Integer i = 1; i <= count && reader.ok(); ++i) {
    // Holes or non-table items fail the list.
    if (lua_rawgeti(L, -1, i) != LUA_TTABLE) {
      lua_pop(L, 1);
      return reader.Fail("a subtitle must be a table");
    }
    MVSubtitle subtitle;
    std::string font;
    reader.String(-1, "text", &subtitle.text);
    reader.String(-1, "fontName", &font);
    subtitle.fontName = base::UTF8ToWide(font);
    reader.Integer(-1, "fontSize", 4, 400, &subtitle.fontSize);
    reader.Integer(-1, "color", 0, 0xFFFFFFFFll, &subtitle.color);
    // 0..9 matches the anchors PlaceSubtitle handles.
    reader.Integer(-1, "anchor", 0, 9, &subtitle.anchor);
    reader.Float(-1, "relX", 0, 1, &subtitle.relX);
    reader.Float(-1, "relY", 0, 1, &subtitle.relY);
    lua_pop(L, 1);
    out->push_back(std::move(subtitle));
  }
}

// A title picture's name: one plain file name inside the template's folder.
bool ValidImageName(const std::string& name) {
  // Rejects slashes, "." and ".." and NULs, so the joined path names a file directly in the
  // script's folder.
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." &&
         name.find('\0') == std::string::npos;
}

}  // namespace

struct SceneScript::State {
  // Bytes currently allocated, against `limit`, the cap on growth.
  std::size_t used = 0;
  std::size_t limit = kMemoryLimit;
  long instructions = 0;
  Clock::time_point deadline;
  std::unique_ptr<lua_State, LuaClose> lua;
  bool has_photo_function = false;

  // Lua's allocator contract: a null ptr asks for a new block, new_size 0 frees. Only growth is
  // refused, so Lua can still shrink or free above the cap; e.g. used 8,388,500 growing a 100 byte
  // block to 300 reaches 8,388,700 > 8,388,608 and fails.
  static void* Allocate(void* ud, void* ptr, std::size_t old_size, std::size_t new_size) {
    auto* state = static_cast<State*>(ud);
    if (!ptr) old_size = 0;  // then old_size names the kind of object
    if (new_size == 0) {
      std::free(ptr);
      state->used -= old_size;
      return nullptr;
    }
    if (new_size > old_size && state->used - old_size + new_size > state->limit) return nullptr;
    void* moved = std::realloc(ptr, new_size);
    // A failed realloc leaves the old block and `used` unchanged.
    if (moved) state->used = state->used - old_size + new_size;
    return moved;
  }

  // Reads the State pointer Load stored in the extra space.
  static State* From(lua_State* L) { return *static_cast<State**>(lua_getextraspace(L)); }

  static void Hook(lua_State* L, lua_Debug*) {
    State* state = From(L);
    state->instructions += kHookEvery;
    if (state->instructions > kMaxInstructions || Clock::now() > state->deadline) {
      // luaL_error unwinds to the enclosing lua_pcall, which then fails with this message.
      luaL_error(L, "script ran too long");
    }
  }

  // Starts a bounded call: memory back to the cap, fresh budgets.
  void BeginCall() {
    // Drops the cap back to 8 MiB after a read raised it.
    limit = kMemoryLimit;
    instructions = 0;
    deadline = Clock::now() + kMaxRunTime;
  }
  // Raises the cap to 9 MiB so reading results can still push key strings.
  void EndCall() { limit = kMemoryLimit + kReadHeadroom; }

  // Runs the function and its arguments on the stack; the error text on failure.
  bool Call(int arguments, int results, std::string* error) {
    BeginCall();
    // On success the results stay on the stack for the caller.
    const int status = lua_pcall(lua.get(), arguments, results, 0);
    EndCall();
    if (status == LUA_OK) return true;
    const char* message =
        lua_type(lua.get(), -1) == LUA_TSTRING ? lua_tostring(lua.get(), -1) : nullptr;
    *error = status == LUA_ERRMEM ? "out of memory" : (message ? message : "script error");
    lua_pop(lua.get(), 1);
    return false;
  }
};

namespace {

// Runs as a C function through Call, so failures while opening libraries are caught and bounded
// like script code.
int OpenSandbox(lua_State* L) {
  luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
  luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
  luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
  luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
  // luaL_requiref leaves each library table on the stack; they are already globals.
  lua_settop(L, 0);
  for (const char* name : {"load", "loadfile", "dofile", "require", "setmetatable", "getmetatable",
                           "collectgarbage"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  return 0;
}

}  // namespace

SceneScript::SceneScript() = default;

SceneScript::~SceneScript() = default;

bool SceneScript::Load(const std::string& utf8_path, std::string* error) {
  error->clear();
  // Drops the interpreter, so Motions then returns default motions.
  if (utf8_path.empty()) {
    state_.reset();
    params_ = SceneParams{};
    return true;
  }
  const std::optional<std::string> text = ReadSmallFile(utf8_path, kMaxScriptBytes, error);
  if (!text) return false;

  // Built locally, so any failure below leaves state_ and params_ untouched.
  auto state = std::make_unique<State>();
  // The State must exist before lua_newstate, whose first allocations go through it.
  lua_State* L = lua_newstate(&State::Allocate, state.get());
  if (!L) {
    *error = "no memory for the script";
    return false;
  }
  state->lua.reset(L);
  *static_cast<State**>(lua_getextraspace(L)) = state.get();
  // Installed before any script code runs.
  lua_sethook(L, &State::Hook, LUA_MASKCOUNT, kHookEvery);

  lua_pushcfunction(L, &OpenSandbox);
  if (!state->Call(0, 0, error)) return false;
  // Text chunks only: precompiled code is refused.
  state->BeginCall();
  // Mode "t" refuses precompiled chunks; the "=" name is used as is in error messages.
  const int loaded = luaL_loadbufferx(L, text->data(), text->size(), "=template.lua", "t");
  state->EndCall();
  if (loaded != LUA_OK) {
    *error = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "script does not load";
    return false;
  }
  // Runs the chunk, which defines scene and photo as globals.
  if (!state->Call(0, 0, error)) return false;

  SceneParams params;
  TableReader reader(L, error);
  if (lua_getglobal(L, "scene") != LUA_TTABLE) {
    *error = "the script sets no scene table";
    return false;
  }
  // E.g. photoDuration must lie in 100..600000 ms.
  reader.Integer(-1, "width", 16, 7680, &params.width);
  reader.Integer(-1, "height", 16, 4320, &params.height);
  reader.Float(-1, "fps", 1, 120, &params.fps);
  reader.Integer(-1, "photoDuration", 100, 600000, &params.photoDuration);
  reader.Integer(-1, "transitionDuration", 0, 600000, &params.transitionDuration);
  reader.Integer(-1, "tint", 0, 0xFFFFFFFFll, &params.tint);
  if (reader.ok() && reader.PushTable(-1, "title")) {
    std::string image;
    reader.String(-1, "image", &image);
    reader.Integer(-1, "duration", 0, 600000, &params.titleDuration);
    if (reader.ok() && reader.PushTable(-1, "subtitles")) {
      ReadSubtitles(reader, L, &params.titleSubtitles);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    if (!image.empty()) {
      if (ValidImageName(image)) {
        // E.g. "/t/x/template.lua" with "title.png" gives "/t/x/title.png".
        params.titleImage = FolderOf(utf8_path) + image;
      } else {
        reader.Fail("title image must be a file name of the template's folder");
      }
    }
  }
  // Pops the scene table.
  lua_pop(L, 1);
  // E.g. photoDuration 5000 allows up to 2500; 3000 fails.
  if (reader.ok() && params.transitionDuration * 2 > params.photoDuration) {
    reader.Fail("transitionDuration longer than half a photo");
  }
  if (!reader.ok()) return false;
  // Records presence only; Motions looks photo up by name on each call.
  state->has_photo_function = lua_getglobal(L, "photo") == LUA_TFUNCTION;
  lua_pop(L, 1);

  state_ = std::move(state);
  params_ = std::move(params);
  return true;
}

bool SceneScript::Motions(int count, std::vector<PhotoMotion>* out, std::string* error) {
  error->clear();
  // Filled with defaults first, so with no script or function every photo fades without moving; a
  // negative count gives none.
  out->assign(static_cast<std::size_t>(std::max(count, 0)), PhotoMotion{});
  if (!state_ || !state_->has_photo_function) return true;
  lua_State* L = state_->lua.get();
  TableReader reader(L, error);
  for (int i = 0; i < count; ++i) {
    lua_getglobal(L, "photo");
    // Arguments: i from 1, the count, and the scene's width and height.
    lua_pushinteger(L, i + 1);
    lua_pushinteger(L, count);
    lua_pushinteger(L, params_.width);
    lua_pushinteger(L, params_.height);
    // On failure the entries after i keep their defaults.
    if (!state_->Call(4, 1, error)) return false;
    if (lua_type(L, -1) != LUA_TTABLE) {
      lua_pop(L, 1);
      *error = "photo must return a table";
      return false;
    }
    PhotoMotion& motion = (*out)[static_cast<std::size_t>(i)];
    std::string transition;
    reader.String(-1, "transition", &transition);
    // A missing or empty transition keeps fade.
    if (!transition.empty()) {
      const std::optional<Transition> parsed = ParseTransition(transition);
      if (parsed) {
        motion.transition = *parsed;
      } else {
        reader.Fail("unknown transition " + transition);
      }
    }
    ReadPose(reader, L, "from", &motion.from);
    ReadPose(reader, L, "to", &motion.to);
    lua_pop(L, 1);
    // Stops at the first bad answer.
    if (!reader.ok()) return false;
  }
  return true;
}

}  // namespace trimora
