/*
 * Sets up and drives the ZLMain client against the simulator for the upload page tests. SetUp
 * stages a work folder of linked skins, dictionaries and the upload library, and writes the upload
 * section into fixedConfig.json. It then creates a simulator account and stores its protected
 * cookie as the last session, so LoadClient can start signed in; TearDown unloads the client
 * before uninitialising. Helpers read the queue, the record folders, and the simulator's requests
 * and state, and answer message boxes from tasks posted on the message loop. Byte ranges are
 * half-open [first, end) throughout.
 */
#include "tests/ZLUpload/pages/upload_pages_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "ZLMain/IMainOperation.h"
#include "ZLUpload/Model/SentenceTag.h"
#include "ZLUpload/Model/UploadTaskFile.h"
#include "ZLUpload/Model/WebFolderManager.h"
#include "ZLUpload/Page/IListItemUploaded.h"
#include "ZLUpload/Page/IListItemUploading.h"
#include "ZLUpload/Page/PageUploading.h"
#include "ZLUpload/UploadServices.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/location.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/os/json_util.h"
#include "platform/os/protect.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/window_system.h"
#include "tests/ZLUpload/pages/upload_page_steps.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"

// Plugin entry point; LoadClient creates "ZLMain" through it.
extern "C" IPlugin* CreatePlugin(const char* name);

namespace zl::test {

namespace fs = std::filesystem;

namespace {

// The success result of os::ParseJson is ignored; callers read members of whatever value comes
// back and get null or empty for absent ones.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  os::ParseJson(text, &value);
  return value;
}

}  // namespace

// Writes a test-pattern H.264 clip with ffmpeg. For example, 4 s at 9000 kbps is about 4.5 MB,
// which is five 1 MB blocks. A failed run is recorded as a test failure, but the path is still
// returned.
fs::path MakeClip(const fs::path& path, double seconds, int kbps) {
  const std::string source = "testsrc=size=320x240:rate=25:d=" + std::to_string(seconds);
  // The buffer is a tenth of the rate: 9000 kbps gives "900k".
  const std::string rate = std::to_string(kbps) + "k";
  // Constant rate with filler, so the file's size follows `kbps`.
  const std::vector<std::string> argv = {"ffmpeg",       "-v",
                                         "error",        "-y",
                                         "-f",           "lavfi",
                                         "-i",           source,
                                         "-c:v",         "libx264",
                                         "-pix_fmt",     "yuv420p",
                                         "-x264-params", "nal-hrd=cbr",
                                         "-b:v",         rate,
                                         "-minrate",     rate,
                                         "-maxrate",     rate,
                                         "-bufsize",     std::to_string(kbps / 10) + "k",
                                         path.string()};
  EXPECT_TRUE(RunProgram(argv));
  return path;
}

// Hashes the whole file's contents, so two files compare equal exactly when their bytes match.
std::string Md5Of(const fs::path& path) { return base::MD5String(ReadTextFile(path)); }

// Merges half-open blocks into a map from start to end, joining blocks that overlap or touch. The
// search starts from the last range beginning at or before `first` if it reaches `first`, then
// absorbs and erases every range starting no later than `end`. Example: [0,10) then [10,20) gives
// {0:20}; adding [5,8) leaves it unchanged.
ByteRanges Merged(const std::vector<std::pair<int64_t, int64_t>>& blocks) {
  ByteRanges merged;
  for (auto [first, end] : blocks) {
    auto it = merged.upper_bound(first);
    if (it != merged.begin() && std::prev(it)->second >= first) --it;
    while (it != merged.end() && it->first <= end) {
      first = std::min(first, it->first);
      end = std::max(end, it->second);
      it = merged.erase(it);
    }
    merged[first] = end;
  }
  return merged;
}

// Sums blocks as given, so overlapping or repeated blocks count again; the ByteRanges overload
// counts each byte once after Merged.
int64_t BytesOf(const std::vector<std::pair<int64_t, int64_t>>& blocks) {
  int64_t bytes = 0;
  for (const auto& [first, end] : blocks) bytes += end - first;
  return bytes;
}

int64_t BytesOf(const ByteRanges& ranges) {
  int64_t bytes = 0;
  for (const auto& [first, end] : ranges) bytes += end - first;
  return bytes;
}

// Lets gtest print a quit road by its name in failure messages.
void PrintTo(const QuitRoad& road, std::ostream* out) { *out << road.name; }

// Turns off minimise-on-close before clicking the close button.
void CloseMainWindow(HWND main) {
  GetSharedObject<ZLPersistConfig>("ZLPersistConfig")->SetBool("sys", "minOnClose", false);
  UiDriver::Click(main, L"closebtn");
}

// Ignores the window and quits the application directly with code 0.
void QuitAsOnSigterm(HWND) { application_quit(0); }

// Checks `ready` every 5 ms on the current message loop and runs `action` once it holds. Each
// check posts the next one, so nothing runs unless the loop is pumped. A `ready` that never holds
// keeps reposting.
void Once(std::function<bool()> ready, std::function<void()> action) {
  base::MessageLoop::current()->task_runner()->PostDelayedTask(
      FROM_HERE, base::Closure([ready, action] {
        if (ready())
          action();
        else
          Once(ready, action);
      }),
      base::TimeDelta::FromMilliseconds(5));
}

// The poll chain holds a shared State, so a pending task can still see the answerer has gone.
BoxAnswerer::BoxAnswerer() { Poll(state_); }

// The next poll turn sees this and ends the chain instead of clicking boxes.
BoxAnswerer::~BoxAnswerer() { state_->alive = false; }

// On each turn, finds every top-level window titled wnd_msgbox.xml and records a box's content
// only the first time it is seen. It clicks btn2 on every open box, so a box that stays open is
// clicked again. mostOpen keeps the largest number of boxes open at once.
void BoxAnswerer::Poll(std::shared_ptr<State> state) {
  Once([] { return true; },
       [state] {
         if (!state->alive) return;
         std::vector<HWND> open;
         for (HWND window : UiDriver::TopLevelWindows())
           if (DuiLib::WindowSystem::Get().GetWindowText(window) == L"wnd_msgbox.xml")
             open.push_back(window);
         state->mostOpen = std::max(state->mostOpen, static_cast<int>(open.size()));
         for (HWND box : open) {
           if (std::find(state->seen.begin(), state->seen.end(), box) == state->seen.end()) {
             state->seen.push_back(box);
             state->told.push_back(UiDriver::FindControl(box, L"content")->GetText());
           }
           UiDriver::Click(box, L"btn2");
         }
         Poll(state);
       });
}

// Defaults for the upload section: four blocks in parallel, 1 MB each. Subclasses override it, as
// UploadClosedTest does to send one block at a time.
Json::Value UploadPagesTest::UploadSection() const {
  Json::Value upload(Json::objectValue);
  upload["blockParallel"] = 4;
  upload["blockSizeMB"] = 1;
  return upload;
}

void UploadPagesTest::SetUp() {
  SimulatorTest::SetUp();
  // ZLMain's skin is linked whole, while ZLUpload gets a real folder of per-file links.
  const fs::path stage(ZL_STAGE_DIR);
  const fs::path skin = work() / "skin";
  fs::create_directories(skin / "ZLUpload");
  fs::create_directory_symlink(stage / "skin" / "ZLMain", skin / "ZLMain");
  for (const auto& entry : fs::directory_iterator(stage / "skin" / "ZLUpload"))
    fs::create_symlink(entry.path(), skin / "ZLUpload" / entry.path().filename());
  fs::create_directories(work() / "data");
  fs::create_directory_symlink(stage / "data" / "dict", work() / "data" / "dict");
  InstallClientAt(work() / "bin");
  fs::create_symlink(stage / "bin" / "libZLUpload.so", work() / "bin" / "libZLUpload.so");
  // Reads the installed config, replaces its upload section with UploadSection(), and writes the
  // whole file back.
  const fs::path config = work() / "data" / "fixedConfig.json";
  Json::Value settings = ParseJson(ReadTextFile(config));
  settings["upload"] = UploadSection();
  std::ofstream(config, std::ios::trunc) << settings.toStyledString();

  zl_common_init();
  // Creates the simulator account for uid_ and keeps its cookie. The session file gets the cookie
  // only in protected form, alongside the user fields.
  const Json::Value answer = PostJson("/sim/accounts/" + uid_, AccountFields());
  cookie_ = answer["data"]["authcookie"].asString();
  ASSERT_FALSE(cookie_.empty());
  std::string stored;
  ASSERT_TRUE(os::ProtectData(cookie_, &stored));
  Json::Value session(Json::objectValue);
  session["userId"] = uid_;
  session["authCookie"] = stored;
  session["nickName"] = "Nick";
  session["userName"] = "name";
  std::ofstream(fs::path(base::WideToUTF8(get_app_data_root_path())) / "lastSession.json")
      << session.toStyledString();
}

// Unloads the client before zl_common_uninit, the reverse of SetUp's order.
void UploadPagesTest::TearDown() {
  UnloadClient();
  zl_common_uninit();
  SimulatorTest::TearDown();
}

// Creates and loads the ZLMain plugin, then pumps for up to 20 s. It waits until the uploading
// page exists, tab_upload shows its tab at index 1, and the web folder manager exists. When
// waitForCategories is set, it also waits for the manager to have categories.
void UploadPagesTest::LoadClient(bool waitForCategories) {
  plugin_ = CreatePlugin("ZLMain");
  ASSERT_NE(plugin_, nullptr);
  plugin_->SetAttribute(L"PLUGIN_CMDLINE_KEY", L"");
  ASSERT_TRUE(plugin_->OnLoad());
  ASSERT_TRUE(UiDriver::PumpUntil(
      [&] {
        IWebFolderManager* web = upload_services().webFolder;
        auto* tabs =
            dynamic_cast<DuiLib::CTabLayoutUI*>(UiDriver::FindControl(MainWindow(), L"tab_upload"));
        return Uploading() && tabs && tabs->GetCurSel() == 1 && web &&
               (!waitForCategories || web->HasCategories());
      },
      base::TimeDelta::FromSeconds(20)))
      << "signed in";
  // The first form waits for the tag suggester's dictionaries: load them now.
  if (SentenceTag* tagger = upload_services().tagger) tagger->Suggest(L"测试");
  UiDriver::PumpUntilIdle();
}

// Does nothing when no client is loaded, so TearDown can call it after a test already unloaded.
void UploadPagesTest::UnloadClient() {
  if (!plugin_) return;
  plugin_->OnUnload();
  plugin_->DestoryPluginEntry();
  plugin_ = nullptr;
}

HWND UploadPagesTest::MainWindow() const {
  return static_cast<HWND>(getShareDataManager()->Get("MainWnd"));
}

HWND UploadPagesTest::TabWindow() const { return UiDriver::WindowOf(MainWindow(), L"tab"); }

// Null while MainOperation is not registered or the page is not a PageUploading.
PageUploading* UploadPagesTest::Uploading() const {
  auto* operation = GetSharedObject<IMainOperation>("MainOperation");
  return operation ? dynamic_cast<PageUploading*>(operation->GetPage(L"page_uploading.xml"))
                   : nullptr;
}

std::vector<IListItemUploading*> UploadPagesTest::Rows() const {
  return UploadQueueRows(MainWindow());
}

// Returns placeholder text instead of failing, so it can sit in wait conditions and failure
// messages while rows come and go.
std::wstring UploadPagesTest::RowText(size_t index, const wchar_t* control) const {
  const auto rows = Rows();
  if (index >= rows.size()) return L"<no row>";
  DuiLib::CControlUI* found = rows[index]->FindControl(control);
  return found ? found->GetText() : L"<no control>";
}

// Selects every toolbar option labelled 我的, then reports whether list_uploaded is visible.
bool UploadPagesTest::ShowMyVideos() const {
  auto* toolbar =
      dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(MainWindow(), L"toolbar"));
  for (int i = 0; toolbar && i < toolbar->GetCount(); ++i) {
    auto* option = dynamic_cast<DuiLib::COptionUI*>(toolbar->GetItemAt(i));
    if (option && option->GetText() == L"我的") option->Selected(true);
  }
  DuiLib::CControlUI* list = UiDriver::FindControl(MainWindow(), L"list_uploaded");
  return list && list->IsVisible();
}

// Same tag cast as UploadQueueRows, for list_uploaded.
std::vector<IListItemUploaded*> UploadPagesTest::UploadedRows() const {
  std::vector<IListItemUploaded*> rows;
  auto* list =
      dynamic_cast<DuiLib::CListUI*>(UiDriver::FindControl(MainWindow(), L"list_uploaded"));
  for (int i = 0; list && i < list->GetCount(); ++i)
    rows.push_back(dynamic_cast<IListItemUploaded*>(
        reinterpret_cast<IPageLogic*>(list->GetItemAt(i)->GetTag())));
  return rows;
}

fs::path UploadPagesTest::UploadFolder() const {
  return fs::path(base::WideToUTF8(GetUploadBaseDir(get_app_data_root_path(), uid_))) / "upload";
}

// Maps each record's upload id to its merged incomplete blocks. Files that are not .json and
// records without an id are skipped, and a missing folder gives an empty map. If two records share
// an id, the one read later wins.
std::map<std::string, ByteRanges> UploadPagesTest::UnconfirmedRanges() const {
  std::map<std::string, ByteRanges> ranges;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(UploadFolder(), error)) {
    if (entry.path().extension() != ".json") continue;
    const Json::Value task = ParseJson(ReadTextFile(entry.path()));
    const std::string fileId = task["upload"]["id"].asString();
    if (fileId.empty()) continue;
    std::vector<std::pair<int64_t, int64_t>> blocks;
    for (const Json::Value& range : task["incompleteBlocks"]) {
      const int64_t offset = range["offset"].asInt64();
      // Each block is stored as offset and size, which becomes [offset, offset+size).
      blocks.emplace_back(offset, offset + range["size"].asInt64());
    }
    ranges[fileId] = Merged(blocks);
  }
  return ranges;
}

// Reads /upload/block requests from index `from` onward and groups them by file_id. A range
// without a dash is skipped. Example: "0-1048575" becomes [0, 1048576).
SentBlocks UploadPagesTest::BlocksSentSince(size_t from) {
  SentBlocks sent;
  const Json::Value requests = sim().Requests("/upload/block");
  for (Json::ArrayIndex i = static_cast<Json::ArrayIndex>(from); i < requests.size(); ++i) {
    const Json::Value& headers = requests[i]["headers"];
    // "range" is FIRST-LAST, both included.
    const std::string range = headers["range"].asString();
    const size_t dash = range.find('-');
    if (dash == std::string::npos) continue;
    const int64_t first = std::stoll(range.substr(0, dash));
    const int64_t last = std::stoll(range.substr(dash + 1));
    sent[headers["file_id"].asString()].emplace_back(first, last + 1);
  }
  return sent;
}

fs::path UploadPagesTest::UploadedFolder() const {
  return fs::path(base::WideToUTF8(GetUploadBaseDir(get_app_data_root_path(), uid_))) / "uploaded";
}

Json::Value UploadPagesTest::SimState(const std::string& relative) const {
  return ParseJson(ReadTextFile(const_cast<UploadPagesTest*>(this)->sim().data_dir() / relative));
}

// Posts `body` as JSON with the synchronous netvane client. A failed send, or a reader that is not
// a string reader, gives a null value.
Json::Value UploadPagesTest::PostJson(const std::string& path, const Json::Value& body) {
  nvane::Client* client = nvane::GetNetvaneFactory()->GetSyncClient();
  std::unique_ptr<nvane::Task> task(client->CreateTask(sim().Url(path), {}));
  Json::StreamWriterBuilder writer;
  task->SetBody(Json::writeString(writer, body));
  task->SetHeaders({{"Content-Type", "application/json"}});
  if (!client->Send(task.get())) return Json::Value();
  auto* reader = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  return reader ? ParseJson(reader->GetString()) : Json::Value();
}

// Empty when the floating tip is missing or hidden, so the text of a hidden tip is never returned.
std::wstring UploadPagesTest::TipText() const {
  DuiLib::CControlUI* tip = UiDriver::FindControl(MainWindow(), L"tip_float");
  return tip && tip->IsVisible() ? tip->GetText() : std::wstring();
}

// The wait's result is not checked; the test fails below only if the tab or its centre is still
// missing.
bool UploadPagesTest::DropOnQueue(const std::vector<fs::path>& files,
                                  const std::function<void(HWND form)>& onForm) {
  // The queue may still be settling after the previous file.
  UiDriver::PumpUntil([&] { return TabWindow() && UiDriver::CenterOf(MainWindow(), L"tab"); });
  const HWND tab = TabWindow();
  const auto center = UiDriver::CenterOf(MainWindow(), L"tab");
  if (!tab || !center) {
    ADD_FAILURE() << "no queue to drop on";
    return false;
  }
  // The form handler is armed before the drop, so the form the drop opens is caught.
  if (onForm)
    UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_upload_info_edit.xml"); },
                         onForm, kSlow);
  std::vector<std::wstring> paths;
  for (const fs::path& file : files) paths.push_back(base::UTF8ToWide(file.string()));
  return UiDriver::DropFiles(tab, *center, paths).has_value();
}

// Arms a handler through WhenWindow for a message box. It counts the box, copies its content, and
// clicks btn1 when `first` is set, falling back to btn2.
void UploadPagesTest::AnswerBox(std::wstring* content, bool first, int* count) {
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); },
                       [=](HWND box) {
                         if (count) ++*count;
                         if (content) *content = UiDriver::FindControl(box, L"content")->GetText();
                         // A box of one button shows only "btn2".
                         if (!first || !UiDriver::Click(box, L"btn1"))
                           UiDriver::Click(box, L"btn2");
                       });
}

// Puts a shell script named xdg-open first on PATH; it appends each URL it is given to opened.txt,
// whose path is returned. PATH stays changed for the rest of the process.
fs::path UploadPagesTest::InstallFakeUrlOpener() {
  const fs::path tools = work() / "tools";
  fs::create_directories(tools);
  const fs::path opened = work() / "opened.txt";
  std::ofstream(tools / "xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
  fs::permissions(tools / "xdg-open", fs::perms::owner_all);
  setenv("PATH", (tools.string() + ":" + getenv("PATH")).c_str(), 1);
  return opened;
}

// Stores the limit, then notifies the uploading page with MaxParallelUpload so the running page
// hears of the change.
void UploadPagesTest::SetLimit(int limit) {
  GetSharedObject<ZLPersistConfig>("ZLPersistConfig")->SetInt64("upload", "maxParallelTask", limit);
  GetSharedObject<IMainOperation>("MainOperation")
      ->NotifyPage(L"page_uploading.xml", L"MaxParallelUpload", 0);
}

// Fetches `link` with curl, trusting the simulator's CA, following redirects and keeping cookies
// in one jar across calls. `extra` arguments go before the link.
std::string UploadPagesTest::OpenInBrowser(const std::string& link,
                                           const std::vector<std::string>& extra) {
  const fs::path page = work() / "page.html";
  const fs::path jar = work() / "cookies.txt";
  std::vector<std::string> argv = {"curl",          "-s", "-L",         "--cacert",
                                   sim().ca_file(), "-b", jar.string(), "-c",
                                   jar.string(),    "-o", page.string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(link);
  // Removing the old page first means a failed fetch cannot return the previous page's text.
  fs::remove(page);
  EXPECT_TRUE(RunProgram(argv)) << link;
  return ReadTextFile(page);
}

// Form handler for DropOnQueue; on failure it reports the name of the control FillUploadForm could
// not click.
void UploadPagesTest::FillAndConfirm(HWND form) {
  const std::wstring missed = FillUploadForm(form, kSlow);
  EXPECT_TRUE(missed.empty()) << base::WideToUTF8(missed);
}

}  // namespace zl::test
