// Builds controls from skin XML (pugixml). A skin is a file of a skin group,
// found under the resource path (CUISystem), or XML text given directly:
//
//   <Window size="400,300" caption="0,0,0,32" roundcorner="4,4" mininfo="300,200">
//     <Font id="12" name="微软雅黑" size="12" default="true" />
//     <Default name="Button" value='textcolor="#FF333333"' />
//     <Style name="ButtonGreen" value='bkcolor="#FF5AA704"' />
//     <VerticalLayout> ... <Include source="part.xml" /> ... </VerticalLayout>
//   </Window>
//
// A tag is made by the toolkit's own controls first, then by the builder's
// callback, then by the creator registered for the skin group; a tag that no
// one knows is skipped with its content. Children are built before their
// control's attributes are applied; "<Default>" attributes come first, then
// the element's own, in order ("style" applies a "<Style>" at its place).
#pragma once

#include <memory>
#include <string>

#include "platform/skindo/core/control.h"

namespace DuiLib {

class CPaintManagerUI;

class CDialogBuilder {
 public:
  CDialogBuilder();
  ~CDialogBuilder();
  CDialogBuilder(const CDialogBuilder&) = delete;
  CDialogBuilder& operator=(const CDialogBuilder&) = delete;

  // Loads `xml` (a skin file name, or XML text starting with "<") and builds
  // it; the root control, added to `parent` when one is given, or null. The
  // group defaults to the manager's resource group. `type` is not used.
  CControlUI* Create(const std::wstring& xml, const wchar_t* type = nullptr,
                     IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                     CControlUI* parent = nullptr, const std::wstring& group = std::wstring());
  // Builds the document loaded by the last Create again.
  CControlUI* Create(IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                     CControlUI* parent = nullptr);

  IDialogBuilderCallback* GetCallback() const;
  // Why the last Create gave null (empty after success).
  const std::wstring& GetLastError() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace DuiLib
