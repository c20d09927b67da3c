// Building skins: fonts, defaults, styles, includes, window settings, custom
// tags through the callback and the group's creator, nested child skins.
#include "platform/skindo/controls/label.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/dialog_builder.h"
#include "platform/skindo/layouts/horizontal_layout.h"
#include "platform/skindo/layouts/vertical_layout.h"
#include "tests/platform/skindo/skin_test_util.h"

namespace zl::test {
namespace {

using DuiLib::CControlUI;
using DuiLib::CLabelUI;

// A custom control known only to callbacks.
class FancyUI : public DuiLib::CContainerUI {
 public:
  const wchar_t* GetClass() const override { return L"FancyUI"; }
  // Counts initialisations and records whether the name attribute was already applied, so tests
  // can check that init runs once and after attributes.
  void DoInit() override {
    ++inits;
    named_at_init = !GetName().empty();
  }
  int inits = 0;
  bool named_at_init = false;
};

struct Creator : DuiLib::IDialogBuilderCallback {
  explicit Creator(std::wstring tag) : tag_(std::move(tag)) {}
  // Every tag asked about is recorded; only the configured tag yields a control, and null lets the
  // builder try the next source or skip the tag.
  CControlUI* CreateControl(const wchar_t* tag) override {
    asked.push_back(tag);
    return tag_ == tag ? new FancyUI : nullptr;
  }
  std::vector<std::wstring> asked;

 private:
  std::wstring tag_;
};

// Non-containers give no Container interface, so the loop guard returns an empty list for them.
std::vector<std::wstring> ChildNames(CControlUI* container) {
  std::vector<std::wstring> names;
  auto* parent = static_cast<DuiLib::CContainerUI*>(container->GetInterface(L"Container"));
  for (int i = 0; parent && i < parent->GetCount(); ++i)
    names.push_back(parent->GetItemAt(i)->GetName());
  return names;
}

class BuilderTest : public SkinTest {};

TEST_F(BuilderTest, FontsDefaultsAndStylesComeFromTheSkinInOrder) {
  TestWindow* window = Show(
      LR"(<Window size="200,100">
        <Font id="small" name="微软雅黑" size="11" />
        <Font id="big" name="宋体" size="20" bold="true" default="true" />
        <Default name="Label" value='textcolor="#FF112233" font="small"' />
        <Style name="Red" value='textcolor="#FFFF0000"' />
        <VerticalLayout>
          <Label name="plain" />
          <Label name="styled_then_own" style="Red" textcolor="#FF00FF00" />
          <Label name="own_then_styled" textcolor="#FF00FF00" style="Red" />
          <Button name="button" />
        </VerticalLayout></Window>)",
      L"fonts");
  // The Label default supplies both colour and font to a label that sets neither.
  EXPECT_EQ(window->Find<CLabelUI>(L"plain")->GetTextColor(), 0xFF112233u);
  EXPECT_EQ(window->Find<CLabelUI>(L"plain")->GetFont(), L"small");
  // Attributes apply in document order: here the label's own colour follows the style and wins,
  // and on the next label the style comes last and wins.
  EXPECT_EQ(window->Find<CLabelUI>(L"styled_then_own")->GetTextColor(), 0xFF00FF00u);
  EXPECT_EQ(window->Find<CLabelUI>(L"own_then_styled")->GetTextColor(), 0xFFFF0000u);
  // The Label default does not reach a Button, which keeps its own text colour.
  EXPECT_EQ(window->Find<CLabelUI>(L"button")->GetTextColor(), 0xFF000000u)
      << "defaults are per class";

  DuiLib::CPaintManagerUI* manager = window->GetPaintManager();
  EXPECT_EQ(manager->GetFont(L"big").size, 20);
  EXPECT_TRUE(manager->GetFont(L"big").bold);
  EXPECT_EQ(manager->GetFont(L"big").family, L"宋体");
  // The font marked default="true" becomes the manager's default, which is also returned for
  // unknown ids.
  EXPECT_EQ(manager->GetDefaultFont().size, 20);
  EXPECT_EQ(manager->GetFont(L"missing").size, 20) << "unknown ids give the default font";
  // The group keeps them for windows and fragments built later.
  EXPECT_EQ(DuiLib::CResourceManager::getFont(L"fonts", L"small").size, 11);
  EXPECT_EQ(DuiLib::CResourceManager::getStyle(L"fonts", L"Red"), L"textcolor=\"#FFFF0000\"");
  // A group that never loaded this font id gets a 12-point font, so fonts are kept per group.
  EXPECT_EQ(DuiLib::CResourceManager::getFont(L"other", L"small").size, 12);
}

TEST_F(BuilderTest, WindowAttributesSizeTheWindowAndSetItsRules) {
  TestWindow* window = Show(
      L"<Window size=\"320,240\" caption=\"0,0,0,30\" roundcorner=\"5,6\" mininfo=\"100,80\">"
      L"<Container/></Window>");
  RECT client;
  ::GetClientRect(window->GetHWND(), &client);
  // The size attribute sets the client area, not the outer frame.
  EXPECT_EQ(client, (RECT{0, 0, 320, 240}));
  DuiLib::CPaintManagerUI* manager = window->GetPaintManager();
  EXPECT_EQ(manager->GetCaptionRect(), (RECT{0, 0, 0, 30}));
  EXPECT_EQ(manager->GetRoundCorner(), (SIZE{5, 6}));
  EXPECT_EQ(manager->GetMinInfo(), (SIZE{100, 80}));
  MINMAXINFO limits{};
  ::SendMessage(window->GetHWND(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize, (POINT{100, 80})) << "what a desktop backend asks for";
}

TEST_F(BuilderTest, IncludeInsertsAnotherSkinFileAtItsPlace) {
  WriteSkin(L"g", "part.xml", R"(<Label name="part" />)");
  // count="2" inserts the included skin twice in place, between its neighbours.
  WriteSkin(L"g", "main.xml", R"(<Window><VerticalLayout>
      <Label name="first" /><Include source="part.xml" count="2" /><Label name="last" />
      </VerticalLayout></Window>)");
  TestWindow* window = Show(L"main.xml", L"g");
  EXPECT_EQ(ChildNames(window->GetPaintManager()->GetRoot()),
            (std::vector<std::wstring>{L"first", L"part", L"part", L"last"}));
}

TEST_F(BuilderTest, UnknownTagsGoToTheCallbackThenToTheGroupCreatorElseAreSkipped) {
  // Registered for group g, so any builder whose manager uses group g falls back to it.
  Creator group_creator(L"Shared");
  auto* system = DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance();
  system->RegisterControlCreator(L"g", &group_creator, true);
  Creator callback(L"Fancy");
  DuiLib::CPaintManagerUI manager;
  manager.SetResourceGroup(L"g");
  DuiLib::CDialogBuilder builder;
  std::unique_ptr<CControlUI> root(
      builder.Create(LR"(<VerticalLayout>
        <Fancy name="a" /><Nobody name="b"><Label name="lost" /></Nobody><Shared name="c" /><Label name="d" />
      </VerticalLayout>)",
                     nullptr, &callback, &manager));
  ASSERT_TRUE(root);
  // Nobody is declined by both sources, so it is skipped together with its child Label; c comes
  // from the group creator, a from the callback.
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::wstring>{L"a", L"c", L"d"}));
  EXPECT_STREQ(manager.FindSubControlByName(root.get(), L"c")->GetClass(), L"FancyUI");
  EXPECT_EQ(manager.FindSubControlByName(root.get(), L"lost"), nullptr);
  // Stock tags never reach the callback.
  EXPECT_EQ(callback.asked, (std::vector<std::wstring>{L"Fancy", L"Nobody", L"Shared"}));
  EXPECT_EQ(group_creator.asked, (std::vector<std::wstring>{L"Nobody", L"Shared"}));
  system->UnregisterControlCreator(&group_creator);
  EXPECT_EQ(system->GetControlCreator(L"g"), nullptr);
}

TEST_F(BuilderTest, NestedChildSkinsAreBuiltWhenAttachedWithCustomControlsAtEveryDepth) {
  WriteSkin(
      L"g", "outer.xml",
      R"(<VerticalLayout name="outer"><ChildSkin name="inner_host" xmlfile="inner.xml" /></VerticalLayout>)");
  WriteSkin(L"g", "inner.xml",
            R"(<VerticalLayout name="inner"><Fancy name="deep" /></VerticalLayout>)");
  // Built directly instead of through Show so that the Fancy creator is in place before
  // CreateTopLevel builds the nested child skins.
  TestWindow* window = new TestWindow(
      L"<Window><VerticalLayout><ChildSkin name=\"host\" xmlfile=\"outer.xml\"/>"
      L"<ChildSkin name=\"empty\" xmlfile=\"\"/></VerticalLayout></Window>",
      L"g");
  windows_.emplace_back(window);
  window->creators[L"Fancy"] = [] { return new FancyUI; };
  ASSERT_TRUE(window->CreateTopLevel());
  auto* deep = window->Find<FancyUI>(L"deep");
  ASSERT_NE(deep, nullptr);
  // A custom control two child skins deep is initialised exactly once.
  EXPECT_EQ(deep->inits, 1);
  EXPECT_EQ(deep->GetParent()->GetName(), L"inner");
  // An empty xmlfile leaves the host as an empty container instead of failing the build.
  EXPECT_EQ(window->Find<DuiLib::CContainerUI>(L"empty")->GetCount(), 0);
}

TEST_F(BuilderTest, ControlsBuiltWithoutAWindowAreInitialisedWhenAddedToOne) {
  TestWindow* window = Show(L"<Window size=\"100,100\"><VerticalLayout name=\"box\"/></Window>");
  window->creators[L"Fancy"] = [] { return new FancyUI; };
  DuiLib::CDialogBuilder builder;
  // No parent is given, so the fragment is built but not yet attached to the window's tree.
  CControlUI* fragment = builder.Create(L"<HorizontalLayout><Fancy name=\"f\"/></HorizontalLayout>",
                                        nullptr, window, window->GetPaintManager());
  ASSERT_TRUE(fragment);
  auto* fancy =
      static_cast<FancyUI*>(window->GetPaintManager()->FindSubControlByName(fragment, L"f"));
  // Until the fragment is added, its controls are neither initialised nor findable by name through
  // the manager.
  EXPECT_EQ(fancy->inits, 0);
  EXPECT_EQ(window->GetPaintManager()->FindControl(L"f"), nullptr);
  window->Find<DuiLib::CContainerUI>(L"box")->Add(fragment);
  EXPECT_EQ(fancy->inits, 1);
  EXPECT_EQ(window->GetPaintManager()->FindControl(L"f"), fancy);
}

TEST_F(BuilderTest, AFragmentBuiltIntoAnAttachedParentIsInitialisedAfterItsAttributes) {
  TestWindow* window = Show(
      L"<Window size=\"100,100\"><VerticalLayout name=\"box\"><Label name=\"old\"/>"
      L"</VerticalLayout></Window>");
  window->creators[L"Fancy"] = [] { return new FancyUI; };
  auto* box = window->Find<DuiLib::CContainerUI>(L"box");
  DuiLib::CDialogBuilder builder;
  // Passing box as the parent attaches the fragment at once, after the existing old label.
  CControlUI* fragment = builder.Create(L"<Fancy name=\"row\" height=\"20\"/>", nullptr, window,
                                        window->GetPaintManager(), box);
  ASSERT_TRUE(fragment);
  EXPECT_EQ(box->GetItemIndex(fragment), 1);
  auto* fancy = static_cast<FancyUI*>(fragment);
  // Initialisation runs once and only after attributes, so the name is already set and the height
  // is applied.
  EXPECT_EQ(fancy->inits, 1);
  EXPECT_TRUE(fancy->named_at_init);
  EXPECT_EQ(fragment->GetFixedHeight(), 20);
}

TEST_F(BuilderTest, AStyleSetByCodeOnAControlWithoutWindowComesFromTheNewestSkin) {
  TestWindow* window = Show(
      L"<Window><Style name=\"Tab\" value='height=\"70\" textcolor=\"#FF999999\" group=\"main\"'/>"
      L"<HorizontalLayout name=\"bar\"><Option name=\"first\" group=\"main\" selected=\"true\"/>"
      L"</HorizontalLayout></Window>",
      L"styles");
  // This option has no window; the style lookup goes to the skin shown most recently, which
  // defines Tab.
  auto* option = new DuiLib::COptionUI;
  option->SetAttribute(L"style", L"Tab");
  option->SetAttribute(L"textcolor", L"#FF123456");
  EXPECT_EQ(option->GetFixedHeight(), 70);
  // textcolor comes after the style in call order, so it overrides the style's grey while the
  // style's height stays.
  EXPECT_EQ(option->GetTextColor(), 0xFF123456u) << "attributes apply in order";
  window->Find<DuiLib::CContainerUI>(L"bar")->Add(option);
  // Attached, it joins the window's option group.
  option->Selected(true);
  EXPECT_FALSE(window->Find<DuiLib::COptionUI>(L"first")->IsSelected());
}

TEST_F(BuilderTest, WithoutAParentOnlyTheFirstRootIsKept) {
  // Later roots are freed (the leak checker fails the test otherwise),
  // whether they stand alone or come inside a further "Window".
  const wchar_t* const skins[] = {
      L"<Window><Label name=\"a\"/></Window><Window><HorizontalLayout><Label name=\"b\"/>"
      L"</HorizontalLayout></Window>",
      L"<Label name=\"a\"/><Window><Label name=\"b\"/></Window>",
      L"<Window><Label name=\"a\"/><Label name=\"b\"/></Window>",
  };
  for (const wchar_t* skin : skins) {
    SCOPED_TRACE(base::WideToUTF8(skin));
    DuiLib::CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.Create(skin));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), L"a");
  }
}

TEST_F(BuilderTest, BrokenOrMissingSkinsBuildNothing) {
  DuiLib::CDialogBuilder builder;
  // The Label is never closed, so parsing fails, nothing is built and an error message is kept.
  EXPECT_EQ(builder.Create(L"<VerticalLayout><Label></VerticalLayout>"), nullptr);
  EXPECT_FALSE(builder.GetLastError().empty());
  EXPECT_EQ(builder.Create(L"missing.xml"), nullptr);
  TestWindow window(L"missing.xml");
  // Creating a window whose skin file is missing returns null.
  EXPECT_EQ(window.CreateTopLevel(), nullptr) << "a window without its skin is refused";
}

}  // namespace
}  // namespace zl::test
