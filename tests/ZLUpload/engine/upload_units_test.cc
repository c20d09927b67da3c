// The engine's rules without the network: block cutting and the queue, the
// task file's names and merge, the requests field by field, the reply check,
// the settings and the cover names.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "ZLUpload/Model/BlockFlowControl.h"
#include "ZLUpload/Model/IUploadTask.h"
#include "ZLUpload/Model/UploadBlockQueue.h"
#include "ZLUpload/Model/UploadProtocol.h"
#include "ZLUpload/Model/UploadTaskAsync.h"
#include "ZLUpload/Model/UploadTaskFile.h"
#include "ZLUpload/Model/WebFolderManager.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "tests/support/test_environment.h"

namespace {

// 1048576 bytes.
constexpr int64_t kMB = 1048576;

// Unlike the fixture's ReadJsonText, a text that fails to parse fails the test itself.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << text;
  return value;
}

// One block as TakeNext should cut it, with the kind it should report.
struct Cut {
  int64_t offset;
  int64_t size;
  BlockCut kind;
};

// In these cases a piece cut off a longer range is kLarge, a final rest over 1 MB is kWhole, and
// one of 1 MB or less is kSmall: 120 MB at 20 MB gives five kLarge and a kWhole, 3 MB - 5 at 1 MB
// gives two kLarge and a kSmall of kMB - 5.
TEST(UploadBlockQueueTest, CutsRangesByTheBlockSize) {
  struct Case {
    int64_t fileSize;
    int64_t blockSize;
    std::vector<Cut> cuts;
  };
  const Case cases[] = {
      {120 * kMB,
       20 * kMB,
       {{0, 20 * kMB, BlockCut::kLarge},
        {20 * kMB, 20 * kMB, BlockCut::kLarge},
        {40 * kMB, 20 * kMB, BlockCut::kLarge},
        {60 * kMB, 20 * kMB, BlockCut::kLarge},
        {80 * kMB, 20 * kMB, BlockCut::kLarge},
        {100 * kMB, 20 * kMB, BlockCut::kWhole}}},
      {kMB, 50 * kMB, {{0, kMB, BlockCut::kSmall}}},
      {500 * 1024, 50 * kMB, {{0, 500 * 1024, BlockCut::kSmall}}},
      {30 * kMB, 50 * kMB, {{0, 30 * kMB, BlockCut::kWhole}}},
      {3 * kMB - 5,
       kMB,
       {{0, kMB, BlockCut::kLarge},
        {kMB, kMB, BlockCut::kLarge},
        {2 * kMB, kMB - 5, BlockCut::kSmall}}},
      // A slow link's blocks cut short ranges too.
      {500 * 1024,
       256 * 1024,
       {{0, 256 * 1024, BlockCut::kLarge}, {256 * 1024, 244 * 1024, BlockCut::kSmall}}},
  };
  for (const Case& c : cases) {
    UploadBlockQueue queue;
    queue.Reset(c.fileSize);
    for (const Cut& expected : c.cuts) {
      FileBlock block;
      ASSERT_EQ(queue.TakeNext(c.blockSize, &block), expected.kind) << c.fileSize;
      EXPECT_EQ(block.offset, expected.offset);
      EXPECT_EQ(block.size, expected.size);
    }
    // Once every range is cut, TakeNext reports kNone and the queue is done.
    FileBlock none;
    EXPECT_EQ(queue.TakeNext(c.blockSize, &none), BlockCut::kNone);
    EXPECT_TRUE(queue.Done());
  }
}

// The MD5 covers the whole range, so a piece cut from it carries none; a range taken whole keeps
// the MD5 for its retries.
TEST(UploadBlockQueueTest, PiecesCutFromARangeStartWithoutItsMd5) {
  UploadBlockQueue queue;
  // A failed 4 MB block goes back with the MD5 of all 4 MB.
  queue.PushFront({0, 4 * kMB, 0, "md5-of-four-megabytes"});
  FileBlock piece;
  ASSERT_EQ(queue.TakeNext(kMB, &piece), BlockCut::kLarge);
  EXPECT_TRUE(piece.md5.empty());
  ASSERT_EQ(queue.TakeNext(kMB, &piece), BlockCut::kLarge);
  EXPECT_TRUE(piece.md5.empty()) << "the rest must not keep the hash either";
  // A range sent whole keeps its MD5 for its retries.
  queue.Clear();
  queue.PushFront({0, kMB, 0, "kept"});
  ASSERT_EQ(queue.TakeNext(kMB, &piece), BlockCut::kSmall);
  EXPECT_EQ(piece.md5, "kept");
}

// PrepareNext cuts blocks ahead of time and SetPreparedMd5 hashes the one at kMB; DropPrepared
// gives both back, so the next TakeNext at 8 MB cuts one 8 MB block from offset 0, hashless, and
// the 2 MB rest as kWhole.
TEST(UploadBlockQueueTest, DroppedPreparedBlocksAreCutAnewAtTheNewSize) {
  UploadBlockQueue queue;
  queue.Reset(10 * kMB);
  FileBlock a, b;
  ASSERT_EQ(queue.PrepareNext(kMB, &a), BlockCut::kLarge);
  ASSERT_EQ(queue.PrepareNext(kMB, &b), BlockCut::kLarge);
  ASSERT_TRUE(queue.SetPreparedMd5(kMB, kMB, "md5-of-b"));
  queue.DropPrepared();
  EXPECT_EQ(queue.PreparedCount(), 0u);
  FileBlock block;
  ASSERT_EQ(queue.TakeNext(8 * kMB, &block), BlockCut::kLarge);
  EXPECT_EQ(block.offset, 0);
  EXPECT_EQ(block.size, 8 * kMB) << "not the old 1 MB pieces";
  EXPECT_TRUE(block.md5.empty());
  ASSERT_EQ(queue.TakeNext(8 * kMB, &block), BlockCut::kWhole);
  EXPECT_EQ(block.offset, 8 * kMB);
  EXPECT_EQ(block.size, 2 * kMB);
}

// Rebuild reads a saved block list: entries are sorted by offset and overlaps kept, while a
// negative, string, fractional or missing offset, a zero size, a range past the end (9 MB + 2 MB
// over 10 MB) and a non-object are dropped; a list that is no array gives nothing.
TEST(UploadBlockQueueTest, RebuildKeepsRangesInsideTheFileInOffsetOrder) {
  struct Case {
    const char* blocks;
    std::vector<std::pair<int64_t, int64_t>> expected;
  };
  const int64_t fileSize = 10 * kMB;
  const Case cases[] = {
      {R"([{"offset": 8388608, "size": 2097152}, {"offset": 0, "size": 1048576}])",
       {{0, kMB}, {8 * kMB, 2 * kMB}}},
      {R"([{"offset": 0, "size": 1}, {"offset": 0, "size": 2}])", {{0, 1}, {0, 2}}},
      {R"([{"offset": -1, "size": 5}, {"offset": 5, "size": 0}, {"offset": 9437184, "size": 2097152},
          {"offset": "0", "size": 5}, {"offset": 1.5, "size": 5}, {"size": 5}, 7,
          {"offset": 10485759, "size": 1}])",
       {{10 * kMB - 1, 1}}},
      {R"({"offset": 0, "size": 5})", {}},
      {R"([])", {}},
  };
  for (const Case& c : cases) {
    UploadBlockQueue queue;
    queue.Rebuild(ParseJson(c.blocks), fileSize);
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const FileBlock& block : queue.Unconfirmed())
      ranges.emplace_back(block.offset, block.size);
    EXPECT_EQ(ranges, c.expected) << c.blocks;
  }
}

// Three 1 MB blocks taken: a and b in flight, keyed by the addresses of two distinct ints, and c
// waiting for a retry; progress counts only the 512 KB a has sent.
TEST(UploadBlockQueueTest, WaitingAndInFlightBlocksStayUnconfirmed) {
  UploadBlockQueue queue;
  queue.Reset(10 * kMB);
  FileBlock a, b, c;
  queue.TakeNext(kMB, &a);
  queue.TakeNext(kMB, &b);
  queue.TakeNext(kMB, &c);
  const int requestA = 0, requestB = 0;
  queue.AddInFlight(&requestA, a);
  queue.AddInFlight(&requestB, b);
  queue.FindInFlight(&requestA)->sent = kMB / 2;
  const uint64_t ticket = queue.AddWaiting(c);  // a failed block waiting for its retry
  EXPECT_FALSE(queue.Done());
  EXPECT_EQ(queue.Uploaded(10 * kMB), kMB / 2);

  // What a block in flight adds to the bar.
  const struct {
    const char* name;
    int64_t sent;
    int64_t movedMs;
    int64_t counted;
  } moving[] = {
      {"what it sent while it moves", kMB / 2, 5000, kMB / 2},
      {"never the whole block before it is confirmed", kMB, 5000, kMB - 1},
      {"nothing once it stalled", kMB / 2, 1999, 0},
  };
  // With 2000 given, a movedMs of 1999 counts nothing while 5000 counts what was sent, and a block
  // sent whole counts one byte short of its size.
  for (const auto& row : moving) {
    SCOPED_TRACE(row.name);
    queue.FindInFlight(&requestA)->sent = row.sent;
    queue.FindInFlight(&requestA)->movedMs = row.movedMs;
    EXPECT_EQ(queue.Uploaded(10 * kMB, 2000), row.counted);
  }
  // Set back for the order and return checks below.
  queue.FindInFlight(&requestA)->sent = kMB / 2;

  // Saved whole: the queue, then in flight, then waiting.
  std::vector<int64_t> offsets;
  for (const FileBlock& block : queue.Unconfirmed()) offsets.push_back(block.offset);
  // The 7 MB still queued (from 3 MB) first, then a and b in flight, then c waiting.
  EXPECT_EQ(offsets, (std::vector<int64_t>{3 * kMB, 0, kMB, 2 * kMB}));

  // ReturnAllToQueue takes back the blocks in flight and the waiting one: the ticket and request
  // key are no longer found, progress drops to 0, and taking again yields offsets in order with
  // sent reset to 0.
  queue.ReturnAllToQueue();
  EXPECT_FALSE(queue.TakeWaiting(ticket));
  EXPECT_FALSE(queue.TakeInFlight(&requestA));
  EXPECT_EQ(queue.Uploaded(10 * kMB), 0);
  FileBlock next;
  for (int64_t expected : {int64_t{0}, kMB, 2 * kMB, 3 * kMB}) {
    queue.TakeNext(kMB, &next);
    EXPECT_EQ(next.offset, expected);
    EXPECT_EQ(next.sent, 0);
  }
}

TEST(BlockFlowControlTest, RepeatedTimeoutsHalveWhatIsInFlightAndConfirmedBlocksEarnItBack) {
  // 't' a block timed out, 'c' one was confirmed; the limit after each.
  struct Row {
    const char* name;
    int configured;
    std::string events;
    std::vector<int> limits;
  };
  // A run of timeouts as long as the current limit halves it, down to 1: four at 4 give 2, two
  // more at 2 give 1; eight confirmed in a row add one (2 to 3, eight more to 4); any timeout
  // restarts that count, so with 2 configured, two timeouts give 1 and seven confirmed, a timeout
  // and one more leave it at 1.
  const std::vector<Row> rows = {
      {"a whole wave of timeouts halves", 4, "tttt", {4, 4, 4, 2}},
      {"each further wave halves again, down to one", 4, "tttttttt", {4, 4, 4, 2, 2, 1, 1, 1}},
      {"a confirmed block between breaks the run", 4, "tttcttt", {4, 4, 4, 4, 4, 4, 4}},
      {"one timeout among many confirmed changes nothing", 2, "ctctc", {2, 2, 2, 2, 2}},
      {"eight confirmed in a row earn one more",
       4,
       "tttt" + std::string(8, 'c') + std::string(8, 'c'),
       {4, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4}},
      {"a timeout restarts the count of confirmed",
       2,
       "tt" + std::string(7, 'c') + "t" + "c",
       {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"one in flight stays one", 1, "tttt", {1, 1, 1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The constructor takes the configured count, 8 MB and 1 MB, the size blocks fall to after a
    // failure in the tests below.
    BlockFlowControl flow(row.configured, 8 * kMB, kMB);
    // A fast link: its first block measured, the configured blocks in flight.
    flow.OnSending(0);
    flow.OnAcknowledged(kMB, 10);
    flow.OnConfirmed(10);
    ASSERT_EQ(flow.limit(), row.configured);
    std::vector<int> limits;
    for (char event : row.events) {
      const int before = flow.limit();
      const bool changed = event == 't' ? flow.OnTimeout() : flow.OnConfirmed(10);
      // Each call reports whether the limit changed.
      EXPECT_EQ(changed, flow.limit() != before);
      limits.push_back(flow.limit());
    }
    EXPECT_EQ(limits, row.limits);
    // Reset drops the limit to 1 until a new measure.
    flow.Reset();
    EXPECT_EQ(flow.limit(), 1) << "measured anew";
  }
}

TEST(BlockFlowControlTest, TheMeasuredRateSizesBlocksAndWhatIsInFlight) {
  // The shipped settings (4 blocks of 8 MB); one block of 1 MB measured at a
  // rate; then what is ahead of a block passes within six seconds.
  const struct {
    const char* name;
    int64_t bytesPerSecond;
    int limit;
    int64_t blockSize;
    int limitOfSmallBlocks;  // once a failure keeps blocks at the minimum
  } rows[] = {
      {"1 Mbit/s: one small block at a time", 125000, 1, kMB, 1},
      {"2 Mbit/s: a second one while the first passes", 250000, 2, kMB, 2},
      {"10 Mbit/s", 1250000, 2, 4 * kMB, 4},
      {"100 Mbit/s: as configured", 12500000, 4, 8 * kMB, 4},
      {"loopback", 2000000000, 4, 8 * kMB, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BlockFlowControl flow(4, 8 * kMB, kMB);
    // Before the first measure: one block at a time at the probe size, and Rate reports -1.
    EXPECT_EQ(flow.limit(), 1) << "nothing committed before a measure";
    EXPECT_EQ(flow.blockSize(), BlockFlowControl::kProbeBlockSize);
    EXPECT_EQ(flow.Rate(0), -1);
    flow.OnSending(1000);
    // The time 1 MB takes at the row's rate, at least 1 ms: at 125000 B/s it is 8388 ms, at
    // loopback speed it rounds to 0 and becomes 1.
    const int64_t ms = std::max<int64_t>(kMB * 1000 / row.bytesPerSecond, 1);
    flow.OnAcknowledged(kMB / 2, 1000 + ms / 2);
    flow.OnAcknowledged(kMB / 2, 1000 + ms);
    // OnConfirmed reports true exactly when the measure moved the limit or the size off the probe
    // start.
    EXPECT_EQ(flow.OnConfirmed(1000 + ms),
              row.limit != 1 || row.blockSize != BlockFlowControl::kProbeBlockSize);
    EXPECT_EQ(flow.limit(), row.limit);
    EXPECT_EQ(flow.blockSize(), row.blockSize);

    // A failed block keeps the size at the minimum until the next start.
    flow.OnFailed();
    flow.OnAcknowledged(kMB, 1000 + 2 * ms);
    flow.OnConfirmed(1000 + 2 * ms);
    EXPECT_EQ(flow.blockSize(), kMB);
    EXPECT_EQ(flow.limit(), row.limitOfSmallBlocks);
  }

  // The rate is that of the last five seconds: a link that slowed down gets
  // fewer and smaller blocks.
  BlockFlowControl flow(4, 8 * kMB, kMB);
  flow.OnSending(0);
  flow.OnAcknowledged(64 * kMB, 1000);
  flow.OnConfirmed(1000);
  ASSERT_EQ(flow.limit(), 4);
  for (int64_t ms = 2000; ms <= 20000; ms += 1000) flow.OnAcknowledged(100000, ms);
  flow.OnConfirmed(20000);
  EXPECT_EQ(flow.Rate(20000), 100000);
  EXPECT_EQ(flow.limit(), 1);
  EXPECT_EQ(flow.blockSize(), kMB);
}

TEST(BlockFlowControlTest, ASlowLinkGetsBlocksThatEndInBoundedTime) {
  // The shipped settings (4 blocks of 8 MB), a first block measured at a
  // rate (bytes/s as the service acknowledged them).
  const struct {
    const char* name;
    int64_t bytesPerSecond;
    int64_t blockSize;
    int64_t afterAFailure;  // the size once a block failed
  } rows[] = {
      {"8 kbit/s: the least block", 1000, 64 * 1024, 64 * 1024},
      {"64 kbit/s behind a queue that drops", 3600, 128 * 1024, 128 * 1024},
      {"64 kbit/s", 7500, 256 * 1024, 256 * 1024},
      {"256 kbit/s behind a queue", 14900, 512 * 1024, 512 * 1024},
      {"512 kbit/s", 60000, kMB, kMB},
      {"2 Mbit/s", 250000, kMB, kMB},
      {"100 Mbit/s", 12500000, 8 * kMB, kMB},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BlockFlowControl flow(4, 8 * kMB, kMB);
    flow.OnSending(0);
    const int64_t probe = BlockFlowControl::kProbeBlockSize;
    // The probe's time at the row's rate, at least 1 ms.
    const int64_t ms = std::max<int64_t>(probe * 1000 / row.bytesPerSecond, 1);
    flow.OnAcknowledged(probe, ms);
    flow.OnConfirmed(ms);
    EXPECT_EQ(flow.blockSize(), row.blockSize);
    // A block up to the minimum size ends within the slow bound, a larger one
    // within the fast one, unless it is the least block.
    const int64_t bound =
        row.blockSize <= kMB ? BlockFlowControl::kSlowBlockMs : BlockFlowControl::kBlockMs;
    // A block at kLeastBlockSize is not held to the bound; the others must end within it, e.g. 256
    // KB at 7500 B/s takes 262144 * 1000 / 7500 = 34952 ms against the slow bound.
    if (row.blockSize > BlockFlowControl::kLeastBlockSize) {
      EXPECT_LE(row.blockSize * 1000 / row.bytesPerSecond, bound);
    }
    // A failure takes 8 MB down to 1 MB; rows already at or below 1 MB keep their size.
    flow.OnFailed();
    flow.OnAcknowledged(probe, 2 * ms);
    flow.OnConfirmed(2 * ms);
    EXPECT_EQ(flow.blockSize(), row.afterAFailure);
    flow.Reset();
    EXPECT_EQ(flow.blockSize(), probe) << "a new start measures with the probe again";
  }
}

// MergeJsonInto joins objects key by key and in depth: meta keeps src and type, takes the new
// title, cover and tags; a non-object value such as the "upload" string is replaced whole, keys
// absent from the source are kept, and a null target simply takes the source.
TEST(UploadTaskFileTest, MergeJoinsObjectsAndReplacesOtherValues) {
  Json::Value doc = ParseJson(R"({"meta": {"src": "/v/a.mp4", "title": "a", "type": 0},
                                  "upload": "not an object", "keep": 1})");
  MergeJsonInto(doc, ParseJson(R"({"meta": {"title": "b", "cover": "/c.png", "tags": {"x": 1}},
                                   "upload": {"id": "f"}, "completed": true})"));
  EXPECT_EQ(doc["meta"]["src"].asString(), "/v/a.mp4");
  EXPECT_EQ(doc["meta"]["title"].asString(), "b");
  EXPECT_EQ(doc["meta"]["cover"].asString(), "/c.png");
  EXPECT_EQ(doc["meta"]["tags"]["x"].asInt(), 1);
  EXPECT_EQ(doc["upload"]["id"].asString(), "f");
  EXPECT_EQ(doc["keep"].asInt(), 1);
  EXPECT_TRUE(doc["completed"].asBool());

  Json::Value empty;
  MergeJsonInto(empty, ParseJson(R"({"a": {"b": 2}})"));
  EXPECT_EQ(empty["a"]["b"].asInt(), 2);
}

TEST(UploadTaskFileTest, OnlyPlainUserIdsNameAFolder) {
  // Letters, digits, "_" and "-" pass; empty, dots, slashes, spaces, backslashes and non-ASCII
  // bytes fail, and GetUploadBaseDir gives an empty path for each failing id.
  const std::pair<const char*, bool> cases[] = {
      {"1000001", true}, {"user_A-9", true},      {"", false},
      {"..", false},     {"a/b", false},          {"a b", false},
      {"a\\b", false},   {"\xe7\x94\xa8", false}, {"../../etc", false},
  };
  for (const auto& [id, valid] : cases) {
    EXPECT_EQ(IsValidUserId(id), valid) << id;
    EXPECT_EQ(GetUploadBaseDir(L"/data/root/", id).empty(), !valid) << id;
  }
  EXPECT_TRUE(IsValidUserId(std::string(64, 'a')));
  // 64 characters is the longest id accepted.
  EXPECT_FALSE(IsValidUserId(std::string(65, 'a')));
  // The root's trailing slash is not doubled.
  EXPECT_EQ(GetUploadBaseDir(L"/data/root/", "42"), L"/data/root/42");
}

TEST(UploadTaskFileTest, NamesAndSubFolders) {
  // folder + name + "_" + both numbers + ".json", the numbers written with their sign.
  const std::wstring name = MakeTaskFilePath(L"/u/upload/", L"clip", -5, 31);
  EXPECT_EQ(name, L"/u/upload/clip_-5_31.json");
  EXPECT_NE(MakeTaskFilePath(L"/u/upload", L"clip", 7, 1),
            MakeTaskFilePath(L"/u/upload", L"clip", 7, 2));

  const std::wstring longName = L"一个非常非常非常非常长的视频文件名字超过二十个字";
  const std::wstring shortened = MakeTaskFilePath(L"/u/upload", longName, 1, 2);
  // 10 skips "/u/upload/", leaving the shortened name before "_1_2.json".
  const std::wstring part = shortened.substr(10, shortened.find(L"_1_2.json") - 10);
  EXPECT_LE(base::UTF16Length(part), 20u);
  EXPECT_NE(part.find(L"..."), std::wstring::npos);

  // The relative subfolder is resolved against the task file's folder, with either separator.
  EXPECT_EQ(TaskFileInSubFolder(L"/r/u/upload/a_1_2.json", L"../uploaded"),
            L"/r/u/uploaded/a_1_2.json");
  EXPECT_EQ(TaskFileInSubFolder(L"/r/u/upload/a_1_2.json", L"..\\uploaded"),
            L"/r/u/uploaded/a_1_2.json");
}

// Fixed values, so that each request field can be checked against one.
UploadIdentity TestIdentity() {
  UploadIdentity identity;
  identity.accessToken = "token";
  identity.userId = "42";
  identity.dfp = "dfp";
  identity.clientId = "did";
  identity.version = "1.2.3";
  return identity;
}

// The range header is inclusive, offset to offset + size - 1: 1048576 + 1048576 - 1 = 2097151; the
// body is that range of the file and the timeout 15.
TEST(UploadProtocolTest, BlockRequestNamesItsRangeInclusive) {
  const struct {
    int64_t offset;
    int64_t size;
    const char* range;
    const char* length;
  } cases[] = {
      {200, 100, "200-299", "100"}, {0, 1, "0-0", "1"}, {kMB, kMB, "1048576-2097151", "1048576"}};
  for (const auto& c : cases) {
    const HttpRequestSpec spec = BuildBlockRequest("https://u/upload/block", "fid", "/v/a.mp4",
                                                   {c.offset, c.size, 0, "abc"});
    EXPECT_EQ(spec.url, "https://u/upload/block");
    EXPECT_EQ(spec.headers.at("range"), c.range);
    EXPECT_EQ(spec.headers.at("Content-Length"), c.length);
    EXPECT_EQ(spec.headers.at("file_id"), "fid");
    EXPECT_EQ(spec.headers.at("md5"), "abc");
    EXPECT_EQ(spec.headers.at("Content-Type"), "application/octet-stream");
    EXPECT_EQ(spec.body, HttpRequestSpec::Body::kFileRange);
    EXPECT_EQ(spec.offset, c.offset);
    EXPECT_EQ(spec.length, c.size);
    EXPECT_EQ(spec.timeout, 15);
  }
}

// The name is the path's last component, a trailing slash ignored; its type is the lowercased
// extension of that component, so a dot in a folder name gives none.
TEST(UploadProtocolTest, SlotRequestAnnouncesTheFile) {
  const struct {
    const wchar_t* path;
    const char* name;
    const char* type;
  } cases[] = {{L"/v/Clip.MP4", "Clip.MP4", "mp4"},
               {L"/v/noext", "noext", ""},
               {L"/v/dir.v2/clip", "clip", ""},
               {L"/v/视频.Mkv/", "视频.Mkv", "mkv"}};
  for (const auto& c : cases) {
    UploadVideoInfo info;
    info.src = c.path;
    info.title = L"标题";
    info.desc = L"desc";
    info.type = 7;
    const HttpRequestSpec spec = BuildSlotRequest("https://up", TestIdentity(), info, 1234);
    EXPECT_EQ(spec.url, "https://up/split_upload_request");
    EXPECT_EQ(spec.query.at("file_type"), c.type) << c.name;
    EXPECT_EQ(spec.query.at("wsc_filename"), c.name);
    EXPECT_EQ(spec.query.at("file_size"), "1234");
    EXPECT_EQ(spec.query.at("access_token"), "token");
    EXPECT_EQ(spec.query.at("wsc_dfp"), "dfp");
    EXPECT_EQ(spec.query.at("wsc_did"), "did");
    EXPECT_EQ(spec.timeout, 10);
    ASSERT_EQ(spec.body, HttpRequestSpec::Body::kRaw);
    // Written compactly: no newline in the body.
    EXPECT_EQ(spec.raw.find('\n'), std::string::npos) << "written compactly";
    const Json::Value body = ParseJson(spec.raw);
    EXPECT_EQ(body["wsc_tt"].asString(), "01");
    EXPECT_EQ(body["wsc_ost"].asString(), "09");
    EXPECT_EQ(body["wsc_osl"].asString(), "中文");
    EXPECT_EQ(body["wsc_st"].asString(), "KavoZelvio1.2.3");
    EXPECT_EQ(body["wsc_istr"].asString(), "did");
    EXPECT_EQ(body["wsc_filetitle"].asString(), "标题");
    EXPECT_EQ(body["wsc_filetype"].asString(), "7");
    EXPECT_EQ(body["wsc_filedes"].asString(), "desc");
    EXPECT_EQ(body["wsc_filename"].asString(), c.name);
  }
}

// Space-separated tags go out joined by ";"; img_url and extend appear only with a cover address,
// extend carrying width_height, "0_0" when the size is unknown.
TEST(UploadProtocolTest, RegistrationCarriesTheFormAndTheCoverOnlyWhenKnown) {
  UploadVideoInfo info;
  info.title = L"t";
  info.tags = L"a b c";
  info.desc = L"d";
  info.type = 4;
  info.behaviour = 2;
  info.policy = 3;
  info.pwd = L"secret";
  HttpRequestSpec spec =
      BuildRegistrationRequest("https://op", TestIdentity(), "fid", info, "", 0, 0);
  EXPECT_EQ(spec.url, "https://op/api/file/info");
  EXPECT_EQ(spec.body, HttpRequestSpec::Body::kForm);
  const std::map<std::string, std::string> expected = {
      {"access_token", "token"}, {"uid", "42"},           {"file_id", "fid"},
      {"file_name", "t"},        {"tags", "a;b;c"},       {"description", "d"},
      {"file_type", "4"},        {"behaviour_type", "2"}, {"private_policy", "3"},
      {"video_pwd", "secret"}};
  EXPECT_EQ(spec.fields, expected);
  EXPECT_EQ(spec.timeout, 10);

  spec =
      BuildRegistrationRequest("https://op", TestIdentity(), "fid", info, "https://c/x.jpg", 0, 0);
  EXPECT_EQ(spec.fields.at("img_url"), "https://c/x.jpg");
  EXPECT_EQ(spec.fields.at("extend"), R"({"coverImageSize":"0_0"})");
  spec = BuildRegistrationRequest("https://op", TestIdentity(), "fid", info, "https://c/x.jpg", 640,
                                  360);
  EXPECT_EQ(spec.fields.at("extend"), R"({"coverImageSize":"640_360"})");
}

// With category 0 and behaviour and policy -1 none of the extra fields is sent; otherwise all four
// are, the password only under policy 3 with one given, while policy 3 without a password goes out
// as policy 0; there is no body and the timeout is 0.
TEST(UploadProtocolTest, ChangeRequestSendsOnlyMeaningfulFields) {
  const struct {
    int category;
    int behaviour;
    int policy;
    const char* password;
    std::map<std::string, std::string> extra;  // beyond the fields always sent
  } cases[] = {
      {0, -1, -1, "x", {}},
      {5,
       0,
       2,
       "x",
       {{"file_type", "5"}, {"behaviour_type", "0"}, {"private_policy", "2"}, {"video_pwd", ""}}},
      {1,
       1,
       3,
       "",
       {{"file_type", "1"}, {"behaviour_type", "1"}, {"private_policy", "0"}, {"video_pwd", ""}}},
      {1,
       2,
       3,
       "pw",
       {{"file_type", "1"}, {"behaviour_type", "2"}, {"private_policy", "3"}, {"video_pwd", "pw"}}},
  };
  for (const auto& c : cases) {
    const HttpRequestSpec spec =
        BuildChangeRequest("https://op", TestIdentity(), "fid", c.category, c.behaviour, "t",
                           "a b c", "d", c.policy, c.password);
    std::map<std::string, std::string> expected = {{"access_token", "token"}, {"uid", "42"},
                                                   {"file_id", "fid"},        {"file_name", "t"},
                                                   {"tags", "a;b;c"},         {"description", "d"}};
    expected.insert(c.extra.begin(), c.extra.end());
    EXPECT_EQ(spec.query, expected) << c.category << " " << c.policy;
    EXPECT_EQ(spec.body, HttpRequestSpec::Body::kNone);
    EXPECT_EQ(spec.timeout, 0);
  }
}

// Finish sends file_id in the query, cancel in a form.
TEST(UploadProtocolTest, FinishAndCancelName) {
  HttpRequestSpec finish = BuildFinishRequest("https://up", "fid");
  EXPECT_EQ(finish.url, "https://up/split_upload_finish");
  EXPECT_EQ(finish.query, (std::map<std::string, std::string>{{"file_id", "fid"}}));
  EXPECT_EQ(finish.body, HttpRequestSpec::Body::kNone);
  HttpRequestSpec cancel = BuildCancelRequest("https://up", "fid");
  EXPECT_EQ(cancel.url, "https://up/cancelupload");
  EXPECT_EQ(cancel.fields, (std::map<std::string, std::string>{{"file_id", "fid"}}));
  EXPECT_EQ(cancel.body, HttpRequestSpec::Body::kForm);
  EXPECT_EQ(cancel.timeout, 10);
}

// No text or empty text is no answer, a text that is no JSON a bad answer, and JSON without the
// accepting code (an array, a numeric code, another code) refused.
TEST(UploadProtocolTest, ReplyCheck) {
  const std::string empty, html = "<html>down</html>", refused = R"({"code":"A00018","msg":"no"})",
                           accepted = R"({"code":"A00000","msg":"","data":{}})", array = "[1]",
                           numeric = R"({"code":0})";
  const std::pair<const std::string*, int> cases[] = {{nullptr, UploadErrorNoAnswer},
                                                      {&empty, UploadErrorNoAnswer},
                                                      {&html, UploadErrorBadAnswer},
                                                      {&refused, UploadErrorRefused},
                                                      {&array, UploadErrorRefused},
                                                      {&numeric, UploadErrorRefused},
                                                      {&accepted, 0}};
  for (const auto& [text, expected] : cases) {
    Json::Value answer;
    EXPECT_EQ(CheckReplyText(text, &answer), expected) << (text ? *text : "(no text)");
  }
  // A transfer succeeds only with code 0 and an HTTP status from 200 to 300.
  EXPECT_TRUE(TransferSucceeded(0, 200));
  EXPECT_TRUE(TransferSucceeded(0, 300));
  EXPECT_FALSE(TransferSucceeded(0, 301));
  EXPECT_FALSE(TransferSucceeded(0, 199));
  EXPECT_FALSE(TransferSucceeded(28, 200));
}

// A grant needs a file_id and an upload_url whose scheme is http or https in any case; other
// schemes, an empty address, a missing id and data that is no object are refused.
TEST(UploadProtocolTest, SlotGrantNeedsAnHttpBlockAddress) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"data": {"file_id": "f", "upload_url": "https://u/b"}})", true},
      {R"({"data": {"file_id": "f", "upload_url": "HTTP://u/b"}})", true},
      {R"({"data": {"file_id": "f", "upload_url": "file:///etc/passwd"}})", false},
      {R"({"data": {"file_id": "f", "upload_url": "ftp://u/b"}})", false},
      {R"x({"data": {"file_id": "f", "upload_url": "javascript:alert(1)"}})x", false},
      {R"({"data": {"file_id": "f", "upload_url": ""}})", false},
      {R"({"data": {"upload_url": "https://u/b"}})", false},
      {R"({"data": ["f"]})", false},
  };
  for (const auto& [answer, granted] : cases) {
    std::string fileId, url;
    EXPECT_EQ(ReadSlotGrant(ParseJson(answer), &fileId, &url), granted) << answer;
  }
}

// The fixed settings through the registered settings object.
class UploadSettingsTest : public ::testing::Test {
 protected:
  // The old settings object is unregistered first, then one reading the new fixed file (with
  // var.json beside it) is registered under the same name.
  void Use(const std::string& fixedConfig) {
    zl::test::WriteTextFile(temp_.path() / "fixed.json", fixedConfig);
    getShareDataManager()->Unregister("ZLPersistConfig");
    config_.reset(create_persist_config(base::UTF8ToWide((temp_.path() / "fixed.json").string()),
                                        base::UTF8ToWide((temp_.path() / "var.json").string())));
    getShareDataManager()->Register("ZLPersistConfig", config_.get());
  }
  // Nothing stays registered after config_ is destroyed.
  void TearDown() override { getShareDataManager()->Unregister("ZLPersistConfig"); }

  zl::test::TempDir temp_;
  std::unique_ptr<ZLPersistConfig> config_;
};

// blockParallel is kept within 1 to 10 and blockSizeMB within 1 to 50 MB, missing keys giving 1
// and 1 MB; 4294967299, which is 2^32 + 3, is expected to give 3.
TEST_F(UploadSettingsTest, BlockSettingsAreClamped) {
  const struct {
    const char* upload;
    int parallel;
    int64_t blockSize;
  } cases[] = {
      {R"({"blockParallel": 4, "blockSizeMB": 8})", 4, 8 * kMB},
      {R"({"blockParallel": 0, "blockSizeMB": 500})", 1, 50 * kMB},
      {R"({"blockParallel": 11, "blockSizeMB": 51})", 10, 50 * kMB},
      {R"({"blockParallel": -3, "blockSizeMB": -1})", 1, kMB},
      {R"({"blockParallel": 4294967299, "blockSizeMB": 2})", 3, 2 * kMB},
      {R"({})", 1, kMB},
  };
  for (const auto& c : cases) {
    Use(std::string(R"({"upload": )") + c.upload + "}");
    const UploadSettings settings = UploadSettings::Read();
    EXPECT_EQ(settings.blockParallel, c.parallel) << c.upload;
    EXPECT_EQ(settings.blockSize, c.blockSize) << c.upload;
    // A job built with null arguments reads the same settings.
    const UploadTaskAsync job(nullptr, 1, nullptr);
    EXPECT_EQ(job.block_parallel(), c.parallel);
    EXPECT_EQ(job.initial_block_size(), c.blockSize);
  }
}

TEST(WebFolderNamesTest, SmallCoverAddressAndLocalName) {
  // "_160_90" goes before the last "." of the whole address, even one in the host name, and at the
  // end when there is no dot.
  const std::pair<const char*, const char*> small[] = {
      {"http://h/c/a.jpg", "http://h/c/a_160_90.jpg"},
      {"http://img.example/cover", "http://img_160_90.example/cover"},
      {"http://localhost/cover", "http://localhost/cover_160_90"},
  };
  for (const auto& [url, expected] : small)
    EXPECT_EQ(WebFolderManager::SmallCoverAddress(url), expected);

  // 32 characters followed by the lowercased extension.
  const std::wstring name = WebFolderManager::CoverFileName("http://h/c/A_160_90.JPG");
  EXPECT_EQ(name.size(), 36u);
  EXPECT_EQ(name.substr(32), L".jpg");
  // Whatever the address holds, the local name has no "/" and no "..".
  for (const char* hostile :
       {"http://h/../../etc/passwd", "http://h/a/..%2f..%2fx.sh?x=/y", "http://h/x.j/pg"}) {
    const std::wstring local = WebFolderManager::CoverFileName(hostile);
    EXPECT_EQ(local.find(L'/'), std::wstring::npos) << hostile;
    EXPECT_EQ(local.find(L".."), std::wstring::npos) << hostile;
  }
  // Different addresses give different local names.
  EXPECT_NE(WebFolderManager::CoverFileName("http://h/a.jpg"),
            WebFolderManager::CoverFileName("http://h/b.jpg"));
}

}  // namespace
