/*
 * Runs the video-information form and its template variant, which edit one UploadVideoInfo record
 * in place. OnInit finds the controls, fills a new upload's record from the file name, suggested
 * tags and remembered choices, and builds the category, behaviour and privacy options;
 * FillControls then copies the record into the controls. Every edit, combo choice and privacy
 * selection writes back into the record and re-runs RefreshValidity, which marks incomplete fields
 * and enables the run button. OnOk checks the record with CheckInput; without a file id it closes
 * with result 1, otherwise it sends the change to the web folder manager and closes on an accepted
 * answer. Modal boxes, template dialogs and the cover read run the message loop, so callers take a
 * weak pointer first and stop if the form went away or closing_ was set.
 */
#include "ZLUpload/Page/PageVideoInfoEdit.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "ZLMain/IMainOperation.h"
#include "ZLMain/ReadWhileLooping.h"
#include "ZLUpload/Model/SentenceTag.h"
#include "ZLUpload/Model/UploadUIHistory.h"
#include "ZLUpload/Model/UploadVideoInfo.h"
#include "ZLUpload/Model/WebFolderManager.h"
#include "ZLUpload/Page/PageCatSelector.h"
#include "ZLUpload/Page/PageTemplateManager.h"
#include "ZLUpload/Page/PageTemplateRename.h"
#include "ZLUpload/Page/WebAnswer.h"
#include "ZLUpload/UploadServices.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/FloatTooltipUI.h"
#include "ZLUtils/CommonUI/ImageControlUI.h"
#include "ZLUtils/CommonUI/UIComboBehaviour2.h"
#include "ZLUtils/CommonUI/UIComboBehaviour3.h"
#include "ZLUtils/CommonUI/UIComboHelper.h"
#include "ZLUtils/FileTypes.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/SaveFailure.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/image.h"
#include "platform/os/atomic_file.h"
#include "platform/os/json_util.h"
#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/combo.h"
#include "platform/skindo/controls/edit.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/controls/list_label_element.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

// Border colours that RefreshValidity gives each field (acceptable, refused), then the trigger
// text colours (chosen, placeholder), the pad label colour, and the template form's tag box
// colours (normal, checked).
constexpr DuiLib::ARGB kBorderOk = 0xFFEAEAEA;
constexpr DuiLib::ARGB kBorderBad = 0xFFF15A24;
constexpr DuiLib::ARGB kChosenText = 0xFF333333;
constexpr DuiLib::ARGB kPlaceholderText = 0xFF999999;
constexpr DuiLib::ARGB kPadLabelText = 0xFF505050;
constexpr DuiLib::ARGB kTemplateTagBack = 0xFFEDEDED;
constexpr DuiLib::ARGB kTemplateTagSelected = 0xFF5FC42C;
// The category whose tags come from a sub-category picked in PageCatSelector instead of typed
// text; CheckInput, RefreshValidity, FillControls and OnOk all branch on it.
constexpr int kAcgnCategory = 4;
// The privacy tag that shows the password edit; only under it must the password hold kPasswordMin
// to kPasswordMax UTF-16 units.
constexpr int kPasswordPolicy = 3;
constexpr int kPasswordMin = 4;
constexpr int kPasswordMax = 20;
// Shown on the sub-category trigger while the record's sub-category has no path.
constexpr wchar_t kAcgnPlaceholder[] = L"请选择二级和三级分类";
// Tip shown by ChooseCover when the picked file does not decode.
constexpr wchar_t kCoverUnreadable[] = L"无法读取这张图片，请选择其他图片";

// Decodes the picture at `path`; null when it cannot be read as a picture.
std::function<std::shared_ptr<Orvo::Image>()> CoverReader(const std::wstring& path) {
  // The path is captured by value as UTF-8, so the reader owns its own copy whenever
  // ReadWhileLooping or ReadDetached runs it, after the caller's string may be gone.
  return [utf8 = base::WideToUTF8(path)] { return Orvo::Image::Load(utf8); };
}

// Shared objects are looked up by name on each call and may be null, so every caller checks before
// use.
ZLPersistConfig* FormConfig() { return GetSharedObject<ZLPersistConfig>("ZLPersistConfig"); }
ZLPassportInfo* FormPassport() { return GetSharedObject<ZLPassportInfo>("ZLPassportInfo"); }
IWebFolderManager* FormWebFolder() { return upload_services().webFolder; }

// Choices remembered across forms in the "uploadUIHistory" section; `fallback` comes back when
// there is no config, e.g. behaviour falls back to -1, which the form treats as nothing chosen.
int64_t ReadHistory(const char* key, int64_t fallback) {
  ZLPersistConfig* config = FormConfig();
  return config ? config->GetInt64("uploadUIHistory", key, fallback) : fallback;
}

// Without a config the value is simply not remembered.
void WriteHistory(const char* key, int64_t value) {
  if (ZLPersistConfig* config = FormConfig()) config->SetInt64("uploadUIHistory", key, value);
}

int TagOf(const DuiLib::CControlUI* control) {
  // Tags are stored as UINT_PTR; going through intptr_t keeps a negative value such as -1 negative
  // when read back as int.
  return static_cast<int>(static_cast<intptr_t>(control->GetTag()));
}

// Any character of `separators` ends a part and empty parts are dropped: "a  b;" split on " ;"
// gives {"a", "b"}, and empty text gives an empty vector.
std::vector<std::wstring> SplitOn(const std::wstring& text, const std::wstring& separators) {
  std::vector<std::wstring> parts;
  std::wstring current;
  for (wchar_t c : text) {
    if (separators.find(c) != std::wstring::npos) {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

// Joins with single spaces: {"a", "b"} gives "a b", an empty vector gives "".
std::wstring Join(const std::vector<std::wstring>& parts) {
  std::wstring text;
  for (const std::wstring& part : parts) text += (text.empty() ? L"" : L" ") + part;
  return text;
}

// Length in UTF-16 units, the measure every limit and counter in this form uses.
int Units(const std::wstring& text) { return static_cast<int>(base::UTF16Length(text)); }

// Counter(12, 30) gives "(12/30)".
std::wstring Counter(int length, int limit) {
  return L"(" + std::to_wstring(length) + L"/" + std::to_wstring(limit) + L")";
}

// Formats one number into a refusal text; the buffer holds 128 wide characters.
std::wstring WithNumber(const wchar_t* format, int value) {
  wchar_t buffer[128];
  std::swprintf(buffer, 128, format, value);
  return buffer;
}

// The first `units` UTF-16 units of a tag.
std::wstring CutTag(const std::wstring& tag, int units) {
  // Re-measures the whole prefix at each step, so a character that would cross the limit is left
  // out rather than split: "abcdef" cut to 4 gives "abcd".
  std::wstring cut;
  for (wchar_t c : tag) {
    if (Units(cut + c) > units) break;
    cut += c;
  }
  return cut;
}

}  // namespace

// The short form always opens a video form, never a template form.
PageVideoInfoEdit::PageVideoInfoEdit(UploadVideoInfo* info, bool newUpload, std::wstring fileId)
    : PageVideoInfoEdit(info, Options{newUpload, std::move(fileId), false}) {}

PageVideoInfoEdit::PageVideoInfoEdit(UploadVideoInfo* info, Options options)
    : info_(info), options_(std::move(options)) {
  // The three behaviour choices, in the order the behaviour pop-up lists them; ForcedBehaviour
  // matches their rights level against the passport, and OnInit uses their value as option tag.
  behaviours_ = {{2, 1, L"原创"},
                 {0, 3, L"拍客（由手机/DV等设备拍摄）"},
                 {1, 2, L"转载（非自主版权的视频分享）"}};
}

PageVideoInfoEdit::~PageVideoInfoEdit() = default;

// ---------------------------------------------------------------------------
// Rules.

std::wstring PageVideoInfoEdit::LimitTags(const std::wstring& text, int n) {
  // Only the first n space-separated tokens are looked at before repeats are dropped, so repeats
  // use up the count: "a a b c" with n = 3 gives "a b".
  std::vector<std::wstring> kept;
  int seen = 0;
  for (const std::wstring& token : SplitOn(text, L" ")) {
    if (seen++ >= n) break;
    if (std::find(kept.begin(), kept.end(), token) == kept.end()) kept.push_back(token);
  }
  return Join(kept);
}

std::vector<std::wstring> PageVideoInfoEdit::TagList(const std::wstring& text) {
  // Unlike the pad and LimitTags, the rules also treat ';' as a separator.
  return SplitOn(text, L" ;");
}

// Returns the first refusal in a fixed order, or an empty string when every rule passes. "-" marks
// a missing category, which OnOk does not show as a tip. Category 4 stops after the password rule,
// so its tags are never checked here; it passes only with a positive sub-category. Only the
// password minimum is checked here; RefreshValidity also holds the maximum.
std::wstring PageVideoInfoEdit::CheckInput(const UploadVideoInfo& info, bool requireCategory) {
  if (info.title.empty()) return L"必须填写标题";
  if (Units(info.title) > kTitleLimit) return WithNumber(L"标题最多可输入%d个字符", kTitleLimit);
  if (requireCategory && info.type <= 0) return L"-";
  if (requireCategory && info.behaviour < 0) return L"必须选择分类";
  if (Units(info.desc) > kDescLimit) return WithNumber(L"描述最多可输入%d个字符", kDescLimit);
  if (info.policy == kPasswordPolicy && Units(info.pwd) < kPasswordMin)
    return WithNumber(L"密码最少%d个字符", kPasswordMin);
  if (info.type == kAcgnCategory) return info.acgnTag <= 0 ? L"选择二三级分类" : L"";
  const std::vector<std::wstring> tags = TagList(info.tags);
  // Outside category 4 at least one tag is required.
  if (tags.empty()) return WithNumber(L"最少填写%d个标签", 1);
  if (static_cast<int>(tags.size()) > kMaxTags) return WithNumber(L"最多填写%d个标签", kMaxTags);
  for (const std::wstring& tag : tags)
    if (Units(tag) > kTagLimit) return WithNumber(L"每个标签最多%d个汉字", kTagLimit);
  // Characters are checked only after every length check has passed, so a too-long tag reports its
  // length first.
  for (const std::wstring& tag : tags)
    if (has_invalid_char_in_upload_tag(tag)) return L"非图形汉字、英文、数字";
  return L"";
}

// ---------------------------------------------------------------------------
// Opening.

bool PageVideoInfoEdit::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                               DuiLib::CWindowWnd* wnd, DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  // Each form creates its own combo helpers on its paint manager; they are held in owning members.
  combo_.reset(createUIComboHelper(pm));
  tagPad_.reset(createUIComboBehaviour2(pm));
  subCategory_.reset(createUIComboBehaviour3(pm));
  auto find = [pm](const wchar_t* name) { return pm->FindControl(std::wstring(name)); };
  // A template has no cover, tip labels or template buttons.
  const bool videoForm = !options_.templateForm;
  selectCover_ = videoForm ? dynamic_cast<CImageControlUI*>(find(L"select_cover")) : nullptr;
  editName_ = find(L"edit_name");
  nameCounter_ = dynamic_cast<DuiLib::CLabelUI*>(find(L"name_char_counter"));
  editClassify_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"edit_classify"));
  classifyItems_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"classify_items"));
  classifyTip_ = videoForm ? find(L"classify_tip") : nullptr;
  editType_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"edit_type"));
  typeItems_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"type_items"));
  typeTip_ = videoForm ? find(L"type_tip") : nullptr;
  layoutNormalTags_ = find(L"layout_normal_tags");
  editNormalTags_ = find(L"edit_normal_tags");
  padNormalTags_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"pad_normal_tags"));
  layoutAcgnTags_ = find(L"layout_acgn_tags");
  btnAcgnTag_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"btn_acgn_tag"));
  privacy_ = dynamic_cast<DuiLib::CComboUI*>(find(L"cob_private_set"));
  editPwd_ = find(L"edit_private_pwd");
  editDesc_ = find(L"edit_desc");
  descCounter_ = dynamic_cast<DuiLib::CLabelUI*>(find(L"desc_char_counter"));
  btnRun_ = find(L"btn_run");
  tip_ = dynamic_cast<CFloatTooltipUI*>(find(L"tip_float"));
  selectTemplate_ = videoForm ? find(L"select_template") : nullptr;
  saveAsTemplate_ = videoForm ? find(L"saveas_template") : nullptr;

  // Three cases: a template shows its record unchanged, a new upload fills the record, and an
  // existing upload locks the fields that cannot change.
  if (options_.templateForm) {
    // The record is shown as it is.
  } else if (options_.newUpload) {
    std::wstring src = info_->src;
    while (!src.empty() && (src.back() == L'/' || src.back() == L'\\')) src.pop_back();
    const std::wstring name = get_filename_noext_by_path(src.c_str());
    // The title starts as the file name without extension, passed through get_ellipse_name with
    // kTitleLimit.
    info_->title = get_ellipse_name(name, kTitleLimit);
    SentenceTag* tagger = upload_services().tagger;
    // Suggested tags come from the file name; without a tagger the tags start empty.
    info_->tags = tagger ? tagger->Suggest(name) : std::wstring();
    // Remembered choices; type 0 and behaviour -1 stand for nothing chosen, which RefreshValidity
    // marks when a category is required.
    info_->type = static_cast<int>(ReadHistory("classify", 0));
    info_->acgnTag = static_cast<int>(ReadHistory("acgnTag", 0));
    info_->policy = static_cast<int>(ReadHistory("accessMode", 0));
    info_->behaviour = static_cast<int>(ReadHistory("behaviour", -1));
    // A verified passport's forced behaviour wins over the remembered one.
    if (const BehaviourOption* forced = ForcedBehaviour()) info_->behaviour = forced->value;
    // Invalid characters become spaces first, so they split tokens, and then at most kMaxTags
    // tokens are looked at.
    replace_invalid_char_in_upload_tag(info_->tags, L' ');
    info_->tags = LimitTags(info_->tags, kMaxTags);
  } else {
    // An existing upload cannot change its cover, category or behaviour, offers no templates, and
    // its run button reads as a change.
    for (DuiLib::CControlUI* control : {static_cast<DuiLib::CControlUI*>(selectCover_),
                                        static_cast<DuiLib::CControlUI*>(editClassify_),
                                        static_cast<DuiLib::CControlUI*>(editType_)})
      if (control) control->SetEnabled(false);
    for (DuiLib::CControlUI* control : {selectTemplate_, saveAsTemplate_})
      if (control) control->SetVisible(false);
    if (btnRun_) btnRun_->SetText(L"修改");
  }
  // A forced behaviour locks the behaviour trigger in every kind of form.
  if (ForcedBehaviour() && editType_) editType_->SetEnabled(false);

  // Combo choices land in OnCategoryChosen and OnBehaviourChosen, which write them into the
  // record.
  if (editClassify_ && classifyItems_)
    combo_->AddGroup(editClassify_, classifyItems_, L"group_classify",
                     base::Callback<void(int)>([this](int tag) { OnCategoryChosen(tag); }));
  if (editType_ && typeItems_)
    combo_->AddGroup(editType_, typeItems_, L"group_type",
                     base::Callback<void(int)>([this](int tag) { OnBehaviourChosen(tag); }));
  // The pad commits and rebuilds when shown, commits when hidden, and toggles a tag in the edit
  // text on each click.
  if (editNormalTags_ && padNormalTags_) {
    tagPad_->AddGroup(editNormalTags_, padNormalTags_, false);
    tagPad_->SetCallbacks(
        editNormalTags_,
        UIComboBehaviour2::ShowCallback([this](DuiLib::CControlUI*) { OnTagPadShown(); }),
        UIComboBehaviour2::HideCallback(
            [this](DuiLib::CControlUI*, const std::vector<DuiLib::COptionUI*>&) {
              OnTagPadHidden();
            }),
        UIComboBehaviour2::ClickCallback(
            [this](DuiLib::CControlUI*, DuiLib::COptionUI* option) { OnTagClicked(option); }));
  }
  // The first callback opens the sub-category selector (OnClick runs it through RunCallback1); the
  // second receives the choice.
  if (btnAcgnTag_) {
    subCategory_->AddGroup(btnAcgnTag_);
    subCategory_->SetCallbacks(
        btnAcgnTag_, UIComboBehaviour3::TriggerCallback([this](DuiLib::CControlUI* label) {
          OpenCategorySelector(label);
        }),
        UIComboBehaviour3::TriggerCallback(
            [this](DuiLib::CControlUI* label) { OnSubCategoryChosen(label); }));
  }
  // The edit itself caps the title at kTitleLimit.
  if (auto* edit = dynamic_cast<DuiLib::CEditUI*>(editName_)) edit->SetMaxChar(kTitleLimit);

  // Option font: "0" in the template form, "12" in the video form.
  const wchar_t* optionFont = options_.templateForm ? L"0" : L"12";
  // Category options, wrapping inside the trigger's width.
  if (IWebFolderManager* web = FormWebFolder(); web && editClassify_ && classifyItems_) {
    // Cells are 50 wide and 26 high from x = 10; when a cell would reach the width, the row moves
    // down 26 and x % 50 takes x back to 10, since x is always 10 plus a multiple of 50. With
    // width 230: cells at 10, 60, 110, 160, then the next row.
    const int width = editClassify_->GetFixedWidth();
    int x = 10;
    int y = 0;
    for (const auto& [id, category] : web->GetCategoriesByLevel(1)) {
      if (x + 50 >= width) {
        y += 26;
        x %= 50;
      }
      auto owned = std::make_unique<DuiLib::COptionUI>();
      DuiLib::COptionUI* option = owned.get();
      option->SetName(L"classify_" + std::to_wstring(id));
      option->SetFont(optionFont);
      option->SetFixedWidth(50);
      option->SetFixedHeight(26);
      option->SetText(category.name);
      // A refused option is freed by its unique_ptr and takes no cell.
      if (!combo_->AddOption(editClassify_, option, id)) continue;
      (void)owned.release();  // the pop-up owns it now
      option->SetFixedXY(SIZE{x, y});
      x += 50;
    }
    // The pop-up is as wide as the trigger and tall enough for its last row.
    classifyItems_->SetFixedWidth(width);
    classifyItems_->SetFixedHeight(y + 26);
  }
  // Behaviour options, one per line.
  if (editType_ && typeItems_) {
    // Starts at 1 to clear the border; each line is 30 high and 2 narrower than the pop-up, so
    // three options make the pop-up 91 high.
    int y = 1;
    for (const BehaviourOption& behaviour : behaviours_) {
      auto owned = std::make_unique<DuiLib::COptionUI>();
      DuiLib::COptionUI* option = owned.get();
      option->SetName(L"type_" + std::to_wstring(behaviour.value));
      option->SetFont(optionFont);
      option->SetFixedWidth(typeItems_->GetFixedWidth() - 2);
      option->SetFixedHeight(30);
      option->SetPadding(RECT{1, 0, 1, 0});
      option->SetTextPadding(RECT{10, 0, 0, 0});
      option->SetText(behaviour.text);
      if (!combo_->AddOption(editType_, option, behaviour.value)) continue;
      (void)owned.release();
      option->SetFixedXY(SIZE{1, y});
      y += 30;
    }
    typeItems_->SetFixedHeight(y);
  }
  // Privacy items.
  if (privacy_) {
    // The privacy tags are the values SelectPrivacy, Notify and RefreshValidity compare with the
    // record's policy.
    for (const auto& [text, tag] :
         {std::pair{L"公开", 0}, std::pair{L"仅自己可见", 2}, std::pair{L"输入密码可见", 3}}) {
      auto item = std::make_unique<DuiLib::CListLabelElementUI>();
      item->SetText(text);
      item->SetTag(static_cast<UINT_PTR>(tag));
      item->SetName(L"privacy_" + std::to_wstring(tag));
      // The combo owns an item once Add succeeds; otherwise the item is freed here.
      if (privacy_->Add(item.get())) (void)item.release();
    }
  }
  // Filled only after every option exists, so SelectByTag can find the record's values.
  FillControls();
  // The template chooser starts disabled when no template is stored.
  if (selectTemplate_ && !HasTemplates()) selectTemplate_->SetEnabled(false);
  for (DuiLib::CControlUI* control :
       {static_cast<DuiLib::CControlUI*>(selectCover_), btnRun_, selectTemplate_, saveAsTemplate_,
        static_cast<DuiLib::CControlUI*>(btnAcgnTag_)})
    if (control)
      control->Subscribe(DuiLib::DUI_MSGTYPE_CLICK,
                         DuiLib::MakeDelegate(this, &PageVideoInfoEdit::OnClick));
  // Close and cancel are looked up only here; OnClick tells them apart by name.
  for (const wchar_t* name : {L"closebtn", L"btn_cancel"})
    if (DuiLib::CControlUI* control = find(name))
      control->Subscribe(DuiLib::DUI_MSGTYPE_CLICK,
                         DuiLib::MakeDelegate(this, &PageVideoInfoEdit::OnClick));
  if (wnd) wnd->CenterWindow();
  return true;
}

const PageVideoInfoEdit::BehaviourOption* PageVideoInfoEdit::ForcedBehaviour() const {
  ZLPassportInfo* passport = FormPassport();
  if (!passport || !passport->isVerified) return nullptr;
  const int level = passport->copyright;
  for (const BehaviourOption& option : behaviours_)
    if (option.rightsLevel == level && option.value != -1) return &option;
  return nullptr;
}

void PageVideoInfoEdit::FillControls() {
  // The cover is read again only when its path differs from the one last shown or being read, so
  // refilling after a template does not re-read the same picture.
  if (!info_->cover.empty() && selectCover_ && info_->cover != shownCover_) ShowCoverLater();
  if (ZLPassportInfo* passport = FormPassport(); passport && passport->isVerified) {
    const BehaviourOption* forced = ForcedBehaviour();
    // The forced value is written into the record, not only shown.
    if (forced) info_->behaviour = forced->value;
    // A template keeps a behaviour it holds even when no level forces one.
    const bool chooser = options_.templateForm ? info_->behaviour == -1 : forced == nullptr;
    // Only an enabled trigger is touched, so a trigger disabled in OnInit for an existing upload
    // or a forced behaviour stays disabled.
    if (editType_ && editType_->IsEnabled()) editType_->SetEnabled(chooser);
  }
  if (editName_) editName_->SetText(info_->title);
  if (nameCounter_) nameCounter_->SetText(Counter(Units(info_->title), kTitleLimit));
  if (editDesc_) editDesc_->SetText(info_->desc);
  if (descCounter_) descCounter_->SetText(Counter(Units(info_->desc), kDescLimit));
  if (editPwd_) editPwd_->SetText(info_->pwd);
  if (editClassify_) {
    // SelectByTag reports whether the record's value is among the options; the text colour and the
    // tip follow that answer.
    const bool found = combo_->SelectByTag(editClassify_, info_->type);
    ShowChoiceColour(editClassify_, found);
    if (classifyTip_) classifyTip_->SetVisible(found);
  }
  if (editType_) {
    const bool found = combo_->SelectByTag(editType_, info_->behaviour);
    ShowChoiceColour(editType_, found);
    if (typeTip_) typeTip_->SetVisible(found);
  }
  if (btnAcgnTag_)
    btnAcgnTag_->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(info_->acgnTag)));
  // Category 4 swaps the typed-tags layout for the sub-category trigger; the record's typed tags
  // stay as they are.
  if (info_->type == kAcgnCategory) {
    if (padNormalTags_) padNormalTags_->SetVisible(false);
    if (layoutAcgnTags_ && !layoutAcgnTags_->IsVisible()) {
      layoutAcgnTags_->SetVisible(true);
      if (layoutNormalTags_) layoutNormalTags_->SetVisible(false);
    }
    ShowAcgnTrigger();
  } else {
    if (editNormalTags_) editNormalTags_->SetText(info_->tags);
    if (padNormalTags_) padNormalTags_->SetVisible(false);
    if (layoutNormalTags_) layoutNormalTags_->SetVisible(true);
    if (layoutAcgnTags_) layoutAcgnTags_->SetVisible(false);
  }
  // The password edit is shown only under the password policy.
  SelectPrivacy(info_->policy);
  if (editPwd_) {
    editPwd_->SetVisible(info_->policy == kPasswordPolicy);
    if (info_->policy == kPasswordPolicy) editPwd_->SetText(info_->pwd);
  }
  // The run button follows the same completeness check that marks the fields.
  if (btnRun_) btnRun_->SetEnabled(RefreshValidity());
}

void PageVideoInfoEdit::ShowAcgnTrigger() {
  if (!btnAcgnTag_) return;
  IWebFolderManager* web = FormWebFolder();
  // Without a web folder manager, or for an unknown sub-category, the path is empty and the
  // placeholder shows in the placeholder colour.
  const std::wstring path = web ? web->GetCategoryPath(info_->acgnTag) : std::wstring();
  btnAcgnTag_->SetText(path.empty() ? kAcgnPlaceholder : path);
  ShowChoiceColour(btnAcgnTag_, !path.empty());
}

void PageVideoInfoEdit::ShowChoiceColour(DuiLib::CButtonUI* trigger, bool chosen) {
  // A chosen value reads the same whether the user, the history or a
  // template chose it.
  trigger->SetTextColor(chosen ? kChosenText : kPlaceholderText);
}

void PageVideoInfoEdit::SelectPrivacy(int policy) {
  if (!privacy_) return;
  int index = 0;
  // Searches from the last item; a policy matching no item selects the first item, while the
  // record keeps its value.
  for (int i = privacy_->GetCount() - 1; i >= 0; --i) {
    if (TagOf(privacy_->GetItemAt(i)) == policy) {
      index = i;
      break;
    }
  }
  privacy_->SelectItem(index, false, false);
}

void PageVideoInfoEdit::UpdateTrigger(DuiLib::CControlUI* control, bool acceptable) {
  if (control) control->SetBorderColor(acceptable ? kBorderOk : kBorderBad);
}

bool PageVideoInfoEdit::RefreshValidity() {
  // Every check runs even after one fails, so each field's border is brought up to date. The
  // sub-category passes when non-zero, while CheckInput wants it positive. Under the password
  // policy the password must hold 4 to 20 units: "abc" has 3, gets the refused border and disables
  // the run button.
  bool complete = true;
  auto check = [&](DuiLib::CControlUI* control, bool acceptable) {
    UpdateTrigger(control, acceptable);
    complete = complete && acceptable;
  };
  check(editName_, !info_->title.empty());
  check(editClassify_, !(RequiresCategory() && info_->type <= 0));
  check(editType_, !(RequiresCategory() && info_->behaviour < 0));
  if (info_->type == kAcgnCategory)
    check(btnAcgnTag_, info_->acgnTag != 0);
  else
    check(editNormalTags_, !info_->tags.empty());
  check(privacy_, info_->policy != -1);
  if (info_->policy == kPasswordPolicy) {
    const int length = Units(info_->pwd);
    check(editPwd_, length >= kPasswordMin && length <= kPasswordMax);
  }
  return complete;
}

// ---------------------------------------------------------------------------
// Changes.

void PageVideoInfoEdit::OnCategoryChosen(int tag) {
  info_->type = tag;
  // Remembered at once, so the next new upload starts with this category even if this form is
  // cancelled.
  WriteHistory("classify", tag);
  if (layoutNormalTags_) layoutNormalTags_->SetVisible(tag != kAcgnCategory);
  if (layoutAcgnTags_) layoutAcgnTags_->SetVisible(tag == kAcgnCategory);
  // Coming back from category 4 puts the record's typed tags into the edit again.
  if (tag == kAcgnCategory)
    ShowAcgnTrigger();
  else if (editNormalTags_)
    editNormalTags_->SetText(info_->tags);
  if (btnRun_) btnRun_->SetEnabled(RefreshValidity());
  // A choice from the pop-up is always among the options, so it is shown as chosen without asking
  // the combo.
  if (editClassify_) ShowChoiceColour(editClassify_, true);
  if (classifyTip_) classifyTip_->SetVisible(true);
}

void PageVideoInfoEdit::OnBehaviourChosen(int tag) {
  info_->behaviour = tag;
  WriteHistory("behaviour", tag);
  if (btnRun_) btnRun_->SetEnabled(RefreshValidity());
  if (editType_) ShowChoiceColour(editType_, true);
  if (typeTip_) typeTip_->SetVisible(true);
}

void PageVideoInfoEdit::OnSubCategoryChosen(DuiLib::CControlUI* label) {
  // Ignored once closing, or for any label but the trigger; only positive sub-categories are
  // remembered.
  if (closing_ || label != btnAcgnTag_) return;
  info_->acgnTag = TagOf(label);
  if (info_->acgnTag > 0) WriteHistory("acgnTag", info_->acgnTag);
  if (btnRun_) btnRun_->SetEnabled(RefreshValidity());
}

void PageVideoInfoEdit::OpenCategorySelector(DuiLib::CControlUI* label) {
  if (!op_ || label != btnAcgnTag_ || !pm_) return;
  // The trigger's rectangle is turned into screen coordinates so the selector page can place
  // itself over it.
  RECT at = label->GetPos();
  POINT topLeft{at.left, at.top};
  POINT bottomRight{at.right, at.bottom};
  ::ClientToScreen(pm_->GetPaintWindow(), &topLeft);
  ::ClientToScreen(pm_->GetPaintWindow(), &bottomRight);
  auto page =
      std::make_unique<PageCatSelector>(subCategory_.get(), btnAcgnTag_, topLeft.x, topLeft.y,
                                        bottomRight.x, bottomRight.y, info_->acgnTag);
  // The page manager owns the page only when it shows it; otherwise the unique_ptr frees it.
  if (op_->ShowFocusPage(L"ZLUpload", L"wnd_upload_cat_selector.xml", page.get()))
    (void)page.release();  // the page manager owns it now
}

// ---------------------------------------------------------------------------
// The tag pad.

void PageVideoInfoEdit::OnTagPadShown() {
  // Tags are committed before the rebuild, so the boxes' checked state follows the de-duplicated
  // text.
  CommitTags();
  BuildTagPad();
}

void PageVideoInfoEdit::OnTagPadHidden() { CommitTags(); }

void PageVideoInfoEdit::OnTagClicked(DuiLib::COptionUI* option) {
  if (!editNormalTags_ || !option) return;
  const std::wstring text = option->GetText();
  const std::wstring current = editNormalTags_->GetText();
  // A selected option removes every copy of its text from the edit; an unselected one appends it
  // after a space, or alone when the edit is empty.
  if (option->IsSelected()) {
    std::vector<std::wstring> kept;
    for (const std::wstring& token : SplitOn(current, L" "))
      if (token != text) kept.push_back(token);
    editNormalTags_->SetText(Join(kept));
  } else {
    editNormalTags_->SetText(current.empty() ? text : current + L" " + text);
  }
}

void PageVideoInfoEdit::CommitTags() {
  // Drops repeated tokens, keeping first appearances, and rewrites the edit only when that changes
  // the text: "a  b a" becomes "a b". Empty text returns early, so nothing is added to the tag
  // history.
  if (!editNormalTags_) return;
  const std::wstring text = editNormalTags_->GetText();
  if (text.empty()) return;
  std::vector<std::wstring> kept;
  for (const std::wstring& token : SplitOn(text, L" "))
    if (std::find(kept.begin(), kept.end(), token) == kept.end()) kept.push_back(token);
  const std::wstring joined = Join(kept);
  if (joined != text) editNormalTags_->SetText(joined);
  if (IUploadUIHistory* history = upload_services().history) history->AddTags(joined);
}

int PageVideoInfoEdit::TextWidth(const std::wstring& text, const std::wstring& font) {
  // Without a paint manager every width is 0.
  return pm_ ? pm_->GetTextSize(text, font, DuiLib::DT_SINGLELINE).cx : 0;
}

// Labels float at the given position and are exactly as wide as their text; null when the pad
// refuses the label.
DuiLib::CControlUI* PageVideoInfoEdit::AddPadLabel(const std::wstring& text, int x, int y) {
  auto owned = std::make_unique<DuiLib::CLabelUI>();
  DuiLib::CLabelUI* label = owned.get();
  label->SetFloat(true);
  label->SetText(text);
  label->SetTextStyle(DuiLib::DT_VCENTER | DuiLib::DT_SINGLELINE);
  label->SetTextColor(kPadLabelText);
  label->SetFixedHeight(20);
  label->SetFixedWidth(TextWidth(text, label->GetFont()));
  if (!padNormalTags_->Add(label)) return nullptr;
  (void)owned.release();
  label->SetFixedXY(SIZE{x, y});
  return label;
}

void PageVideoInfoEdit::BuildTagPad() {
  // Rebuilt from scratch each time the pad opens. Row 1 at y = 8 holds title suggestions and stops
  // at the first one that does not fit inside width - 10. Then history tags not already shown fill
  // rows at y = 36, 64 and 92 at most. The row count places the close button and sizes the pad:
  // two rows put the button at y = 92 and make the pad 120 high.
  if (!padNormalTags_ || !editNormalTags_) return;
  tagPad_->RemoveOptions(editNormalTags_);
  padNormalTags_->RemoveAll();
  const int limit = padNormalTags_->GetFixedWidth() - 10;
  DuiLib::CControlUI* header = AddPadLabel(L"推荐标签：", 10, 8);
  int x = (header ? header->GetFixedWidth() : 0) + 20;
  const std::vector<std::wstring> current = SplitOn(editNormalTags_->GetText(), L" ");
  auto isCurrent = [&](const std::wstring& tag) {
    return std::find(current.begin(), current.end(), tag) != current.end();
  };
  auto addBox = [&](const std::wstring& text, int width, int bx, int by) {
    auto owned = std::make_unique<DuiLib::CCheckBoxUI>();
    DuiLib::CCheckBoxUI* box = owned.get();
    if (options_.templateForm) {
      box->SetBkColor(kTemplateTagBack);
      box->SetSelectedBkColor(kTemplateTagSelected);
    } else if (pm_) {
      box->ApplyAttributeList(pm_->GetStyle(L"ItemText"));
    }
    box->SetText(text);
    box->SetName(L"tag_" + text);
    box->SetFixedWidth(width);
    box->SetFixedHeight(20);
    if (!tagPad_->AddOption(editNormalTags_, box, 0, -1)) return;
    (void)owned.release();
    box->SetFixedXY(SIZE{bx, by});
    // A box starts checked when its text is already among the edit's tags.
    box->Selected(isCurrent(text), false);
  };

  std::set<std::wstring> shown;
  SentenceTag* tagger = upload_services().tagger;
  // Suggestions come from the current title, cleaned like a new upload's tags; after cutting to
  // kTagLimit, a repeat or an empty tag is skipped.
  std::wstring suggested = tagger ? tagger->Suggest(info_->title) : std::wstring();
  replace_invalid_char_in_upload_tag(suggested, L' ');
  for (const std::wstring& token : SplitOn(LimitTags(suggested, kMaxTags), L" ")) {
    const std::wstring tag = CutTag(token, kTagLimit);
    if (tag.empty() || shown.count(tag)) continue;
    const int width = TextWidth(tag, L"0");
    // The suggestion row never wraps.
    if (x + width >= limit) break;
    addBox(tag, width, x, 8);
    shown.insert(tag);
    x += width + 10;
  }

  header = AddPadLabel(L"常用标签：", 10, 36);
  x = (header ? header->GetFixedWidth() : 0) + 20;
  int y = 36;
  int rows = 1;
  if (IUploadUIHistory* history = upload_services().history) {
    // The order value is not used; tags come in the history's own order.
    for (const auto& [order, tag] : history->GetTags()) {
      (void)order;
      if (shown.count(tag)) continue;
      const int width = TextWidth(tag, L"0");
      if (x + width >= limit) {
        // The third history row at y = 92 is the last; a tag that does not fit there ends the pad.
        // Wrapped rows start at x = 10, not after the header.
        if (y == 92) break;
        ++rows;
        y += 28;
        x = 10;
      }
      addBox(tag, width, x, y);
      x += width + 10;
    }
  }

  auto ownedClose = std::make_unique<DuiLib::CButtonUI>();
  DuiLib::CButtonUI* close = ownedClose.get();
  if (options_.templateForm) {
    // The template form draws the button from a sprite, the video form from a shared style.
    close->SetNormalImage(L"file='Button/common.png' source='0,0,68,26' dest='0,0,68,26'");
    close->SetHotImage(L"file='Button/common.png' source='68,0,136,26' dest='0,0,68,26'");
    close->SetPushedImage(L"file='Button/common.png' source='136,0,204,26' dest='0,0,68,26'");
  } else if (pm_) {
    close->ApplyAttributeList(pm_->GetStyle(L"ButtonGreen"));
  }
  close->SetFloat(true);
  close->SetName(L"btn_close_tags");
  close->SetFont(L"0");
  close->SetText(L"关闭");
  close->SetFixedWidth(68);
  close->SetFixedHeight(20);
  if (padNormalTags_->Add(close)) {
    (void)ownedClose.release();
    close->SetFixedXY(SIZE{limit - 68, rows * 28 + 36});
    close->Subscribe(DuiLib::DUI_MSGTYPE_CLICK,
                     DuiLib::MakeDelegate(std::function<bool(void*)>([this, close](void*) {
                       // Closing from the pad hides it and commits the tags as hiding does.
                       if (close->GetParent() == padNormalTags_) {
                         padNormalTags_->SetVisible(false);
                         CommitTags();
                       }
                       return true;
                     })));
  }
  padNormalTags_->SetFixedHeight(rows * 28 + 64);
  padNormalTags_->SetBkColor(0xFFFFFFFF);
  padNormalTags_->SetBorderSize(1);
  padNormalTags_->SetBorderColor(0xFFCCCCCC);
  const RECT& at = editNormalTags_->GetPos();
  // The pad opens just below the tags edit.
  padNormalTags_->SetFixedXY(SIZE{at.left, at.bottom});
  padNormalTags_->SetVisible(true);
  padNormalTags_->NeedUpdate();
}

// ---------------------------------------------------------------------------
// Messages, notifications, OK.

bool PageVideoInfoEdit::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Escape closes with result 0 once; closing_ blocks repeats.
  if (msg == WM_KEYDOWN && wParam == VK_ESCAPE && !closing_) {
    closing_ = true;
    if (wnd_) wnd_->Close(0);
    return true;
  }
  if (msg == WM_LBUTTONDOWN && classifyItems_ && !classifyItems_->IsVisible() && tagPad_) {
    // The low and high words of lParam are read as signed 16-bit client coordinates, so negative
    // values stay negative; they reach the tag pad only while the category pop-up is hidden, and
    // the message still goes on.
    POINT point{static_cast<int16_t>(lParam & 0xFFFF),
                static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
    tagPad_->OnMouse(&point);
  }
  return false;
}

void PageVideoInfoEdit::Notify(DuiLib::TNotifyUI& msg) {
  // Nothing is handled once the form is closing.
  if (!msg.pSender || closing_) return;
  if (msg.sType == DuiLib::DUI_MSGTYPE_ITEMSELECT && msg.pSender == privacy_) {
    const int index = privacy_->GetCurSel();
    DuiLib::CControlUI* item = index >= 0 ? privacy_->GetItemAt(index) : nullptr;
    if (!item) return;
    // The new policy is remembered at once; choosing the password policy empties the edit, and
    // OnOk re-reads the password from it anyway.
    const int policy = TagOf(item);
    WriteHistory("accessMode", policy);
    info_->policy = policy;
    if (editPwd_) {
      editPwd_->SetVisible(policy == kPasswordPolicy);
      if (policy == kPasswordPolicy) editPwd_->SetText(L"");
    }
    if (btnRun_) btnRun_->SetEnabled(RefreshValidity());
    return;
  }
  // Text changes copy into the record; other senders return without revalidating.
  if (msg.sType != DuiLib::DUI_MSGTYPE_TEXTCHANGED) return;
  const std::wstring text = msg.pSender->GetText();
  if (msg.pSender == editName_) {
    info_->title = text;
    if (nameCounter_) nameCounter_->SetText(Counter(Units(text), kTitleLimit));
  } else if (msg.pSender == editDesc_) {
    info_->desc = text;
    if (descCounter_) descCounter_->SetText(Counter(Units(text), kDescLimit));
  } else if (msg.pSender == editNormalTags_) {
    info_->tags = text;
  } else if (msg.pSender == editPwd_) {
    info_->pwd = text;
  } else {
    return;
  }
  if (btnRun_) btnRun_->SetEnabled(RefreshValidity());
}

bool PageVideoInfoEdit::OnClick(void* param) {
  auto* msg = static_cast<DuiLib::TNotifyUI*>(param);
  // Clicks always count as handled.
  if (!msg || !msg->pSender || closing_) return true;
  if (msg->pSender == btnRun_) {
    OnOk();
  } else if (msg->pSender == selectCover_) {
    ChooseCover();
  } else if (msg->pSender == btnAcgnTag_) {
    subCategory_->RunCallback1(btnAcgnTag_);
  } else if (msg->pSender == saveAsTemplate_) {
    SaveAsTemplate();
  } else if (msg->pSender == selectTemplate_) {
    SelectTemplate();
  } else if (msg->pSender->GetName() == L"closebtn" || msg->pSender->GetName() == L"btn_cancel") {
    closing_ = true;
    if (wnd_) wnd_->Close(0);
  }
  return true;
}

void PageVideoInfoEdit::OnOk() {
  // The password is re-read from the edit, so OnOk works even if its text change was missed.
  if (editPwd_) info_->pwd = editPwd_->GetText();
  // The rules run on a copy, so category 4's path replaces only the copy's tags and the record
  // keeps the typed tags.
  UploadVideoInfo checked = *info_;
  if (info_->type == kAcgnCategory && FormWebFolder())
    checked.tags = FormWebFolder()->GetCategoryPath(info_->acgnTag);
  // Category 4 sends the sub-category path as its tags; the rules look at
  // the typed tags otherwise.
  const std::wstring refusal = CheckInput(checked, RequiresCategory());
  if (!refusal.empty()) {
    // For "-" RefreshValidity already shows the missing category on its border, so no tip is
    // shown.
    if (refusal != L"-") ShowTip(refusal);
    return;
  }
  IWebFolderManager* web = FormWebFolder();
  // Without a file id, in the template form, or without a web folder manager, the form closes with
  // 1 and the caller reads the record.
  if (options_.fileId.empty() || options_.templateForm || !web) {
    closing_ = true;
    if (wnd_) wnd_->Close(1);
    return;
  }
  // The run button stays disabled until the reply arrives; the weak pointer drops a reply that
  // comes after OnClose.
  if (btnRun_) btnRun_->SetEnabled(false);
  // The user may close the form while the change runs: a late answer finds
  // the page gone and is dropped.
  web->ModifyVideoInfo(base::WideToUTF8(options_.fileId), info_->type, info_->behaviour,
                       base::WideToUTF8(info_->title), base::WideToUTF8(checked.tags),
                       base::WideToUTF8(info_->desc), info_->policy, base::WideToUTF8(info_->pwd),
                       WebRequestCallback([weak = weakFactory_.GetWeakPtr()](nvane::Task* task) {
                         if (PageVideoInfoEdit* self = weak.get()) self->OnModifyReply(task);
                       }));
}

void PageVideoInfoEdit::OnModifyReply(nvane::Task* task) {
  // A reply is accepted only when the answer is an object whose "code" equals kAnswerAccepted;
  // otherwise the box shows the server's unescaped "msg", or the failure text when no object came
  // back.
  if (closing_) return;
  if (btnRun_) btnRun_->SetEnabled(true);
  Json::Value answer;
  std::wstring text = L"修改失败";
  bool accepted = false;
  if (AnswerObject(task, &answer)) {
    accepted = os::JsonString(answer, "code") == kAnswerAccepted;
    text = accepted ? L"修改成功" : unicode_escape_to_string(os::JsonString(answer, "msg"));
  }
  base::WeakPtr<PageVideoInfoEdit> weak = weakFactory_.GetWeakPtr();
  if (op_)
    op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr, text, L"", MsgBoxButtons{kMsgBoxOk},
                        false, nullptr, nullptr);
  // The box runs the loop: the form may be gone when it returns.
  if (!accepted || !weak.get() || closing_) return;
  // Only an accepted change closes the form, with result 1, after the box is dismissed.
  closing_ = true;
  if (wnd_) wnd_->Close(1);
}

void PageVideoInfoEdit::OnClose() {
  // Invalidating the weak pointers drops a pending change reply and a late detached cover read.
  closing_ = true;
  weakFactory_.InvalidateWeakPtrs();
  // A closed form does not wait for its cover to be read.
  if (stopCoverWait_) stopCoverWait_.Run();
}

bool PageVideoInfoEdit::HasTemplates() const {
  // No history service counts as no templates.
  IUploadUIHistory* history = upload_services().history;
  return history && !history->GetTemplates().empty();
}

void PageVideoInfoEdit::SaveAsTemplate() {
  // The template copies the record's fields through ApplyTemplate, and its caption starts as the
  // title for the rename dialog to edit.
  IUploadUIHistory* history = upload_services().history;
  if (!history || !op_) return;
  UploadTemplate tmpl;
  history->ApplyTemplate(tmpl.info, *info_);
  tmpl.caption = info_->title;
  // Taken before the modal, whose loop may outlive the form.
  base::WeakPtr<PageVideoInfoEdit> weak = weakFactory_.GetWeakPtr();
  const int result = op_->ShowModal(L"ZLUpload", L"wnd_template_rename.xml",
                                    new PageTemplateRename(&tmpl.caption));
  // Kept only when the dialog returns 1 with a non-empty caption.
  if (result != 1 || tmpl.caption.empty()) return;
  if (!history->AddTemplate(tmpl)) {
    // Not listed: the user learns why it was not kept.
    if (weak.get() && !closing_)
      op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr,
                          SaveFailureMessage(L"模板", os::LastWriteError()), L"",
                          MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
    return;
  }
  // A stored template enables the chooser, if the form is still open.
  if (weak.get() && !closing_ && selectTemplate_) selectTemplate_->SetEnabled(true);
}

void PageVideoInfoEdit::SelectTemplate() {
  if (!op_) return;
  base::WeakPtr<PageVideoInfoEdit> weak = weakFactory_.GetWeakPtr();
  // The manager edits the record itself; result 1 refills every control from it.
  const int result =
      op_->ShowModal(L"ZLUpload", L"wnd_template_manager.xml", new PageTemplateManager(info_));
  // The manager's loop may have outlived the form (quit under a modal).
  if (!weak.get() || closing_) return;
  // The chooser is disabled again when the manager left no templates.
  if (selectTemplate_ && !HasTemplates()) selectTemplate_->SetEnabled(false);
  if (result == 1) FillControls();
}

void PageVideoInfoEdit::ChooseCover() {
  if (!op_ || !selectCover_) return;
  std::list<std::wstring> paths;
  // Only the first picked path is used; a cancelled dialog changes nothing.
  if (!op_->OpenFileDialog(paths, GetImageExtensionsForFileDlg(), false) || paths.empty()) return;
  const std::wstring path = paths.front();
  base::WeakPtr<PageVideoInfoEdit> weak = weakFactory_.GetWeakPtr();
  // One picture at a time: the button waits with the form until it is read.
  selectCover_->SetEnabled(false);
  // ReadWhileLooping sets stopCoverWait_ so OnClose can end the wait; an empty optional means the
  // wait ended without an answer.
  const std::optional<std::shared_ptr<Orvo::Image>> picture =
      ReadWhileLooping<std::shared_ptr<Orvo::Image>>("cover check", CoverReader(path), op_,
                                                     &stopCoverWait_);
  // The form may have closed, or the client quit, while the picture was read.
  if (!weak.get() || closing_ || !picture) return;
  // The wait is over, so the stop callback is cleared.
  stopCoverWait_ = base::Closure();
  selectCover_->SetEnabled(true);
  // A file that does not decode leaves the record's cover unchanged.
  if (!*picture) {
    ShowTip(kCoverUnreadable);
    return;
  }
  info_->cover = path;
  // Marks the picture as shown, so a later FillControls does not read it again.
  shownCover_ = path;
  ShowCover(*picture);
}

void PageVideoInfoEdit::ShowCoverLater() {
  // Without a message loop on this thread no read is started.
  base::MessageLoop* loop = base::MessageLoop::current();
  if (!loop) return;
  const std::wstring path = info_->cover;
  // Set before the read, so a FillControls while it runs does not start a second one.
  shownCover_ = path;
  ReadDetached<std::shared_ptr<Orvo::Image>>(
      "cover check", CoverReader(path), nullptr, loop->task_runner(),
      base::Callback<void(std::shared_ptr<Orvo::Image>)>(
          [weak = weakFactory_.GetWeakPtr(), path](std::shared_ptr<Orvo::Image> picture) {
            PageVideoInfoEdit* self = weak.get();
            // The answer is dropped if the page is gone or closing, the record's cover changed
            // meanwhile, or the file did not decode; unlike ChooseCover, no tip is shown.
            if (!self || self->closing_ || self->info_->cover != path || !picture) return;
            self->ShowCover(picture);
          }));
}

void PageVideoInfoEdit::ShowCover(const std::shared_ptr<Orvo::Image>& picture) {
  if (!selectCover_) return;
  selectCover_->SetImage(picture);
  // The text is cleared so the picture shows alone.
  selectCover_->SetText(L"");
  selectCover_->Invalidate();
}

void PageVideoInfoEdit::ShowTip(const std::wstring& text) {
  // Without the tooltip control a tip is not shown.
  if (tip_) tip_->ShowTip(text.c_str());
}
