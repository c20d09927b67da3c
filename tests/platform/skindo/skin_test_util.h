// Shared pieces of the toolkit tests: a UI loop, a skin folder, and a
// skinned test window built from XML text that records its notifications.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/core/resource_manager.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/window/window_impl_base.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"

namespace zl::test {

// A window whose skin is given as XML text.
class TestWindow : public DuiLib::WindowImplBase {
 public:
  explicit TestWindow(std::wstring xml, std::wstring group = L"")
      : xml_(std::move(xml)), group_(std::move(group)) {}

  HWND CreateTopLevel(HWND owner = nullptr, DWORD style = WS_POPUP) {
    return Create(owner, L"test", style, 0, 100, 100, 200, 100);
  }

  void Notify(DuiLib::TNotifyUI& msg) override {
    const std::wstring name = msg.pSender ? msg.pSender->GetName() : L"";
    notifications.push_back(msg.sType + L":" + name);
    last = msg;
    if (onNotify) onNotify(msg);
  }
  DuiLib::CControlUI* CreateControl(const wchar_t* tag) override {
    auto found = creators.find(tag);
    return found == creators.end() ? nullptr : found->second();
  }
  // Notifications of one type, as "type:sender" in order.
  std::vector<std::wstring> Of(const std::wstring& type) const {
    std::vector<std::wstring> result;
    for (const auto& entry : notifications)
      if (entry.rfind(type + L":", 0) == 0) result.push_back(entry);
    return result;
  }
  template <typename T>
  T* Find(const std::wstring& name) {
    return static_cast<T*>(m_PaintManager.FindControl(name));
  }

  std::vector<std::wstring> notifications;
  DuiLib::TNotifyUI last;
  std::function<void(DuiLib::TNotifyUI&)> onNotify;
  std::map<std::wstring, std::function<DuiLib::CControlUI*()>> creators;

 protected:
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return xml_; }
  std::wstring GetSkinGroup() override { return group_; }
  const wchar_t* GetWindowClassName() const override { return L"TestWindow"; }

 private:
  std::wstring xml_;
  std::wstring group_;
};

class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests drive the headless backend, also where a display is present.
    setenv("ZL_UI_BACKEND", "headless", 0);
    skins_ = std::make_unique<TempDir>();
    DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->SetResourcePath(
        base::UTF8ToWide(skins_->path().string()));
  }

  // Writes a skin file under the resource path (group folder when given).
  void WriteSkin(const std::wstring& group, const std::string& name, const std::string& xml) {
    const auto folder = group.empty() ? skins_->path() : skins_->path() / base::WideToUTF8(group);
    WriteTextFile(folder / name, xml);
  }
  const std::filesystem::path& skin_folder() const { return skins_->path(); }

  // A shown test window with `xml` (destroyed with the fixture).
  TestWindow* Show(const std::wstring& xml, const std::wstring& group = L"") {
    windows_.push_back(std::make_unique<TestWindow>(xml, group));
    TestWindow* window = windows_.back().get();
    EXPECT_NE(window->CreateTopLevel(), nullptr);
    window->ShowWindow(true, true);
    window->GetPaintManager()->UpdateLayout();
    return window;
  }

  base::MessageLoopForUI loop_;
  std::unique_ptr<TempDir> skins_;
  std::vector<std::unique_ptr<TestWindow>> windows_;
};

}  // namespace zl::test
