// The feedback dialog ("wnd_feedback.xml" of "ZLMain"): sends the typed
// report, a contact and the current log file's text to the feedback service
// (a ticket request, then the report form), then shows the confirmation.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ZLMain/IPageLogic.h"

namespace nvane {
class Client;
class Task;
}  // namespace nvane

class PageFeedback : public IPageLogic {
 public:
  // The signed-in user's id and name; both empty when nobody signed in.
  PageFeedback(const std::string& userId, const std::string& userName);
  ~PageFeedback() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void OnClose() override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // The form key of a contact: "email" with "@", "phone" for 11 digits
  // beginning with 1, else "qq".
  static const char* ContactKey(const std::string& contact);
  // The log file's text up to its first byte 0xFF, percent-escaped; empty
  // when the escaped text would reach 524,288 characters.
  static std::string EscapedLog();

 private:
  void UpdateCommit();
  void Send();
  void OnTicket(nvane::Task* task);
  void OnReport(nvane::Task* task);
  std::map<std::string, std::string> ReportForm(const std::string& ticket) const;
  bool SendTask(const char* path, const std::map<std::string, std::string>* form,
                void (PageFeedback::*reply)(nvane::Task*));
  void Finish(int result);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* commit_ = nullptr;
  DuiLib::CControlUI* join_ = nullptr;
  DuiLib::CControlUI* content_ = nullptr;
  DuiLib::CControlUI* contact_ = nullptr;
  const std::string userId_;
  const std::string userName_;  // kept, not used
  bool busy_ = false;
  bool finished_ = false;
  std::unique_ptr<nvane::Client> client_;
};
