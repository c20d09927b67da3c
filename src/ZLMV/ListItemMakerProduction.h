// One produced video (a row of "list_item_maker_production.xml" in the
// productions list): "check_element", the cover "cover_image" (an
// ImageControl, 160 x 90), "title", "duration" ("时长: hh:mm:ss"), "maker"
// ("创作工具：…") and the buttons "btn_play", "btn_open_folder",
// "btn_upload" and "btn_del". The clickable controls carry the row as their
// tag; the productions page handles them.
#pragma once

#include <utility>

#include "ZLMV/IListItemMakerProduction.h"

class CImageControlUI;
namespace DuiLib {
class CCheckBoxUI;
}

class ListItemMakerProduction : public IListItemMakerProduction {
 public:
  explicit ListItemMakerProduction(ProductionRecord record) : record_(std::move(record)) {}

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;

  DuiLib::CControlUI* FindControl(const std::wstring& name) override;
  void Subscribe(const wchar_t* controlName, const wchar_t* event,
                 const Orvo::CDelegateBase& delegate) override;
  void SetChecked(bool checked) override;
  bool IsChecked() override;
  ProductionRecord* GetRecord() override { return &record_; }

  // "时长: hh:mm:ss" of a duration in milliseconds.
  static std::wstring DurationText(int64_t milliseconds);

 private:
  void ShowCover();

  ProductionRecord record_;
  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* root_ = nullptr;
  DuiLib::CCheckBoxUI* check_ = nullptr;
  CImageControlUI* cover_ = nullptr;
};
