// The subtitle and image editors and their pop-ups on a real workspace,
// driven through the headless window layer as a user would.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <filesystem>

#include "ZLMV/PageSubtitleEditor.h"
#include "ZLMV/UI/HSLColorPickerUI.h"
#include "ZLMV/UI/ImageEditUI.h"
#include "ZLMV/UI/TextOnImageUI.h"
#include "ZLMV/UI/ValueSliderUI.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/combo.h"
#include "platform/skindo/controls/edit.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMV/dialogs/dialog_fixture.h"

namespace zl::test {
namespace {

constexpr int kPhoto1 = 300;
constexpr int kPhoto2 = 301;

const wchar_t* const kAnchorOptions[] = {
    L"option_center",     L"option_topleft",     L"option_topright",
    L"option_bottomleft", L"option_bottomright", L"option_left",
    L"option_top",        L"option_right",       L"option_bottom"};

template <typename T>
T* Control(HWND hwnd, const wchar_t* name) {
  return dynamic_cast<T*>(UiDriver::FindControl(hwnd, name));
}

TextOnImageUI* EditPic(HWND hwnd) { return Control<TextOnImageUI>(hwnd, L"label_editpic"); }

POINT Centre(const Orvo::SkRect& rect) {
  return POINT{int((rect.fLeft + rect.fRight) / 2), int((rect.fTop + rect.fBottom) / 2)};
}

// Replaces the text of an edit box as a user would: click, select all, type.
void Retype(HWND hwnd, const wchar_t* name, const std::wstring& text) {
  ASSERT_TRUE(UiDriver::Click(hwnd, name));
  UiDriver::PressKey(hwnd, 'A', MK_CONTROL);
  if (text.empty())
    UiDriver::PressKey(hwnd, VK_BACK);
  else
    UiDriver::TypeText(hwnd, text);
}

std::vector<bool> AnchorsSelected(HWND hwnd) {
  std::vector<bool> selected;
  for (const wchar_t* name : kAnchorOptions)
    selected.push_back(Control<DuiLib::COptionUI>(hwnd, name)->IsSelected());
  return selected;
}

MVSubtitle Subtitle(const std::string& text, std::wstring face = L"黑体") {
  MVSubtitle subtitle;
  subtitle.text = text;
  subtitle.fontName = std::move(face);
  subtitle.fontSize = 40;
  subtitle.color = 0xFFFFFF00;
  return subtitle;
}

class SubtitleEditorTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    PageSubtitleEditor::setLastSubtitleColor(0);
  }
};

TEST_F(SubtitleEditorTest, AddTypeStyleAnchorDragAndSave) {
  uint32_t chosen = 0;
  RECT pickerAt{};
  POINT pickerExpected{};
  const int result = EditSubtitles(kPhoto2, [&](HWND editor) {
    UiDriver::PumpUntilIdle();
    // Nothing to edit yet: the controls wait for a subtitle.
    EXPECT_FALSE(Control<DuiLib::CEditUI>(editor, L"edit_subtitle")->IsEnabled());
    TextOnImageUI* picture = EditPic(editor);
    ASSERT_TRUE(picture && picture->HasPicture());
    // The 320 x 180 scene fits the 600 x 338 place: not enlarged.
    EXPECT_EQ(picture->GetWidth(), kSceneWidth);
    EXPECT_EQ(picture->GetHeight(), kSceneHeight);

    ASSERT_TRUE(UiDriver::Click(editor, L"btn_add"));
    UiDriver::PumpUntilIdle();
    EXPECT_TRUE(Control<DuiLib::CEditUI>(editor, L"edit_subtitle")->IsEnabled());
    EXPECT_EQ(Control<DuiLib::CEditUI>(editor, L"edit_subtitle")->GetText(), L"请输入字幕");
    EXPECT_EQ(Control<DuiLib::CEditUI>(editor, L"font_size")->GetText(), L"48");
    EXPECT_EQ(Control<DuiLib::CComboUI>(editor, L"combo_font_name")->GetText(), L"宋体");

    Retype(editor, L"edit_subtitle", L"你好 MV");
    ASSERT_TRUE(UiDriver::SelectComboItem(editor, L"combo_font_name", 3));

    // The colour pop-up opens at the button's left edge, 4 pixels below it.
    auto* colourButton = Control<DuiLib::CButtonUI>(editor, L"btn_font_color");
    ASSERT_TRUE(UiDriver::Click(editor, L"btn_font_color"));
    ASSERT_TRUE(UiDriver::PumpUntil([] { return ColorPicker() != nullptr; }));
    const HWND popup = ColorPicker();
    ::GetWindowRect(popup, &pickerAt);
    pickerExpected = POINT{colourButton->GetPos().left, colourButton->GetPos().bottom + 4};
    ::ClientToScreen(editor, &pickerExpected);
    auto* picker = Control<HSLColorPickerUI>(popup, L"picker");
    ASSERT_TRUE(picker);
    UiDriver::PumpUntilIdle();
    // Half lightness on the bar, then a click in the square.
    ASSERT_TRUE(UiDriver::ClickAt(popup, Centre(picker->bar())));
    const Orvo::SkRect area = picker->area();
    ASSERT_TRUE(UiDriver::ClickAt(popup, POINT{int(area.fLeft + area.width() * 0.6f),
                                               int(area.fTop + area.height() * 0.2f)}));
    chosen = picker->GetColor();
    EXPECT_EQ(colourButton->GetBkColor(), chosen);
    UiDriver::Deactivate();
    EXPECT_TRUE(UiDriver::PumpUntil([popup] { return !::IsWindow(popup); }));

    // Size 64 from the slider pop-up, which opens 6 pixels below "font_size".
    ASSERT_TRUE(UiDriver::Click(editor, L"btn_font_size"));
    ASSERT_TRUE(UiDriver::PumpUntil([] { return FontSizePopup() != nullptr; }));
    const HWND sizes = FontSizePopup();
    UiDriver::PumpUntilIdle();
    auto* slider = Control<ValueSliderUI>(sizes, L"font_size");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->GetValue(), 48);
    const RECT track = slider->GetPos();
    int x = track.left;
    while (x < track.right && slider->ValueAt(x) < 64) ++x;
    ASSERT_TRUE(UiDriver::ClickAt(sizes, POINT{x, (track.top + track.bottom) / 2}));
    EXPECT_EQ(Control<DuiLib::CEditUI>(editor, L"font_size")->GetText(), L"64");
    UiDriver::Deactivate();
    EXPECT_TRUE(UiDriver::PumpUntil([sizes] { return !::IsWindow(sizes); }));

    ASSERT_TRUE(UiDriver::Click(editor, L"option_bottom"));
    UiDriver::PumpUntilIdle();
    const TextOnImageUI::SubtitleItem& item = picture->items().at(0);
    EXPECT_EQ(item.subtitle.anchor, 8);
    EXPECT_FLOAT_EQ(item.rect.fBottom, picture->pictureRect().fBottom);

    // A drag frees the position and clears the anchor options.
    const POINT from = Centre(item.rect);
    ASSERT_TRUE(UiDriver::Drag(editor, from, POINT{from.x - 20, from.y - 50}));
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(picture->items().at(0).subtitle.anchor, 9);
    EXPECT_EQ(AnchorsSelected(editor), std::vector<bool>(9, false));
    UiDriver::SaveScreenshot(editor, ShotPath("subtitle_editor.png"));
    ASSERT_TRUE(UiDriver::Click(editor, L"btn_save"));
  });
  EXPECT_EQ(result, PageSubtitleEditor::kResultSaved);
  EXPECT_EQ(pickerAt.left, pickerExpected.x);
  EXPECT_EQ(pickerAt.top, pickerExpected.y);

  std::vector<MVSubtitle> stored;
  ASSERT_TRUE(workspace().getSubtitles(kPhoto2, &stored));
  ASSERT_EQ(stored.size(), 1u);
  const MVSubtitle& subtitle = stored[0];
  EXPECT_EQ(subtitle.text, "你好 MV");
  EXPECT_EQ(subtitle.fontName, L"黑体");
  EXPECT_EQ(subtitle.fontSize, 64);
  EXPECT_EQ(subtitle.color, chosen);
  EXPECT_NE(chosen, 0xFFFFFFFFu);
  EXPECT_EQ(subtitle.anchor, 9);
  // Dragged up and left from the bottom centre: inside the picture.
  EXPECT_GT(subtitle.relX, 0.f);
  EXPECT_LT(subtitle.relX, 0.5f);
  EXPECT_GT(subtitle.relY, 0.f);
  EXPECT_LT(subtitle.relY, 0.9f);
  EXPECT_EQ(PageSubtitleEditor::lastSubtitleColor(), chosen);
  // Saved with the project.
  Json::Value project;
  ASSERT_TRUE(Json::Reader().parse(SavedProject(), project));
  const Json::Value& saved = project["photos"][1]["subtitles"][0];
  EXPECT_EQ(saved["text"].asString(), "你好 MV");
  EXPECT_EQ(saved["anchor"].asInt(), 9);
  // The other photos keep no subtitles.
  ASSERT_TRUE(workspace().getSubtitles(kPhoto1, &stored));
  EXPECT_TRUE(stored.empty());
}

TEST_F(SubtitleEditorTest, TypedSizesAreClampedAndNewOnesStartAtFortyEight) {
  ASSERT_TRUE(workspace().setSubtitles(kPhoto1, {Subtitle("a")}));
  std::vector<MVSubtitle> edited;
  EditSubtitles(
      kPhoto1,
      [&](HWND editor) {
        auto* size = Control<DuiLib::CEditUI>(editor, L"font_size");
        struct Row {
          const wchar_t* typed;
          const wchar_t* shown;
          int stored;
        };
        // Too large: rewritten at once. Too small: stored as 8 at once and
        // rewritten when the box loses the focus (it may be the first digit).
        for (const Row& row :
             {Row{L"200", L"128", 128}, Row{L"3", L"8", 8}, Row{L"64", L"64", 64}}) {
          SCOPED_TRACE(row.typed);
          Retype(editor, L"font_size", row.typed);
          UiDriver::Click(editor, L"edit_subtitle");
          EXPECT_EQ(size->GetText(), row.shown);
          EXPECT_EQ(EditPic(editor)->items()[0].subtitle.fontSize, row.stored);
        }
        // A new subtitle with 20 in the box gets 48; it takes the current face.
        Retype(editor, L"font_size", L"20");
        ASSERT_TRUE(UiDriver::Click(editor, L"btn_add"));
        EXPECT_EQ(EditPic(editor)->items().size(), 2u);
        EXPECT_EQ(EditPic(editor)->selected(), 1);
        EXPECT_EQ(size->GetText(), L"48");
        UiDriver::Click(editor, L"btn_save");
      },
      &edited);
  ASSERT_EQ(edited.size(), 2u);
  EXPECT_EQ(edited[0].fontSize, 20);
  EXPECT_EQ(edited[1].fontSize, 48);
  EXPECT_EQ(edited[1].fontName, L"黑体");
  EXPECT_EQ(edited[1].text, "请输入字幕");
}

TEST_F(SubtitleEditorTest, SwitchesKeepTheCurrentSubtitleOnItsEntry) {
  // An empty subtitle before the one clicked: dropped at the switch, and the
  // clicked one stays current (it was past the end of the shortened list).
  MVSubtitle odd = Subtitle("b", L"NoSuchFace");
  odd.anchor = 4;
  ASSERT_TRUE(workspace().setSubtitles(kPhoto1, {Subtitle("a"), Subtitle(""), odd}));
  std::vector<MVSubtitle> edited;
  EditSubtitles(
      kPhoto1,
      [&](HWND editor) {
        UiDriver::PumpUntilIdle();
        TextOnImageUI* picture = EditPic(editor);
        ASSERT_EQ(picture->items().size(), 2u);  // the empty one is gone at once
        ASSERT_TRUE(UiDriver::ClickAt(editor, Centre(picture->items()[1].rect)));
        EXPECT_EQ(picture->selected(), 1);
        EXPECT_EQ(Control<DuiLib::CEditUI>(editor, L"edit_subtitle")->GetText(), L"b");
        // A face not offered is shown and stored as the first one.
        EXPECT_EQ(Control<DuiLib::CComboUI>(editor, L"combo_font_name")->GetText(), L"宋体");
        EXPECT_TRUE(Control<DuiLib::COptionUI>(editor, L"option_bottomright")->IsSelected());
        // Nudged: free position, no option.
        UiDriver::PressKey(editor, VK_LEFT);
        EXPECT_EQ(picture->items()[1].subtitle.anchor, 9);
        EXPECT_EQ(AnchorsSelected(editor), std::vector<bool>(9, false));
        // An option puts it back.
        ASSERT_TRUE(UiDriver::Click(editor, L"option_topleft"));
        UiDriver::PumpUntilIdle();
        EXPECT_FLOAT_EQ(picture->items()[1].rect.fLeft, picture->pictureRect().fLeft);
        // Its delete button: gone, nothing selected, controls off.
        UiDriver::PumpUntilIdle();
        ASSERT_TRUE(UiDriver::ClickAt(editor, Centre(picture->deleteButton())));
        EXPECT_EQ(picture->items().size(), 1u);
        EXPECT_EQ(picture->selected(), -1);
        EXPECT_FALSE(Control<DuiLib::CComboUI>(editor, L"combo_font_name")->IsEnabled());
        UiDriver::Click(editor, L"btn_save");
      },
      &edited);
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_EQ(edited[0].text, "a");
}

TEST_F(SubtitleEditorTest, CancelKeepsTheWorkspacesSubtitles) {
  const std::vector<MVSubtitle> before = {Subtitle("a"), Subtitle("b")};
  ASSERT_TRUE(workspace().setSubtitles(kPhoto1, before));
  const std::string saved = SavedProject();
  for (const wchar_t* button : {L"btn_cancel", L"closebtn"}) {
    SCOPED_TRACE(button);
    const int result = EditSubtitles(kPhoto1, [&](HWND editor) {
      UiDriver::PumpUntilIdle();
      Retype(editor, L"edit_subtitle", L"changed");
      UiDriver::ClickAt(editor, Centre(EditPic(editor)->items()[1].rect));
      UiDriver::Click(editor, L"option_top");
      UiDriver::Click(editor, L"btn_add");
      UiDriver::Click(editor, button);
    });
    EXPECT_EQ(result, PageSubtitleEditor::kResultCancelled);
    std::vector<MVSubtitle> after;
    ASSERT_TRUE(workspace().getSubtitles(kPhoto1, &after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(SavedProject(), saved);
  }
}

TEST_F(SubtitleEditorTest, PopUpValuesAfterTheEditorClosedAreDropped) {
  ASSERT_TRUE(workspace().setSubtitles(kPhoto1, {Subtitle("a")}));
  HWND popup = nullptr;
  std::vector<MVSubtitle> edited;
  EditSubtitles(
      kPhoto1,
      [&](HWND editor) {
        ASSERT_TRUE(UiDriver::Click(editor, L"btn_font_color"));
        ASSERT_TRUE(UiDriver::PumpUntil([] { return ColorPicker() != nullptr; }));
        popup = ColorPicker();
        UiDriver::Close(editor, PageSubtitleEditor::kResultCancelled);
      },
      &edited);
  UiDriver::PumpUntilIdle();
  // Whether or not the pop-up outlived the editor, a pick now reaches no
  // editor: no crash (ASan), and the edited list is as it was.
  if (::IsWindow(popup)) {
    auto* picker = Control<HSLColorPickerUI>(popup, L"picker");
    UiDriver::PumpUntilIdle();
    ASSERT_TRUE(UiDriver::ClickAt(popup, Centre(picker->area())));
    UiDriver::Deactivate();
    UiDriver::PumpUntil([popup] { return !::IsWindow(popup); });
  }
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_EQ(edited[0].color, 0xFFFFFF00u);
  EXPECT_EQ(PageSubtitleEditor::lastSubtitleColor(), 0u);
}

TEST_F(SubtitleEditorTest, NoSceneSizeOrPictureStillEditsWithoutNaN) {
  for (const bool withPicture : {true, false}) {
    SCOPED_TRACE(withPicture);
    std::vector<MVSubtitle> subtitles = {Subtitle("a")};
    subtitles[0].anchor = 3;
    UiDriver::WhenWindow(SubtitleEditor, [](HWND editor) {
      UiDriver::PumpUntilIdle();
      UiDriver::Click(editor, L"btn_add");
      UiDriver::PumpUntilIdle();
      UiDriver::Click(editor, L"option_center");
      UiDriver::PumpUntilIdle();
      UiDriver::Click(editor, L"btn_save");
    });
    auto* page = new PageSubtitleEditor(
        &subtitles, 0, 0,
        withPicture ? PageSubtitleEditor::PictureOf(workspace(), kPhoto1) : nullptr);
    EXPECT_EQ(op_->ShowModal(L"ZLMV", L"wnd_subtitle_editor.xml", page), 1);
    ASSERT_EQ(subtitles.size(), 2u);
    for (const MVSubtitle& subtitle : subtitles) {
      EXPECT_TRUE(std::isfinite(subtitle.relX));
      EXPECT_TRUE(std::isfinite(subtitle.relY));
    }
  }
}

TEST_F(SubtitleEditorTest, ThePictureIsSharedNotFreedByTheDialog) {
  trimora::PicturePtr picture = PageSubtitleEditor::PictureOf(workspace(), kPhoto2);
  ASSERT_TRUE(picture);
  const long before = picture.use_count();
  std::vector<MVSubtitle> subtitles;
  UiDriver::WhenWindow(SubtitleEditor, [&](HWND editor) {
    EXPECT_GT(picture.use_count(), before);  // the control holds it too
    UiDriver::Click(editor, L"btn_cancel");
  });
  auto* page = new PageSubtitleEditor(&subtitles, kSceneWidth, kSceneHeight, picture);
  EXPECT_EQ(op_->ShowModal(L"ZLMV", L"wnd_subtitle_editor.xml", page), 2);
  EXPECT_EQ(picture.use_count(), before);
  EXPECT_EQ(picture->PixelAt(0, 0), kGreen);
  // No entry, no picture.
  EXPECT_FALSE(PageSubtitleEditor::PictureOf(workspace(), 310));
  EXPECT_FALSE(PageSubtitleEditor::PictureOf(workspace(), 5));
}

class ImageEditorTest : public DialogTest {};

TEST_F(ImageEditorTest, TurnThenCropToTheTopHalf) {
  MVPhoto edited;
  const int result = EditPhoto(
      0,
      [&](HWND editor) {
        UiDriver::PumpUntilIdle();
        auto* edit = Control<ImageEditUI>(editor, L"img_editor");
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->SizeText(), L"200x100");
        ASSERT_TRUE(UiDriver::Click(editor, L"btn_rotate_clockwise"));
        UiDriver::PumpUntilIdle();
        EXPECT_EQ(edit->SizeText(), L"100x200");
        const Orvo::SkRect frame = edit->frame();
        const POINT bottom{int((frame.fLeft + frame.fRight) / 2), int(frame.fBottom) - 1};
        const POINT half{bottom.x, int(frame.fTop + frame.height() / 2)};
        ASSERT_TRUE(UiDriver::Drag(editor, bottom, half));
        UiDriver::PumpUntilIdle();
        EXPECT_NEAR(edit->frame().height(), frame.height() / 2, 2);
        // The label follows: the full width, half the turned height.
        const std::wstring size = edit->SizeText();
        EXPECT_EQ(size.rfind(L"100x", 0), 0u) << size;
        EXPECT_NEAR(std::stoi(size.substr(4)), 100, 2) << size;
        UiDriver::SaveScreenshot(editor, ShotPath("image_editor.png"));
        ASSERT_TRUE(UiDriver::Click(editor, L"btn_ok"));
      },
      &edited);
  EXPECT_EQ(result, 1);
  MVPhoto stored;
  ASSERT_TRUE(workspace().getPhoto(0, &stored));
  EXPECT_EQ(stored.rotation, 90);
  EXPECT_EQ(stored.cropX, 0);
  EXPECT_EQ(stored.cropY, 0);
  EXPECT_EQ(stored.cropWidth, 100);
  EXPECT_NEAR(stored.cropHeight, 100, 2);
}

}  // namespace
}  // namespace zl::test
