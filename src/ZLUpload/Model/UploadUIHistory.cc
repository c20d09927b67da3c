/*
 * Keeps the upload form's history in one JSON file: recent tags and named templates of video info.
 * Tags live in a map keyed by an increasing time value, so the map order runs from oldest to
 * newest. Templates are owned unique pointers, sorted newest first by their timestamp. Every
 * template change saves at once and is undone in memory when the write fails; tags are saved only
 * by an explicit Save. Save trims tags to kMaxTags and templates to kMaxTemplates.
 */
#include "ZLUpload/Model/UploadUIHistory.h"

#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <sstream>

#include "ZLUpload/Model/JsonFile.h"
#include "ZLUtils/ComDef.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/fundo/time.h"

namespace {

// A tag the history keeps: at most ten UTF-16 units of the accepted characters.
bool IsAcceptedTag(const std::wstring& token) {
  return !token.empty() && base::UTF16Length(token) <= UploadUIHistory::kMaxTagLength &&
         !has_invalid_char_in_upload_tag(token);
}

// Repeated spaces yield empty tokens, which are skipped. Only the space character separates tags.
std::vector<std::wstring> SplitOnSpaces(const std::wstring& text) {
  std::vector<std::wstring> tokens;
  std::wstringstream stream(text);
  std::wstring token;
  while (std::getline(stream, token, L' '))
    if (!token.empty()) tokens.push_back(token);
  return tokens;
}

// The array at `key`, or an empty one.
const Json::Value& ArrayMember(const Json::Value& root, const char* key) {
  // The empty array is static, so the returned reference stays valid after the call.
  static const Json::Value kEmpty(Json::arrayValue);
  const Json::Value& member = JsonMember(root, key);
  return member.isArray() ? member : kEmpty;
}

}  // namespace

// An empty path selects the default history file under the application-data root.
UploadUIHistory::UploadUIHistory(std::wstring path)
    : path_(path.empty() ? get_app_data_root_path() + L"/upload_ui_history.json"
                         : std::move(path)) {}

UploadUIHistory::~UploadUIHistory() = default;

void UploadUIHistory::SetCategoryPathFunction(CategoryPathFunction categoryPath) {
  categoryPath_ = std::move(categoryPath);
}

void UploadUIHistory::Load() {
  // Both lists are cleared first, so a missing or damaged file leaves them empty.
  tags_.clear();
  templates_.clear();
  // A damaged file is kept aside before the next save replaces it.
  const Json::Value root = os::LoadJsonObjectFile(path_, kMaxUploadStateFileSize);
  for (const Json::Value& tag : ArrayMember(root, "tags")) {
    const std::optional<int64_t> time = os::JsonInt64(JsonMember(tag, "time"));
    // A tag needs an integer time and a string name. If two tags share a time, the later one in
    // the file wins.
    if (!time || !JsonMember(tag, "name").isString()) continue;
    const std::wstring name = base::UTF8ToWide(tag["name"].asString());
    if (!name.empty()) tags_[*time] = name;
  }
  for (const Json::Value& entry : ArrayMember(root, "templates")) {
    if (!entry.isObject() || !entry["caption"].isString()) continue;
    const std::wstring caption = base::UTF8ToWide(entry["caption"].asString());
    if (caption.empty()) continue;
    auto tmpl = std::make_unique<UploadTemplate>();
    ReadMetaIntoInfo(entry["info"], tmpl->info);
    tmpl->caption = caption;
    tmpl->ts = os::JsonInt64(entry["ts"]).value_or(0);
    templates_.push_back(std::move(tmpl));
  }
  // The file order is not trusted; templates are re-sorted newest first.
  SortTemplates();
}

bool UploadUIHistory::Save() {
  while (tags_.size() > kMaxTags) tags_.erase(tags_.begin());
  // Templates past the limit leave the list once the file is written without
  // them, so a failed save can still take a new one back.
  const std::size_t kept = std::min(templates_.size(), kMaxTemplates);

  Json::Value root(Json::objectValue);
  Json::Value& tags = root["tags"] = Json::Value(Json::arrayValue);
  for (const auto& [time, name] : tags_) {
    Json::Value tag;
    tag["time"] = Json::Int64(time);
    tag["name"] = base::WideToUTF8(name);
    tags.append(tag);
  }
  Json::Value& templates = root["templates"] = Json::Value(Json::arrayValue);
  for (std::size_t i = 0; i < kept; ++i) {
    const UploadTemplate* tmpl = templates_[i].get();
    Json::Value entry;
    entry["ts"] = Json::Int64(tmpl->ts);
    entry["caption"] = base::WideToUTF8(tmpl->caption);
    Json::Value& info = entry["info"] = Json::Value(Json::objectValue);
    WriteInfoIntoMeta(tmpl->info, categoryPath_, info);
    templates.append(entry);
  }

  // Templates may carry a protected viewing password: the file is the user's alone.
  if (!WriteJsonFile(path_, root, 0600)) {
    LOG(ERROR) << "fail to save form history " << path_;
    return false;
  }
  // Only after a successful write are the extra templates dropped from memory.
  templates_.resize(kept);
  unsavedTags_ = false;
  return true;
}

void UploadUIHistory::AddTags(const std::wstring& text) {
  const std::vector<std::wstring> tokens = SplitOnSpaces(text);
  if (tokens.empty()) return;
  // Newer tags get higher keys; a key below one already used would reorder or
  // overwrite tags added moments ago.
  int64_t key = base::Time::Now().ToInternalValue();
  if (!tags_.empty()) {
    // A key read from the file may lie near the end of the range.
    int64_t next = INT64_MAX;
    // Keys continue above the highest key in use. For example, with a highest key of 1000, three
    // tokens and a clock value of 900, the key becomes 1003, and the tokens get 1003, 1002 and
    // 1001. If the sum would overflow, the key stays at INT64_MAX.
    if (!__builtin_add_overflow(tags_.rbegin()->first, static_cast<int64_t>(tokens.size()), &next))
      key = std::max(key, next);
    else
      key = INT64_MAX;
  }
  for (const std::wstring& token : tokens) {
    // A rejected token uses up no key.
    if (!IsAcceptedTag(token)) continue;
    // An existing tag with the same text is removed, so re-adding a tag moves it to the newest
    // place.
    std::erase_if(tags_, [&](const auto& entry) { return entry.second == token; });
    tags_[key--] = token;
    unsavedTags_ = true;
  }
}

std::map<int64_t, std::wstring> UploadUIHistory::GetTags() { return tags_; }

bool UploadUIHistory::AddTemplate(const UploadTemplate& tmpl) {
  auto copy = std::make_unique<UploadTemplate>(tmpl);
  // The new template is stamped now and put in front, which matches the newest-first order.
  copy->ts = std::time(nullptr);
  templates_.insert(templates_.begin(), std::move(copy));
  if (Save()) return true;
  // If the save fails, the template leaves memory again, so the list keeps matching the file.
  templates_.erase(templates_.begin());
  return false;
}

bool UploadUIHistory::RemoveTemplate(UploadTemplate* tmpl) {
  const auto found = std::find_if(templates_.begin(), templates_.end(),
                                  [&](const auto& entry) { return entry.get() == tmpl; });
  // A template that is not listed counts as already removed.
  if (found == templates_.end()) return true;
  const auto at = found - templates_.begin();
  std::unique_ptr<UploadTemplate> removed = std::move(*found);
  templates_.erase(found);
  if (!Save()) {
    // Back in its place: the file still lists it.
    templates_.insert(templates_.begin() + at, std::move(removed));
    return false;
  }
  (void)removed.release();  // the caller frees it
  return true;
}

void UploadUIHistory::ApplyTemplate(UploadVideoInfo& target, const UploadVideoInfo& source) {
  // Only these eight fields are copied; the target's other fields keep their values.
  target.title = source.title;
  target.tags = source.tags;
  target.desc = source.desc;
  target.pwd = source.pwd;
  target.type = source.type;
  target.behaviour = source.behaviour;
  target.policy = source.policy;
  target.acgnTag = source.acgnTag;
}

void UploadUIHistory::TouchTemplate(UploadTemplate* tmpl) {
  const auto found = std::find_if(templates_.begin(), templates_.end(),
                                  [&](const auto& entry) { return entry.get() == tmpl; });
  // Only a listed template is stamped and re-sorted. The result of the save is not checked.
  if (found == templates_.end()) return;
  tmpl->ts = std::time(nullptr);
  SortTemplates();
  Save();
}

std::vector<UploadTemplate*> UploadUIHistory::GetTemplates() {
  std::vector<UploadTemplate*> list;
  // The history keeps ownership; the pointers stay valid until the template is removed or the list
  // is reloaded.
  for (const auto& tmpl : templates_) list.push_back(tmpl.get());
  return list;
}

void UploadUIHistory::SortTemplates() {
  // The sort is stable, so templates with equal timestamps keep their relative order.
  std::stable_sort(templates_.begin(), templates_.end(),
                   [](const auto& a, const auto& b) { return a->ts > b->ts; });
}
