// The upload pages through the real plug-ins: ZLMain loaded in the test
// process (its main window in the headless backend), ZLUpload loaded by it
// from the program folder, the shipped skins, and a simulator account signed
// in by a remembered session.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/fundo/message_loop.h"
#include "platform/fundo/time.h"
#include "platform/kestrix/plugin.h"
#include "platform/skindo/window/win_defs.h"
#include "tests/support/run_program.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"

class PageUploading;
class IListItemUploading;
class IListItemUploaded;

namespace zl::test {

// What a page journey may take on a loaded machine (sanitizers, parallel
// tests): the tag suggester's dictionaries load with the first form.
inline const base::TimeDelta kSlow = base::TimeDelta::FromSeconds(60);

// An H.264 MP4 of `seconds` (a moving test picture, about `kbps` kbit/s).
std::filesystem::path MakeClip(const std::filesystem::path& path, double seconds, int kbps = 800);
std::string Md5Of(const std::filesystem::path& path);

// Byte ranges: first -> end, one past the last byte.
using ByteRanges = std::map<int64_t, int64_t>;
// Blocks logged by the upload service, by file id, each as it was sent
// (first, end).
using SentBlocks = std::map<std::string, std::vector<std::pair<int64_t, int64_t>>>;
// `blocks` with touching and overlapping ranges joined.
ByteRanges Merged(const std::vector<std::pair<int64_t, int64_t>>& blocks);
// The bytes of `blocks`, counting a byte as often as it was sent.
int64_t BytesOf(const std::vector<std::pair<int64_t, int64_t>>& blocks);
int64_t BytesOf(const ByteRanges& ranges);

// A road to quitting the client: the main window's close button set to quit,
// or what the host's SIGTERM handler does.
struct QuitRoad {
  const char* name;
  void (*quit)(HWND main);
};
void PrintTo(const QuitRoad& road, std::ostream* out);
void CloseMainWindow(HWND main);
void QuitAsOnSigterm(HWND main);
// Both roads, for INSTANTIATE_TEST_SUITE_P.
const QuitRoad kCloseButtonRoad{"CloseButton", &CloseMainWindow};
const QuitRoad kSigtermRoad{"Sigterm", &QuitAsOnSigterm};

// Runs `action` once from the UI loop (nested loops too) when `ready` holds;
// checked every few milliseconds.
void Once(std::function<bool()> ready, std::function<void()> action);

// Answers every message box while it lives (a box may come at any time, from
// a posted task or an upload thread's write), noting what each said and how
// many were open at once.
class BoxAnswerer {
 public:
  BoxAnswerer();
  ~BoxAnswerer();
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  const std::vector<std::wstring>& told() const { return state_->told; }
  // The most boxes seen open at the same time.
  int most_open() const { return state_->mostOpen; }

 private:
  struct State {
    bool alive = true;
    std::vector<HWND> seen;
    std::vector<std::wstring> told;
    int mostOpen = 0;
  };
  static void Poll(std::shared_ptr<State> state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class UploadPagesTest : public SimulatorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The "upload" section of the client's settings.
  virtual Json::Value UploadSection() const;
  // Account fields for /sim/accounts (before the sign-in).
  virtual Json::Value AccountFields() const { return Json::Value(Json::objectValue); }

  // Loads ZLMain (which loads ZLUpload) and waits for the signed-in queue
  // (and the category tree).
  void LoadClient(bool waitForCategories = true);
  void UnloadClient();

  const std::filesystem::path& work() const { return temp_.path(); }
  const std::string& uid() const { return uid_; }
  HWND MainWindow() const;
  // The window of the upload tab's pages.
  HWND TabWindow() const;
  PageUploading* Uploading() const;
  std::vector<IListItemUploading*> Rows() const;
  std::wstring RowText(size_t index, const wchar_t* control) const;
  // Selects the my-videos main tab; true once the uploaded list shows.
  bool ShowMyVideos() const;
  // The rows of the uploaded-videos page (while its tab shows).
  std::vector<IListItemUploaded*> UploadedRows() const;
  std::filesystem::path UploadFolder() const;
  // The unconfirmed ranges the task files keep, by the upload's file id
  // (jobs that have no slot yet are left out).
  std::map<std::string, ByteRanges> UnconfirmedRanges() const;
  // The blocks the upload service logged from its `from`-th block request on.
  SentBlocks BlocksSentSince(size_t from);
  std::filesystem::path UploadedFolder() const;
  Json::Value SimState(const std::string& relative) const;
  Json::Value PostJson(const std::string& path, const Json::Value& body);
  std::wstring TipText() const;

  // Drops files on the uploading page; `onForm` runs with the form's window
  // when it opens (nothing when it does not).
  bool DropOnQueue(const std::vector<std::filesystem::path>& files,
                   const std::function<void(HWND form)>& onForm = nullptr);
  // Answers the next message box: records its content, clicks btn1 or btn2.
  void AnswerBox(std::wstring* content, bool first, int* count = nullptr);
  // Puts a stand-in for the desktop's URL opener first on PATH; it appends
  // each address it is given, one a line, to the file it answers.
  std::filesystem::path InstallFakeUrlOpener();
  // Sets "upload"/"maxParallelTask" as the settings dialog does and tells
  // the uploading page.
  static void SetLimit(int limit);
  // Opens a link the client handed to the URL opener as a browser would
  // (redirects followed, cookies kept in `jar`); the page's HTML.
  std::string OpenInBrowser(const std::string& link, const std::vector<std::string>& extra = {});
  // Fills a new-upload form (category 1, behaviour 2, public) and clicks OK.
  static void FillAndConfirm(HWND form);

  base::MessageLoopForUI loop_;
  TempDir temp_;
  std::string uid_ = "30300001";
  std::string cookie_;
  IPlugin* plugin_ = nullptr;
};

}  // namespace zl::test
