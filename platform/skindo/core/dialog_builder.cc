/*
 * Turns skin XML into a control tree. Create loads the document from XML text or from a group's
 * skin file, then Impl::Parse walks the elements in order. Window, Font, Default and Style
 * elements feed the paint manager or the resource manager of the effective group, and Include
 * elements recurse through nested builders. Every other element becomes a control made by
 * MakeControl, filled with its children, given its attributes and added to its parent. The first
 * control made is the result, and without a parent any later root is deleted; the loaded document
 * and group stay in Impl so the second Create can build them again.
 */
#include "platform/skindo/core/dialog_builder.h"

#include <pugixml.hpp>

#include <cwchar>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/control_factory.h"
#include "platform/skindo/core/draw_info.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/resource_manager.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/layouts/child_layout.h"

namespace DuiLib {

namespace {

// Counts nested Include levels; a builder at this depth skips further Includes with an error, so a
// skin that includes itself stops after this many levels.
constexpr int kMaxIncludeDepth = 8;

// Treats a null pointer as an empty string before converting from UTF-8.
std::wstring Wide(const char* utf8) { return base::UTF8ToWide(utf8 ? utf8 : ""); }

}  // namespace

// State of one builder: the parsed document, whether a load succeeded, the group the document was
// loaded for, the last error text, the callback given to the last build and the Include nesting
// level.
struct CDialogBuilder::Impl {
  pugi::xml_document document;
  bool loaded = false;
  std::wstring group;
  std::wstring error;
  IDialogBuilderCallback* callback = nullptr;
  int depth = 0;

  // An explicit group wins; an empty one falls back to the manager's group, and stays empty when
  // there is no manager.
  std::wstring EffectiveGroup(CPaintManagerUI* manager) const {
    return group.empty() && manager ? manager->GetResourceGroup() : group;
  }

  // Only the attributes named here take effect; any other attribute on Window is ignored. Sizes
  // read "cx,cy" and rectangles "l,t,r,b", so size="400,300" sets an initial size of 400 by 300.
  // Without a manager nothing is applied.
  void ApplyWindowAttributes(const pugi::xml_node& node, CPaintManagerUI* manager) {
    if (!manager) return;
    for (const pugi::xml_attribute& attribute : node.attributes()) {
      const std::string name = attribute.name();
      const std::wstring value = Wide(attribute.value());
      if (name == "size") {
        const SIZE size = ParseSize(value);
        manager->SetInitSize(size.cx, size.cy);
      } else if (name == "caption") {
        manager->SetCaptionRect(ParseRect(value));
      } else if (name == "sizebox") {
        manager->SetSizeBox(ParseRect(value));
      } else if (name == "roundcorner") {
        const SIZE size = ParseSize(value);
        manager->SetRoundCorner(size.cx, size.cy);
      } else if (name == "mininfo") {
        const SIZE size = ParseSize(value);
        manager->SetMinInfo(size.cx, size.cy);
      } else if (name == "maxinfo") {
        const SIZE size = ParseSize(value);
        manager->SetMaxInfo(size.cx, size.cy);
      } else if (name == "showshadow") {
        manager->GetShadow()->ShowShadow(ParseBool(value));
      } else if (name == "shadowimage") {
        manager->GetShadow()->SetImage(value);
      }
    }
  }

  // Registers one Font element with the resource manager under its id. A missing, zero or negative
  // size becomes 12. Each style flag, like default, is set only by the exact text "true", so
  // "True" or "1" leave it off.
  void ReadFont(const pugi::xml_node& node, const std::wstring& resources) {
    Orvo::Font font;
    font.family = Wide(node.attribute("name").value());
    const int size = node.attribute("size").as_int(12);
    font.size = size > 0 ? size : 12;
    font.bold = std::string(node.attribute("bold").value()) == "true";
    font.italic = std::string(node.attribute("italic").value()) == "true";
    font.underline = std::string(node.attribute("underline").value()) == "true";
    font.strikeout = std::string(node.attribute("strikeout").value()) == "true";
    const std::wstring id = Wide(node.attribute("id").value());
    const bool isDefault = std::string(node.attribute("default").value()) == "true";
    CResourceManager::addFont(resources, id, font, isDefault);
  }

  // Tries three makers in turn: the stock table, then the builder's callback, then the creator the
  // UI system holds for the group, which is skipped when it is the callback already asked. A
  // child-skin control is given the callback and group so it can build its own skin with them.
  CControlUI* MakeControl(const std::wstring& tag, IDialogBuilderCallback* callback,
                          const std::wstring& resources) {
    CControlUI* control = CControlFactory::CreateControl(tag);
    if (!control && callback) control = callback->CreateControl(tag.c_str());
    if (!control) {
      IDialogBuilderCallback* creator =
          CSingletonBase<CUISystem>::GetInstance()->GetControlCreator(resources);
      if (creator && creator != callback) control = creator->CreateControl(tag.c_str());
    }
    if (auto* child =
            static_cast<CChildLayoutUI*>(control ? control->GetInterface(L"ChildSkin") : nullptr)) {
      child->SetBuilderCallback(callback);
      child->SetResourceGroup(resources);
    }
    return control;
  }

  // Builds the element children of `container` in document order and returns the first control
  // made at this level, including one made by a nested Window or Include. Text and comment nodes
  // are skipped. Resource elements are registered as they are met, so a Default must come before
  // the controls it should reach.
  CControlUI* Parse(const pugi::xml_node& container, CControlUI* parent, CPaintManagerUI* manager,
                    IDialogBuilderCallback* callback) {
    const std::wstring resources = EffectiveGroup(manager);
    CControlUI* first = nullptr;
    for (const pugi::xml_node& node : container.children()) {
      if (node.type() != pugi::node_element) continue;
      const std::string name = node.name();
      // A Window's children are parsed at this same level with the same parent, after its
      // attributes reach the manager.
      if (name == "Window") {
        ApplyWindowAttributes(node, manager);
        CControlUI* inner = Parse(node, parent, manager, callback);
        if (!first)
          first = inner;
        else if (!parent)
          delete inner;  // only one root without a parent
        continue;
      }
      if (name == "Font") {
        ReadFont(node, resources);
        continue;
      }
      if (name == "Default") {
        CResourceManager::setDefaultAttributes(resources, Wide(node.attribute("name").value()),
                                               Wide(node.attribute("value").value()));
        continue;
      }
      if (name == "Style") {
        CResourceManager::addStyle(resources, Wide(node.attribute("name").value()),
                                   Wide(node.attribute("value").value()));
        continue;
      }
      if (name == "Image") continue;  // images load on first use
      if (name == "Include") {
        if (depth >= kMaxIncludeDepth) {
          LOG(ERROR) << "skin includes nested too deep: " << node.attribute("source").value();
          continue;
        }
        // The same source is built `count` times into the current parent; count="3" gives three
        // copies, and a count below 1 still gives one. A failed build stops the remaining copies.
        const int count = std::max(1, node.attribute("count").as_int(1));
        for (int i = 0; i < count; ++i) {
          // A fresh builder each time, one level deeper, sharing the callback, manager and group;
          // each copy has its own document.
          CDialogBuilder included;
          included.impl_->depth = depth + 1;
          CControlUI* control = included.Create(Wide(node.attribute("source").value()), nullptr,
                                                callback, manager, parent, resources);
          if (!control) {
            LOG(ERROR) << "cannot include skin " << node.attribute("source").value();
            break;
          }
          if (!first) {
            first = control;
          } else if (!parent) {
            delete control;  // only one root without a parent
          }
        }
        continue;
      }
      const std::wstring tag = Wide(name.c_str());
      CControlUI* control = MakeControl(tag, callback, resources);
      // An unknown tag is dropped together with all its children.
      if (!control) {
        LOG(WARNING) << "unknown skin tag " << name << " skipped";
        continue;
      }
      // Children are built and added before this control's own attributes are set.
      if (node.first_child()) Parse(node, control, manager, callback);
      // Without a parent only one root is kept; a later top-level control is deleted, after its
      // children were already built.
      if (!parent && first) {
        LOG(ERROR) << "skin has more than one root control; " << name << " dropped";
        delete control;
        continue;
      }
      // Attributes need the window's resources (styles); the manager is set
      // for them and taken off again, so that attaching initialises the
      // control after its attributes.
      if (manager) control->SetManager(manager, nullptr, false);
      // Defaults for the tag go first, so the element's own attributes, applied in document order,
      // override them.
      const std::wstring defaults = CResourceManager::getDefaultAttributes(resources, tag);
      if (!defaults.empty()) control->ApplyAttributeList(defaults);
      for (const pugi::xml_attribute& attribute : node.attributes())
        control->SetAttribute(Wide(attribute.name()).c_str(), Wide(attribute.value()).c_str());
      if (manager) control->SetManager(nullptr, nullptr, false);
      // A parent that is not a container, or that refuses the child, gets the child deleted; it
      // then never becomes the result.
      if (parent) {
        auto* target = static_cast<CContainerUI*>(parent->GetInterface(L"Container"));
        if (!target || !target->Add(control)) {
          LOG(ERROR) << "skin tag " << name << " placed in a control that holds no children";
          delete control;
          continue;
        }
      }
      // Only a control that was kept becomes the result.
      if (!first) first = control;
    }
    return first;
  }
};

// Impl is owned by the unique_ptr; the destructor is defaulted in this file, where Impl is
// complete.
CDialogBuilder::CDialogBuilder() : impl_(std::make_unique<Impl>()) {}

CDialogBuilder::~CDialogBuilder() = default;

// Resets the state, chooses text or file by the first non-whitespace character, and on success
// stores the effective group, so later builds of this document and its includes resolve files in
// it. Example: "  <Window/>" is parsed as text, while "main.xml" is loaded from the path
// GetSkinFilePath gives for the group. On a load failure the error names the source and pugixml's
// description.
CControlUI* CDialogBuilder::Create(const std::wstring& xml, const wchar_t*,
                                   IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                                   CControlUI* parent, const std::wstring& group) {
  impl_->group = group;
  impl_->error.clear();
  impl_->loaded = false;
  const std::wstring resources = impl_->EffectiveGroup(manager);
  const size_t first_char = xml.find_first_not_of(L" \t\r\n");
  pugi::xml_parse_result result;
  // An empty or all-whitespace string has no first character and is treated as a file name.
  if (first_char != std::wstring::npos && xml[first_char] == L'<') {
    result = impl_->document.load_string(base::WideToUTF8(xml).c_str());
  } else {
    const std::wstring path =
        CSingletonBase<CUISystem>::GetInstance()->GetSkinFilePath(resources, xml);
    result = impl_->document.load_file(base::WideToUTF8(path).c_str());
  }
  if (!result) {
    impl_->error = L"cannot load skin " + xml + L": " + Wide(result.description());
    LOG(ERROR) << impl_->error;
    return nullptr;
  }
  impl_->group = resources;
  impl_->loaded = true;
  return Create(callback, manager, parent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                                   CControlUI* parent) {
  // Needs a successful load first; otherwise null, with the error text left as it is.
  if (!impl_->loaded) return nullptr;
  impl_->callback = callback;
  CControlUI* root = impl_->Parse(impl_->document, parent, manager, callback);
  // Records an error only when nothing was built and none is set yet, for example for a skin
  // holding only Font elements.
  if (!root && impl_->error.empty()) impl_->error = L"skin holds no control";
  return root;
}

IDialogBuilderCallback* CDialogBuilder::GetCallback() const { return impl_->callback; }

const std::wstring& CDialogBuilder::GetLastError() const { return impl_->error; }

}  // namespace DuiLib
