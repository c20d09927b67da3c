// Form templates through the real pages: saved from the information form
// under a caption, applied to a file being added (its path and cover kept),
// edited in the template form, deleted one by one and in a batch; the
// history file "upload_ui_history.json" is read after each step. LeakSanitizer
// checks that every removed template is freed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/os/json_util.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/core/paint_manager.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// Each of these is the title UiDriver::FindWindowByTitle looks for. The tests arm WhenWindow with
// it before the click that opens the manager, the caption dialog or the template form.
constexpr wchar_t kManager[] = L"wnd_template_manager.xml";
constexpr wchar_t kRename[] = L"wnd_template_rename.xml";
constexpr wchar_t kTemplateForm[] = L"wnd_template_edit.xml";

// Adds static helpers that reread the templates from the history file on every call and drive the
// manager's list rows through their child controls. None of them caches state, so each check sees
// what is on disk at that moment.
class UploadTemplatesTest : public UploadPagesTest {
 protected:
  // The history file sits directly under the client's app data root. SeedTemplates writes it there
  // before LoadClient, so the client starts with those templates.
  static fs::path HistoryFile() {
    return fs::path(base::WideToUTF8(get_app_data_root_path())) / "upload_ui_history.json";
  }

  // Parses the whole file on each call. When it holds no "templates" array, the loops in Captions
  // and Template run zero times and give an empty list or a null value.
  static Json::Value History() {
    Json::Value root;
    os::ParseJson(ReadTextFile(HistoryFile()), &root);
    return root;
  }

  // The captions in the file, newest first.
  static std::vector<std::string> Captions() {
    // The order is the file's own. The tests read it as newest first: an edited or applied
    // template moves to the front, while the manager's row keeps its place.
    std::vector<std::string> captions;
    const Json::Value history = History();
    // history is const, so a missing "templates" key reads as null and adds nothing, rather than
    // inserting a key.
    for (const Json::Value& entry : history["templates"])
      captions.push_back(entry["caption"].asString());
    return captions;
  }

  // Returns the first entry with that caption, or a null value when there is none. Chained lookups
  // such as Template(x)["info"]["type"].asInt() then read 0 instead of throwing.
  static Json::Value Template(const std::string& caption) {
    const Json::Value history = History();
    for (const Json::Value& entry : history["templates"])
      if (entry["caption"].asString() == caption) return entry;
    return Json::Value();
  }

  // Writes a history of templates (newest first) before the client starts.
  static void SeedTemplates(const std::vector<Json::Value>& templates) {
    // Builds the file from scratch, with an empty "tags" array and one entry per info. Whatever
    // the client saved there earlier is replaced.
    Json::Value root(Json::objectValue);
    root["tags"] = Json::Value(Json::arrayValue);
    Json::Value& list = root["templates"] = Json::Value(Json::arrayValue);
    // The stamps count down from 1000, so the first info is the newest. With five infos they are
    // 1000, 999, 998, 997 and 996, matching the newest-first order they are written in.
    int64_t ts = 1000;
    for (const Json::Value& info : templates) {
      Json::Value entry(Json::objectValue);
      entry["ts"] = Json::Int64(ts--);
      // The caption is the title followed by 模板. Info("甲", ...) becomes 甲模板, the text the manager
      // rows show and the tests click by.
      entry["caption"] = info["title"].asString() + "模板";
      entry["info"] = info;
      list.append(entry);
    }
    // The profile directory may not exist before the first start, so it is created before the
    // write.
    fs::create_directories(HistoryFile().parent_path());
    std::ofstream(HistoryFile()) << Json::writeString(Json::StreamWriterBuilder(), root);
  }

  // The first test shows the mapping: type holds the classify_N choice (classify_2 saves type 2)
  // and behaviour holds the type_N choice (type_0 saves behaviour 0). The seeds use -1 for no
  // origin chosen.
  static Json::Value Info(const std::string& title, int type, int behaviour) {
    Json::Value info(Json::objectValue);
    info["title"] = title;
    info["tag"] = title;
    info["type"] = type;
    info["behaviour"] = behaviour;
    info["policy"] = 0;
    return info;
  }

  // The manager's rows, in list order.
  static std::vector<DuiLib::CControlUI*> ManagerRows(HWND manager) {
    // Empty when the "list" control is missing or is no CListUI, so callers see no rows instead of
    // a cast failure.
    std::vector<DuiLib::CControlUI*> rows;
    auto* list = dynamic_cast<DuiLib::CListUI*>(UiDriver::FindControl(manager, L"list"));
    for (int i = 0; list && i < list->GetCount(); ++i) rows.push_back(list->GetItemAt(i));
    return rows;
  }

  static DuiLib::CControlUI* RowControl(DuiLib::CControlUI* row, const wchar_t* name) {
    // Searches only inside the given row. The same name (title, btn_edit, btn_del, check_element)
    // therefore picks that row's control alone.
    return row->GetManager()->FindSubControlByName(row, name);
  }

  static std::vector<std::wstring> RowTitles(HWND manager) {
    // Titles in list order. The tests compare whole vectors, so both content and order count.
    std::vector<std::wstring> titles;
    for (DuiLib::CControlUI* row : ManagerRows(manager))
      titles.push_back(RowControl(row, L"title")->GetText());
    return titles;
  }

  static DuiLib::CControlUI* RowNamed(HWND manager, const std::wstring& title) {
    // The first row whose title text matches, or null. The tests use null to confirm that a row
    // was removed.
    for (DuiLib::CControlUI* row : ManagerRows(manager))
      if (RowControl(row, L"title")->GetText() == title) return row;
    return nullptr;
  }

  static bool ClickRow(HWND manager, const std::wstring& title, const wchar_t* name) {
    // No row with that title gives false without any click.
    DuiLib::CControlUI* row = RowNamed(manager, title);
    if (!row) return false;
    // The click goes to the centre of the row's control. A pos of {10, 20, 30, 40} gives the point
    // (20, 30), sent to the window that hosts the list.
    const RECT pos = RowControl(row, name)->GetPos();
    return UiDriver::ClickAt(UiDriver::WindowOf(manager, L"list"),
                             POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
  }

  static bool Checked(DuiLib::CControlUI* box) {
    // False for a control that is no check box as well as for an unchecked one.
    auto* check = dynamic_cast<DuiLib::CCheckBoxUI*>(box);
    return check && check->GetCheck();
  }

  static int64_t Setting(const char* key) {
    // Reads a value the client keeps under the uploadUIHistory section of its shared persist
    // config. The -100 passed along is none of the values the tests expect (3 and 1).
    return GetSharedObject<ZLPersistConfig>("ZLPersistConfig")
        ->GetInt64("uploadUIHistory", key, -100);
  }

  static void ClickAndSettle(HWND window, const wchar_t* name) {
    // Retries the click while pumping until it lands or kSlow passes, since the control may not
    // exist or take clicks yet. A failure is reported with the control's name but does not stop
    // the test.
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return UiDriver::Click(window, name); }, kSlow))
        << base::WideToUTF8(name);
    // Pumps until idle, so the popup or window the click opened has settled before the next step
    // reads or clicks it.
    UiDriver::PumpUntilIdle();
  }

  // Runs the manager from `form`'s "select_template"; `action` drives it.
  static void WithManager(HWND form, const std::function<void(HWND manager)>& action) {
    // seen is checked right after Click returns. The manager's whole run, action included, must
    // therefore happen inside that click.
    bool seen = false;
    // Armed before the click, because the manager shows during the click and the hook must already
    // be waiting.
    UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(kManager); },
                         [&](HWND manager) {
                           seen = true;
                           action(manager);
                         });
    EXPECT_TRUE(UiDriver::Click(form, L"select_template"));
    EXPECT_TRUE(seen);
  }
};

TEST_F(UploadTemplatesTest, SavedTemplateIsAppliedToTheNextFileKeepingPathAndCover) {
  const fs::path first = MakeClip(work() / "first.mp4", 3.2);
  const fs::path second = MakeClip(work() / "second.mp4", 3.4);
  const fs::path cover = work() / "cover.png";
  ASSERT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "color=c=red:s=64x48:d=0.1", "-frames:v", "1", cover.string()}));
  // Loads the client only after the clips and the cover exist on disk.
  LoadClient();

  // Save as: the caption starts as the title; an empty one is refused.
  bool renameSeen = false;
  bool firstDone = false;
  // Every step on the information form runs inside this callback, while the form is up.
  ASSERT_TRUE(DropOnQueue({first}, [&](HWND form) {
    // With no template saved yet, saving one is offered but choosing one is disabled.
    EXPECT_TRUE(UiDriver::FindControl(form, L"saveas_template")->IsVisible());
    EXPECT_FALSE(UiDriver::FindControl(form, L"select_template")->IsEnabled()) << "none yet";
    // Category option 2 and origin option 0; the checks after the drop expect them saved as type 2
    // and behaviour 0.
    ClickAndSettle(form, L"edit_classify");
    ClickAndSettle(form, L"classify_2");
    ClickAndSettle(form, L"edit_type");
    ClickAndSettle(form, L"type_0");
    UiDriver::FindControl(form, L"edit_name")->SetText(L"模板标题");
    UiDriver::FindControl(form, L"edit_normal_tags")->SetText(L"甲 乙");
    UiDriver::FindControl(form, L"edit_desc")->SetText(L"模板简介");
    // The caption dialog opens during the saveas_template click below. Its name field starts as
    // the title typed above.
    UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(kRename); },
                         [&](HWND rename) {
                           renameSeen = true;
                           DuiLib::CControlUI* name = UiDriver::FindControl(rename, L"name");
                           EXPECT_EQ(name->GetText(), L"模板标题");
                           name->SetText(L"");
                           DuiLib::CControlUI* save = UiDriver::FindControl(rename, L"btn_save");
                           EXPECT_FALSE(save->IsEnabled());
                           save->SetEnabled(true);  // even a click gets through: still refused
                           UiDriver::Click(rename, L"btn_save");
                           UiDriver::PumpUntilIdle();
                           // The dialog must still be up after an empty caption, before the real
                           // caption is typed and saved.
                           EXPECT_TRUE(UiDriver::FindWindowByTitle(kRename))
                               << "an empty caption keeps it open";
                           name->SetText(L"我的模板");
                           UiDriver::Click(rename, L"btn_save");
                         });
    // The rename handler above runs inside this click. Once it returns, the saved template makes
    // select_template enabled.
    UiDriver::Click(form, L"saveas_template");
    EXPECT_TRUE(UiDriver::FindControl(form, L"select_template")->IsEnabled());
    ClickAndSettle(form, L"btn_run");
    firstDone = true;
  }));
  // The form runs inside DropOnQueue's nested loop, so the test pumps until the callback has
  // finished.
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return firstDone; }, kSlow));
  ASSERT_TRUE(renameSeen);
  // Exactly one template, under the caption typed in the dialog rather than the title.
  ASSERT_EQ(Captions(), std::vector<std::string>{"我的模板"});
  const Json::Value saved = Template("我的模板");
  EXPECT_EQ(saved["info"]["title"].asString(), "模板标题");
  EXPECT_EQ(saved["info"]["tag"].asString(), "甲 乙");
  EXPECT_EQ(saved["info"]["desc"].asString(), "模板简介");
  EXPECT_EQ(saved["info"]["type"].asInt(), 2);
  EXPECT_EQ(saved["info"]["behaviour"].asInt(), 0);
  EXPECT_EQ(saved["info"]["cover"].asString(), "") << "a template has no cover";
  // Kept to check that applying the template later stamps it again with a ts at least as large.
  const int64_t savedTs = saved["ts"].asInt64();

  // Apply to the next file: its own title gives way to the template's, the
  // chosen cover and the file stay.
  std::wstring titleBefore;
  std::wstring titleAfter;
  std::wstring tagsAfter;
  bool secondDone = false;
  // Queues the cover path as the answer to the file dialog that select_cover opens.
  UiDriver::AnswerNextFileDialog({base::UTF8ToWide(cover.string())});
  ASSERT_TRUE(DropOnQueue({second}, [&](HWND form) {
    // Before the template is applied, the title is the file's stem; the check below expects
    // second.
    titleBefore = UiDriver::FindControl(form, L"edit_name")->GetText();
    ClickAndSettle(form, L"select_cover");
    // Applying from the manager replaces the form's fields with the template's. The cover chosen
    // above is kept, as the platform check shows.
    WithManager(form, [&](HWND manager) {
      EXPECT_EQ(RowTitles(manager), std::vector<std::wstring>{L"我的模板"});
      EXPECT_TRUE(ClickRow(manager, L"我的模板", L"btn_apply"));
    });
    titleAfter = UiDriver::FindControl(form, L"edit_name")->GetText();
    tagsAfter = UiDriver::FindControl(form, L"edit_normal_tags")->GetText();
    ClickAndSettle(form, L"btn_run");
    secondDone = true;
  }));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return secondDone; }, kSlow));
  EXPECT_EQ(titleBefore, L"second");
  EXPECT_EQ(titleAfter, L"模板标题");
  EXPECT_EQ(tagsAfter, L"甲 乙");
  // GE rather than GT, since two stamps may fall in the same tick.
  EXPECT_GE(Template("我的模板")["ts"].asInt64(), savedTs) << "used: stamped again";

  // Both uploads reach the platform: the second with the template's values,
  // its own file and the chosen cover.
  ASSERT_TRUE(UiDriver::PumpUntil(
      [&] { return SimState("platform/state.json")["videos"].size() == 2; }, kSlow));
  const Json::Value state = SimState("platform/state.json");
  // Both videos carry the same fields. Each one is matched to its source file by the MD5 of the
  // stored bytes.
  for (const Json::Value& video : state["videos"]) {
    const Json::Value& fields = video["fields"];
    const fs::path stored = sim().data_dir() / "upload" / video["fileId"].asString() / "file";
    SCOPED_TRACE(fields["fileName"].asString());
    EXPECT_EQ(fields["fileName"].asString(), "模板标题");
    EXPECT_EQ(fields["tags"].asString(), "甲;乙");
    EXPECT_EQ(fields["description"].asString(), "模板简介");
    EXPECT_EQ(fields["fileType"].asString(), "2");
    EXPECT_EQ(fields["behaviourType"].asInt(), 0);
    const bool isSecond = Md5Of(stored) == Md5Of(second);
    EXPECT_TRUE(isSecond || Md5Of(stored) == Md5Of(first));
    // The cover was chosen only for the second file, so only its record has an img.
    EXPECT_EQ(fields["img"].asString().empty(), !isSecond) << "only the second has a cover";
  }
}

TEST_F(UploadTemplatesTest, ManagerEditsDeletesAndBatchDeletesTemplates) {
  // Newest first. 甲, 丁 and 戊 have both a category and an origin; 无分类 has type 0 and no origin; 无类型
  // has a category but no origin.
  SeedTemplates({Info("甲", 1, 2), Info("无分类", 0, -1), Info("无类型", 1, -1), Info("丁", 2, 0),
                 Info("戊", 3, 1)});
  const fs::path clip = MakeClip(work() / "clip.mp4", 3.2);
  LoadClient();
  bool formSeen = false;
  ASSERT_TRUE(DropOnQueue({clip}, [&](HWND form) {
    formSeen = true;
    // Seeded templates enable choosing one before any template is saved in this run.
    ASSERT_TRUE(UiDriver::FindControl(form, L"select_template")->IsEnabled());
    WithManager(form, [&](HWND manager) {
      EXPECT_EQ(RowTitles(manager),
                (std::vector<std::wstring>{L"甲模板", L"无分类模板", L"无类型模板", L"丁模板",
                                           L"戊模板"}));
      // A picture of the list, where one is asked for.
      if (const char* shot = getenv("ZL_TEMPLATE_MANAGER_SHOT"))
        UiDriver::SaveScreenshot(manager, shot);
      DuiLib::CControlUI* all = UiDriver::FindControl(manager, L"check_select_all");
      DuiLib::CControlUI* batch = UiDriver::FindControl(manager, L"btn_batch_delete");
      // Nothing is checked yet, so batch delete starts disabled.
      EXPECT_FALSE(batch->IsEnabled());

      // The template form: no cover, tips or template buttons; without a
      // category OK is refused silently.
      UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(kTemplateForm); },
                           [&](HWND edit) {
                             // The template form lacks these controls of the video form, so each
                             // lookup returns null.
                             for (const wchar_t* absent : {L"select_cover", L"classify_tip",
                                                           L"type_tip", L"select_template"})
                               EXPECT_EQ(UiDriver::FindControl(edit, absent), nullptr);
                             EXPECT_FALSE(UiDriver::FindControl(edit, L"btn_run")->IsEnabled());
                             // The click on the disabled OK is refused without a tip.
                             UiDriver::Click(edit, L"btn_run");
                             UiDriver::PumpUntilIdle();
                             EXPECT_FALSE(UiDriver::FindControl(edit, L"tip_float")->IsVisible());
                             // Closed with 0 as a cancel; the row must stay as it was.
                             UiDriver::Close(edit, 0);
                           });
      EXPECT_TRUE(ClickRow(manager, L"无分类模板", L"btn_edit"));
      EXPECT_TRUE(RowNamed(manager, L"无分类模板")) << "cancelled: unchanged";

      // A category without behaviour: "必须选择分类"; then chosen, renamed
      // to the edited title. The choices become the next upload's defaults.
      std::wstring tip;
      UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(kTemplateForm); },
                           [&](HWND edit) {
                             // Enabled by force, so the click reaches the form's check and shows
                             // its tip.
                             UiDriver::FindControl(edit, L"btn_run")->SetEnabled(true);
                             UiDriver::Click(edit, L"btn_run");
                             UiDriver::PumpUntilIdle();
                             tip = UiDriver::FindControl(edit, L"tip_float")->GetText();
                             ClickAndSettle(edit, L"edit_classify");
                             ClickAndSettle(edit, L"classify_3");
                             ClickAndSettle(edit, L"edit_type");
                             ClickAndSettle(edit, L"type_1");
                             UiDriver::FindControl(edit, L"edit_name")->SetText(L"改名后");
                             UiDriver::Click(edit, L"btn_run");
                           });
      EXPECT_TRUE(ClickRow(manager, L"无类型模板", L"btn_edit"));
      EXPECT_EQ(tip, L"必须选择分类");
      // The edited row keeps its place, index 2, in the manager's list, while the file moves it to
      // the front.
      EXPECT_EQ(RowTitles(manager)[2], L"改名后");
      EXPECT_EQ(Captions().front(), "改名后") << "stamped: first in the file";
      EXPECT_EQ(Template("改名后")["info"]["type"].asInt(), 3);
      EXPECT_EQ(Template("改名后")["info"]["behaviour"].asInt(), 1);
      // The edited choices are also stored as the defaults of the next upload.
      EXPECT_EQ(Setting("classify"), 3);
      EXPECT_EQ(Setting("behaviour"), 1);

      // Delete one.
      EXPECT_TRUE(ClickRow(manager, L"甲模板", L"btn_del"));
      EXPECT_EQ(RowNamed(manager, L"甲模板"), nullptr);
      EXPECT_EQ(Captions(), (std::vector<std::string>{"改名后", "无分类模板", "丁模板", "戊模板"}));

      // Select all, then one row unchecked: the batch deletes the others.
      EXPECT_TRUE(UiDriver::Click(manager, L"check_select_all"));
      for (DuiLib::CControlUI* row : ManagerRows(manager))
        EXPECT_TRUE(Checked(RowControl(row, L"check_element")));
      EXPECT_TRUE(batch->IsEnabled());
      // Unchecking 丁 clears select all. Batch delete stays enabled because three rows are still
      // checked.
      EXPECT_TRUE(ClickRow(manager, L"丁模板", L"check_element"));
      EXPECT_FALSE(Checked(all));
      EXPECT_TRUE(batch->IsEnabled());
      // The batch removes the three checked templates, leaving only 丁. Nothing is then checked, so
      // batch delete goes grey.
      EXPECT_TRUE(UiDriver::Click(manager, L"btn_batch_delete"));
      EXPECT_EQ(RowTitles(manager), std::vector<std::wstring>{L"丁模板"});
      EXPECT_EQ(Captions(), std::vector<std::string>{"丁模板"});
      EXPECT_FALSE(batch->IsEnabled());
      UiDriver::Close(manager, 0);
    });
    // One template remains, so choosing one stays enabled.
    EXPECT_TRUE(UiDriver::FindControl(form, L"select_template")->IsEnabled());

    // The last one deleted: the form's button goes grey.
    WithManager(form, [&](HWND manager) {
      // With the last row gone, select all is disabled.
      EXPECT_TRUE(ClickRow(manager, L"丁模板", L"btn_del"));
      EXPECT_TRUE(ManagerRows(manager).empty());
      EXPECT_FALSE(UiDriver::FindControl(manager, L"check_select_all")->IsEnabled());
      UiDriver::Close(manager, 0);
    });
    EXPECT_FALSE(UiDriver::FindControl(form, L"select_template")->IsEnabled());
    UiDriver::Close(form, 0);
  }));
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return formSeen; }, kSlow));
  // Read after the form has closed: the file holds no templates.
  EXPECT_TRUE(History()["templates"].empty());
}

// A verified user whose rights level matches no origin: the template form
// keeps a template's origin locked, where the video form leaves it free.
class UploadTemplatesUnmatchedRightsTest : public UploadTemplatesTest {
 protected:
  Json::Value AccountFields() const override {
    Json::Value fields(Json::objectValue);
    fields["isVerified"] = true;
    fields["copyright"] = 5;
    return fields;
  }
};

TEST_F(UploadTemplatesUnmatchedRightsTest, TemplateWithAnOriginKeepsItsChooserLocked) {
  // 转载 carries an origin (behaviour 1) and 未定 none (-1).
  SeedTemplates({Info("转载", 1, 1), Info("未定", 1, -1)});
  const fs::path clip = MakeClip(work() / "clip.mp4", 3.2);
  LoadClient();
  bool formDone = false;
  bool formTypeEnabled = false;
  // Whether the template form's origin chooser was enabled, per caption.
  std::map<std::wstring, bool> chooser;
  ASSERT_TRUE(DropOnQueue({clip}, [&](HWND form) {
    formTypeEnabled = UiDriver::FindControl(form, L"edit_type")->IsEnabled();
    WithManager(form, [&](HWND manager) {
      for (const wchar_t* caption : {L"转载模板", L"未定模板"}) {
        // A hook is armed for each caption before its edit click, since each click opens its own
        // template form.
        UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(kTemplateForm); },
                             [&](HWND edit) {
                               chooser[caption] =
                                   UiDriver::FindControl(edit, L"edit_type")->IsEnabled();
                               // The tag pad of the template form, pictured on request.
                               if (const char* shot = getenv("ZL_TEMPLATE_FORM_SHOT")) {
                                 ClickAndSettle(edit, L"edit_normal_tags");
                                 UiDriver::SaveScreenshot(edit, shot);
                               }
                               UiDriver::Close(edit, 0);
                             });
        EXPECT_TRUE(ClickRow(manager, caption, L"btn_edit"));
      }
      UiDriver::Close(manager, 0);
    });
    UiDriver::Close(form, 0);
    formDone = true;
  }));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return formDone; }, kSlow));
  EXPECT_TRUE(formTypeEnabled) << "the video form: no match, free";
  EXPECT_FALSE(chooser[L"转载模板"]) << "the template's origin stays";
  EXPECT_TRUE(chooser[L"未定模板"]);
}

// The profile on a full disk, then on a read-only one: "save as" tells why the
// template was not kept, the manager does not list it, and the history file
// keeps what it held. With room again the next "save as" is kept.
TEST_F(UploadTemplatesTest, ATemplateThatCannotBeSavedIsToldAndNotListed) {
  SeedTemplates({Info("甲", 1, 2)});
  const fs::path clip = MakeClip(work() / "clip.mp4", 3.2);
  // The directory of the history file is the one mounted over, so the client's saves land on the
  // test disk.
  const fs::path profile = HistoryFile().parent_path();
  // When the mount cannot be made, the test skips with the reason rather than failing.
  ScopedTmpfs disk(profile, 8 << 20, true);
  if (!disk.ok()) GTEST_SKIP() << MountSkipReason();
  LoadClient();
  // The file as it stood before any failing save; the failing roads must leave it byte for byte.
  const std::string kept = ReadTextFile(HistoryFile());

  struct Road {
    const char* name;
    bool full;  // else read-only
    // The message expected for this road, or null when the save should succeed.
    const wchar_t* told;
  };
  // The roads run in this order on one mount: full, then read-only, then with room again.
  for (const Road& road : {Road{"full", true, L"模板未能保存：磁盘空间不足"},
                           Road{"read-only", false, L"模板未能保存：磁盘为只读"},
                           Road{"room again", false, nullptr}}) {
    SCOPED_TRACE(road.name);
    // Lives for one pass of the loop, so whatever TroubleDisk places in it ends with that pass.
    std::optional<ScopedReadOnly> readOnly;
    // The last road has full false and told null, so it leaves the disk alone.
    if (road.full || road.told) {
      ASSERT_TRUE(TroubleDisk(road.full, &disk, profile, readOnly)) << MountSkipReason();
    }
    // The road's name doubles as the caption, for example "full"; the last road checks it in the
    // list.
    const std::wstring caption = base::UTF8ToWide(road.name);
    int boxes = 0;
    std::wstring told;
    std::vector<std::wstring> listed;
    bool done = false;
    ASSERT_TRUE(DropOnQueue({clip}, [&](HWND form) {
      UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(kRename); },
                           [&](HWND rename) {
                             UiDriver::FindControl(rename, L"name")->SetText(caption);
                             UiDriver::Click(rename, L"btn_save");
                           });
      // Arms the answer to a message box, recording its text in told and counting boxes. It is
      // armed before the click that may show one.
      AnswerBox(&told, true, &boxes);
      EXPECT_TRUE(UiDriver::Click(form, L"saveas_template"));
      UiDriver::PumpUntilIdle();
      WithManager(form, [&](HWND manager) {
        listed = RowTitles(manager);
        UiDriver::Close(manager, 0);
      });
      UiDriver::Close(form, 0);
      done = true;
    }));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return done; }, kSlow));
    // A failed save shows exactly one box, and the manager still lists only the seeded template.
    if (road.told) {
      EXPECT_EQ(boxes, 1);
      EXPECT_EQ(told, road.told);
      EXPECT_EQ(listed, std::vector<std::wstring>{L"甲模板"});
      EXPECT_EQ(ReadTextFile(HistoryFile()), kept);
    } else {
      EXPECT_EQ(boxes, 0);
      // A kept save lists the new caption first, ahead of the seeded one.
      EXPECT_EQ(listed, (std::vector<std::wstring>{caption, L"甲模板"}));
      EXPECT_EQ(Captions(), (std::vector<std::string>{road.name, "甲模板"}));
    }
    // Frees the filled disk, so the read-only road fails for being read-only and not for being
    // full.
    if (road.full) disk.Free();
  }
}

// The profile on a full disk, then on a read-only one: deleting a template by
// its button, then all of them in a batch, tells once for each click why they
// were not deleted; the manager keeps listing them, the file keeps them, and
// the client lists them after a restart. With room again both are deleted and
// stay so across a restart.
TEST_F(UploadTemplatesTest, TemplatesThatCannotBeDeletedAreToldAndStayListed) {
  // Three templates, so the batch message names 3.
  SeedTemplates({Info("甲", 1, 2), Info("乙", 1, 2), Info("丙", 1, 2)});
  const fs::path clip = MakeClip(work() / "clip.mp4", 3.2);
  const fs::path profile = HistoryFile().parent_path();
  ScopedTmpfs disk(profile, 8 << 20, true);
  if (!disk.ok()) GTEST_SKIP() << MountSkipReason();
  LoadClient();
  const std::vector<std::wstring> all{L"甲模板", L"乙模板", L"丙模板"};

  struct Road {
    const char* name;
    bool full;           // else read-only
    const wchar_t* one;  // told for the row's button; null: room again
    const wchar_t* batch;
  };
  for (const Road& road :
       {Road{"full", true, L"模板未能删除：磁盘空间不足", L"3个模板未能删除：磁盘空间不足"},
        Road{"read-only", false, L"模板未能删除：磁盘为只读", L"3个模板未能删除：磁盘为只读"},
        Road{"room again", false, nullptr, nullptr}}) {
    SCOPED_TRACE(road.name);
    // Taken each pass, so a failing pass must leave the file as the pass before left it.
    const std::string kept = ReadTextFile(HistoryFile());
    std::optional<ScopedReadOnly> readOnly;
    if (road.full || road.one) {
      ASSERT_TRUE(TroubleDisk(road.full, &disk, profile, readOnly)) << MountSkipReason();
    }
    int boxes = 0;
    std::wstring toldOne;
    std::wstring toldBatch;
    std::vector<std::wstring> afterOne;
    std::vector<std::wstring> afterBatch;
    bool batchEnabled = false;
    bool done = false;
    ASSERT_TRUE(DropOnQueue({clip}, [&](HWND form) {
      WithManager(form, [&](HWND manager) {
        // One answer is armed for the row's delete, then another for the batch. Each click is
        // expected to show its own box.
        AnswerBox(&toldOne, true, &boxes);
        EXPECT_TRUE(ClickRow(manager, L"甲模板", L"btn_del"));
        UiDriver::PumpUntilIdle();
        afterOne = RowTitles(manager);
        AnswerBox(&toldBatch, true, &boxes);
        EXPECT_TRUE(UiDriver::Click(manager, L"check_select_all"));
        EXPECT_TRUE(UiDriver::Click(manager, L"btn_batch_delete"));
        UiDriver::PumpUntilIdle();
        afterBatch = RowTitles(manager);
        batchEnabled = UiDriver::FindControl(manager, L"btn_batch_delete")->IsEnabled();
        UiDriver::Close(manager, 0);
      });
      UiDriver::Close(form, 0);
      done = true;
    }));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return done; }, kSlow));
    if (road.one) {
      // Two boxes: one for the row's button, one for the batch.
      EXPECT_EQ(boxes, 2);
      EXPECT_EQ(toldOne, road.one);
      EXPECT_EQ(toldBatch, road.batch);
      EXPECT_EQ(afterOne, all);
      EXPECT_EQ(afterBatch, all);
      // The checks stay set after a failed batch, so batch delete stays enabled for another try.
      EXPECT_TRUE(batchEnabled) << "still checked, to try again";
      EXPECT_EQ(ReadTextFile(HistoryFile()), kept);
    } else {
      // With room again, no box shows. The single delete leaves 乙 and 丙, and the batch removes
      // them as well.
      EXPECT_EQ(boxes, 0);
      EXPECT_EQ(afterOne, (std::vector<std::wstring>{L"乙模板", L"丙模板"}));
      EXPECT_TRUE(afterBatch.empty());
      EXPECT_TRUE(History()["templates"].empty());
    }
    if (road.full) disk.Free();
    // The disk is set right before the restart, so the restart reads the file from a working disk.
    readOnly.reset();

    // A restart lists what the file keeps.
    if (road.one) {
      // Only failing roads restart. Their templates must come back from the file unchanged.
      UnloadClient();
      LoadClient();
      std::vector<std::wstring> listed;
      done = false;
      ASSERT_TRUE(DropOnQueue({clip}, [&](HWND form) {
        WithManager(form, [&](HWND manager) {
          listed = RowTitles(manager);
          UiDriver::Close(manager, 0);
        });
        UiDriver::Close(form, 0);
        done = true;
      }));
      ASSERT_TRUE(UiDriver::PumpUntil([&] { return done; }, kSlow));
      EXPECT_EQ(listed, all);
    }
  }
}

// Tags typed in the form reach the history file when the client ends. On a
// full disk, then a read-only one, that save fails: the file keeps what it
// held, and the next start tells, naming the tags and why; the start after
// says nothing.
TEST_F(UploadTemplatesTest, TagsTheEndCannotSaveAreToldOnceAtTheNextStart) {
  SeedTemplates({Info("甲", 1, 2)});
  const fs::path clip = MakeClip(work() / "clip.mp4", 3.2);
  const fs::path profile = HistoryFile().parent_path();
  ScopedTmpfs disk(profile, 8 << 20, true);
  if (!disk.ok()) GTEST_SKIP() << MountSkipReason();
  LoadClient();
  // A message box still open; after a start it must be gone once answered.
  const auto findBox = [] { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); };

  struct Road {
    const char* name;
    bool full;  // else read-only
    const wchar_t* tag;
    const wchar_t* told;
  };
  for (const Road& road :
       {Road{"full", true, L"满盘", L"上次退出时，常用标签未能保存：磁盘空间不足"},
        Road{"read-only", false, L"只读", L"上次退出时，常用标签未能保存：磁盘为只读"}}) {
    SCOPED_TRACE(road.name);
    bool done = false;
    ASSERT_TRUE(DropOnQueue({clip}, [&](HWND form) {
      // Typed tags are saved only at the end of the client. The failure is therefore set up after
      // the form closes.
      UiDriver::FindControl(form, L"edit_normal_tags")->SetText(road.tag);
      // The tag pad takes the typed tags.
      ClickAndSettle(form, L"edit_normal_tags");
      UiDriver::Close(form, 0);
      done = true;
    }));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return done; }, kSlow));
    // Taken after the form has closed and before the disk is troubled, so the unload's save is the
    // one that fails.
    const std::string kept = ReadTextFile(HistoryFile());
    std::optional<ScopedReadOnly> readOnly;
    ASSERT_TRUE(TroubleDisk(road.full, &disk, profile, readOnly)) << MountSkipReason();
    UnloadClient();
    // The failing save at unload leaves the file as it was.
    EXPECT_EQ(ReadTextFile(HistoryFile()), kept);
    // The disk is restored before the next start, so that start can read the file and tell.
    if (road.full) disk.Free();
    readOnly.reset();

    // The next start tells.
    int boxes = 0;
    std::wstring told;
    // Armed before LoadClient, because the box shows while the client starts.
    AnswerBox(&told, true, &boxes);
    LoadClient();
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(told, road.told);
    // No box is left open once it is answered.
    EXPECT_EQ(findBox(), nullptr);
  }
  // Once: the start after says nothing.
  UnloadClient();
  LoadClient();
  UiDriver::PumpUntilIdle();
  // The restart after both roads shows no box: the failure was told once.
  EXPECT_EQ(findBox(), nullptr);
}

}  // namespace
}  // namespace zl::test
