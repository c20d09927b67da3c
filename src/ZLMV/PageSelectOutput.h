// The output dialog ("wnd_mv_output_select.xml", modal): the name of the
// music video about to be produced ("output_name") and its folder
// ("output_path", typed, chosen with "btn_dst_path" or taken from a dropped
// item), and whether to open the folder when done ("cb_open_dst_folder").
// "btn_save" checks both, builds the ".mp4" path (never one that exists),
// remembers the folder and the choice in the "mv" settings and closes with 1;
// "btn_cancel" closes with 2. UI thread.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "ZLMain/IPageLogic.h"

class CFloatTooltipUI;
class IMainOperation;
namespace DuiLib {
class CCheckBoxUI;
}

class PageSelectOutput : public IPageLogic {
 public:
  // A UTF-8 path this long or longer is refused.
  static constexpr size_t kMaxPathBytes = 260;

  // `result` receives the chosen path when the dialog closes with 1.
  PageSelectOutput(std::wstring initialFolder, std::wstring& result);
  ~PageSelectOutput() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  bool OnDragEnter() override;
  void OnDragLeave() override;
  bool OnDropFiles(const std::list<std::wstring>& paths) override;

  // Each of * ? : | < > / \ and '"' becomes "-".
  static std::wstring CleanName(const std::wstring& name);
  // The folder that holds a dropped item: trailing separators dropped, then
  // the last component and the separators before it.
  static std::wstring FolderOfDropped(const std::wstring& path);
  // "<folder>/<name>.mp4"; when that exists "<name>_<YYYYmmddHHMMSS>.mp4" at
  // `now` (local time), and when that exists too "_2", "_3"... after it.
  static std::wstring OutputPath(const std::wstring& folder, const std::wstring& name, int64_t now);

 private:
  void OnSave();
  void BrowseFolder();
  int Message(const std::wstring& content, const std::wstring& title, int buttons);
  void Close(UINT value);

  const std::wstring initialFolder_;
  std::wstring& result_;
  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  IMainOperation* op_ = nullptr;
  DuiLib::CControlUI* outputName_ = nullptr;
  DuiLib::CControlUI* outputPath_ = nullptr;
  DuiLib::CCheckBoxUI* openFolder_ = nullptr;
  CFloatTooltipUI* tip_ = nullptr;
  bool closing_ = false;
};
