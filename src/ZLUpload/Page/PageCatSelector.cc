/*
 * Shows a popup pad for choosing a category under kAcgnCategory: each second-level category gets a
 * row, with its option at the left and its third-level children side by side to the right. OnInit
 * builds the options from the web folder manager, sizes the pad, headers and separators from the
 * measured texts, marks the current choice and places the window beside the trigger's rectangle.
 * Each option's tag points at an OptionTag kept in tags_, and OnOptionClick reads it to write a
 * pick into the trigger button and recolour the branches.
 */
#include "ZLUpload/Page/PageCatSelector.h"

#include <algorithm>

#include "ZLMain/IMainOperation.h"
#include "ZLUpload/Model/WebFolderManager.h"
#include "ZLUpload/UploadServices.h"
#include "ZLUtils/CommonUI/UIComboBehaviour3.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

constexpr int kRowHeight = 26;
constexpr int kOptionHeight = 24;
constexpr int kLeftMargin = 10;
constexpr int kGap = 10;
constexpr DuiLib::ARGB kChosenBranch = 0xFF333333;
constexpr DuiLib::ARGB kOtherBranch = 0xFF999999;
constexpr int kAcgnCategory = 4;

}  // namespace

PageCatSelector::PageCatSelector(UIComboBehaviour3* behaviour, DuiLib::CButtonUI* trigger, int left,
                                 int top, int right, int bottom, int currentId)
    : behaviour_(behaviour),
      trigger_(trigger),
      left_(left),
      top_(top),
      right_(right),
      bottom_(bottom),
      currentId_(currentId) {}

PageCatSelector::~PageCatSelector() = default;

// A null option gives null; otherwise the tag is read back as the OptionTag address set in
// AddOption, which holds only for options made there.
const PageCatSelector::OptionTag* PageCatSelector::TagOf(DuiLib::COptionUI* option) {
  return option ? reinterpret_cast<const OptionTag*>(option->GetTag()) : nullptr;
}

DuiLib::COptionUI* PageCatSelector::AddOption(const std::wstring& text, int width, int x, int y,
                                              OptionTag tag, int groupIndex) {
  // The tags live on the heap and are owned by tags_, so their addresses survive the vector
  // growing and last as long as the selector.
  tags_.push_back(std::make_unique<OptionTag>(tag));
  auto option = std::make_unique<DuiLib::COptionUI>();
  // Second-level options carry id 0 and are named after parentId; third-level ones are named after
  // their own id.
  option->SetName(L"acgn_" + std::to_wstring(tag.id ? tag.id : tag.parentId));
  option->SetFont(L"0");
  option->SetText(text);
  option->SetFixedWidth(width);
  option->SetFixedHeight(kOptionHeight);
  if (behaviour_) behaviour_->AddOption(trigger_, option.get(), 0, groupIndex);
  // The tag is the address of the entry in the page's list.
  option->SetTag(reinterpret_cast<UINT_PTR>(tags_.back().get()));
  DuiLib::COptionUI* raw = option.get();
  // If the pad refuses the option, the unique_ptr deletes it on return and the caller gets null,
  // while its tag stays in tags_.
  if (!pad_->Add(raw)) return nullptr;
  (void)option.release();  // the pad owns it now
  raw->SetFixedXY(SIZE{x, y});
  raw->Subscribe(DuiLib::DUI_MSGTYPE_CLICK,
                 DuiLib::MakeDelegate(this, &PageCatSelector::OnOptionClick));
  options_.push_back(raw);
  return raw;
}

bool PageCatSelector::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                             DuiLib::CWindowWnd* wnd, DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  auto find = [pm](const wchar_t* name) { return pm->FindControl(std::wstring(name)); };
  pad_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"pad_acgn"));
  headerCat2_ = find(L"header_acgn_cat2");
  headerCat3_ = find(L"header_acgn_cat3");
  sepVert_ = find(L"sep_acgn_vert");
  sepHorz_ = find(L"sep_acgn_horz");
  if (!pad_) return true;
  IWebFolderManager* web = upload_services().webFolder;
  const UploadCategoryMap seconds =
      web ? web->GetChildCategories(kAcgnCategory) : UploadCategoryMap{};

  int columnWidth = 0;
  for (const auto& [id, category] : seconds)
    columnWidth = std::max<int>(columnWidth, pm->GetTextSize(category.name, L"0").cx);
  // The column is as wide as the widest second-level name in font "0" plus 2 pixels; the header
  // and separators sit 20 pixels further right.
  columnWidth += 2;
  if (headerCat2_) {
    headerCat2_->SetFixedWidth(columnWidth + 20);
    headerCat2_->SetFixedHeight(kOptionHeight);
  }
  int rowEnd = 0;
  int row = 0;
  for (const auto& [id, category] : seconds) {
    // The first row is the header strip, so categories sit at y = 26, 52, 78 and so on.
    const int y = kRowHeight + kRowHeight * row++;
    AddOption(category.name, columnWidth, kLeftMargin, y, OptionTag{id, 0}, 0);
    // Children start 10 pixels past the separator: with a column of 60 the separator is at 80, and
    // the first child is at 90; a 40-pixel child moves the next one to 140.
    int x = columnWidth + 30;
    for (const auto& [childId, child] : web->GetChildCategories(id)) {
      const int width = pm->GetTextSize(child.name, L"0").cx + 2;
      if (DuiLib::COptionUI* option = AddOption(child.name, width, x, y, OptionTag{id, childId}, 1))
        option->ApplyAttributeList(pm->GetStyle(L"ItemText"));
      x += width + kGap;
    }
    rowEnd = std::max(rowEnd, x);
  }
  if (sepVert_) sepVert_->SetFixedXY(SIZE{columnWidth + 20, 0});
  if (sepHorz_) sepHorz_->SetFixedXY(SIZE{0, kRowHeight});
  if (headerCat3_) {
    headerCat3_->SetFixedXY(SIZE{columnWidth + 20, 0});
    headerCat3_->SetFixedWidth(std::max(0, rowEnd - columnWidth - 20));
    headerCat3_->SetFixedHeight(kOptionHeight);
  }
  // For example, a column of 60, a widest row ending at 300 and three rows give a pad of 300 by 26
  // * 3 + 26 = 104.
  const int width = std::max(rowEnd, columnWidth + 20);
  const int height = kRowHeight * row + kRowHeight;
  pad_->SetFixedWidth(width);
  pad_->SetFixedHeight(height);
  if (sepVert_) sepVert_->SetFixedHeight(height);
  if (sepHorz_) sepHorz_->SetFixedWidth(width);

  // The current choice.
  const int parent = web ? web->GetParentCategory(currentId_) : 0;
  for (DuiLib::COptionUI* option : options_) {
    const OptionTag* tag = TagOf(option);
    if (tag->id) {
      option->Selected(tag->id == currentId_, false);
      option->SetTextColor(tag->parentId == parent ? kChosenBranch : kOtherBranch);
    } else {
      option->Selected(tag->parentId == parent, false);
    }
  }

  const RECT screen = DuiLib::GetWorkArea();
  // Opens below the left edge of the rectangle when it fits in the work area, otherwise flips it.
  // With bottom_ 700, height 104 and a work-area bottom of 768, 804 does not fit, so y becomes
  // top_ - 104.
  const int x = left_ + width < screen.right ? left_ : right_ - width;
  const int y = bottom_ + height < screen.bottom ? bottom_ : top_ - height;
  if (wnd) ::SetWindowPos(wnd->GetHWND(), HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW);
  return true;
}

void PageCatSelector::OnClose() {
  if (behaviour_) behaviour_->RunCallback2(trigger_);
}

bool PageCatSelector::OnOptionClick(void* param) {
  auto* msg = static_cast<DuiLib::TNotifyUI*>(param);
  auto* clicked = msg ? dynamic_cast<DuiLib::COptionUI*>(msg->pSender) : nullptr;
  const OptionTag* tag = TagOf(clicked);
  if (!tag) return true;
  const bool wasSelected = clicked->IsSelected();
  IWebFolderManager* web = upload_services().webFolder;
  // Only a third-level option that was not selected writes its id into the trigger's tag and its
  // category path into the text; second-level clicks change only the highlighting.
  if (tag->id && !wasSelected && trigger_) {
    trigger_->SetTag(static_cast<UINT_PTR>(tag->id));
    trigger_->SetText(web ? web->GetCategoryPath(tag->id) : std::wstring());
    trigger_->SetTextColor(kChosenBranch);
  }
  for (DuiLib::COptionUI* option : options_) {
    if (option == clicked) continue;
    const OptionTag* other = TagOf(option);
    if (!tag->id) {
      // A second-level option: becoming selected lights its own branch.
      if (!other->id) continue;
      option->Selected(false, false);
      option->SetTextColor(!wasSelected && other->parentId == tag->parentId ? kChosenBranch
                                                                            : kOtherBranch);
    } else if (!wasSelected) {
      // On a new third-level pick, other third-level options are recoloured by branch but not
      // deselected here, and only the branch's own second-level option is selected.
      if (other->id) {
        option->SetTextColor(other->parentId == tag->parentId ? kChosenBranch : kOtherBranch);
      } else if (other->parentId == tag->parentId) {
        option->Selected(true, false);
      }
    }
  }
  return true;
}
