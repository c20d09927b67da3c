// The subtitle and image editors and their pop-ups on a real workspace,
// driven through the headless window layer as a user would.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "ZLMV/PageColorPicker.h"
#include "ZLMV/PageFontSize.h"
#include "ZLMV/PageMV.h"
#include "ZLMV/PageSubtitleEditor.h"
#include "ZLMV/PluginWorkspace.h"
#include "ZLMV/UI/HSLColorPickerUI.h"
#include "ZLMV/UI/ImageEditUI.h"
#include "ZLMV/UI/TextOnImageUI.h"
#include "ZLMV/UI/TimelineUI.h"
#include "ZLMV/UI/ValueSliderUI.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/combo.h"
#include "platform/skindo/controls/edit.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/resource_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/trimora/scene_script.h"
#include "tests/ZLMV/dialogs/dialog_fixture.h"
#include "tests/platform/trimora/trimora_test_util.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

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
    OpenWorkspace();
    PageSubtitleEditor::setLastSubtitleColor(0);
  }
};

// Opens a pop-up of the editor with its button; the pop-up's window, painted
// once, or null.
HWND OpenPopUp(HWND editor, const wchar_t* button, HWND (*find)()) {
  if (!UiDriver::Click(editor, button) ||
      !UiDriver::PumpUntil([find] { return find() != nullptr; }))
    return nullptr;
  UiDriver::PumpUntilIdle();
  return find();
}

// What a user does in the editor of a photo without subtitles: adds one,
// types "你好 MV", picks "黑体", a colour in the colour pop-up (which closes on
// deactivation), 64 in the size pop-up, the bottom anchor, then drags it.
struct Styled {
  uint32_t colour = 0;
  RECT pickerAt{};
  POINT pickerExpected{};
};

void AddStyledSubtitle(HWND editor, Styled* styled) {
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
  const HWND popup = OpenPopUp(editor, L"btn_font_color", DialogTest::ColorPicker);
  ASSERT_TRUE(popup);
  ::GetWindowRect(popup, &styled->pickerAt);
  styled->pickerExpected = POINT{colourButton->GetPos().left, colourButton->GetPos().bottom + 4};
  ::ClientToScreen(editor, &styled->pickerExpected);
  auto* picker = Control<HSLColorPickerUI>(popup, L"picker");
  ASSERT_TRUE(picker);
  // Half lightness on the bar, then a click in the square.
  ASSERT_TRUE(UiDriver::ClickAt(popup, Centre(picker->bar())));
  const Orvo::SkRect area = picker->area();
  ASSERT_TRUE(UiDriver::ClickAt(
      popup, POINT{int(area.fLeft + area.width() * 0.6f), int(area.fTop + area.height() * 0.2f)}));
  styled->colour = picker->GetColor();
  EXPECT_EQ(colourButton->GetBkColor(), styled->colour);
  UiDriver::Deactivate();
  EXPECT_TRUE(UiDriver::PumpUntil([popup] { return !::IsWindow(popup); }));

  // Size 64 from the slider pop-up, which opens 6 pixels below "font_size".
  const HWND sizes = OpenPopUp(editor, L"btn_font_size", DialogTest::FontSizePopup);
  ASSERT_TRUE(sizes);
  RECT sizesAt{};
  ::GetWindowRect(sizes, &sizesAt);
  const RECT box = Control<DuiLib::CEditUI>(editor, L"font_size")->GetPos();
  POINT sizesExpected{box.left, box.bottom + 6};
  ::ClientToScreen(editor, &sizesExpected);
  EXPECT_EQ(sizesAt.left, sizesExpected.x);
  EXPECT_EQ(sizesAt.top, sizesExpected.y);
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
}

TEST_F(SubtitleEditorTest, AddTypeStyleAnchorDragAndSave) {
  Styled styled;
  const int result = EditSubtitles(kPhoto2, [&](HWND editor) {
    AddStyledSubtitle(editor, &styled);
    UiDriver::SaveScreenshot(editor, ShotPath("subtitle_editor.png"));
    UiDriver::Click(editor, L"btn_save");
  });
  const uint32_t chosen = styled.colour;
  EXPECT_EQ(styled.pickerAt.left, styled.pickerExpected.x);
  EXPECT_EQ(styled.pickerAt.top, styled.pickerExpected.y);
  EXPECT_EQ(result, PageSubtitleEditor::kResultSaved);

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

// Every shipped theme's title, opened in the editor and saved untouched,
// keeps its face: the list shows it and "保存" stores it.
TEST_F(SubtitleEditorTest, AThemesTitleSavedUntouchedKeepsItsFace) {
  // The workspace reads the templates it offers when it opens.
  std::map<std::string, std::vector<MVSubtitle>> titles;
  for (const auto& entry : fs::directory_iterator(StageDir() / "data" / "template")) {
    const std::string name = entry.path().filename().string();
    trimora::SceneScript script;
    std::string error;
    ASSERT_TRUE(script.Load((entry.path() / "template.lua").string(), &error)) << error;
    if (!script.params().titleSubtitles.empty()) titles[name] = script.params().titleSubtitles;
    fs::copy(entry.path(), data_ / "template" / name, fs::copy_options::recursive);
  }
  EXPECT_EQ(titles.size(), 3u);

  for (const auto& [name, theme] : titles) {
    SCOPED_TRACE(name);
    // A new project on the test template, changed to the theme.
    workspace().destroyPlayer();
    fs::remove(SaveFile());
    OpenWorkspace();
    ASSERT_TRUE(workspace().applyTemplate(base::UTF8ToWide(name)));
    std::vector<MVSubtitle> title;
    ASSERT_TRUE(UiDriver::PumpUntil(
        [&] { return workspace().getSubtitles(kTitleEntryId, &title) && title == theme; }));

    std::wstring shown;
    EXPECT_EQ(EditSubtitles(kTitleEntryId,
                            [&](HWND editor) {
                              shown =
                                  Control<DuiLib::CComboUI>(editor, L"combo_font_name")->GetText();
                              ASSERT_TRUE(UiDriver::Click(editor, L"btn_save"));
                            }),
              PageSubtitleEditor::kResultSaved);
    EXPECT_EQ(base::WideToUTF8(shown), base::WideToUTF8(theme[0].fontName));
    ASSERT_TRUE(workspace().getSubtitles(kTitleEntryId, &title));
    ASSERT_EQ(title.size(), theme.size());
    for (std::size_t i = 0; i < theme.size(); ++i)
      EXPECT_EQ(base::WideToUTF8(title[i].fontName), base::WideToUTF8(theme[i].fontName));
    Json::Value project;
    ASSERT_TRUE(Json::Reader().parse(SavedProject(), project));
    EXPECT_EQ(project["title"]["subtitles"][0]["fontName"].asString(),
              base::WideToUTF8(theme[0].fontName));
  }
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
        popup = OpenPopUp(editor, L"btn_font_color", ColorPicker);
        ASSERT_TRUE(popup);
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

TEST_F(SubtitleEditorTest, PopUpCallbacksOutlivingTheEditorReachNothing) {
  std::vector<MVSubtitle> subtitles = {Subtitle("a")};
  auto* page = new PageSubtitleEditor(&subtitles, kSceneWidth, kSceneHeight, nullptr);
  PageColorPicker::Callback colour;
  PageFontSize::Callback size;
  UiDriver::WhenWindow(SubtitleEditor, [&](HWND editor) {
    // What the pop-ups get; while the editor lives they apply at once.
    colour = page->ColorReceiver();
    size = page->SizeReceiver();
    size(77);
    EXPECT_EQ(Control<DuiLib::CEditUI>(editor, L"font_size")->GetText(), L"77");
    UiDriver::Click(editor, L"btn_cancel");
  });
  EXPECT_EQ(op_->ShowModal(L"ZLMV", L"wnd_subtitle_editor.xml", page), 2);
  // The editor is gone: later values are dropped (ASan: no use after free).
  colour(static_cast<int>(0xFF123456));
  size(99);
  EXPECT_EQ(subtitles[0].color, 0xFFFFFF00u);
  EXPECT_EQ(subtitles[0].fontSize, 77);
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

TEST_F(SubtitleEditorTest, FontsShrinkWithThePicture) {
  // A 1920 x 1080 scene in the 600 x 338 place: reduced about 3.2 times, so
  // size 48 is drawn at 14 or 15.
  std::vector<MVSubtitle> subtitles = {Subtitle("大")};
  subtitles[0].fontSize = 48;
  UiDriver::WhenWindow(SubtitleEditor, [](HWND editor) {
    UiDriver::PumpUntilIdle();
    const float reduction = EditPic(editor)->reduction();
    EXPECT_NEAR(reduction, 3.2f, 0.01f);
    EXPECT_TRUE(DuiLib::CResourceManager::hasFont(
        L"ZLMV", L"黑体" + std::to_wstring(static_cast<int>(48 / reduction))));
    UiDriver::Click(editor, L"btn_cancel");
  });
  auto* page = new PageSubtitleEditor(&subtitles, 1920, 1080,
                                      PageSubtitleEditor::PictureOf(workspace(), kPhoto2));
  EXPECT_EQ(op_->ShowModal(L"ZLMV", L"wnd_subtitle_editor.xml", page), 2);
}

TEST_F(SubtitleEditorTest, PressOutsideThePickersPartsReportsTheSameColour) {
  ASSERT_TRUE(workspace().setSubtitles(kPhoto1, {Subtitle("a")}));  // yellow
  std::vector<MVSubtitle> edited;
  EditSubtitles(
      kPhoto1,
      [&](HWND editor) {
        const HWND popup = OpenPopUp(editor, L"btn_font_color", ColorPicker);
        ASSERT_TRUE(popup);
        auto* picker = Control<HSLColorPickerUI>(popup, L"picker");
        // Between the square and the bar.
        const POINT gap{int(picker->area().fRight + 8), int(picker->bar().fTop + 20)};
        ASSERT_EQ(picker->HitTest(gap), HSLColorPickerUI::kNone);
        ASSERT_TRUE(UiDriver::ClickAt(popup, gap));
        EXPECT_EQ(picker->hsl().hue, RGBToHSL(0xFF, 0xFF, 0).hue);
        EXPECT_EQ(Control<DuiLib::CButtonUI>(editor, L"btn_font_color")->GetBkColor(),
                  picker->GetColor());
        UiDriver::Deactivate();
        UiDriver::PumpUntil([popup] { return !::IsWindow(popup); });
        UiDriver::Click(editor, L"btn_save");
      },
      &edited);
  ASSERT_EQ(edited.size(), 1u);
  // Yellow as the picker computes it back (channels truncated).
  EXPECT_EQ(edited[0].color, HSLToRGB(1.0 / 6, 1, 0.5));
}

class ImageEditorTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    OpenWorkspace();
  }
};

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

// The rest of the user's journey in the real editor page: a subtitle on
// photo 2, photo 1 turned and cropped, then the video, checked frame by frame.
class JourneyTest : public DialogTest {
 protected:
  static HWND Editor() { return UiDriver::FindWindowByTitle(L"page_mv.xml"); }
  static HWND OutputDialog() { return UiDriver::FindWindowByTitle(L"wnd_mv_output_select.xml"); }

  // Pixels of the frame at `seconds` whose colour lies within `tolerance` of
  // `colour`, in the rectangle [left, right) x [top, bottom) of the scene.
  int CountNear(const std::string& rgb, uint32_t colour, int left, int top, int right, int bottom,
                int tolerance = 60) {
    int count = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, kSceneHeight); ++y)
      for (int x = std::max(left, 0); x < std::min(right, kSceneWidth); ++x) {
        const std::size_t at = (std::size_t(y) * kSceneWidth + x) * 3;
        if (rgb.size() < at + 3) return count;
        const uint32_t pixel = 0xFF000000u | uint32_t(uint8_t(rgb[at])) << 16 |
                               uint32_t(uint8_t(rgb[at + 1])) << 8 | uint8_t(rgb[at + 2]);
        if (trimora_test::NearColour(pixel, colour, tolerance)) ++count;
      }
    return count;
  }
};

// A point of the timeline's element `index` where its subtitle button lies.
std::optional<POINT> SubtitleButton(TimelineUI* timeline, int index) {
  const RECT rect = timeline->ElementRect(index);
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x)
      if (timeline->HitTest(POINT{x, y}) == TimelineUI::kRegionSubtitle) return POINT{x + 4, y + 4};
  return std::nullopt;
}

POINT CentreOf(const RECT& rect) {
  return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

TEST_F(JourneyTest, SubtitleRotateCropAndOutput) {
  PageSubtitleEditor::setLastSubtitleColor(0);
  const std::filesystem::path outFolder = dir_.path() / "out";
  std::filesystem::create_directories(outFolder);
  const std::filesystem::path video = outFolder / "journey.mp4";
  Styled styled;
  MVSubtitle saved;
  MVPhoto photo1;
  bool edited = false;
  bool hadSubtitles = false;
  PageMV* mv = nullptr;
  UiDriver::WhenWindow(Editor, [&](HWND page) {
    auto* timeline = Control<TimelineUI>(page, L"timeline");
    ASSERT_TRUE(timeline);
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return timeline->elementCount() == 3; }));
    Workspace* ws = GetPluginWorkspace();
    ASSERT_TRUE(ws);

    // "添加字幕" on photo 2.
    ASSERT_TRUE(UiDriver::ClickAt(page, CentreOf(timeline->ElementRect(1))));
    UiDriver::PumpUntilIdle();
    EXPECT_FALSE(timeline->HasSubtitles(1));
    const std::optional<POINT> button = SubtitleButton(timeline, 1);
    ASSERT_TRUE(button);
    UiDriver::WhenWindow(SubtitleEditor, [&](HWND editor) {
      AddStyledSubtitle(editor, &styled);
      UiDriver::Click(editor, L"btn_save");
    });
    ASSERT_TRUE(UiDriver::ClickAt(page, *button));
    std::vector<MVSubtitle> subtitles;
    ASSERT_TRUE(UiDriver::PumpUntil(
        [&] { return ws->getSubtitles(kPhoto2, &subtitles) && !subtitles.empty(); }));
    saved = subtitles[0];
    UiDriver::PumpUntilIdle();
    hadSubtitles = timeline->HasSubtitles(1);

    // "rotate_pic" on photo 1: one clockwise turn, the bottom up to half.
    ASSERT_TRUE(UiDriver::ClickAt(page, CentreOf(timeline->ElementRect(0))));
    UiDriver::PumpUntilIdle();
    UiDriver::WhenWindow(ImageEditor, [&](HWND editor) {
      UiDriver::PumpUntilIdle();
      auto* edit = Control<ImageEditUI>(editor, L"img_editor");
      ASSERT_TRUE(edit);
      UiDriver::Click(editor, L"btn_rotate_clockwise");
      UiDriver::PumpUntilIdle();
      const Orvo::SkRect frame = edit->frame();
      const POINT bottom{int((frame.fLeft + frame.fRight) / 2), int(frame.fBottom) - 1};
      UiDriver::Drag(editor, bottom, POINT{bottom.x, int(frame.fTop + frame.height() / 2)});
      UiDriver::Click(editor, L"btn_ok");
    });
    ASSERT_TRUE(UiDriver::Click(page, L"rotate_pic"));
    ASSERT_TRUE(ws->getPhoto(0, &photo1));
    UiDriver::PumpUntilIdle();
    edited = timeline->IsEdited(0);
    UiDriver::SaveScreenshot(page, ShotPath("editor_page.png"));

    // The video.
    UiDriver::WhenWindow(OutputDialog, [&](HWND dialog) {
      Control<DuiLib::CControlUI>(dialog, L"output_name")->SetText(L"journey");
      Control<DuiLib::CControlUI>(dialog, L"output_path")
          ->SetText(base::UTF8ToWide(outFolder.string()));
      UiDriver::Click(dialog, L"btn_save");
    });
    ASSERT_TRUE(UiDriver::Click(page, L"output"));
    // Started, then finished.
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return mv->outputting(); }));
    EXPECT_TRUE(
        UiDriver::PumpUntil([&] { return !mv->outputting(); }, base::TimeDelta::FromSeconds(90)));
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(500));
    UiDriver::Close(page, 1);
  });
  const std::list<std::wstring> paths = PhotoPaths();
  mv = new PageMV(std::vector<std::wstring>(paths.begin(), paths.end()));
  const int result = op_->ShowModal(L"ZLMV", L"page_mv.xml", mv);
  if (result == -1) delete mv;
  ASSERT_NE(result, -1);

  // The subtitle as saved, and the timeline's button now reads "编辑字幕".
  EXPECT_EQ(saved.text, "你好 MV");
  EXPECT_EQ(saved.fontName, L"黑体");
  EXPECT_EQ(saved.fontSize, 64);
  EXPECT_EQ(saved.anchor, 9);
  EXPECT_TRUE(hadSubtitles);
  Json::Value project;
  ASSERT_TRUE(Json::Reader().parse(SavedProject(), project));
  EXPECT_EQ(project["photos"][1]["subtitles"][0]["text"].asString(), "你好 MV");
  // Photo 1: turned once, its top half kept; the edited flag shows.
  EXPECT_EQ(photo1.rotation, 90);
  EXPECT_EQ(photo1.cropWidth, 100);
  EXPECT_NEAR(photo1.cropHeight, 100, 2);
  EXPECT_TRUE(edited);

  ASSERT_TRUE(std::filesystem::exists(video));
  // Photo 1 (0..2 s): the red half, turned to the top and cut to it, fills
  // the middle of the scene; uncut, its lower part would be blue.
  const std::string first = trimora_test::FrameRGB(video, 1.0, dir_.path());
  for (const POINT p : {POINT{160, 90}, POINT{160, 30}, POINT{160, 150}, POINT{100, 90}}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(CountNear(first, kRed, p.x, p.y, p.x + 1, p.y + 1, 40), 1);
  }
  // Photo 2 (2..4 s): the subtitle's colour around its place; photo 3 (no
  // subtitle) shows none there, nor does photo 2 far from it.
  const int left = int(saved.relX * kSceneWidth);
  const int top = int(saved.relY * kSceneHeight);
  const std::string second = trimora_test::FrameRGB(video, 3.0, dir_.path());
  const std::string third = trimora_test::FrameRGB(video, 5.0, dir_.path());
  EXPECT_GT(CountNear(second, styled.colour, left, top, left + 200, top + 70), 50);
  EXPECT_EQ(CountNear(third, styled.colour, left, top, left + 200, top + 70), 0);
  EXPECT_EQ(CountNear(second, styled.colour, 0, 0, kSceneWidth, std::max(top - 5, 0)), 0);
}

TEST_F(ImageEditorTest, CancelKeepsThePhoto) {
  MVPhoto before;
  ASSERT_TRUE(workspace().getPhoto(0, &before));
  const std::string saved = SavedProject();
  for (const wchar_t* button : {L"btn_cancel", L"closebtn"}) {
    SCOPED_TRACE(button);
    const int result = EditPhoto(0, [&](HWND editor) {
      UiDriver::PumpUntilIdle();
      UiDriver::Click(editor, L"btn_rotate_anticlockwise");
      UiDriver::PumpUntilIdle();
      const Orvo::SkRect frame = Control<ImageEditUI>(editor, L"img_editor")->frame();
      UiDriver::Drag(editor, POINT{int(frame.fLeft) + 1, int(frame.fTop) + 1},
                     POINT{int(frame.fLeft) + 60, int(frame.fTop) + 60});
      UiDriver::Click(editor, button);
    });
    EXPECT_EQ(result, 2);
    MVPhoto after;
    ASSERT_TRUE(workspace().getPhoto(0, &after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(SavedProject(), saved);
  }
}

TEST_F(JourneyTest, SubtitleMessageForAnEntryWithoutSubtitlesOpensNothing) {
  bool boxShown = false;
  UiDriver::WhenWindow(
      [] { return UiDriver::FindWindowByTitle(L"page_mv.xml"); },
      [&](HWND page) {
        auto* timeline = Control<TimelineUI>(page, L"timeline");
        ASSERT_TRUE(UiDriver::PumpUntil([&] { return timeline->elementCount() == 3; }));
        // An entry that is gone by the time the message is handled.
        UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); },
                             [&](HWND box) {
                               boxShown = true;
                               EXPECT_EQ(UiDriver::FindControl(box, L"content")->GetText(),
                                         L"无法获取对应的图像！");
                               EXPECT_EQ(SubtitleEditor(), nullptr);
                               UiDriver::Click(box, L"btn2");
                             });
        ::PostMessage(page, PageMV::kMsgEditSubtitle, 310, 0);
        UiDriver::PumpUntil([&] { return boxShown; });
        UiDriver::PumpUntilIdle();
        UiDriver::Close(page, 1);
      });
  const std::list<std::wstring> paths = PhotoPaths();
  auto* mv = new PageMV(std::vector<std::wstring>(paths.begin(), paths.end()));
  ASSERT_NE(op_->ShowModal(L"ZLMV", L"page_mv.xml", mv), -1);
  EXPECT_TRUE(boxShown);
}
}  // namespace
}  // namespace zl::test
