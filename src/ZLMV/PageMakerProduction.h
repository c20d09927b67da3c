// The produced music videos ("page_maker_production.xml", a sub page of the
// my-videos tab, caption "已创作"): the list kept in "<app data>/mv_output.json",
// one row ("list_item_maker_production.xml") per video with cover, name,
// duration and making tool, to play, show in its folder, queue for upload
// (the row leaves once "UploadPanel" took it) or delete, optionally with the
// file. The editor adds each finished video through IMakerProductions,
// registered as "MakerProductions". UI thread.
//
// Rows are found again by path after anything that runs the loop (message
// boxes, the upload form).
#pragma once

#include <string>
#include <vector>

#include "ZLMV/IListItemMakerProduction.h"
#include "ZLMain/IPanels.h"

namespace DuiLib {
class CCheckBoxUI;
class CListUI;
class CTabLayoutUI;
}  // namespace DuiLib

class IMainOperation;

class PageMakerProduction : public IPageLogic, public IMakerProductions {
 public:
  PageMakerProduction();
  ~PageMakerProduction() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void OnAttach(IMainOperation* op) override;

  // IMakerProductions:
  bool AddProduction(const std::wstring& path, const std::wstring& makerName) override;

  // The record of a readable file: title, size, time now, and the engine's
  // width, height and duration when it reads the file.
  static bool FillRecord(const std::wstring& path, ProductionRecord* record);
  const std::vector<ProductionRecord>& records() const { return records_; }

 private:
  bool AddRecord(const ProductionRecord& record);
  void LoadProductions();
  void SaveProductions() const;
  void UpdateControls();
  bool AskAlsoDeleteFile(bool* alsoDelete);
  // Deletes the video files; each that fails is named in one message box.
  void DeleteFiles(const std::vector<std::wstring>& paths);
  void RemoveRecord(const std::wstring& fullPath);
  std::vector<IListItemMakerProduction*> Rows() const;
  IListItemMakerProduction* FindRow(const std::wstring& fullPath) const;

  bool OnControlNotify(void* notify);
  bool OnRowNotify(void* notify);
  void DeleteOne(const std::wstring& fullPath);
  void DeleteChecked();
  void ClearAll();
  void Play(const std::wstring& fullPath);
  void OpenFolder(const std::wstring& fullPath);
  void Upload(const std::wstring& fullPath);
  void ShowNoFile();

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  IMainOperation* op_ = nullptr;
  DuiLib::CListUI* list_ = nullptr;
  DuiLib::CTabLayoutUI* tab_ = nullptr;
  DuiLib::CControlUI* btnClearAll_ = nullptr;
  DuiLib::CControlUI* btnDeleteMulti_ = nullptr;
  DuiLib::CCheckBoxUI* checkSelectAll_ = nullptr;
  std::wstring filePath_;
  std::vector<ProductionRecord> records_;
};
