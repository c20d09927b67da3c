// The editor's music page ("page_mv_musics.xml", caption "背景音乐"): the
// user's library of background music kept in "<app data>/mv/musics.json", one
// row ("list_item_music.xml") per file, each to play, apply to the project
// (only one piece at a time; the workspace holds it) or remove. Files come by
// "btn_add" (file dialog) or by dropping them on the page. Handles the page
// notification "MusicUsed" (the music was taken off elsewhere). UI thread.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "ZLMV/IListItemMVMusic.h"

namespace DuiLib {
class CListUI;
}  // namespace DuiLib

class IMainOperation;

class PageMVMusics : public IPageLogic {
 public:
  PageMVMusics();
  ~PageMVMusics() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void OnAttach(IMainOperation* op) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  bool OnDragEnter() override;
  void OnDragLeave() override;
  bool OnDropFiles(const std::list<std::wstring>& paths) override;

  // Adds the music files among `paths` to the library (see the source for
  // what is skipped and what counts as a failure); other media files are
  // named in a message, as formats the maker does not take.
  void AddFiles(const std::list<std::wstring>& paths);
  const std::vector<MVMusicRecord>& library() const { return library_; }

 private:
  void LoadLibrary();
  void SaveLibrary() const;
  bool BuildRecord(const std::wstring& path, MVMusicRecord* record) const;
  bool AddRow(const MVMusicRecord& record);
  void RefreshApplied(const std::wstring& musicPath);
  std::vector<IListItemMVMusic*> Rows() const;
  bool OnAddClick(void* notify);
  bool OnRowClick(void* notify);
  void Play(IListItemMVMusic* row);
  void Apply(IListItemMVMusic* row);
  void Delete(IListItemMVMusic* row);
  void ShowMessage(const std::wstring& text);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  IMainOperation* op_ = nullptr;
  DuiLib::CListUI* list_ = nullptr;
  DuiLib::CControlUI* btnAdd_ = nullptr;
  std::wstring filePath_;
  std::vector<MVMusicRecord> library_;
};
