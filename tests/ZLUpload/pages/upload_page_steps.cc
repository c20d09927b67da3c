/*
 * Reads the upload queue's rows from the main window and answers a new-upload form by clicks. Each
 * list item carries its page logic object in its tag, which is cast to the row interface. The form
 * is filled in a fixed order and stops at the first control that could not be clicked.
 */
#include "tests/ZLUpload/pages/upload_page_steps.h"

#include "ZLMain/IPageLogic.h"
#include "ZLUpload/Page/IListItemUploading.h"
#include "platform/skindo/controls/list.h"
#include "tests/support/ui_driver.h"

namespace zl::test {

std::vector<IListItemUploading*> UploadQueueRows(HWND mainWindow) {
  std::vector<IListItemUploading*> rows;
  auto* list = dynamic_cast<DuiLib::CListUI*>(UiDriver::FindControl(mainWindow, L"upload_list"));
  // A missing "upload_list" gives an empty vector rather than a failure.
  for (int i = 0; list && i < list->GetCount(); ++i)
    rows.push_back(dynamic_cast<IListItemUploading*>(
        reinterpret_cast<IPageLogic*>(list->GetItemAt(i)->GetTag())));
  return rows;
}

std::wstring FillUploadForm(HWND form, base::TimeDelta wait) {
  // Each step waits for what it clicks: a loaded machine lays out late.
  auto click = [&](const wchar_t* name) {
    const bool clicked = UiDriver::PumpUntil([&] { return UiDriver::Click(form, name); }, wait);
    UiDriver::PumpUntilIdle();
    return clicked;
  };
  // The category list must open before its item can be picked, so each pair is clicked in this
  // order.
  for (const wchar_t* name : {L"edit_classify", L"classify_1", L"edit_type", L"type_2"})
    if (!click(name)) return name;
  if (UiDriver::FindControl(form, L"edit_normal_tags")->GetText().empty()) {
    if (!click(L"edit_normal_tags")) return L"edit_normal_tags";
    UiDriver::TypeText(form, L"测试");
  }
  return click(L"btn_run") ? std::wstring() : L"btn_run";
}

}  // namespace zl::test
