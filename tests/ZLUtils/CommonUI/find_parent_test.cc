// Finding the nearest ancestor of a control by its class name.
#include <gtest/gtest.h>

#include <memory>

#include "ZLUtils/ComDef.h"
#include "platform/skindo/core/dialog_builder.h"
#include "platform/skindo/core/paint_manager.h"

namespace {

// The search starts at the parent, so the button never matches itself; the inner VerticalLayout is
// found before the outer one; class names compare case-sensitively; and the root or a null control
// gives null.
TEST(FindParentControlByClassTest, WalksUpFromTheParentAndMatchesExactly) {
  DuiLib::CPaintManagerUI manager;
  DuiLib::CDialogBuilder builder;
  // No creator is passed because every tag in this skin is a stock control.
  std::unique_ptr<DuiLib::CControlUI> root(builder.Create(
      L"<VerticalLayout name=\"outer\"><HorizontalLayout name=\"row\"><VerticalLayout "
      L"name=\"inner\"><Button name=\"b\"/></VerticalLayout></HorizontalLayout></VerticalLayout>",
      nullptr, nullptr, &manager));
  ASSERT_TRUE(root);
  DuiLib::CControlUI* button = manager.FindSubControlByName(root.get(), L"b");
  ASSERT_TRUE(button);
  EXPECT_EQ(find_parent_control_by_class(button, L"VerticalLayoutUI"),
            manager.FindSubControlByName(root.get(), L"inner"))
      << "the nearest one";
  EXPECT_EQ(find_parent_control_by_class(button, L"HorizontalLayoutUI"),
            manager.FindSubControlByName(root.get(), L"row"));
  EXPECT_EQ(find_parent_control_by_class(button, L"ButtonUI"), nullptr) << "never itself";
  EXPECT_EQ(find_parent_control_by_class(button, L"verticallayoutui"), nullptr);
  EXPECT_EQ(find_parent_control_by_class(root.get(), L"VerticalLayoutUI"), nullptr);
  EXPECT_EQ(find_parent_control_by_class(nullptr, L"VerticalLayoutUI"), nullptr);
}

}  // namespace
