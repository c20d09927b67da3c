// The upload service: upload slots, ranged blocks checked by MD5, closing an
// upload, covers and cancelling.
//   POST /split_upload_request  query "access_token", "file_type", "file_size",
//        "wsc_filename", "wsc_dfp", "wsc_did"; body a JSON object ("wsc_*");
//        counts one of the user's uploads of the day ("A00018" when they are
//        used up); {"data": {"upload_url": SITE/upload/block, "file_id"}}
//   POST /upload/block          headers "file_id", "range" = FIRST-LAST (both
//        inclusive), "md5" (lower-case hex of the body), "Content-Length";
//        body the bytes; {"code": "A00000", ..., "range_md5": the body's MD5}
//   GET  /split_upload_finish   query "file_id": "A00000" once the received
//        ranges cover the file exactly, and the file is assembled
//   POST /common_upload         multipart "access_token", "file_type",
//        "file_size", "wsc_dfp", "wsc_did", "wsc_filename", file part "kavo_f";
//        {"data": {"httpInnerUrl": SITE/upload/covers/NAME}}
//   POST /cancelupload          form "file_id"
//   GET  /upload/covers/NAME    a stored cover; NAME with "_160_90" before its
//        extension (the small form the client asks for) gives the same picture
//
// Blocks: a block is accepted when its range lies inside the file, its length
// matches and its MD5 matches; its range is then recorded. A block may be sent
// again (a retry whose answer was lost), also cut differently: bytes that
// repeat bytes already received must be equal to them, otherwise the upload is
// marked conflicting and the block refused ("A00011"). Finish refuses a file
// with gaps ("A00012") or conflicting overlaps ("A00013"); a block still being
// read when the file is complete (a request whose client gave up) no longer
// counts and writes nothing afterwards.
//
// State in DATA/upload/<file_id>/: "meta.json" {"uid", "size", "fileName",
// "state": "open" | "finished" | "cancelled", "received": [[first, end), ...],
// "conflict"}; the bytes in "data.part" while open, in "file" once finished.
// Covers in DATA/upload/covers/.
//
// Other codes: "A00100" bad or expired token, "A00102" no such upload,
// "A00014" the upload is closed or cancelled, "A00010" MD5 mismatch, "A00400"
// a bad parameter.
#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <shared_mutex>
#include <sstream>

#include "../gateway.h"
#include "../http_util.h"
#include "../service.h"
#include "platform_state.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kIoPiece = 1 << 20;
constexpr int64_t kMaxCoverBytes = 16 << 20;
constexpr char kBlockPath[] = "/upload/block";
constexpr char kCoverPath[] = "/upload/covers/";

// Byte ranges [first, end), kept merged.
class RangeSet {
 public:
  void Add(int64_t first, int64_t end) {
    auto it = ranges_.upper_bound(first);
    if (it != ranges_.begin() && std::prev(it)->second >= first) --it;
    while (it != ranges_.end() && it->first <= end) {
      first = std::min(first, it->first);
      end = std::max(end, it->second);
      it = ranges_.erase(it);
    }
    ranges_[first] = end;
  }
  // The parts of [first, end) that the set holds.
  std::vector<std::pair<int64_t, int64_t>> Overlaps(int64_t first, int64_t end) const {
    std::vector<std::pair<int64_t, int64_t>> parts;
    auto it = ranges_.upper_bound(first);
    if (it != ranges_.begin()) --it;
    for (; it != ranges_.end() && it->first < end; ++it) {
      const int64_t a = std::max(first, it->first);
      const int64_t b = std::min(end, it->second);
      if (a < b) parts.emplace_back(a, b);
    }
    return parts;
  }
  // The first byte of [0, size) that is missing; `size` when none is.
  int64_t FirstGap(int64_t size) const {
    const auto first = ranges_.find(0);
    return first == ranges_.end() ? 0 : std::min(first->second, size);
  }
  Json::Value ToJson() const {
    Json::Value list(Json::arrayValue);
    for (const auto& [first, end] : ranges_) {
      Json::Value pair(Json::arrayValue);
      pair.append(static_cast<Json::Int64>(first));
      pair.append(static_cast<Json::Int64>(end));
      list.append(pair);
    }
    return list;
  }
  void FromJson(const Json::Value& list) {
    for (const Json::Value& pair : list)
      if (pair.isArray() && pair.size() == 2) Add(pair[0].asInt64(), pair[1].asInt64());
  }

 private:
  std::map<int64_t, int64_t> ranges_;
};

struct Upload {
  enum class State { kOpen, kFinished, kCancelled };

  std::mutex mutex;
  std::string file_id;
  std::string uid;
  std::string file_name;
  int64_t size = 0;
  State state = State::kOpen;
  RangeSet received;
  std::vector<std::pair<int64_t, int64_t>> receiving;  // blocks being read
  bool conflict = false;
  fs::path dir;
  // Blocks write into data.part piece by piece under `io` (shared); closing
  // the upload takes it alone, so no write lands after that.
  std::shared_mutex io;
  bool writable = true;
  int fd = -1;  // data.part while open

  ~Upload() {
    if (fd >= 0) close(fd);
  }
};

const char* StateName(Upload::State state) {
  switch (state) {
    case Upload::State::kOpen:
      return "open";
    case Upload::State::kFinished:
      return "finished";
    case Upload::State::kCancelled:
      return "cancelled";
  }
  return "open";
}

bool ReadInt64(const std::string& text, int64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  char* end = nullptr;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0') return false;
  *value = number;
  return true;
}

bool IsLowerHex(const std::string& text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool PreadAll(int fd, char* buffer, std::size_t size, int64_t offset) {
  while (size > 0) {
    const ssize_t count = pread(fd, buffer, size, offset);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    buffer += count;
    size -= static_cast<std::size_t>(count);
    offset += count;
  }
  return true;
}

bool PwriteAll(int fd, const char* data, std::size_t size, int64_t offset) {
  while (size > 0) {
    const ssize_t count = pwrite(fd, data, size, offset);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    data += count;
    size -= static_cast<std::size_t>(count);
    offset += count;
  }
  return true;
}

std::string ContentTypeOf(const std::string& extension) {
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "png") return "image/png";
  if (extension == "gif") return "image/gif";
  if (extension == "bmp") return "image/bmp";
  return "application/octet-stream";
}

class UploadService final : public Service {
 public:
  explicit UploadService(const Context& context)
      : root_(context.StateDir("upload")), state_(PlatformState::Get(context)) {
    fs::create_directories(root_ / "covers");
    LoadUploads();
  }

  void AddRoutes(Routes& routes) override {
    routes.Post("/split_upload_request",
                [this](const httplib::Request& request, httplib::Response& response) {
                  RequestSlot(request, response);
                });
    routes.PostStream(kBlockPath,
                      [this](const httplib::Request& request, httplib::Response& response,
                             BodyReader& body) { ReceiveBlock(request, response, body); });
    const Handler finish = [this](const httplib::Request& request, httplib::Response& response) {
      Finish(Field(ParamsOf(request), "file_id"), response);
    };
    routes.Get("/split_upload_finish", finish);
    routes.Post("/split_upload_finish", finish);
    routes.Post("/common_upload",
                [this](const httplib::Request& request, httplib::Response& response) {
                  ReceiveCover(request, response);
                });
    routes.Post("/cancelupload",
                [this](const httplib::Request& request, httplib::Response& response) {
                  Cancel(Field(ParamsOf(request), "file_id"), response);
                });
    routes.Get("/upload/covers/([0-9a-f]{16})(?:_160_90)?\\.([a-z0-9]{1,5})",
               [this](const httplib::Request& request, httplib::Response& response) {
                 ServeCover(request.matches[1], request.matches[2], response);
               });
  }

 private:
  std::shared_ptr<Upload> Find(const std::string& file_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = uploads_.find(file_id);
    return found == uploads_.end() ? nullptr : found->second;
  }

  // Under the upload's lock.
  void SaveMeta(const Upload& upload) {
    Json::Value meta(Json::objectValue);
    meta["fileId"] = upload.file_id;
    meta["uid"] = upload.uid;
    meta["size"] = static_cast<Json::Int64>(upload.size);
    meta["fileName"] = upload.file_name;
    meta["state"] = StateName(upload.state);
    meta["received"] = upload.received.ToJson();
    meta["conflict"] = upload.conflict;
    WriteFileReplacing(upload.dir / "meta.json", CompactJson(meta));
  }

  void LoadUploads() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root_, error)) {
      if (!entry.is_directory() || entry.path().filename() == "covers") continue;
      std::ifstream in(entry.path() / "meta.json", std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      Json::Value meta;
      if (!ParseJsonObject(text.str(), &meta)) continue;
      auto upload = std::make_shared<Upload>();
      upload->file_id = meta["fileId"].asString();
      upload->uid = meta["uid"].asString();
      upload->size = meta["size"].asInt64();
      upload->file_name = meta["fileName"].asString();
      upload->received.FromJson(meta["received"]);
      upload->conflict = meta["conflict"].asBool();
      upload->dir = entry.path();
      const std::string state = meta["state"].asString();
      upload->state = state == "finished"    ? Upload::State::kFinished
                      : state == "cancelled" ? Upload::State::kCancelled
                                             : Upload::State::kOpen;
      upload->writable = upload->state == Upload::State::kOpen;
      if (upload->writable)
        upload->fd = open((upload->dir / "data.part").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (!upload->file_id.empty()) uploads_[upload->file_id] = upload;
    }
  }

  void RequestSlot(const httplib::Request& request, httplib::Response& response) {
    const auto query = QueryOf(request);
    const auto uid = state_.TokenUser(Field(query, "access_token"));
    if (!uid) {
      AnswerJson(response, Envelope("A00100", "access token invalid or expired"));
      return;
    }
    int64_t size = 0;
    Json::Value body;
    if (!ReadInt64(Field(query, "file_size"), &size) || size <= 0) {
      AnswerJson(response, Envelope("A00400", "bad parameter: file_size"));
      return;
    }
    if (!ParseJsonObject(request.body, &body) || !body["wsc_filename"].isString() ||
        body["wsc_filename"].asString().empty()) {
      AnswerJson(response, Envelope("A00400", "bad parameter: body"));
      return;
    }
    if (!state_.TakeUpload(*uid)) {
      AnswerJson(response, Envelope("A00018", "今天上传次数已用完"));
      return;
    }
    auto upload = std::make_shared<Upload>();
    upload->file_id = RandomHex(16);
    upload->uid = *uid;
    upload->size = size;
    upload->file_name = body["wsc_filename"].asString();
    upload->dir = root_ / upload->file_id;
    fs::create_directories(upload->dir);
    upload->fd = open((upload->dir / "data.part").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (upload->fd < 0 || ftruncate(upload->fd, size) != 0) {
      AnswerJson(response, Envelope("E00500", "cannot store the upload"), 500);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(upload->mutex);
      SaveMeta(*upload);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      uploads_[upload->file_id] = upload;
    }
    Json::Value data(Json::objectValue);
    data["upload_url"] = SiteOf(request) + kBlockPath;
    data["file_id"] = upload->file_id;
    AnswerJson(response, Envelope("A00000", "ok", data));
  }

  void ReceiveBlock(const httplib::Request& request, httplib::Response& response,
                    BodyReader& body) {
    body.SetHashing(false);  // the block's own MD5 is taken below
    const std::string file_id = request.get_header_value("file_id");
    const std::string md5 = request.get_header_value("md5");
    std::string range = request.get_header_value(kRangeHeader);
    if (range.empty()) range = request.get_header_value("range");
    const auto upload = Find(file_id);
    if (!upload) {
      AnswerJson(response, Envelope("A00102", "no such upload"));
      return;
    }
    const auto dash = range.find('-');
    int64_t first = -1;
    int64_t last = -1;
    int64_t length = -1;
    if (dash == std::string::npos || !ReadInt64(range.substr(0, dash), &first) ||
        !ReadInt64(range.substr(dash + 1), &last) ||
        !ReadInt64(request.get_header_value("Content-Length"), &length) || first < 0 ||
        last < first || last >= upload->size || length != last - first + 1 ||
        !IsLowerHex(md5, 32)) {
      AnswerJson(response, Envelope("A00400", "bad range, length or md5"));
      return;
    }
    const int64_t end = last + 1;

    bool staged = false;
    {
      std::lock_guard<std::mutex> lock(upload->mutex);
      if (upload->state != Upload::State::kOpen) {
        AnswerJson(response, Envelope("A00014", "the upload is closed"));
        return;
      }
      staged = !upload->received.Overlaps(first, end).empty() ||
               std::any_of(upload->receiving.begin(), upload->receiving.end(),
                           [&](const auto& r) { return r.first < end && first < r.second; });
      upload->receiving.emplace_back(first, end);
    }
    // A block that repeats bytes goes to a file of its own first, so that
    // what was received stays as it was until the repeat is compared.
    int stage_fd = -1;
    fs::path stage_path;
    if (staged) {
      stage_path = upload->dir / ("stage-" + RandomHex(8));
      stage_fd = open(stage_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    Md5 digest;
    int64_t received = 0;
    bool io_ok = !staged || stage_fd >= 0;
    bool closed = false;
    const bool complete = body.Read([&](const char* data, std::size_t size) {
      if (received + static_cast<int64_t>(size) > length) return false;
      digest.Update(data, size);
      if (staged) {
        io_ok = PwriteAll(stage_fd, data, size, received);
      } else {
        std::shared_lock<std::shared_mutex> io(upload->io);
        closed = !upload->writable;
        io_ok = !closed && PwriteAll(upload->fd, data, size, first + received);
      }
      received += static_cast<int64_t>(size);
      return io_ok;
    });
    const std::string actual = digest.HexDigest();

    std::lock_guard<std::mutex> lock(upload->mutex);
    auto& receiving = upload->receiving;
    receiving.erase(std::find(receiving.begin(), receiving.end(), std::make_pair(first, end)));
    const auto drop_stage = [&] {
      if (stage_fd >= 0) close(stage_fd);
      if (!stage_path.empty()) fs::remove(stage_path);
    };
    if (closed || upload->state != Upload::State::kOpen) {
      drop_stage();
      AnswerJson(response, Envelope("A00014", "the upload is closed"));
      return;
    }
    if (!io_ok) {
      drop_stage();
      AnswerJson(response, Envelope("E00500", "cannot store the block"), 500);
      return;
    }
    if (!complete) {  // cut short: the dispatcher answers
      drop_stage();
      return;
    }
    if (received != length) {
      drop_stage();
      AnswerJson(response, Envelope("A00400", "the body does not match Content-Length"));
      return;
    }
    if (actual != md5) {
      drop_stage();
      AnswerJson(response, Envelope("A00010", "md5 mismatch"));
      return;
    }
    if (staged && !MergeStaged(*upload, stage_fd, first, end)) {
      drop_stage();
      upload->conflict = true;
      SaveMeta(*upload);
      AnswerJson(response, Envelope("A00011", "the block differs from bytes already received"));
      return;
    }
    drop_stage();
    upload->received.Add(first, end);
    SaveMeta(*upload);
    Json::Value answer = Envelope("A00000", "ok");
    answer["data"]["file_id"] = file_id;
    answer["data"]["range"] = range;
    answer["range_md5"] = actual;
    AnswerJson(response, answer);
  }

  // Under the upload's lock: the staged block [first, end) must equal the
  // bytes already received where it overlaps them; its other bytes are copied
  // into place. False on a difference.
  static bool MergeStaged(Upload& upload, int stage_fd, int64_t first, int64_t end) {
    std::vector<char> staged(kIoPiece);
    std::vector<char> stored(kIoPiece);
    const auto overlaps = upload.received.Overlaps(first, end);
    for (const auto& [a, b] : overlaps) {
      for (int64_t at = a; at < b; at += static_cast<int64_t>(kIoPiece)) {
        const std::size_t size = static_cast<std::size_t>(std::min<int64_t>(kIoPiece, b - at));
        if (!PreadAll(stage_fd, staged.data(), size, at - first) ||
            !PreadAll(upload.fd, stored.data(), size, at) ||
            std::memcmp(staged.data(), stored.data(), size) != 0)
          return false;
      }
    }
    int64_t at = first;
    std::size_t next = 0;
    while (at < end) {
      const int64_t stop = next < overlaps.size() ? overlaps[next].first : end;
      for (; at < stop; at += static_cast<int64_t>(kIoPiece)) {
        const std::size_t size = static_cast<std::size_t>(std::min<int64_t>(kIoPiece, stop - at));
        if (!PreadAll(stage_fd, staged.data(), size, at - first) ||
            !PwriteAll(upload.fd, staged.data(), size, at))
          return false;
      }
      if (next < overlaps.size()) at = overlaps[next++].second;
    }
    return true;
  }

  // Under the upload's lock.
  static void CloseData(Upload& upload) {
    std::unique_lock<std::shared_mutex> io(upload.io);
    upload.writable = false;
    if (upload.fd >= 0) close(upload.fd);
    upload.fd = -1;
  }

  void Finish(const std::string& file_id, httplib::Response& response) {
    const auto upload = Find(file_id);
    if (!upload) {
      AnswerJson(response, Envelope("A00102", "no such upload"));
      return;
    }
    std::lock_guard<std::mutex> lock(upload->mutex);
    Json::Value data(Json::objectValue);
    data["file_id"] = file_id;
    data["size"] = static_cast<Json::Int64>(upload->size);
    if (upload->state == Upload::State::kFinished) {  // a retry whose answer was lost
      AnswerJson(response, Envelope("A00000", "ok", data));
      return;
    }
    if (upload->state == Upload::State::kCancelled) {
      AnswerJson(response, Envelope("A00014", "the upload was cancelled"));
      return;
    }
    if (upload->conflict) {
      AnswerJson(response, Envelope("A00013", "blocks overlap with different bytes"));
      return;
    }
    // Blocks still being read repeat bytes already received (requests whose
    // client gave up): they no longer count, and write nothing from here on.
    const int64_t gap = upload->received.FirstGap(upload->size);
    if (gap < upload->size) {
      AnswerJson(response,
                 Envelope("A00012", "文件不完整: missing bytes from " + std::to_string(gap)));
      return;
    }
    CloseData(*upload);
    std::error_code error;
    fs::rename(upload->dir / "data.part", upload->dir / "file", error);
    if (error) {
      AnswerJson(response, Envelope("E00500", "cannot assemble the file"), 500);
      return;
    }
    upload->state = Upload::State::kFinished;
    SaveMeta(*upload);
    state_.AddFinishedUpload(file_id, upload->uid);
    AnswerJson(response, Envelope("A00000", "ok", data));
  }

  void Cancel(const std::string& file_id, httplib::Response& response) {
    const auto upload = Find(file_id);
    if (!upload) {
      AnswerJson(response, Envelope("A00102", "no such upload"));
      return;
    }
    std::lock_guard<std::mutex> lock(upload->mutex);
    if (upload->state == Upload::State::kOpen) {
      upload->state = Upload::State::kCancelled;
      CloseData(*upload);
      fs::remove(upload->dir / "data.part");
      SaveMeta(*upload);
    }
    AnswerJson(response, Envelope("A00000", "cancelled"));
  }

  void ReceiveCover(const httplib::Request& request, httplib::Response& response) {
    const auto part = [&request](const char* name) {
      const auto found = request.files.find(name);
      return found == request.files.end() ? std::string() : found->second.content;
    };
    const auto uid = state_.TokenUser(part("access_token"));
    if (!uid) {
      AnswerJson(response, Envelope("A00100", "access token invalid or expired"));
      return;
    }
    const auto file = request.files.find("kavo_f");
    int64_t declared = -1;
    if (file == request.files.end() || file->second.content.empty() ||
        static_cast<int64_t>(file->second.content.size()) > kMaxCoverBytes ||
        !ReadInt64(part("file_size"), &declared) ||
        declared != static_cast<int64_t>(file->second.content.size())) {
      AnswerJson(response, Envelope("A00400", "bad cover file or file_size"));
      return;
    }
    std::string extension = part("file_type");
    if (!std::regex_match(extension, std::regex("[a-z0-9]{1,5}"))) extension = "jpg";
    const std::string name = RandomHex(8) + "." + extension;
    if (!WriteFileReplacing(root_ / "covers" / name, file->second.content)) {
      AnswerJson(response, Envelope("E00500", "cannot store the cover"), 500);
      return;
    }
    Json::Value data(Json::objectValue);
    data["httpInnerUrl"] = SiteOf(request) + kCoverPath + name;
    AnswerJson(response, Envelope("A00000", "ok", data));
  }

  void ServeCover(const std::string& id, const std::string& extension,
                  httplib::Response& response) {
    std::ifstream in(root_ / "covers" / (id + "." + extension), std::ios::binary);
    if (!in) {
      response.status = 404;
      response.set_content("no such cover\n", "text/plain");
      return;
    }
    std::ostringstream content;
    content << in.rdbuf();
    response.status = 200;
    response.set_content(content.str(), ContentTypeOf(extension));
  }

  const fs::path root_;
  PlatformState& state_;
  std::mutex mutex_;  // the map; each upload has its own lock
  std::map<std::string, std::shared_ptr<Upload>> uploads_;
};

[[maybe_unused]] const bool upload_registered = RegisterService(
    "upload", [](const Context& context) { return std::make_unique<UploadService>(context); });

}  // namespace
}  // namespace sim
