// The editor's music page ("page_mv_musics.xml", caption "背景音乐"): the
// user's library of background music kept in "<app data>/mv/musics.json", one
// row ("list_item_music.xml") per file, each to play, apply to the project
// (only one piece at a time; the workspace holds it) or remove. Files come by
// "btn_add" (file dialog) or by dropping them on the page; each is read
// (media information) on the "MainThread" IO thread and added once its
// check lands. Handles the page notification "MusicUsed" (the music was taken
// off elsewhere). UI thread.
//
// The list shows what the file keeps: an addition or deletion that cannot be
// saved is not made, and its cause is told once ("背景音乐列表未能保存：...")
// until a save succeeds.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "ZLMV/IListItemMVMusic.h"
#include "ZLUtils/SaveFailure.h"
#include "platform/fundo/weak_ptr.h"

namespace DuiLib {
class CListUI;
}  // namespace DuiLib

namespace trimora {
class FFmpegService;
}  // namespace trimora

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
  // named in a message, as formats the maker does not take, and so are files
  // without sound.
  void AddFiles(const std::list<std::wstring>& paths);
  const std::vector<MVMusicRecord>& library() const { return library_; }
  // True while added files wait for their check on the IO thread.
  bool checking() const { return checking_ > 0; }

 private:
  // What the check of one file found.
  struct Checked {
    std::wstring path;
    bool readable = false;
    bool hasAudio = false;
    int64_t duration = 0;
  };
  // Safe from any thread.
  static Checked Check(const trimora::FFmpegService* media, const std::wstring& path);
  // Adds the checked files that are music and not known yet; the messages.
  void AddChecked(const std::vector<Checked>& checked, std::size_t asked,
                  const std::vector<std::wstring>& unsupported);
  bool Known(const std::wstring& path) const;
  void LoadLibrary();
  // Writes `library` to the file; false (told once per cause) when it
  // cannot be kept.
  bool SaveLibrary(const std::vector<MVMusicRecord>& library);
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
  SaveFailureNotice saveNotice_;
  // Checks of added files not landed yet.
  int checking_ = 0;

  base::WeakPtrFactory<PageMVMusics> weakFactory_{this};
};
