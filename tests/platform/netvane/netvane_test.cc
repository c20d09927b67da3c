/*
 * Tests the netvane HTTP client library against a local simulator server that can be given fault
 * rules for latency, rate, stalls, dropped connections and injected answers. The library's factory
 * must be started with Init before any Send can succeed, and every client must be gone before
 * Uninit; the NetvaneTest fixture keeps that order around each test. A task comes from a client,
 * is set up, then is handed to Send, and its completion handler runs on a chosen message loop. Run
 * pumps the fixture's UI loop until the handler has taken the finished task or a deadline passes.
 * The sync client instead answers inside Send. A few tests at the top need no simulator and check
 * escaping, query building and lazy loading of libcurl.
 */
#include "platform/netvane/netvane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/run_loop.h"
#include "platform/fundo/thread.h"
#include "platform/fundo/values.h"
#include "platform/netvane/internal/lazy_curl.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/stalled_file.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Shorthand for the library's factory, used by every test and by the fixture below.
nvane::Factory* factory() { return nvane::GetNetvaneFactory(); }

std::string RandomBytes(std::size_t size, unsigned seed) {
  // Seeding mt19937 makes the bytes the same on every run, so a file and its MD5 can be rebuilt
  // from the seed alone; each char keeps the low 8 bits of one 32-bit draw.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The answer's JSON "data" member, or null.
const base::DictionaryValue* AnswerData(nvane::Task* task) {
  // The dynamic_cast gives null when the reader is not a JSON reader, so a non-JSON reader, a body
  // that did not parse and a body without a "data" dictionary all end as null.
  auto* json = dynamic_cast<nvane::ResponseAsJson*>(task->GetReader());
  const base::DictionaryValue* data = nullptr;
  if (!json || !json->GetJson() || !json->GetJson()->GetDictionary("data", &data)) return nullptr;
  return data;
}

std::string Text(const base::DictionaryValue* dict, const std::string& path) {
  std::string value;
  // GetString expands dots in the path, so "query.a" reads data["query"]["a"]; a null dictionary
  // or a missing key leaves the empty string.
  if (dict) dict->GetString(path, &value);
  return value;
}

// Only ASCII letters, digits and "-._~" pass through. Every other byte becomes % plus two
// uppercase hex digits, one per UTF-8 byte, so "中" (three bytes) gives three escapes.
TEST(NetvaneUnitTest, UrlEscapeKeepsOnlyUnreservedBytes) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b&c=d/e?f#g", "a%20b%26c%3Dd%2Fe%3Ff%23g"},
      {"中", "%E4%B8%AD"},
      {std::string("\0\r\n", 3), "%00%0D%0A"},
      {"", ""},
  };
  // Streaming the input names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(nvane::url_escape(c.in), c.out) << c.in;
}

// Parameters are appended in key order: "a" comes before "b" although "b" is given first. An
// existing query gets a joining "&", a bare trailing "?" gets none, and the fragment moves behind
// the new query.
TEST(NetvaneUnitTest, QueryGoesOnTheAddressEscaped) {
  std::unique_ptr<nvane::Client> client(factory()->CreateClient("unit"));
  const struct {
    std::string url;
    std::string expected;
  } cases[] = {
      {"http://h/p", "http://h/p?a=x%20y&b=1%262"},
      {"http://h/p?z=0", "http://h/p?z=0&a=x%20y&b=1%262"},
      {"http://h/p?", "http://h/p?a=x%20y&b=1%262"},
      {"http://h/p#top", "http://h/p?a=x%20y&b=1%262#top"},
  };
  for (const auto& c : cases) {
    // The map sorts its keys, so the given order does not matter; the space and the "&" in values
    // are escaped while the "=" and "&" that join the pairs are not.
    std::unique_ptr<nvane::Task> task(client->CreateTask(c.url, {{"b", "1&2"}, {"a", "x y"}}));
    EXPECT_EQ(task->GetUrl(), c.expected);
  }
  // With no parameters the address comes back unchanged, without a "?".
  std::unique_ptr<nvane::Task> plain(client->CreateTask("http://h/p", {}));
  EXPECT_EQ(plain->GetUrl(), "http://h/p");
}

TEST(NetvaneUnitTest, NothingIsSentBeforeInitOrAfterStop) {
  // None of the sends here is expected to go out, so the task stays owned by the unique_ptr for
  // the whole test.
  std::unique_ptr<nvane::Client> client(factory()->CreateClient("unit"));
  std::unique_ptr<nvane::Task> task(client->CreateTask("http://127.0.0.1:1/", {}));
  EXPECT_FALSE(client->Send(task.get()));  // the library is not started

  ASSERT_TRUE(factory()->Init());
  std::unique_ptr<nvane::Client> other(factory()->CreateClient("other"));
  EXPECT_FALSE(other->Send(task.get()));  // not its task
  // After Stop, the client refuses even a task it created itself.
  client->Stop();
  EXPECT_FALSE(client->Send(task.get()));
  // Pairs with the Init above so that later tests start from a stopped library.
  factory()->Uninit();
}

// Runs in a fresh process (the death-test child): linking netvane maps none of
// libcurl; the library loads it when it starts and the requests go through it.
int StartThenRequest() {
  // Each early return has its own code from 10 to 14, so the exit code of a failed EXPECT_EXIT
  // names the step: 10 libcurl mapped before Init, 11 Init failed, 12 Send refused, 13 wrong
  // error, 14 libcurl still not mapped after a request.
  if (zl::test::LibraryMapped("libcurl.so")) return 10;
  base::MessageLoopForUI loop;
  if (!factory()->Init()) return 11;
  std::unique_ptr<nvane::Client> client(factory()->CreateClient("lazy"));
  int error = -1;
  base::RunLoop run_loop;
  // Port 1 on loopback has no listener, so the request must end with kCouldNotConnect after
  // libcurl has been loaded and used.
  nvane::Task* task = client->CreateTask("http://127.0.0.1:1/", {});
  // The handler owns the finished task and deletes it; quitting the run loop lets StartThenRequest
  // go on to the checks.
  task->SetCallbackOnLoop(base::Bind([&](nvane::Task* done) {
                            error = done->GetError();
                            delete done;
                            run_loop.Quit();
                          }),
                          &loop);
  if (!client->Send(task)) return 12;
  run_loop.Run();
  if (error != nvane::kCouldNotConnect) return 13;
  if (!zl::test::LibraryMapped("libcurl.so")) return 14;
  // The client is destroyed before Uninit, the same order as in the fixture's TearDown.
  client.reset();
  factory()->Uninit();
  return 0;
}

TEST(NetvaneUnitTest, LibcurlLoadsWhenTheLibraryStartsNotWithTheProgram) {
  // Where the target links libcurl directly, nothing can be learned about lazy loading, so the
  // test is skipped.
  if (!nvane::internal::CurlLoadsLazily()) GTEST_SKIP() << "libcurl is linked on this target";
  // The "threadsafe" death-test style re-executes the test binary for the child, so the child
  // starts with nothing that an earlier test mapped.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern accepts any stderr output; only the exit code 0 counts.
  EXPECT_EXIT(std::exit(StartThenRequest()), ::testing::ExitedWithCode(0), "");
}

// Each test gets a started library and a client named "test" next to the simulator that
// SimulatorTest provides as sim(); completions are delivered to loop_ through Run.
class NetvaneTest : public zl::test::SimulatorTest {
 protected:
  void SetUp() override {
    // The base setup comes first so the simulator is up before the library starts.
    SimulatorTest::SetUp();
    ASSERT_TRUE(factory()->Init());
    client_.reset(factory()->CreateClient("test"));
  }

  void TearDown() override {
    // The client goes before Uninit and the library stops before the simulator is torn down, the
    // reverse of SetUp.
    client_.reset();
    factory()->Uninit();
    SimulatorTest::TearDown();
  }

  nvane::Task* NewTask(const std::string& path,
                       const std::map<std::string, std::string>& query = {}) {
    // Addresses come from the simulator, so tests only give a path and an optional query.
    return client_->CreateTask(sim().Url(path), query);
  }

  // Sends the task with its completion on the UI loop and runs the loop until
  // the handler has run (or the time is up); the handler hands the task over.
  std::unique_ptr<nvane::Task> Run(nvane::Task* task, int seconds = 20) {
    // The handler checks it runs on loop_, then takes ownership of the task and quits the loop. If
    // the delayed quit fires first, the result is null and the EXPECT below fails; callers ASSERT
    // on the result before using it.
    std::unique_ptr<nvane::Task> finished;
    base::RunLoop run_loop;
    task->SetCallbackOnLoop(base::Bind([&](nvane::Task* done) {
                              EXPECT_EQ(base::MessageLoop::current(), &loop_);
                              finished.reset(done);
                              run_loop.Quit();
                            }),
                            &loop_);
    EXPECT_TRUE(client_->Send(task));
    // The deadline is posted after Send so that a missing completion cannot keep the loop running
    // forever.
    loop_.task_runner()->PostDelayedTask(FROM_HERE, run_loop.QuitClosure(),
                                         base::TimeDelta::FromSeconds(seconds));
    run_loop.Run();
    EXPECT_TRUE(finished) << "no completion within " << seconds << " s";
    return finished;
  }

  // Pumps loop_ for a fixed time so already posted handlers can run; serves as the pump in
  // WaitUntil polling and to give late handlers a chance to show up.
  void RunFor(int milliseconds) {
    base::RunLoop run_loop;
    loop_.task_runner()->PostDelayedTask(FROM_HERE, run_loop.QuitClosure(),
                                         base::TimeDelta::FromMilliseconds(milliseconds));
    run_loop.Run();
  }

  fs::path WriteFile(const std::string& name, const std::string& content) {
    // Files live in the fixture's temporary directory, so they go away with temp_.
    const fs::path path = temp_.path() / name;
    zl::test::WriteTextFile(path, content);
    return path;
  }

  // The UI loop that completion handlers are posted to in Run and in most tests.
  base::MessageLoopForUI loop_;
  // Holds files written by tests; removed when the fixture ends.
  zl::test::TempDir temp_;
  // Reset in TearDown before Uninit, and in one test on purpose while tasks are pending.
  std::unique_ptr<nvane::Client> client_;
};

TEST_F(NetvaneTest, GetWithQueryAnswersOnTheUiLoop) {
  // The value of "b" holds a space, "&", "=" and "#"; the echo reporting it unchanged shows that
  // escaping here and decoding on the server agree.
  auto task = Run(NewTask("/diag/echo", {{"a", "1"}, {"b", "x y&z=#"}}));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->GetError(), nvane::kOk);
  EXPECT_EQ(task->GetStatusCode(), 200);
  const auto* data = AnswerData(task.get());
  EXPECT_EQ(Text(data, "method"), "GET");
  EXPECT_EQ(Text(data, "query.a"), "1");
  EXPECT_EQ(Text(data, "query.b"), "x y&z=#");
  // The same reader is reached as a string reader and as a JSON reader, but not as a file reader,
  // because no save file was set.
  auto* text = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  ASSERT_TRUE(text);
  EXPECT_NE(text->GetString().find("\"A00000\""), std::string::npos);
  EXPECT_FALSE(dynamic_cast<nvane::ResponseAsFile*>(task->GetReader()));
}

TEST_F(NetvaneTest, ABusyUiLoopHoldsTheFirstRequestBackOnlyBriefly) {
  // libcurl is set up once the loop that started the library is idle, or at
  // the latest shortly after a request waits: this loop is never idle.
  bool busy = true;
  // Each run of spin posts spin again while busy is true, so loop_ always has work queued and is
  // never idle.
  std::function<void()> spin = [&] {
    if (busy) loop_.PostTask(FROM_HERE, base::Closure(spin));
  };
  loop_.PostTask(FROM_HERE, base::Closure(spin));
  int error = -1;
  base::RunLoop run_loop;
  nvane::Task* task = NewTask("/diag/echo");
  // Clearing busy in the handler stops the reposting, so the run loop can return.
  task->SetCallbackOnLoop(base::Bind([&](nvane::Task* done) {
                            error = done->GetError();
                            delete done;
                            busy = false;
                            run_loop.Quit();
                          }),
                          &loop_);
  const auto sent = Clock::now();
  ASSERT_TRUE(client_->Send(task));
  // Safety net: after 20 s the spinning stops and the loop quits even without an answer; the error
  // then stays -1.
  loop_.task_runner()->PostDelayedTask(FROM_HERE, base::Closure([&] {
                                         busy = false;
                                         run_loop.Quit();
                                       }),
                                       base::TimeDelta::FromSeconds(20));
  run_loop.Run();
  EXPECT_EQ(error, nvane::kOk);
  // The answer must come well before the 20-second net, which shows the first request was not held
  // until the loop went idle.
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(5));
}

TEST_F(NetvaneTest, BodiesArriveAsSent) {
  // A 100 KiB file of seeded bytes, so the echo's MD5 can be compared with the bytes written.
  const std::string file_content = RandomBytes(100 * 1024, 1);
  const fs::path file = WriteFile("cover.jpg", file_content);
  struct Case {
    const char* name;
    std::function<void(nvane::Task*)> set;
    std::function<void(const base::DictionaryValue*)> check;
  } cases[] = {
      {"form",
       [](nvane::Task* t) {
         // Values with a space, ";" and "&" must come back whole, so the form fields are encoded
         // separately from their separators.
         t->SetPostForm({{"file_id", "f 1"}, {"tags", "a;b&c"}});
       },
       [](const base::DictionaryValue* d) {
         EXPECT_EQ(Text(d, "form.file_id"), "f 1");
         EXPECT_EQ(Text(d, "form.tags"), "a;b&c");
       }},
      {"json",
       [](nvane::Task* t) {
         t->SetHeaders({{"Content-Type", "application/json"}, {"X-Extra", "1"}});
         t->SetBody(R"({"wsc_tt":"01"})");
       },
       [](const base::DictionaryValue* d) {
         EXPECT_EQ(Text(d, "body"), R"({"wsc_tt":"01"})");
         const base::DictionaryValue* headers = nullptr;
         // Header names are read as single keys, so a name would never be split at a dot.
         ASSERT_TRUE(d->GetDictionaryWithoutPathExpansion("headers", &headers));
         std::string type, extra;
         headers->GetStringWithoutPathExpansion("Content-Type", &type);
         headers->GetStringWithoutPathExpansion("X-Extra", &extra);
         EXPECT_EQ(type, "application/json");
         EXPECT_EQ(extra, "1");
       }},
      {"multipart",
       [&](nvane::Task* t) {
         // The file part is given by path; the server reports the base name as the part's filename
         // and an MD5 of what it received.
         t->SetMultipartForm({{"access_token", "tok"}, {"file_size", "102400"}},
                             {{"kavo_f", file.string()}});
       },
       [&](const base::DictionaryValue* d) {
         EXPECT_EQ(Text(d, "parts.access_token.value"), "tok");
         EXPECT_EQ(Text(d, "parts.kavo_f.filename"), "cover.jpg");
         EXPECT_EQ(Text(d, "parts.kavo_f.md5"), base::MD5String(file_content));
       }},
  };
  for (const Case& c : cases) {
    // Names the case in any failure inside this iteration.
    SCOPED_TRACE(c.name);
    nvane::Task* task = NewTask("/diag/echo");
    c.set(task);
    auto done = Run(task);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->GetError(), nvane::kOk);
    const auto* data = AnswerData(done.get());
    ASSERT_TRUE(data);
    // Every kind of body is expected to turn the request into a POST, although none of the cases
    // sets a method.
    EXPECT_EQ(Text(data, "method"), "POST");
    c.check(data);
  }
}

TEST_F(NetvaneTest, FileRangeUploadSendsExactlyThoseBytesAndReportsThem) {
  // 12 MiB of seeded bytes. The range starts at offset 1000 and takes 10,000,000 bytes, so the
  // last byte is 1000 + 10,000,000 - 1 = 10,000,999, which is the "range" header value below.
  const std::string content = RandomBytes(12 << 20, 2);
  const fs::path file = WriteFile("video.mp4", content);
  const int64_t offset = 1000, length = 10000000;
  const std::string block = content.substr(offset, length);

  nvane::Task* task = NewTask("/diag/upload");
  task->SetHeaders({{"file_id", "F1"},
                    {"range", "1000-10000999"},
                    {"md5", base::MD5String(block)},
                    {"Content-Length", std::to_string(length)},
                    {"Content-Type", "application/octet-stream"}});
  // Only this slice of the file is sent, and its length must agree with the Content-Length header
  // set above.
  task->SetUploadFile(file.string(), offset, length);
  task->SetTimeout(15);
  int64_t reported = 0;
  int calls = 0;
  // Here the sent values are summed, so the total matches length only if each call reports the
  // bytes since the previous call; the handler also checks it runs on loop_.
  task->SetProgressCallback(base::Bind([&](nvane::Task*, int64_t sent, int64_t total) {
                              EXPECT_EQ(base::MessageLoop::current(), &loop_);
                              EXPECT_EQ(total, length);
                              reported += sent;
                              ++calls;
                            }),
                            0);
  // A slowish server, so that progress comes in several steps.
  Json::Value rule(Json::objectValue);
  rule["path"] = "/diag/upload";
  rule["rate"] = 8000000;
  // The rule is registered before Run so it already applies to this upload.
  ASSERT_TRUE(sim().AddFault(rule));

  auto done = Run(task);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->GetError(), nvane::kOk);
  const auto* data = AnswerData(done.get());
  ASSERT_TRUE(data);
  int size = 0;
  data->GetInteger("size", &size);
  // The server's size and MD5 describe what it actually received, compared with the same slice
  // taken from the content in memory.
  EXPECT_EQ(size, length);
  EXPECT_EQ(Text(data, "md5"), base::MD5String(block));
  EXPECT_EQ(reported, length);
  // More than one call shows progress came in steps under the rate limit and not once at the end.
  EXPECT_GT(calls, 1);
  // The simulator logged exactly one upload, carrying the headers as they were set.
  const Json::Value logged = sim().Requests("/diag/upload");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["headers"]["range"].asString(), "1000-10000999");
  EXPECT_EQ(logged[0]["headers"]["Content-Length"].asString(), "10000000");
}

TEST_F(NetvaneTest, RangeOutsideTheFileFailsWithoutARequest) {
  const fs::path file = WriteFile("short.bin", std::string(100, 'x'));
  // The file has 100 bytes: 50 + 51 ends at 101, one past the end; an offset of 101 lies past the
  // end even with length 0; and a negative offset is outside too.
  for (const auto& [offset, length] : {std::pair<int64_t, int64_t>{50, 51}, {101, 0}, {-1, 10}}) {
    nvane::Task* task = NewTask("/diag/upload");
    task->SetUploadFile(file.string(), offset, length);
    auto done = Run(task);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->GetError(), nvane::kReadError) << offset << "+" << length;
  }
  nvane::Task* missing = NewTask("/diag/upload");
  // A file that does not exist fails the same way as a bad range.
  missing->SetUploadFile((temp_.path() / "missing").string(), 0, 1);
  EXPECT_EQ(Run(missing)->GetError(), nvane::kReadError);
  // None of the failed uploads reached the server, so the checks happen before any request is
  // made.
  EXPECT_EQ(sim().Requests("/diag/upload").size(), 0u);
}

// A body whose file hangs in its open (as on a dead mount) holds up nothing
// else on the library thread: another request answers, and the stuck ones
// end by their own timeout or by a cancel, all while the stall still stands.
TEST_F(NetvaneTest, AFileThatHangsHoldsUpNoOtherRequest) {
  constexpr int64_t kLength = 1 << 20;
  // The stalled file's open blocks until Release, while ok() reports whether the stall could be
  // set up.
  zl::test::StalledFile stalled(WriteFile("stalled.mp4", std::string(kLength, 's')));
  ASSERT_TRUE(stalled.ok());
  std::map<std::string, int> errors;
  // The handler records each error under the task's name; the name is captured by value because
  // the lambda runs after send has returned.
  auto send = [&](const std::string& name, int timeout) {
    nvane::Task* task = NewTask("/diag/upload");
    task->SetUploadFile(stalled.path().string(), 0, kLength);
    task->SetTimeout(timeout);
    task->SetCallbackOnLoop(base::Bind([&errors, name](nvane::Task* done) {
                              errors[name] = done->GetError();
                              delete done;
                            }),
                            &loop_);
    EXPECT_TRUE(client_->Send(task));
    return task;
  };
  // The 2-second timeout should end this task while its file is still stuck.
  send("timed", 2);
  // A 60-second timeout leaves Cancel as the only thing that ends this task within the test.
  nvane::Task* cancelled = send("cancelled", 60);
  const auto pump = [&] { RunFor(10); };
  // Polls while pumping loop_ for 10 ms between checks; two waiting opens at once show the first
  // hung open does not block the second.
  ASSERT_TRUE(zl::test::WaitUntil([&] { return stalled.WaitingOpens() == 2; },
                                  zl::test::kWaitCeiling, pump))
      << "both bodies' files are opened at once";

  // An unrelated request must still answer while both opens hang.
  auto echo = Run(NewTask("/diag/echo"));
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->GetError(), nvane::kOk);
  EXPECT_TRUE(stalled.Standing()) << "the answer waited for the stalled file";

  // Cancel is called on a task still owned by the library; its handler later deletes it.
  cancelled->Cancel();
  ASSERT_TRUE(
      zl::test::WaitUntil([&] { return errors.size() == 2; }, zl::test::kWaitCeiling, pump));
  // Each stuck task ends with its own cause: the timeout for one, the cancel for the other.
  EXPECT_EQ(errors["timed"], nvane::kTimeout);
  EXPECT_EQ(errors["cancelled"], nvane::kCancelled);
  EXPECT_TRUE(stalled.Standing()) << "the uploads ended only once the stall did";
  EXPECT_EQ(sim().Requests("/diag/upload").size(), 0u) << "a body went out without its file";
  // Ends the stall before the fixture stops the library.
  stalled.Release();
}

TEST_F(NetvaneTest, DownloadToFileWithProgress) {
  // Three MiB plus 17 bytes, so the size is not a round number of MiB.
  const int64_t size = 3 * 1024 * 1024 + 17;
  const fs::path target = temp_.path() / "setup.exe";
  // The target holds old content, and the saved file's exact size below shows it was replaced and
  // not appended to.
  zl::test::WriteTextFile(target, "old content that must go");
  nvane::Task* task = NewTask("/diag/download", {{"size", std::to_string(size)}});
  task->SetSaveFile(target.string());
  std::vector<int64_t> received;
  // Unlike the upload test, these values are checked as a running total: sorted and ending at the
  // full size.
  task->SetProgressCallback(base::Bind([&](nvane::Task*, int64_t done, int64_t total) {
                              EXPECT_EQ(total, size);
                              received.push_back(done);
                            }),
                            1);
  auto done = Run(task);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->GetError(), nvane::kOk);
  // With a save file the reader is a file reader pointing at the target, and not a string reader.
  auto* file = dynamic_cast<nvane::ResponseAsFile*>(done->GetReader());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetFilePath(), target.string());
  EXPECT_FALSE(dynamic_cast<nvane::ResponseAsString*>(done->GetReader()));
  const std::string saved = zl::test::ReadTextFile(target);
  ASSERT_EQ(static_cast<int64_t>(saved.size()), size);
  // Sampled bytes must follow the pattern i * 7 + 1 kept to a char; for example byte 1 holds 8.
  for (int64_t i : {int64_t(0), int64_t(1), size / 2, size - 1})
    EXPECT_EQ(saved[i], static_cast<char>(i * 7 + 1)) << i;
  ASSERT_FALSE(received.empty());
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
  EXPECT_EQ(received.back(), size);
}

TEST_F(NetvaneTest, AnAnswerKeptInMemoryStopsAtItsCap) {
  // Tries exactly the cap, which must fit, and one byte more, which must fail.
  const int64_t cap = static_cast<int64_t>(nvane::kMaxAnswerInMemory);
  for (const int64_t size : {cap, cap + 1}) {
    // The 60-second deadline leaves room for an answer this large.
    auto done = Run(NewTask("/diag/download", {{"size", std::to_string(size)}}), 60);
    ASSERT_TRUE(done);
    const auto* text = dynamic_cast<nvane::ResponseAsString*>(done->GetReader());
    if (size == cap) {
      EXPECT_EQ(done->GetError(), nvane::kOk);
      ASSERT_TRUE(text);
      EXPECT_EQ(static_cast<int64_t>(text->GetString().size()), cap);
    } else {
      EXPECT_EQ(done->GetError(), nvane::kAnswerTooLarge);
      // After kAnswerTooLarge the reader may be missing; if present, it holds no more than the
      // cap.
      if (text) {
        EXPECT_LE(static_cast<int64_t>(text->GetString().size()), cap);
      }
    }
  }
}

TEST_F(NetvaneTest, CancelMidTransferEndsWithCancelled) {
  Json::Value rule(Json::objectValue);
  rule["path"] = "/diag/download";
  // The rate limit keeps the 4,000,000-byte answer from arriving before the first progress call
  // can cancel it.
  rule["rate"] = 200000;
  ASSERT_TRUE(sim().AddFault(rule));
  nvane::Task* task = NewTask("/diag/download", {{"size", "4000000"}});
  int64_t last = 0;
  // Cancel is called from inside the progress handler on the running task as soon as any byte has
  // arrived.
  task->SetProgressCallback(base::Bind([&](nvane::Task* running, int64_t done, int64_t) {
                              last = done;
                              if (done > 0) running->Cancel();
                            }),
                            1);
  const auto started = Clock::now();
  auto done = Run(task);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->GetError(), nvane::kCancelled);
  // The last reported amount is below the full size, so the transfer stopped part way.
  EXPECT_LT(last, 4000000);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
}

TEST_F(NetvaneTest, TimeoutCountsStallsNotLength) {
  // Stalls mid-body for 10 s: a 1-second timeout ends it.
  Json::Value stall(Json::objectValue);
  stall["path"] = "/diag/download";
  stall["stall"] = 10;
  // The count of 1 uses the stall up on this request, so the third phase's download is not stalled
  // too.
  stall["count"] = 1;
  ASSERT_TRUE(sim().AddFault(stall));
  nvane::Task* stalled = NewTask("/diag/download", {{"size", "1000000"}});
  stalled->SetTimeout(1);
  const auto started = Clock::now();
  auto done = Run(stalled);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->GetError(), nvane::kTimeout);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));

  // The same while sending: the server stops reading half way.
  Json::Value upload_stall(Json::objectValue);
  upload_stall["path"] = "/diag/upload";
  upload_stall["stall"] = 10;
  ASSERT_TRUE(sim().AddFault(upload_stall));
  // 16 MiB is sent so the server's stall comes before the body is all out.
  const fs::path file = WriteFile("block.bin", std::string(16 << 20, 'b'));
  nvane::Task* sending = NewTask("/diag/upload");
  sending->SetUploadFile(file.string(), 0, 16 << 20);
  sending->SetTimeout(1);
  const auto sent_at = Clock::now();
  done = Run(sending);
  ASSERT_TRUE(done);
  // The upload also ends by timeout within 5 s, although bytes were still waiting to be sent.
  EXPECT_EQ(done->GetError(), nvane::kTimeout);
  EXPECT_LT(Clock::now() - sent_at, std::chrono::seconds(5));

  // Takes about 2.5 s but keeps moving: the same timeout never fires.
  Json::Value slow(Json::objectValue);
  slow["path"] = "/diag/download";
  slow["rate"] = 400000;
  // 1,000,000 bytes at 400,000 per second take about 2.5 s, longer than the 1-second timeout, yet
  // data keeps arriving.
  ASSERT_TRUE(sim().AddFault(slow));
  nvane::Task* moving = NewTask("/diag/download", {{"size", "1000000"}});
  moving->SetTimeout(1);
  const auto moving_at = Clock::now();
  done = Run(moving);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->GetError(), nvane::kOk);
  // Taking more than 2 s with kOk shows the timeout measures inactivity and not the whole
  // transfer.
  EXPECT_GT(Clock::now() - moving_at, std::chrono::seconds(2));
}

TEST_F(NetvaneTest, ABodyQueuedForASlowLinkIsNoStallWhileThePeerTakesIt) {
  // One shared 100 kB/s link: 500 kB take about 5 s, while the socket takes
  // nearly all of them at once and then only waits for the link. A 2-second
  // timeout counts what the peer takes, not what was handed over.
  Json::Value link(Json::objectValue);
  link["rate"] = 100000;
  link["latency"] = 60;
  // The link rule is set on the launcher and shapes all traffic, not one path.
  ASSERT_TRUE(sim().launcher().SetLink(link));
  const int64_t length = 500000;
  const fs::path file = WriteFile("slow.bin", RandomBytes(length, 5));
  nvane::Task* task = NewTask("/diag/upload");
  task->SetUploadFile(file.string(), 0, length);
  task->SetTimeout(2);
  // What the progress says was sent, against what the link had passed just
  // after: never ahead by more than the simulator's small receive buffer
  // and one piece on its way.
  constexpr int64_t kSlack = 128 * 1024;
  int64_t reported = 0;
  int64_t most_ahead = 0;
  // Progress calls give increments; the running total minus the link's "up" counter is how far
  // progress was ahead, and the largest gap is kept.
  task->SetProgressCallback(base::Bind([&](nvane::Task*, int64_t sent, int64_t) {
                              reported += sent;
                              const int64_t passed = sim().launcher().LinkState()["up"].asInt64();
                              most_ahead = std::max(most_ahead, reported - passed);
                            }),
                            0);
  const auto started = Clock::now();
  // A 60-second deadline, since the shaped upload takes several seconds.
  auto done = Run(task, 60);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->GetError(), nvane::kOk) << nvane::ErrorText(done->GetError());
  EXPECT_EQ(done->GetStatusCode(), 200);
  EXPECT_EQ(Text(AnswerData(done.get()), "md5"), base::MD5String(zl::test::ReadTextFile(file)));
  // 500,000 bytes at 100,000 per second need about 5 s, so finishing after more than 4 s shows the
  // link was really shaped.
  EXPECT_GT(Clock::now() - started, std::chrono::seconds(4)) << "the link was not shaped";
  EXPECT_EQ(reported, length);
  EXPECT_LE(most_ahead, kSlack) << "progress counted bytes the link had not passed";
}

TEST_F(NetvaneTest, BlockingClientAnswersInPlaceAndAlwaysHasATimeout) {
  // The sync client answers inside Send: the result is on the task when Send returns, which
  // returns false on failure.
  nvane::Client* sync = factory()->GetSyncClient();
  std::unique_ptr<nvane::Task> task(sync->CreateTask(sim().Url("/diag/echo"), {{"k", "v"}}));
  task->SetPostForm({{"user", "u"}});
  EXPECT_TRUE(sync->Send(task.get()));
  EXPECT_EQ(task->GetStatusCode(), 200);
  EXPECT_EQ(Text(AnswerData(task.get()), "form.user"), "u");

  // A refused connection makes Send return false and sets the error on the task.
  std::unique_ptr<nvane::Task> failed(sync->CreateTask("http://127.0.0.1:1/", {}));
  EXPECT_FALSE(sync->Send(failed.get()));
  EXPECT_EQ(failed->GetError(), nvane::kCouldNotConnect);

  // No timeout set and the server never answers: the default of 15 s ends it.
  Json::Value hang(Json::objectValue);
  hang["path"] = "/diag/echo";
  hang["latency"] = 60000;
  // The rule delays the echo far past the default timeout, so only that default can end the
  // request.
  ASSERT_TRUE(sim().AddFault(hang));
  std::unique_ptr<nvane::Task> hanging(sync->CreateTask(sim().Url("/diag/echo"), {}));
  const auto started = Clock::now();
  EXPECT_FALSE(sync->Send(hanging.get()));
  EXPECT_EQ(hanging->GetError(), nvane::kTimeout);
  // The 14-to-25-second window surrounds the 15-second default with room for start-up and
  // scheduling.
  EXPECT_GE(Clock::now() - started, std::chrono::seconds(14));
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(25));
}

TEST_F(NetvaneTest, HttpStatusAndCutConnectionsAreTold) {
  // The simulator answers with the given status code and body.
  auto missing = Run(NewTask("/diag/status", {{"code", "404"}, {"body", "gone"}}));
  ASSERT_TRUE(missing);
  // An HTTP error status is still kOk: the error reports the transfer, and the status code reports
  // the answer.
  EXPECT_EQ(missing->GetError(), nvane::kOk);  // the transfer itself worked
  EXPECT_EQ(missing->GetStatusCode(), 404);
  EXPECT_EQ(dynamic_cast<nvane::ResponseAsString*>(missing->GetReader())->GetString(), "gone");
  // "gone" is not JSON, so the JSON reader has no value while the string reader keeps the raw
  // body.
  EXPECT_EQ(dynamic_cast<nvane::ResponseAsJson*>(missing->GetReader())->GetJson(), nullptr);

  Json::Value drop(Json::objectValue);
  drop["path"] = "/diag/download";
  drop["drop"] = true;
  ASSERT_TRUE(sim().AddFault(drop));
  auto cut = Run(NewTask("/diag/download", {{"size", "100000"}}));
  ASSERT_TRUE(cut);
  // Any error other than kOk is accepted for a dropped connection; the exact code is not pinned
  // down.
  EXPECT_NE(cut->GetError(), nvane::kOk);
}

// The simulator's answer faults as the client sees them.
TEST_F(NetvaneTest, InjectedAnswersReachTheCaller) {
  // Reads the top-level "code" string of a JSON answer, or gives empty when the body is not JSON.
  const auto code_of = [](nvane::Task* task) {
    auto* json = dynamic_cast<nvane::ResponseAsJson*>(task->GetReader());
    std::string code;
    if (json && json->GetJson()) json->GetJson()->GetString("code", &code);
    return code;
  };
  // Parses a rule written as JSON text, which is shorter than building it member by member.
  const auto rule = [](const char* json) {
    Json::Value value;
    std::istringstream(json) >> value;
    return value;
  };

  // The count of 1 makes only the first request fail, as the next line shows.
  ASSERT_TRUE(sim().AddFault(rule(R"({"path": "/diag/echo", "fail": 503, "count": 1})")));
  EXPECT_EQ(Run(NewTask("/diag/echo"))->GetStatusCode(), 503);
  EXPECT_EQ(Run(NewTask("/diag/echo"))->GetStatusCode(), 200);  // the rule is used up

  // Faults are cleared between steps so each rule is checked alone.
  ASSERT_TRUE(sim().ClearFaults());
  ASSERT_TRUE(sim().AddFault(rule(R"({"path": "/diag/echo", "code": "A00018"})")));
  EXPECT_EQ(code_of(Run(NewTask("/diag/echo")).get()), "A00018");

  ASSERT_TRUE(sim().ClearFaults());
  // The body is swapped for one that is not JSON: the JSON reader has nothing, and the string
  // starts with "<html>".
  ASSERT_TRUE(sim().AddFault(rule(R"({"path": "/diag/echo", "nonJson": true})")));
  auto html = Run(NewTask("/diag/echo"));
  EXPECT_EQ(dynamic_cast<nvane::ResponseAsJson*>(html->GetReader())->GetJson(), nullptr);
  EXPECT_EQ(
      dynamic_cast<nvane::ResponseAsString*>(html->GetReader())->GetString().rfind("<html>", 0),
      0u);

  ASSERT_TRUE(sim().ClearFaults());
  ASSERT_TRUE(sim().AddFault(rule(R"({"path": "/diag/echo", "fail": 500, "share": 0.5})")));
  int failed = 0;
  // Exactly three of six must fail, so this expects the simulator to apply the share evenly and
  // not at random.
  for (int i = 0; i < 6; ++i) failed += Run(NewTask("/diag/echo"))->GetStatusCode() == 500;
  EXPECT_EQ(failed, 3);
}

TEST_F(NetvaneTest, OnlyHttpAndHttpsAreSpoken) {
  // A redirect to a plain http address is followed.
  auto followed = Run(NewTask("/diag/redirect", {{"to", sim().PlainUrl("/diag/echo?r=1")}}));
  ASSERT_TRUE(followed);
  EXPECT_EQ(followed->GetError(), nvane::kOk);
  EXPECT_EQ(Text(AnswerData(followed.get()), "query.r"), "1");

  zl::test::WriteTextFile(temp_.path() / "secret.txt", "do not read");
  // A file inside the temporary directory with known text, to show a redirect never reads it.
  const std::string file_url = "file://" + (temp_.path() / "secret.txt").string();
  auto redirected = Run(NewTask("/diag/redirect", {{"to", file_url}}));
  ASSERT_TRUE(redirected);
  EXPECT_EQ(redirected->GetError(), nvane::kUnsupportedProtocol);
  // The file's text must not be anywhere in the body.
  EXPECT_EQ(dynamic_cast<nvane::ResponseAsString*>(redirected->GetReader())
                ->GetString()
                .find("do not read"),
            std::string::npos);

  // A file address given directly is refused the same way.
  auto direct = Run(client_->CreateTask(file_url, {}));
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->GetError(), nvane::kUnsupportedProtocol);
}

TEST_F(NetvaneTest, CertificatesAreVerified) {
  zl::test::SimulatorProcess::Options options;
  // A second simulator presents a certificate for a different host name.
  options.extra_args = {"--tls-name", "other.invalid"};
  zl::test::SimulatorProcess wrong_name(options);
  ASSERT_TRUE(wrong_name.ok());
  struct Case {
    const char* name;
    std::string url;
    std::string ca_file;
  } cases[] = {
      {"certificate for another host", wrong_name.Url("/diag/echo"), wrong_name.ca_file()},
      {"CA not trusted", sim().Url("/diag/echo"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The CA file is set for each case before its request; the first case trusts the right CA but
    // the name does not match.
    factory()->SetCaFile(c.ca_file);
    auto done = Run(client_->CreateTask(c.url, {}));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->GetError(), nvane::kPeerFailedVerification);
  }
  // Only the main simulator's log is checked, and no request reached it.
  EXPECT_EQ(sim().Requests("/diag/echo").size(), 0u);
}

TEST_F(NetvaneTest, HeadersWithLineBreaksAreDropped) {
  nvane::Task* task = NewTask("/diag/echo");
  // One value holds a CRLF plus a forged header, and one name ends in LF.
  task->SetHeaders({{"X-Good", "yes"}, {"X-Bad", "1\r\nX-Injected: 1"}, {"X-Bad2\n", "2"}});
  auto done = Run(task);
  ASSERT_TRUE(done);
  const Json::Value logged = sim().Requests("/diag/echo");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["headers"]["X-Good"].asString(), "yes");
  // No header was injected, and the header with the bad value was left out entirely.
  EXPECT_FALSE(logged[0]["headers"].isMember("X-Injected"));
  EXPECT_FALSE(logged[0]["headers"].isMember("X-Bad"));
}

TEST_F(NetvaneTest, NoHandlerRunsAfterItsClientIsGone) {
  Json::Value slow(Json::objectValue);
  slow["path"] = "/diag/echo";
  // Every echo answer is delayed, so all three tasks are still pending when the client is reset.
  slow["latency"] = 500;
  ASSERT_TRUE(sim().AddFault(slow));
  bool ran = false;
  for (int i = 0; i < 3; ++i) {
    nvane::Task* task = NewTask("/diag/echo");
    task->SetCallbackOnLoop(base::Bind([&](nvane::Task* done) {
                              ran = true;
                              delete done;
                            }),
                            &loop_);
    ASSERT_TRUE(client_->Send(task));
  }
  client_.reset();  // its tasks are ended and deleted by the library
  // Waits 1500 ms, well past the delay, so any handler that was going to run would have.
  RunFor(1500);
  EXPECT_FALSE(ran);
}

// The simulator counts a request from its start until it is logged, so that a
// test can wait for the entry of a request still being answered.
TEST_F(NetvaneTest, TheSimulatorCountsARequestItIsAnsweringUntilItIsLogged) {
  Json::Value held(Json::objectValue);
  held["path"] = "/diag/echo";
  // Holds a single request long enough to be seen while it is being answered.
  held["latency"] = 3000;
  held["count"] = 1;
  ASSERT_TRUE(sim().AddFault(held));
  // The sync client blocks, so the request runs on its own thread while the test inspects the
  // simulator.
  std::thread sender([&] {
    nvane::Client* sync = factory()->GetSyncClient();
    std::unique_ptr<nvane::Task> task(sync->CreateTask(sim().Url("/diag/echo"), {}));
    sync->Send(task.get());
  });
  ASSERT_TRUE(sim().WaitForFaultsSpent());  // the rule holds the request
  // While answering, the request is counted but not yet logged.
  EXPECT_EQ(sim().launcher().AnsweringCount(), 1);
  EXPECT_TRUE(sim().Requests("/diag/echo").empty());
  EXPECT_TRUE(sim().WaitForAnswersLogged());
  EXPECT_EQ(sim().launcher().AnsweringCount(), 0);
  EXPECT_EQ(sim().Requests("/diag/echo").size(), 1u);
  // Joined last, since the sync Send only returns after the held answer.
  sender.join();
}

TEST_F(NetvaneTest, NothingReachesALoopThatIsGone) {
  Json::Value slow(Json::objectValue);
  slow["path"] = "/diag/echo";
  slow["latency"] = 300;
  ASSERT_TRUE(sim().AddFault(slow));
  // Atomic because the handler would run on the worker thread.
  std::atomic<bool> ran{false};
  {
    base::Thread worker("worker");
    ASSERT_TRUE(worker.Start());
    nvane::Task* task = NewTask("/diag/echo");
    task->SetCallbackOnLoop(base::Bind([&](nvane::Task* done) {
                              ran = true;
                              delete done;
                            }),
                            worker.message_loop());
    ASSERT_TRUE(client_->Send(task));
  }  // the worker and its loop end before the answer
  // Waits until the request is logged, then pumps 800 ms more so a misrouted handler has time to
  // run.
  ASSERT_EQ(sim().WaitForRequests("/diag/echo").size(), 1u);
  RunFor(800);
  EXPECT_FALSE(ran);
}

TEST_F(NetvaneTest, TaskWithoutHandlerIsLeftToTheLibrary) {
  // No handler is set, so the library owns these tasks; they carry t from 0 to 4.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(client_->Send(NewTask("/b", {{"t", std::to_string(i)}})));
  // All five requests reach the server although the test never sees their completion.
  EXPECT_EQ(sim().WaitForRequests("/b", 5).size(), 5u);
}

// Method, host, path, status and time only: never a query, a header or a body.
TEST_F(NetvaneTest, LogHoldsNoQueryCookieOrToken) {
  const fs::path log_file = temp_.path() / "client.log";
  // Logs go to a file in the temporary directory so the test can read them back.
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE;
  settings.log_file = log_file.wstring();
  ASSERT_TRUE(logging::BaseInitLoggingImpl(settings));

  // Secrets are placed in a query, a cookie header, a form field, a JSON body, a failing request
  // and a refused connection.
  nvane::Task* get = NewTask("/diag/echo", {{"authcookie", "SECRETCOOKIE1"}});
  get->SetHeaders({{"Cookie", "P00001=SECRETCOOKIE2"}});
  Run(get);
  nvane::Task* form = NewTask("/diag/echo", {{"access_token", "SECRETTOKEN1"}});
  form->SetPostForm({{"client_secret", "SECRETTOKEN2"}});
  Run(form);
  nvane::Task* body = NewTask("/diag/echo");
  body->SetBody(R"({"token":"SECRETTOKEN3"})");
  Run(body);
  nvane::Task* failing = NewTask("/diag/status", {{"code", "500"}, {"token", "SECRETTOKEN4"}});
  Run(failing);
  std::unique_ptr<nvane::Task> refused(
      factory()->GetSyncClient()->CreateTask("http://127.0.0.1:1/x", {{"token", "SECRETTOKEN5"}}));
  // A refused connection must still log a line, with status 0 and "failed".
  factory()->GetSyncClient()->Send(refused.get());
  // Closing the log flushes it before reading.
  logging::CloseLogFile();

  const std::string log = zl::test::ReadTextFile(log_file);
  // A logged line shows method, full address and status, and the address here has no query.
  EXPECT_NE(log.find("http GET " + sim().Url("/diag/echo") + " status 200"), std::string::npos)
      << log;
  EXPECT_NE(log.find("http POST"), std::string::npos);
  EXPECT_NE(log.find("status 500"), std::string::npos);
  EXPECT_NE(log.find("http GET http://127.0.0.1:1/x status 0 failed"), std::string::npos);
  // "SECRET" covers all five values; "?" shows no query part was logged at all.
  for (const char* secret : {"SECRET", "authcookie", "access_token", "client_secret", "?"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace
