// The control factory of the shared library and its place in start-up and
// shut-down.
#include <gtest/gtest.h>

#include <memory>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/CommonCreator.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "platform/skindo/core/control.h"
#include "platform/skindo/core/dialog_builder.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/ui_system.h"
#include "tests/support/test_environment.h"

namespace {

// Returns the process-wide UI system, which holds the resource path and the control creators
// registered for each skin group.
DuiLib::CUISystem* System() { return DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance(); }

// Tags are matched by exact, case-sensitive spelling with no trimming. Lower-case forms of the
// factory's own tags, a stock tag such as Button, an empty tag and a null tag all give null.
TEST(CommonCreatorTest, MakesItsControlsByExactTagOnly) {
  DuiLib::IDialogBuilderCallback* creator = get_default_control_creator();
  std::unique_ptr<DuiLib::CControlUI> tip(creator->CreateControl(L"FloatTooltip"));
  ASSERT_TRUE(tip);
  EXPECT_STREQ(tip->GetClass(), L"FloatLayerUI");
  // The FloatTooltip tag gives a FloatLayerUI that still answers the Label interface, and the new
  // control is not attached to any paint manager.
  EXPECT_NE(tip->GetInterface(L"Label"), nullptr) << "the label's interfaces";
  EXPECT_EQ(tip->GetManager(), nullptr);
  for (const wchar_t* tag : {L"floattooltip", L"FLOATTOOLTIP", L"FloatTooltip ", L"zledit",
                             L"childlayout", L"Button", L""}) {
    EXPECT_EQ(creator->CreateControl(tag), nullptr) << tag;
  }
  EXPECT_EQ(creator->CreateControl(nullptr), nullptr);
}

TEST(CommonCreatorTest, EachTagMakesItsClassWithItsInterface) {
  struct Row {
    const wchar_t* tag;
    const wchar_t* class_name;
    const wchar_t* interface_name;
  };
  // Each row lists a tag, the class it must produce and an interface that must return the same
  // object. The two layout tags produce a plain ContainerUI, and ZLEdit answers as RichEdit.
  const Row rows[] = {
      {L"ChildLayout", L"ChildLayoutUI", L"ChildLayout"},
      {L"AlignCenterLayout", L"ContainerUI", L"Container"},
      {L"OwnGridLayout", L"ContainerUI", L"Container"},
      {L"ZLEdit", L"ZLEditUI", L"RichEdit"},
      {L"PlayerProgress", L"PlayerProgressUI", L"PlayerProgress"},
      {L"TimeSpin", L"TimeSpinUI", L"TimeSpinUI"},
      {L"EnhanceProgress", L"UIEnhanceProgress", L"EnhanceProgress"},
      {L"EnhanceSlider", L"UIEnhanceSlider", L"EnhanceSlider"},
      {L"ImageControl", L"UIImageControl", L"UIImageControl"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    std::unique_ptr<DuiLib::CControlUI> control(
        get_default_control_creator()->CreateControl(row.tag));
    ASSERT_TRUE(control);
    EXPECT_STREQ(control->GetClass(), row.class_name);
    EXPECT_EQ(control->GetInterface(row.interface_name), control.get());
    EXPECT_EQ(control->GetManager(), nullptr);
  }
}

TEST(CommonCreatorTest, OneSharedInstanceThatShutDownForgetsEverywhere) {
  DuiLib::IDialogBuilderCallback* creator = get_default_control_creator();
  // Repeated calls return the same instance until it is released.
  EXPECT_EQ(get_default_control_creator(), creator);
  System()->RegisterControlCreator(L"ZLMain", creator, true);
  // Releasing the factory also removes it from every skin group that registered it; otherwise
  // GetControlCreator would return a deleted pointer.
  release_default_control_creator();
  EXPECT_EQ(System()->GetControlCreator(L"ZLMain"), nullptr)
      << "no skin group keeps a deleted factory";
  release_default_control_creator();  // a second release does nothing
  // After a release, the next call makes a new, working factory.
  DuiLib::IDialogBuilderCallback* again = get_default_control_creator();
  ASSERT_NE(again, nullptr);
  std::unique_ptr<DuiLib::CControlUI> tip(again->CreateControl(L"FloatTooltip"));
  EXPECT_TRUE(tip);
}

TEST(CommonCreatorTest, SkinsBuiltWithTheFactoryGetItsControls) {
  DuiLib::CPaintManagerUI manager;
  DuiLib::CDialogBuilder builder;
  // The builder asks the factory for FloatTooltip and makes the stock Label itself, so both kinds
  // of tag can share one skin.
  std::unique_ptr<DuiLib::CControlUI> root(
      builder.Create(L"<VerticalLayout><FloatTooltip name=\"tip\" autohide=\"true\"/><Label "
                     L"name=\"l\"/></VerticalLayout>",
                     nullptr, get_default_control_creator(), &manager));
  ASSERT_TRUE(root);
  DuiLib::CControlUI* tip = manager.FindSubControlByName(root.get(), L"tip");
  ASSERT_TRUE(tip);
  EXPECT_STREQ(tip->GetClass(), L"FloatLayerUI");
}

TEST(CommonCreatorTest, StartUpSetsTheSkinFolderAndShutDownDeletesTheFactory) {
  zl::test::TempDir install;
  const auto bin = install.path() / "bin";
  std::filesystem::create_directories(bin);
  // With the program directory at install/bin, start-up is expected to set the skin folder to
  // install/skin, next to bin.
  os::SetProgramDirForTesting(base::UTF8ToWide(bin.string()));
  base::MessageLoopForUI loop;
  zl_common_init();
  EXPECT_EQ(System()->GetResourcePath(), base::UTF8ToWide((install.path() / "skin").string()));
  System()->RegisterControlCreator(L"ZLMain", get_default_control_creator(), true);
  // Shutting down deletes the factory and, as with release, removes its ZLMain registration.
  zl_common_uninit();
  EXPECT_EQ(System()->GetControlCreator(L"ZLMain"), nullptr);
  // The program directory is reset so that later tests do not see the deleted temporary folder.
  os::SetProgramDirForTesting(L"");
}

}  // namespace
