// One piece of the music library (a row of "list_item_music.xml" in the
// music page's "list_music"): title with the title as tooltip, duration
// "hh:mm:ss", and the buttons "btn_play", "btn_apply" and "btn_del", which
// carry the row as their tag; the music page handles them.
#pragma once

#include <utility>

#include "ZLMV/IListItemMVMusic.h"

class ListItemMVMusic : public IListItemMVMusic {
 public:
  explicit ListItemMVMusic(MVMusicRecord record) : record_(std::move(record)) {}

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;

  DuiLib::CControlUI* FindControl(const std::wstring& name) override;
  void Subscribe(const wchar_t* controlName, const wchar_t* event,
                 const Orvo::CDelegateBase& delegate) override;
  const MVMusicRecord* GetRecord() const override { return &record_; }
  void setApplied(bool applied) override;
  bool isApplied() const override { return applied_; }

 private:
  const MVMusicRecord record_;
  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CControlUI* root_ = nullptr;
  DuiLib::CControlUI* btnApply_ = nullptr;
  bool applied_ = false;
};
