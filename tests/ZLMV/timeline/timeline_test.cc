// The timeline control in a headless window over a scripted workspace:
// geometry, hit regions, selection and scrolling, mouse and keys, following
// playback, thumbnails that land after the first paint, and what it paints.
#include "ZLMV/UI/TimelineUI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>

#include "ZLMV/Workspace/WorkspaceImpl.h"
#include "ZLMain/MainThread.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/image.h"
#include "platform/skindo/window/headless_backend.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_system.h"
#include "platform/trimora/edit_engine.h"
#include "tests/platform/skindo/skin_test_util.h"
#include "tests/platform/trimora/trimora_test_util.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// Every entry that getTimelineEntries builds runs this long: the title 3000 ms and each photo 5000
// ms, so with a title photo i starts at 3000 + 5000 * i.
constexpr int64_t kTitleMs = 3000;
constexpr int64_t kPhotoMs = 5000;

// A workspace that keeps photos, title and music as the test sets them and
// records the operations the timeline calls.
class ScriptedWorkspace : public Workspace {
 public:
  // The fields are public so a test can rewrite them directly, but the control sees a rewrite only
  // after Change or Fire sends an event.
  std::vector<MVPhoto> photos;
  // One subtitle list per photo, kept at the same index as photos; SetPhotos and removePhoto
  // resize both together.
  std::vector<std::vector<MVSubtitle>> subtitles;
  std::wstring titleImage;
  std::wstring music;
  // Names of the operations the control invoked, in order, such as "move:0,2", "seek:309", "play"
  // or "pause:0"; tests clear it before each step they check.
  std::vector<std::string> calls;
  // Controls registered through addListener; being a set, adding the same listener twice registers
  // it once.
  std::set<trimora::EventListener*> listeners;

  // Replaces all photos with `count` default photos that share one path and empties every subtitle
  // list, without notifying any listener.
  void SetPhotos(int count, const std::string& path = "/nowhere/p.png") {
    photos.assign(count, MVPhoto{});
    for (MVPhoto& photo : photos) photo.path = path;
    subtitles.assign(count, {});
  }
  // Total project length in ms: with a title and 3 photos, 3000 + 3 * 5000 = 18000.
  int64_t Duration() const {
    return (titleImage.empty() ? 0 : kTitleMs) + kPhotoMs * static_cast<int64_t>(photos.size());
  }
  // Sends one event with the current duration to each listener; the loop walks a copy so it stays
  // valid if a listener removes itself from inside OnEvent.
  void Fire(int type, int value, int64_t position = 0) {
    const std::set<trimora::EventListener*> copy = listeners;
    for (auto* listener : copy) listener->OnEvent(position, Duration(), type, value, 0);
  }
  // The change code travels as the event's value under kEventWorkspaceChanged.
  void Change(int code) { Fire(kEventWorkspaceChanged, code); }

  bool applyTemplate(const std::wstring&) override { return true; }
  std::wstring getTemplateName() override { return L""; }
  int getSceneWidth() override { return 320; }
  int getSceneHeight() override { return 180; }
  int getSceneFps() override { return 25; }
  int getPhotoCount() override { return static_cast<int>(photos.size()); }
  int addPhotos(const std::list<std::wstring>&, bool) override { return 0; }
  void addPhotosAsync(const std::list<std::wstring>&) override {}
  void clearPhotos() override {}
  // An index out of range is ignored and sends nothing; otherwise the photo and its subtitles go
  // together and listeners hear kChangePhotoRemoved.
  void removePhoto(unsigned index) override {
    if (index >= photos.size()) return;
    photos.erase(photos.begin() + index);
    subtitles.erase(subtitles.begin() + index);
    Change(kChangePhotoRemoved);
  }
  // The call is recorded before the checks, so a no-op move (out of range, or from == to) still
  // appears in calls, while only a real move changes photos and sends kChangePhotoMoved.
  void movePhoto(unsigned from, unsigned to) override {
    calls.push_back("move:" + std::to_string(from) + "," + std::to_string(to));
    if (from >= photos.size() || to >= photos.size() || from == to) return;
    MVPhoto photo = photos[from];
    photos.erase(photos.begin() + from);
    photos.insert(photos.begin() + to, photo);
    Change(kChangePhotoMoved);
  }
  // Entry ids map to photo indices as id - kFirstPhotoEntryId; the title's id and any id past the
  // last photo return false and leave *out untouched.
  bool getSubtitles(int id, std::vector<MVSubtitle>* out) override {
    if (id < kFirstPhotoEntryId || id - kFirstPhotoEntryId >= static_cast<int>(photos.size()))
      return false;
    *out = subtitles[id - kFirstPhotoEntryId];
    return true;
  }
  bool setSubtitles(int, const std::vector<MVSubtitle>&) override { return false; }
  std::wstring getTitleImage() override { return titleImage; }
  bool getPhoto(unsigned index, MVPhoto* out) override {
    if (index >= photos.size()) return false;
    *out = photos[index];
    return true;
  }
  bool setPhoto(unsigned, const MVPhoto&) override { return false; }
  bool createPlayer(HWND) override { return false; }
  void destroyPlayer() override {}
  int readSavedPhotoPaths(std::list<std::wstring>*) override { return 0; }
  int getMissingPhotoCount() override { return 0; }
  std::list<std::wstring> markPhotosMissing(const std::list<std::wstring>&) override { return {}; }
  std::wstring getMissingMusicPath() override { return {}; }
  void getTemplates(std::map<std::wstring, std::wstring>*) override {}
  void stopAll() override {}
  void addListener(trimora::EventListener* listener) override { listeners.insert(listener); }
  void removeListener(trimora::EventListener* listener) override { listeners.erase(listener); }
  std::wstring getMusicPath() override { return music; }
  void setMusic(const std::wstring&) override {}
  // Rebuilds the list from scratch: the title, if set, spans 0..3000 ms, then each photo gets the
  // next 5000 ms under id kFirstPhotoEntryId + index, so with a title photo 1 spans 8000..13000.
  void getTimelineEntries(std::vector<MVTimelineEntry>* out) override {
    out->clear();
    int64_t start = 0;
    if (!titleImage.empty()) {
      out->push_back({0, kTitleMs, kTitleEntryId, 1});
      start = kTitleMs;
    }
    for (std::size_t i = 0; i < photos.size(); ++i, start += kPhotoMs) {
      out->push_back({start, start + kPhotoMs, kFirstPhotoEntryId + static_cast<int>(i), 0});
    }
  }
  void notifyTitleSubtitles() override {}
  void notifyPhotosAdded() override {}
  // play, pause and seekToEntry only record the call and send no event back, so tests fire
  // kEventStarted or kEventProgress themselves.
  void play() override { calls.push_back("play"); }
  void pause(int mode) override { calls.push_back("pause:" + std::to_string(mode)); }
  void seek(int64_t) override {}
  void seekToEntry(unsigned id) override { calls.push_back("seek:" + std::to_string(id)); }
  void setFastPlay(bool) override {}
  void renderCurrentFrame() override {}
  bool startOutput(const std::wstring&, int, trimora::EventListener*) override { return false; }
  void stopOutput(int, bool) override {}
};

// Counts the repaints the control asks for.
class CountingTimeline : public TimelineUI {
 public:
  // Counts before forwarding, so each repaint request still reaches the base control while the
  // test sees how many were made.
  void Invalidate() override {
    ++invalidations;
    TimelineUI::Invalidate();
  }
  int invalidations = 0;
};

// One notification of the control as a test sees it: its type and its wParam.
struct Note {
  std::wstring type;
  WPARAM param;
  bool operator==(const Note&) const = default;
};
// gtest uses this overload to print a Note readably in failure messages.
void PrintTo(const Note& note, std::ostream* out) {
  *out << base::WideToUTF8(note.type) << "(" << note.param << ")";
}

class TimelineTest : public SkinTest {
 protected:
  void SetUp() override {
    zl_common_init();
    SkinTest::SetUp();  // after the common start-up, which sets the skin folder
    // TearDown undoes these start-up steps in reverse order.
    ASSERT_TRUE(GetEditEngineFactory()->Init(1));
    thread_ = CreateMainThread();
    thread_->Start();
    getShareDataManager()->Register("MainThread", thread_.get());
  }

  void TearDown() override {
    // The gate is opened first, so no IO task is still waiting on the promise when the main thread
    // object is reset below.
    OpenGate();
    // Windows, and the timelines inside them, are destroyed before the main thread and the edit
    // engine are released.
    windows_.clear();
    getShareDataManager()->Unregister("MainThread");
    thread_.reset();
    GetEditEngineFactory()->Release();
    zl_common_uninit();
  }

  // A window `width` x 160 whose whole client is the timeline, listening to
  // the scripted workspace.
  CountingTimeline* Open(int width, const std::wstring& attributes = L"",
                         Workspace* workspace = nullptr) {
    // Each call opens a new window and keeps earlier ones alive in windows_; tests that open
    // several in a loop clear workspace_.listeners so older timelines stop receiving events.
    window_ = new TestWindow(L"<Window size=\"" + std::to_wstring(width) +
                             L",160\"><HorizontalLayout><Timeline name=\"timeline\" " + attributes +
                             L"/></HorizontalLayout></Window>");
    windows_.emplace_back(window_);
    // The creator must be in place before CreateTopLevel parses the markup, so that the Timeline
    // tag builds a CountingTimeline.
    window_->creators[L"Timeline"] = [] { return new CountingTimeline; };
    // timeline_ is set only after creation, so notifications sent while the window is built are
    // compared with its previous value.
    window_->onNotify = [this](DuiLib::TNotifyUI& msg) {
      // The timeline's own notifications (not the toolkit's focus ones).
      if (msg.pSender == timeline_ && msg.sType.rfind(L"On", 0) == 0)
        notes_.push_back({msg.sType, msg.wParam});
    };
    EXPECT_TRUE(window_->CreateTopLevel());
    window_->ShowWindow(true, true);
    // Forcing the layout gives GetPos and ElementRect real coordinates before the test reads them.
    window_->GetPaintManager()->UpdateLayout();
    timeline_ = window_->Find<CountingTimeline>(L"timeline");
    // Without an explicit workspace the control listens to the scripted one; the returned control
    // is owned by its window.
    timeline_->addListener(workspace ? workspace : &workspace_);
    return timeline_;
  }
  HWND hwnd() const { return window_->GetHWND(); }

  // A point of the control, relative to its top-left corner.
  POINT At(int x, int y) const {
    // Converts control-relative coordinates into the window coordinates that HitTest, ElementRect
    // and the mouse helpers use.
    const RECT pos = timeline_->GetPos();
    return POINT{pos.left + x, pos.top + y};
  }
  POINT CentreOf(int index) const {
    // Integer centre of element `index`'s picture; with a title the title is element 0 and photo i
    // is element i + 1.
    const RECT rect = timeline_->ElementRect(index);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  // Pumping after the click lets the notifications and workspace calls it causes be recorded
  // before the test checks them.
  void Click(POINT point) {
    UiDriver::ClickAt(hwnd(), point);
    UiDriver::PumpUntilIdle();
  }
  // Pumps first so pending paints are done, then renders the whole window and reads one pixel; a
  // failed render yields 0.
  uint32_t Pixel(POINT point) {
    UiDriver::PumpUntilIdle();
    auto image = DuiLib::RenderWindowImage(hwnd());
    return image ? image->pixel(point.x, point.y) : 0;
  }

  // Holds the IO thread until OpenGate, so thumbnails cannot land.
  void CloseGate() {
    // A task blocking on a shared future is posted to the IO thread, so IO tasks queued behind it
    // wait until OpenGate fulfils the promise.
    gate_ = std::make_unique<std::promise<void>>();
    std::shared_future<void> wait = gate_->get_future().share();
    thread_->PostTask(kMainThreadIO, FROM_HERE, base::Closure([wait] { wait.wait(); }));
  }
  void OpenGate() {
    // Does nothing if no gate is closed; resetting afterwards means a second call finds no
    // promise.
    if (gate_) gate_->set_value();
    gate_.reset();
  }

  // Writes a one-colour PNG of the given size into the test's temporary folder and returns its
  // path.
  fs::path Picture(const std::string& name, int width, int height, uint32_t colour) {
    const fs::path path = dir_.path() / name;
    trimora_test::WritePicture(path, width, height, "png", [colour](int, int) { return colour; });
    return path;
  }

  ScopedUserEnvironment env_;
  TempDir dir_;
  std::unique_ptr<IMainThread> thread_;
  std::unique_ptr<std::promise<void>> gate_;
  ScriptedWorkspace workspace_;
  TestWindow* window_ = nullptr;
  CountingTimeline* timeline_ = nullptr;
  // Notes recorded by the window's onNotify handler since the test last cleared them.
  std::vector<Note> notes_;
};

TEST_F(TimelineTest, GeometryFollowsTheMargins) {
  // Pictures are 160 wide at a pitch of 160 + elementmargin, with 10 pixels before the first and
  // after the last: the default row gives 11 * 162 + 20 = 1802 and the second picture at 10 + 162
  // = 172; with elementmargin 0 and 3 photos, 3 * 160 + 20 = 500.
  const struct {
    const wchar_t* attributes;
    int photos;
    bool title;
    int contentWidth;
    int secondLeft;  // relative to the control
    // The music strip starts `margin` pixels under the pictures' bottom at 106: 106 + 5 by
    // default, 106 + 12 = 118 with margin 12; the negative row matches the zero row, so negative
    // margins act as 0.
    int musicTop;
  } rows[] = {
      {L"", 10, true, 162 * 11 + 20, 10 + 162, 16 + 90 + 5},
      {L"elementmargin=\"2\" margin=\"5\"", 10, true, 1802, 172, 111},
      {L"elementmargin=\"0\" margin=\"0\"", 3, false, 500, 170, 106},
      {L"elementmargin=\"-4\" margin=\"-9\"", 3, false, 500, 170, 106},
      {L"elementmargin=\"20\" margin=\"12\"", 1, true, 380, 190, 118},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(base::WideToUTF8(row.attributes));
    // One workspace_ serves every row; its fields take effect in the new control only through the
    // kChangeScene sent after Open.
    workspace_.SetPhotos(row.photos);
    workspace_.titleImage = row.title ? L"/nowhere/title.png" : L"";
    workspace_.music = L"/music/folder/song.mp3//";
    // 2000 pixels is wider than each row's content, so no row scrolls.
    TimelineUI* timeline = Open(2000, row.attributes);
    workspace_.Change(kChangeScene);
    EXPECT_EQ(timeline->elementCount(), row.photos + (row.title ? 1 : 0));
    EXPECT_EQ(timeline->contentWidth(), row.contentWidth);
    const RECT second = timeline->ElementRect(1);
    EXPECT_EQ(second.left - timeline->GetPos().left, row.secondLeft);
    EXPECT_EQ(second.right - second.left, 160);
    // Pictures span 16..106 vertically in every row; only the horizontal spacing and the music
    // strip follow the attributes.
    EXPECT_EQ(second.top - timeline->GetPos().top, 16);
    EXPECT_EQ(second.bottom - timeline->GetPos().top, 106);
    // The music band starts under the pictures; the strip itself at musicTop.
    EXPECT_EQ(timeline->HitTest(At(50, 106)), TimelineUI::kRegionMusic);
    // The strip is 18 pixels high: musicTop + 17 is its last row and musicTop + 18 is already
    // outside.
    EXPECT_EQ(timeline->HitTest(At(50, row.musicTop + 17)), TimelineUI::kRegionMusic);
    EXPECT_EQ(timeline->HitTest(At(50, row.musicTop + 18)), TimelineUI::kRegionNone);
    // Clearing the listeners detaches this row's control, which stays alive in its window, before
    // the next row opens another.
    workspace_.listeners.clear();
  }
}

TEST_F(TimelineTest, HitRegions) {
  // A title and 3 photos at pitch 162 put the elements at 10..170, 172..332, 334..494 and
  // 496..656; the button rows check the buttons of the selected element 2, and at width 400 the
  // 668-wide content scrolls, so the bottom rows from y 152 belong to the scroll bar.
  const struct {
    const char* name;
    int width;
    bool music;
    POINT point;  // relative to the control
    int region;
  } rows[] = {
      {"left of the control", 800, true, {-1, 50}, TimelineUI::kRegionNone},
      {"above the strip", 800, true, {50, 15}, TimelineUI::kRegionNone},
      {"a picture", 800, true, {50, 16}, TimelineUI::kRegionPictures},
      {"the strip past the last picture", 800, true, {700, 105}, TimelineUI::kRegionPictures},
      // Photo 301 is element 2: 334..494 wide, its delete button 486..503 x 8..25.
      {"delete button above the strip", 800, true, {486, 8}, TimelineUI::kRegionDelete},
      {"delete button right of the picture", 800, true, {502, 24}, TimelineUI::kRegionDelete},
      {"past the delete button", 800, true, {503, 24}, TimelineUI::kRegionPictures},
      // Its subtitle button: 362..465 x 74..98.
      {"subtitle button", 800, true, {362, 74}, TimelineUI::kRegionSubtitle},
      {"under the subtitle button", 800, true, {400, 98}, TimelineUI::kRegionPictures},
      {"music strip", 800, true, {50, 128}, TimelineUI::kRegionMusic},
      {"no music", 800, false, {50, 110}, TimelineUI::kRegionNone},
      {"bottom while the content fits", 800, true, {50, 155}, TimelineUI::kRegionNone},
      {"scroll bar", 400, true, {50, 152}, TimelineUI::kRegionScrollBar},
      {"above the scroll bar", 400, true, {50, 151}, TimelineUI::kRegionNone},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    workspace_.SetPhotos(3);
    workspace_.titleImage = L"/nowhere/title.png";
    workspace_.music = row.music ? L"/music/song.mp3" : L"";
    TimelineUI* timeline = Open(row.width);
    workspace_.Change(kChangeScene);
    if (row.width == 800) {  // a narrower view scrolls on selection
      Click(CentreOf(2));
      // The button rows assume photo 301 is selected, so a missed click ends the test here.
      ASSERT_EQ(timeline->selection(), 301);
    }
    EXPECT_EQ(timeline->HitTest(At(row.point.x, row.point.y)), row.region);
    workspace_.listeners.clear();
  }
}

TEST_F(TimelineTest, SelectionScrollsIntoViewAndSeeks) {
  workspace_.SetPhotos(10);
  workspace_.titleImage = L"/nowhere/title.png";
  TimelineUI* timeline = Open(600);
  ASSERT_EQ(timeline->GetWidth(), 600);

  workspace_.Change(kChangePhotosAdded);  // the last photo, scrolled to
  EXPECT_EQ(timeline->contentWidth(), 1802);
  EXPECT_EQ(timeline->selection(), 309);
  // The content is 11 * 162 + 20 = 1802; photo 309's picture spans 1630..1790 and the view is
  // scrolled to 1200, putting its right edge at 1800, 10 past the picture.
  EXPECT_EQ(timeline->scroll(), 1620 + 180 - 600);
  // A selection made by a workspace change seeks without pausing; the clicks below pause first.
  EXPECT_EQ(workspace_.calls, (std::vector<std::string>{"seek:309"}));
  EXPECT_EQ(notes_, (std::vector<Note>{{L"OnSelectedEntry", 309}}));

  UiDriver::Wheel(hwnd(), L"timeline", -10);  // 300 back
  // 1200 - 10 * 30 = 900, so each wheel notch moves 30 pixels.
  EXPECT_EQ(timeline->scroll(), 900);
  // Clicks run in order, each from the scroll the previous one left: at 900, x 580 hits content
  // 1480 in element 9 (1468..1628, photo 308), brought to 80 inside the right edge as 1628 + 80 -
  // 600 = 1108; then x 20 hits 1128 in element 6 (982..1142), brought to 80 from the left as 982 -
  // 80 = 902.
  const struct {
    const char* name;
    int x;  // relative to the control
    int selection;
    int scroll;
  } clicks[] = {
      {"a photo in view stays put", 82 + 80, 305, 900},
      {"a photo cut at the right edge", 580, 308, 1458 + 250 - 600},
      {"a photo cut at the left edge", 20, 305, 972 - 70},
      {"further left: back to 70 before it", 5, 304, 810 - 70},
  };
  for (const auto& click : clicks) {
    SCOPED_TRACE(click.name);
    workspace_.calls.clear();
    notes_.clear();
    Click(At(click.x, 50));
    EXPECT_EQ(timeline->selection(), click.selection);
    EXPECT_EQ(timeline->scroll(), click.scroll);
    // A click on a new picture pauses with mode 0, then seeks to its id, and sends one
    // OnSelectedEntry carrying that id.
    EXPECT_EQ(workspace_.calls,
              (std::vector<std::string>{"pause:0", "seek:" + std::to_string(click.selection)}));
    EXPECT_EQ(notes_, (std::vector<Note>{{L"OnSelectedEntry", WPARAM(click.selection)}}));
  }
  workspace_.calls.clear();
  // At scroll 740, x 100 hits content 840 inside element 5 (820..980), photo 304, which is already
  // selected, so the workspace hears nothing.
  Click(At(100, 50));  // the selection again: nothing
  EXPECT_TRUE(workspace_.calls.empty());

  // Removing the selected last photo selects the new last photo.
  workspace_.Change(kChangePhotosAdded);
  workspace_.removePhoto(9);
  EXPECT_EQ(timeline->selection(), 308);
  // Nine photos make the content 1640 wide, so the view sits at its end, 1040.
  EXPECT_EQ(timeline->scroll(), timeline->contentWidth() - 600);

  // The title, and any selection while the content fits, scroll to 0.
  workspace_.Change(kChangePhotosAdded);
  // SetPhotos sends nothing; the control learns of the two photos only through the removal event,
  // after which one photo and the title remain.
  workspace_.SetPhotos(2);
  workspace_.removePhoto(1);
  EXPECT_EQ(timeline->selection(), 300);
  // 2 * 162 + 20 = 344 fits in 600, so the scroll is 0.
  EXPECT_EQ(timeline->scroll(), 0);
  workspace_.removePhoto(0);
  EXPECT_EQ(timeline->selection(), 10) << "only the title is left";
  workspace_.titleImage.clear();
  // With neither title nor photos no element is left and the selection reads 0.
  workspace_.Change(kChangePhotosCleared);
  EXPECT_EQ(timeline->selection(), 0);
}

TEST_F(TimelineTest, WheelAndScrollBar) {
  workspace_.SetPhotos(10);
  workspace_.titleImage = L"/nowhere/title.png";
  workspace_.music = L"/m/song.mp3";
  CountingTimeline* timeline = Open(600, L"thumbimage=\"thumb.png\"");
  // The thumb picture is one solid colour, so any pixel inside the thumb reads 0xFF0000FF.
  trimora_test::WritePicture(skin_folder() / "thumb.png", 8, 8, "png",
                             [](int, int) { return 0xFF0000FF; });
  workspace_.Change(kChangeScene);
  UiDriver::PumpUntilIdle();

  // Resetting the counter means only repaints caused by the wheel below are counted.
  timeline->invalidations = 0;
  UiDriver::Wheel(hwnd(), L"timeline", -1);
  EXPECT_EQ(timeline->scroll(), 0);
  EXPECT_EQ(timeline->invalidations, 0) << "nothing changed, nothing to redraw";
  UiDriver::Wheel(hwnd(), L"timeline", 2);
  // Two notches forward give 2 * 30 = 60.
  EXPECT_EQ(timeline->scroll(), 60);
  UiDriver::Wheel(hwnd(), L"timeline", 100);
  // The maximum is contentWidth - width = 1802 - 600 = 1202.
  EXPECT_EQ(timeline->scroll(), 1802 - 600) << "clamped";

  // Thumb: 600 * 600 / 1802 = 199 wide at 1202 * 600 / 1802 = 400.
  UiDriver::Wheel(hwnd(), L"timeline", -100);
  UiDriver::PumpUntilIdle();
  // At scroll 0 the thumb covers 0..199 along the bar, so x 100 in the bottom rows lies inside it.
  EXPECT_EQ(Pixel(At(100, 155)), 0xFF0000FFu) << "the thumb at the start";
  Click(At(300, 155));  // right of the thumb: a page on
  EXPECT_EQ(timeline->scroll(), 600);
  Click(At(10, 155));  // left of it: a page back
  EXPECT_EQ(timeline->scroll(), 0);
  // Dragging the thumb 100 pixels moves the view 100 * 1802 / 600.
  UiDriver::Drag(hwnd(), At(50, 155), At(150, 155));
  // 100 * 1802 / 600 = 300.3, which lands on 300.
  EXPECT_EQ(timeline->scroll(), 300);
  EXPECT_EQ(timeline->selection(), 0) << "the scroll bar selects nothing";
}

TEST_F(TimelineTest, MouseAndKeys) {
  workspace_.SetPhotos(3);
  workspace_.titleImage = L"/nowhere/title.png";
  // Photo 301 gets one subtitle, so getSubtitles returns a non-empty list for its id.
  workspace_.subtitles[1].push_back(MVSubtitle{});
  TimelineUI* timeline = Open(800);
  workspace_.Change(kChangeScene);

  // Each drag goes from the centre of one element to the centre of another plus dx; photo indices
  // in moves are one less than element indices because the title is element 0, and the selection
  // ends on the element where the photo landed, such as 302 after move:0,2.
  const struct {
    const char* name;
    int from;  // element indices; the title is 0
    int to;
    int dx;  // extra travel
    std::vector<std::string> moves;
    int selection;
  } drags[] = {
      {"three pixels is a click", 1, 1, 3, {}, 300}, {"onto itself", 1, 1, 40, {}, 300},
      {"forward", 1, 3, 0, {"move:0,2"}, 302},       {"back", 3, 2, 0, {"move:2,1"}, 301},
      {"onto the title", 2, 0, 0, {}, 301},
  };
  for (const auto& drag : drags) {
    SCOPED_TRACE(drag.name);
    workspace_.calls.clear();
    POINT to = CentreOf(drag.to);
    to.x += drag.dx;
    UiDriver::Drag(hwnd(), CentreOf(drag.from), to);
    UiDriver::PumpUntilIdle();
    std::vector<std::string> moves;
    // Only move calls are compared; the pause and seek calls a selection also makes are ignored.
    for (const std::string& call : workspace_.calls)
      if (call.rfind("move:", 0) == 0) moves.push_back(call);
    EXPECT_EQ(moves, drag.moves);
    EXPECT_EQ(timeline->selection(), drag.selection);
  }

  notes_.clear();
  const RECT selected = timeline->ElementRect(2);  // 301
  // The delete button sits over the selected picture's top-right corner, so the corner's x just 4
  // pixels above the top edge falls inside it.
  Click(POINT{selected.right, selected.top - 4});
  // The delete notification carries 0 rather than an entry id.
  EXPECT_EQ(notes_, (std::vector<Note>{{L"OnDelete", 0}})) << "the delete button";
  notes_.clear();
  // 40 in from the left and 20 up from the bottom lies inside the subtitle button, which spans
  // 28..131 across and 8..32 up from the bottom for this size.
  Click(POINT{selected.left + 40, selected.bottom - 20});
  EXPECT_EQ(notes_, (std::vector<Note>{{L"OnEditSubtitle", 301}})) << "the subtitle button";

  notes_.clear();
  workspace_.calls.clear();
  UiDriver::PressKey(hwnd(), VK_DELETE);
  UiDriver::PressKey(hwnd(), VK_SPACE);
  // Space calls play while the control has not yet been told playback started; once kEventStarted
  // has arrived, Space calls pause with mode 0 instead.
  workspace_.Fire(trimora::kEventStarted, 0);
  UiDriver::PressKey(hwnd(), VK_SPACE);
  EXPECT_EQ(notes_, (std::vector<Note>{{L"OnDelete", 0}}));
  EXPECT_EQ(workspace_.calls, (std::vector<std::string>{"play", "pause:0"}));

  // Without music the music band does nothing; with it, it selects the music.
  notes_.clear();
  // y 115 is in the music band; without a music path a click there changes neither the selection
  // nor the notifications.
  Click(At(50, 115));
  EXPECT_EQ(timeline->selection(), 301);
  EXPECT_TRUE(notes_.empty());
  workspace_.music = L"/m/song.mp3";
  workspace_.Change(kChangeMusic);
  notes_.clear();
  Click(At(50, 115));
  EXPECT_EQ(timeline->selection(), TimelineUI::kMusicId);
  // Selecting the music notifies OnSelectedEntry with parameter 1.
  EXPECT_EQ(notes_, (std::vector<Note>{{L"OnSelectedEntry", 1}}));
}

TEST_F(TimelineTest, PlaybackKeepsTheCursorInView) {
  workspace_.SetPhotos(10);
  workspace_.titleImage = L"/nowhere/title.png";
  TimelineUI* timeline = Open(600);
  workspace_.Change(kChangeScene);
  // kEventStarted marks playback as running; only then do progress events scroll the view.
  workspace_.Fire(trimora::kEventStarted, 0);
  const struct {
    int64_t position;
    int scroll;
  } steps[] = {
      {8000, 0},     // x 324: far from the edge
      {13000, 1},    // x 486, 114 from the edge
      {14250, 3},    // x 525, 75 from it
      {16000, 6},    // x 579, 21 from it
      {18000, 166},  // x 642: past it
      {0, 0},        // left of the view: back to it
      {60000, 160},  // past every picture
  };
  // Steps run in order: the view scrolls a little more the nearer the cursor gets to the right
  // edge at 600 and jumps once it is past; a cursor left of the view brings it back to 0.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.position);
    workspace_.Fire(trimora::kEventProgress, 0, step.position);
    EXPECT_EQ(timeline->scroll(), step.scroll);
    // position() reports the position of the last progress event as given.
    EXPECT_EQ(timeline->position(), step.position);
  }
  // After kEventEnded, progress still moves the position but no longer the scroll.
  workspace_.Fire(trimora::kEventEnded, 0, 18000);
  workspace_.Fire(trimora::kEventProgress, 0, 40000);
  EXPECT_EQ(timeline->scroll(), 160) << "a paused player scrolls nothing";
}

TEST_F(TimelineTest, DraggedPictureIsTheCursor) {
  // All three photos share one 320 x 180 file; the wait for element 2's thumbnail happens before
  // the drag starts.
  workspace_.SetPhotos(3, Picture("red.png", 320, 180, 0xFFFF0000).string());
  TimelineUI* timeline = Open(800);
  workspace_.Change(kChangeScene);
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return timeline->HasThumbnail(2); }));
  // The press lands 30 right of and 20 below element 0's top-left corner; the hot spot checked
  // below must equal this offset.
  const POINT press{timeline->ElementRect(0).left + 30, timeline->ElementRect(0).top + 20};
  // Raw input goes through the window system, so press, moves and release arrive one at a time
  // instead of as the driver's own click or drag.
  auto send = [&](UINT message, WPARAM keys, POINT point) {
    DuiLib::WindowSystem::Get().DispatchInput(hwnd(), message, keys, MAKELPARAM(point.x, point.y));
  };
  auto* backend = DuiLib::HeadlessBackend::Current();
  ASSERT_NE(backend, nullptr);
  UiDriver::MoveTo(hwnd(), press);
  send(WM_LBUTTONDOWN, MK_LBUTTON, press);
  // 3 pixels with the button held stays under the drag threshold, so the window gets no cursor
  // image.
  send(WM_MOUSEMOVE, MK_LBUTTON, POINT{press.x + 3, press.y});
  EXPECT_EQ(DuiLib::GetCursorImage(backend->GetWindowCursor(hwnd()), nullptr), nullptr)
      << "three pixels do not start a drag";

  // 4 pixels crosses it: the cursor becomes the picture at 160 x 90, scaled from the 320 x 180
  // file, with its hot spot where the press was.
  send(WM_MOUSEMOVE, MK_LBUTTON, POINT{press.x + 4, press.y});
  const HCURSOR cursor = backend->GetWindowCursor(hwnd());
  POINT hotSpot{};
  const auto image = DuiLib::GetCursorImage(cursor, &hotSpot);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 160);
  EXPECT_EQ(image->height(), 90);
  EXPECT_EQ(image->pixel(80, 45), 0xFFFF0000u) << "the dragged picture";
  EXPECT_EQ(hotSpot.x, 30);
  EXPECT_EQ(hotSpot.y, 20);

  send(WM_LBUTTONUP, 0, POINT{press.x + 4, press.y});
  EXPECT_EQ(DuiLib::GetCursorImage(cursor, nullptr), nullptr) << "the cursor is gone";
  // Press and release stayed on element 0, so the last workspace call is its seek and no move was
  // made.
  EXPECT_EQ(workspace_.calls.back(), "seek:300") << "dropped on itself: no move";
}

// A template with a 3 s title and 5 s photos, as the shipped ones.
constexpr char kTemplateScript[] = R"(
scene = { width = 320, height = 180, fps = 25, photoDuration = 5000, transitionDuration = 1000,
          title = { image = "title.png", duration = 3000 } }
)";

TEST_F(TimelineTest, FollowsTheRealWorkspace) {
  constexpr uint32_t kRed = 0xFFFF0000;
  constexpr uint32_t kYellow = 0xFFFFFF00;
  constexpr uint32_t kBlue = 0xFF0000FF;
  // The template folder has a non-ASCII name, so paths handed to WorkspaceImpl go through
  // UTF8ToWide.
  const fs::path folder = dir_.path() / "data" / "template" / "测试";
  fs::create_directories(folder);
  trimora_test::WriteBytes(folder / "template.lua", kTemplateScript);
  trimora_test::WritePicture(folder / "icon.png", 16, 9, "png", [](int, int) { return kBlue; });
  trimora_test::WritePicture(folder / "title.png", 32, 18, "png",
                             [](int, int) { return 0xFF00FF00; });
  // The default project names that template with no photos, no music and an empty title subtitle
  // list.
  trimora_test::WriteBytes(dir_.path() / "data" / "default_tl.json",
                           R"({"templateName": "测试", "musicPath": "", "photos": [],)"
                           R"( "title": {"subtitles": []}})");
  WorkspaceImpl workspace(base::UTF8ToWide((dir_.path() / "data").string()));
  // A second window gives the player an HWND; createPlayer must succeed before the playback step
  // below.
  TestWindow* player = Show(L"<Window size=\"320,180\"><Control/></Window>");
  // This timeline listens to the real workspace instead of workspace_.
  TimelineUI* timeline = Open(800, L"bkcolor=\"#FFFFFFFF\"", &workspace);
  ASSERT_TRUE(workspace.createPlayer(player->GetHWND()));

  const fs::path red = Picture("red.png", 160, 90, kRed);
  workspace.addPhotos({base::UTF8ToWide(red.string()),
                       base::UTF8ToWide(Picture("yellow.png", 160, 90, kYellow).string()),
                       base::UTF8ToWide(Picture("blue.png", 160, 90, kBlue).string())},
                      false);
  // notifyPhotosAdded sends the change; colours are checked only once four elements, title plus
  // three photos, have a thumbnail each.
  workspace.notifyPhotosAdded();
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    return timeline->elementCount() == 4 && timeline->HasThumbnail(0) &&
           timeline->HasThumbnail(1) && timeline->HasThumbnail(2) && timeline->HasThumbnail(3);
  }));
  EXPECT_EQ(timeline->selection(), 302) << "the last photo added";
  const auto colours = [&] {
    std::vector<uint32_t> seen;
    for (int i = 0; i < timeline->elementCount(); ++i) seen.push_back(Pixel(CentreOf(i)));
    return seen;
  };
  EXPECT_EQ(colours(), (std::vector<uint32_t>{0xFF00FF00, kRed, kYellow, 0xFF000069}))
      << "title, photos; the selected one darkened";

  // The red photo dragged onto the blue one moves it there in the project.
  UiDriver::Drag(hwnd(), CentreOf(1), CentreOf(3));
  UiDriver::PumpUntilIdle();
  MVPhoto last;
  ASSERT_TRUE(workspace.getPhoto(2, &last));
  // Index 2 now holds the red file's path, so the drag reached the project, and the selection
  // stays on element 3, id 302.
  EXPECT_EQ(last.path, red.string());
  EXPECT_EQ(timeline->selection(), 302);
  // Selecting the title moves the darkening to it, so green reads darkened and the photos show
  // yellow, blue and red in their new order.
  Click(CentreOf(0));
  EXPECT_EQ(colours(), (std::vector<uint32_t>{0xFF006900, kYellow, kBlue, kRed}));

  // Playing moves the position the timeline shows.
  workspace.play();
  // Waits for a progress position past 200 ms from the real player before pausing.
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return timeline->position() > 200; }));
  workspace.pause(0);

  // Removing the selected last photo selects the new last one.
  Click(CentreOf(3));
  // With element 3 (id 302) selected, removing photo 2 leaves three elements and selects 301, the
  // new last photo.
  workspace.removePhoto(2);
  EXPECT_EQ(timeline->elementCount(), 3);
  EXPECT_EQ(timeline->selection(), 301);
  // The listener is removed before the player goes and before the local workspace is destroyed,
  // while the control lives on in its window.
  timeline->removeListener();
  workspace.destroyPlayer();
}

TEST_F(TimelineTest, ThumbnailsLandAfterTheFirstPaint) {
  constexpr uint32_t kRed = 0xFFFF0000;
  constexpr uint32_t kGreen = 0xFF00FF00;
  workspace_.titleImage = base::UTF8ToWide(Picture("title.png", 320, 180, kGreen).string());
  workspace_.SetPhotos(2, Picture("square.png", 180, 180, kRed).string());
  TimelineUI* timeline = Open(800, L"bkcolor=\"#FFFFFFFF\"");

  // Closing the gate before the change keeps the decodes it queues from finishing, so the first
  // paint shows placeholders.
  CloseGate();
  workspace_.Change(kChangePhotosAdded);
  // Element 1 is the first photo, drawn from the 180 x 180 square file.
  const RECT square = timeline->ElementRect(1);
  const POINT centre{(square.left + square.right) / 2, (square.top + square.bottom) / 2};
  EXPECT_EQ(Pixel(centre), TimelineUI::kPlaceholderColor) << "painted before any decode";
  EXPECT_FALSE(timeline->HasThumbnail(0));

  OpenGate();
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    return timeline->HasThumbnail(0) && timeline->HasThumbnail(1) && timeline->HasThumbnail(2);
  }));
  EXPECT_EQ(Pixel(CentreOf(0)), kGreen);
  // 90 x 90 in the middle of the 160 x 90 box; the background beside it.
  EXPECT_EQ(Pixel(POINT{square.left + 36, centre.y}), kRed);
  EXPECT_EQ(Pixel(POINT{square.left + 33, centre.y}), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(POINT{square.right - 33, centre.y}), 0xFFFFFFFFu);

  // A rebuild keeps what is shown while the warm-up answers again.
  CloseGate();
  // kChangePhotoMoved rebuilds the elements with the gate closed again; the earlier thumbnail
  // stays shown instead of falling back to the placeholder.
  workspace_.Change(kChangePhotoMoved);
  EXPECT_TRUE(timeline->HasThumbnail(1));
  EXPECT_NE(Pixel(centre), TimelineUI::kPlaceholderColor);
  OpenGate();

  // A file that does not decode stays a placeholder.
  const fs::path text = dir_.path() / "notes.txt";
  trimora_test::WriteBytes(text, "not a picture");
  // Photo 0, element 1, now points at a text file; kChangePhotoEdited asks for it again and 200 ms
  // of pumping gives the decode time to fail.
  workspace_.photos[0].path = text.string();
  workspace_.Change(kChangePhotoEdited);
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(200));
  EXPECT_FALSE(timeline->HasThumbnail(1));
  EXPECT_EQ(Pixel(centre), TimelineUI::kPlaceholderColor);
}

TEST_F(TimelineTest, ThumbnailsOfAGoneControlTouchNothing) {
  workspace_.SetPhotos(5, Picture("p.png", 640, 360, 0xFF123456).string());
  Open(800);
  CloseGate();
  workspace_.Change(kChangePhotosAdded);
  // Destroying the window destroys the control, which leaves the workspace's listeners, as the
  // next check shows.
  windows_.clear();  // the control goes while its thumbnails are asked for
  EXPECT_TRUE(workspace_.listeners.empty());
  // The queued decodes run only now, after the control is gone; the test expects 300 ms of pumping
  // to pass without them reaching it.
  OpenGate();
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
}

TEST_F(TimelineTest, PaintsSelectionButtonsCursorAndMusic) {
  // Each skin picture is one solid colour, so a pixel read tells which image was painted there.
  const auto picture = [this](const char* name, uint32_t colour) {
    trimora_test::WritePicture(skin_folder() / name, 16, 16, "png",
                               [colour](int, int) { return colour; });
  };
  picture("del.png", 0xFFFF0000);
  picture("sub.png", 0xFF0000FF);
  picture("seek.png", 0xFF00FFFF);
  picture("musicback.png", 0xFF808000);
  picture("flag.png", 0xFFFF00FF);
  workspace_.SetPhotos(3);
  // A rotation of 90 on photo 302 is expected to show the flag image in its picture's bottom-right
  // corner.
  workspace_.photos[2].rotation = 90;
  workspace_.titleImage = L"/nowhere/title.png";
  workspace_.music = L"/m/song.mp3";
  TimelineUI* timeline =
      Open(800,
           L"bkcolor=\"#FFFFFFFF\" deleteimage=\"del.png\" subtitleimage=\"sub.png\" "
           L"seekimage=\"seek.png\" musicbackimage=\"musicback.png\" flagimage=\"flag.png\"");
  workspace_.Change(kChangeScene);
  Click(CentreOf(2));                                               // photo 301
  workspace_.Fire(trimora::kEventProgress, 0, 3000 + 5000 + 2500);  // the middle of 301

  const RECT photo = timeline->ElementRect(2);
  const int middle = (photo.left + photo.right) / 2;
  // Both left + 1 and left + 3 read the outline colour, while the placeholder inside is drawn
  // darkened.
  EXPECT_EQ(Pixel(POINT{photo.left + 1, photo.top + 45}), 0xFF5EA900u) << "outline";
  EXPECT_EQ(Pixel(POINT{photo.left + 3, photo.top + 45}), 0xFF5EA900u);
  EXPECT_TRUE(
      trimora_test::NearColour(Pixel(POINT{photo.left + 10, photo.top + 45}), 0xFF595959, 2))
      << "the placeholder darkened";
  EXPECT_EQ(Pixel(POINT{photo.right + 8, photo.top - 8}), 0xFFFF0000u) << "delete button";
  EXPECT_EQ(Pixel(POINT{photo.left + 29, photo.bottom - 31}), 0xFF0000FFu) << "subtitle button";
  // The cursor is drawn from the seek image centred on middle: 8 pixels right is already
  // background, and it reaches down to y 110, just above the music strip at 112.
  EXPECT_EQ(Pixel(POINT{middle, 2}), 0xFF00FFFFu) << "play cursor";
  EXPECT_EQ(Pixel(POINT{middle + 8, 2}), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(POINT{middle, 110}), 0xFF00FFFFu) << "the cursor reaches the music strip";
  EXPECT_EQ(Pixel(POINT{middle, 112}), 0xFF808000u) << "music strip";
  const RECT turned = timeline->ElementRect(3);
  // The mark sits only in the corner; 16 pixels in from the right the placeholder shows.
  EXPECT_EQ(Pixel(POINT{turned.right - 1, turned.bottom - 1}), 0xFFFF00FFu) << "edited mark";
  EXPECT_EQ(Pixel(POINT{turned.right - 16, turned.bottom - 1}), TimelineUI::kPlaceholderColor);

  // The title has no delete button; the cursor at the very end sits on the last picture.
  Click(CentreOf(0));
  // At the full duration the cursor stands on the last picture's right edge rather than past it.
  workspace_.Fire(trimora::kEventProgress, 0, workspace_.Duration());
  const RECT title = timeline->ElementRect(0);
  EXPECT_EQ(Pixel(POINT{title.right + 8, title.top - 8}), 0xFFFFFFFFu);
  const RECT last = timeline->ElementRect(3);
  EXPECT_EQ(Pixel(POINT{last.right, 2}), 0xFF00FFFFu);
}

}  // namespace
}  // namespace zl::test
