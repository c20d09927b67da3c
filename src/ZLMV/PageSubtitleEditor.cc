/*
 * Runs the subtitle editor over one picture. The caller's subtitle vector is edited in place
 * through a TextOnImageUI, which draws the subtitles and lets the user select among them, while
 * the side controls show and change the selected subtitle. Edits made in the side controls go both
 * to the picture control and to the record that Current() returns. A switch notification from the
 * picture pulls the list back (TakeSubtitles) and refills the side controls (Refresh). updating_
 * keeps the text and selection events raised by the page's own writes from being taken as user
 * edits, and finished_ stops all handling once Finish has closed the window. The colour and size
 * popups answer through weak-pointer callbacks.
 */
#include "ZLMV/PageSubtitleEditor.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <utility>

#include "ZLMV/PageColorPicker.h"
#include "ZLMV/PageFontSize.h"
#include "ZLMV/UI/ImageUtils.h"
#include "ZLMV/UI/TextOnImageUI.h"
#include "ZLMV/Workspace/Workspace.h"
#include "ZLMain/IMainOperation.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/combo.h"
#include "platform/skindo/controls/edit.h"
#include "platform/skindo/controls/list_label_element.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"
#include "platform/trimora/edit_engine.h"

namespace {

constexpr wchar_t kSubtitlePlugin[] = L"ZLMV";
constexpr wchar_t kColorPickerSkin[] = L"wnd_color_picker_hsl.xml";
constexpr wchar_t kFontSizeSkin[] = L"wnd_font_size_selector.xml";
// Size of the font combo's drop-down list.
constexpr SIZE kDropBox{118, 280};
constexpr int kColorPickerGap = 4;
constexpr int kFontSizeGap = 6;

// The array index is the anchor value: Refresh selects anchors_[subtitle->anchor], and a click on
// option i sends SetAnchor(i), so 0 is center and 1 is top-left.
constexpr const wchar_t* kAnchorNames[PageSubtitleEditor::kAnchorCount] = {
    L"option_center",     L"option_topleft",     L"option_topright",
    L"option_bottomleft", L"option_bottomright", L"option_left",
    L"option_top",        L"option_right",       L"option_bottom"};
// These labels are enabled and disabled together with the inputs.
constexpr const wchar_t* kLabelNames[] = {L"label_text", L"label_anchor", L"label_font_name",
                                          L"label_font_size", L"label_font_color"};

// Shared by every editor in the process and kept between openings. Add and Refresh treat 0 as no
// colour picked yet.
uint32_t g_lastSubtitleColor = 0;

// The decimal number at the start of `text`; nullopt without digits.
std::optional<int> ParseSize(const std::wstring& text) {
  // Only spaces are skipped. Examples: " 24pt" gives 24, while "abc" and "" give nullopt, because
  // the terminating null is not a digit.
  const wchar_t* start = text.c_str();
  while (*start == L' ') ++start;
  if (*start < L'0' || *start > L'9') return std::nullopt;
  long value = 0;
  // The loop stops once the value passes 100000, so the value stays at most 1000009 and the cast
  // to int cannot overflow.
  for (const wchar_t* c = start; *c >= L'0' && *c <= L'9'; ++c) {
    value = value * 10 + (*c - L'0');
    if (value > 100000) break;  // far past any size: clamps all the same
  }
  return static_cast<int>(value);
}

}  // namespace

// Built once. A face's index in this list is its combo item index, which Refresh and ITEMSELECT
// rely on, and entry 0 is the fallback for an unknown face.
const std::vector<std::wstring>& PageSubtitleEditor::FontFaces() {
  static const std::vector<std::wstring> faces = {L"宋体", L"微软雅黑", L"楷体",    L"黑体",
                                                  L"仿宋", L"隶书",     L"华文新魏"};
  return faces;
}

uint32_t PageSubtitleEditor::lastSubtitleColor() { return g_lastSubtitleColor; }
void PageSubtitleEditor::setLastSubtitleColor(uint32_t argb) { g_lastSubtitleColor = argb; }

// Example: id kFirstPhotoEntryId + 2 gives the third photo, rotated and cropped by its settings;
// the title image is used as it is. The result is null when there is no cache, no title image, an
// id below the photo range, or no such photo.
trimora::PicturePtr PageSubtitleEditor::PictureOf(VideoSceneEditor& workspace, int id) {
  trimora::EditEngineFactory* engine = GetEditEngineFactory();
  auto* cache = engine ? engine->GetService<trimora::ImageCache>() : nullptr;
  if (!cache) return nullptr;
  constexpr int kNatural = trimora::ImageCache::kNaturalSize;
  if (id == kTitleEntryId) {
    const std::wstring path = workspace.getTitleImage();
    return path.empty() ? nullptr : cache->GetImage(base::WideToUTF8(path), kNatural, kNatural);
  }
  MVPhoto photo;
  if (id < kFirstPhotoEntryId ||
      !workspace.getPhoto(static_cast<unsigned>(id - kFirstPhotoEntryId), &photo))
    return nullptr;
  return ImageUtils::TurnAndCrop(cache->GetImage(photo.path, kNatural, kNatural), photo.rotation,
                                 photo.cropX, photo.cropY, photo.cropWidth, photo.cropHeight);
}

// The vector is borrowed and must outlive the dialog. Add and the colour and size handlers write
// into it immediately.
PageSubtitleEditor::PageSubtitleEditor(std::vector<trimora::MVSubtitle>* subtitles,
                                       int pictureWidth, int pictureHeight,
                                       trimora::PicturePtr picture)
    : subtitles_(subtitles),
      pictureWidth_(pictureWidth),
      pictureHeight_(pictureHeight),
      picture_(std::move(picture)) {}

PageSubtitleEditor::~PageSubtitleEditor() = default;

// Returns null until OnInit has stored the paint manager and the root.
DuiLib::CControlUI* PageSubtitleEditor::Find(const wchar_t* name) const {
  return pm_ && root_ ? pm_->FindSubControlByName(root_, name) : nullptr;
}

bool PageSubtitleEditor::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                                DuiLib::CWindowWnd* wnd, DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  root_ = root;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  editpic_ = dynamic_cast<TextOnImageUI*>(Find(L"label_editpic"));
  text_ = dynamic_cast<DuiLib::CEditUI*>(Find(L"edit_subtitle"));
  fontName_ = dynamic_cast<DuiLib::CComboUI*>(Find(L"combo_font_name"));
  fontSize_ = dynamic_cast<DuiLib::CEditUI*>(Find(L"font_size"));
  fontColor_ = dynamic_cast<DuiLib::CButtonUI*>(Find(L"btn_font_color"));
  fontSizeButton_ = dynamic_cast<DuiLib::CButtonUI*>(Find(L"btn_font_size"));
  for (const wchar_t* name : kAnchorNames)
    anchors_.push_back(dynamic_cast<DuiLib::COptionUI*>(Find(name)));
  for (const wchar_t* name : kLabelNames) labels_.push_back(Find(name));

  if (fontName_) {
    for (const std::wstring& face : FontFaces()) {
      // The item stays owned here until the combo's Add accepts it; a refused item is freed when
      // item goes out of scope.
      auto item = std::make_unique<DuiLib::CListLabelElementUI>();
      item->SetText(face);
      if (fontName_->Add(item.get())) (void)item.release();
    }
    fontName_->SetDropBoxSize(kDropBox);
  }
  if (editpic_) {
    editpic_->SetFloat(true);
    editpic_->SetPicture(picture_, pictureWidth_, pictureHeight_);
    // Selects the first subtitle, or -1 for none when the list is empty.
    editpic_->SetSubtitles(*subtitles_, subtitles_->empty() ? -1 : 0);
    // The picture's size fitted into the control's place, never enlarged.
    const SIZE xy = editpic_->GetFixedXY();
    const ImageUtils::Placement placed = ImageUtils::FitInside(
        float(pictureWidth_), float(pictureHeight_),
        Orvo::SkRect::MakeXYWH(float(xy.cx), float(xy.cy), float(editpic_->GetFixedWidth()),
                               float(editpic_->GetFixedHeight())));
    // Without a valid placement the control keeps the position and size it has in the skin.
    if (placed.valid()) {
      editpic_->SetFixedXY(SIZE{int(placed.rect.fLeft), int(placed.rect.fTop)});
      editpic_->SetFixedWidth(int(placed.rect.width()));
      editpic_->SetFixedHeight(int(placed.rect.height()));
    }
  }
  // Pulled straight back so the vector and current_ match the control before Refresh fills the
  // side controls.
  TakeSubtitles();
  Refresh();
  wnd->CenterWindow();
  return true;
}

DuiLib::CControlUI* PageSubtitleEditor::CreateControl(const wchar_t* className) {
  // Builds the skin's "TextOnImage" elements; other class names are left to the default factory.
  if (className && std::wstring(className) == L"TextOnImage") return new TextOnImageUI;
  return nullptr;
}

trimora::MVSubtitle* PageSubtitleEditor::Current() {
  // A -1 or out-of-range index yields null, and every writer checks for null before changing a
  // record.
  if (current_ < 0 || static_cast<std::size_t>(current_) >= subtitles_->size()) return nullptr;
  return &(*subtitles_)[static_cast<std::size_t>(current_)];
}

void PageSubtitleEditor::TakeSubtitles() {
  if (!editpic_) return;
  // The control's list replaces the vector's contents.
  editpic_->GetSubtitles(subtitles_);
  // The control's selection, counted after the empty subtitles were dropped.
  const int selected = editpic_->selected();
  current_ =
      selected >= 0 && static_cast<std::size_t>(selected) < subtitles_->size() ? selected : -1;
}

void PageSubtitleEditor::EnableControls(bool enable) {
  for (DuiLib::CControlUI* control :
       {static_cast<DuiLib::CControlUI*>(text_), static_cast<DuiLib::CControlUI*>(fontName_),
        static_cast<DuiLib::CControlUI*>(fontSize_), static_cast<DuiLib::CControlUI*>(fontColor_),
        static_cast<DuiLib::CControlUI*>(fontSizeButton_)})
    if (control) control->SetEnabled(enable);
  for (DuiLib::COptionUI* option : anchors_)
    if (option) option->SetEnabled(enable);
  for (DuiLib::CControlUI* label : labels_)
    if (label) label->SetEnabled(enable);
}

void PageSubtitleEditor::Refresh() {
  // Without this flag the SetText and SelectItem calls below would come back as TEXTCHANGED and
  // ITEMSELECT and be applied to the picture as user edits.
  updating_ = true;
  if (trimora::MVSubtitle* subtitle = Current()) {
    // The combo's state stands for all the inputs, so they are re-enabled only after a Refresh
    // with no selection had disabled them.
    if (fontName_ && !fontName_->IsEnabled()) EnableControls(true);
    if (text_)
      text_->SetText(subtitle->text.empty() ? std::wstring(kPlaceholder)
                                            : base::UTF8ToWide(subtitle->text));
    const std::vector<std::wstring>& faces = FontFaces();
    auto face = std::find(faces.begin(), faces.end(), subtitle->fontName);
    // An unknown face is replaced by entry 0 in both the record and the picture, so the combo, the
    // record and the picture all agree.
    if (face == faces.end()) {
      face = faces.begin();
      subtitle->fontName = *face;
      if (editpic_) editpic_->SetFont(*face, std::nullopt);
    }
    if (fontName_) fontName_->SelectItem(static_cast<int>(face - faces.begin()), false, false);
    if (fontSize_) fontSize_->SetText(std::to_wstring(subtitle->fontSize));
    if (fontColor_) fontColor_->SetBkColor(subtitle->color);
    // Exactly one option is selected when the anchor is 0..8; any other value leaves all of them
    // cleared.
    for (int i = 0; i < kAnchorCount; ++i)
      if (anchors_[i]) anchors_[i]->Selected(i == subtitle->anchor, false);
  } else {
    EnableControls(false);
    // With nothing selected, the colour button previews the colour that the next Add will use.
    if (fontColor_ && g_lastSubtitleColor != 0) fontColor_->SetBkColor(g_lastSubtitleColor);
  }
  updating_ = false;
}

void PageSubtitleEditor::Notify(DuiLib::TNotifyUI& msg) {
  // Once Finish has run, events arriving while the window closes are dropped.
  if (!msg.pSender || finished_) return;
  if (msg.pSender == editpic_ && msg.sType == TextOnImageUI::kNotifySwitch) {
    TakeSubtitles();
    Refresh();
  } else if (msg.sType == DuiLib::DUI_MSGTYPE_CLICK) {
    OnClick(msg.pSender);
  } else if (msg.sType == DuiLib::DUI_MSGTYPE_KILLFOCUS && msg.pSender == fontSize_) {
    // Leaving the size box raises a number below the minimum to the minimum.
    CommitTypedSize();
  } else if (msg.sType == DuiLib::DUI_MSGTYPE_ITEMSELECT && msg.pSender == fontName_) {
    // The current item is applied only when the user changed it, not during Refresh's own
    // selection.
    if (updating_ || !editpic_) return;
    const int index = fontName_->GetCurSel();
    if (index >= 0 && static_cast<std::size_t>(index) < FontFaces().size())
      editpic_->SetFont(FontFaces()[static_cast<std::size_t>(index)], std::nullopt);
  } else if (msg.sType == DuiLib::DUI_MSGTYPE_TEXTCHANGED) {
    if (updating_ || !editpic_) return;
    if (msg.pSender == text_) {
      const std::wstring text = text_->GetText();
      // An emptied box shows the placeholder on the picture while the box itself stays empty.
      editpic_->SetText(text.empty() ? std::wstring(kPlaceholder) : text);
    } else if (msg.pSender == fontSize_) {
      OnSizeTyped();
    }
  }
}

void PageSubtitleEditor::OnSizeTyped() {
  // Reached only for events from fontSize_, so the box exists here.
  const std::optional<int> typed = ParseSize(fontSize_->GetText());
  // An emptied box waits for the next digits.
  if (!typed) return;
  const int size = ImageUtils::Clamp(*typed, kMinFontSize, kMaxFontSize);
  // Too large: no further digit helps, so the box shows the limit at once. A
  // number still too small may be the first digit of a larger one ("2" of
  // "24"): the box keeps it until the focus leaves (CommitTypedSize).
  if (*typed > kMaxFontSize) WriteSize(size);
  // The picture and the record take the clamped size at once, even while the box still shows a
  // too-small number.
  editpic_->SetFont(std::nullopt, size);
  if (trimora::MVSubtitle* subtitle = Current()) subtitle->fontSize = size;
}

void PageSubtitleEditor::CommitTypedSize() {
  // A disabled box, meaning no subtitle is selected, is left as it is.
  if (!fontSize_ || !fontSize_->IsEnabled()) return;
  const std::optional<int> typed = ParseSize(fontSize_->GetText());
  // An empty box stays empty, and the record keeps the last size that parsed.
  if (typed && *typed < kMinFontSize) WriteSize(kMinFontSize);
}

void PageSubtitleEditor::WriteSize(int size) {
  if (!fontSize_) return;
  // The flag keeps this rewrite from coming back through OnSizeTyped.
  updating_ = true;
  fontSize_->SetText(std::to_wstring(size));
  updating_ = false;
}

void PageSubtitleEditor::OnClick(DuiLib::CControlUI* sender) {
  const std::wstring name = sender->GetName();
  if (name == L"btn_add") {
    Add();
  } else if (name == L"btn_save") {
    // Save pulls the control's final list first, so moves and text made on the picture are in the
    // vector when the window closes.
    TakeSubtitles();
    Finish(kResultSaved);
  } else if (name == L"btn_cancel" || name == L"closebtn") {
    Finish(kResultCancelled);
  } else if (sender == fontColor_) {
    ShowColorPicker();
  } else if (sender == fontSizeButton_) {
    ShowFontSize();
  } else if (editpic_) {
    // Anchor options are matched by pointer; a click on any other control does nothing.
    for (int i = 0; i < kAnchorCount; ++i)
      if (sender == anchors_[i]) editpic_->SetAnchor(i);
  }
}

void PageSubtitleEditor::Add() {
  if (!editpic_) return;
  trimora::MVSubtitle subtitle;
  // Colour precedence: the colour picked last, else the colour button's current background, else
  // 0.
  subtitle.color = g_lastSubtitleColor != 0 ? g_lastSubtitleColor
                   : fontColor_             ? fontColor_->GetBkColor()
                                            : 0;
  const std::optional<int> typed = fontSize_ ? ParseSize(fontSize_->GetText()) : std::nullopt;
  // A box that cannot be parsed gives 0, which is raised to kMinNewFontSize.
  subtitle.fontSize = ImageUtils::Clamp(typed.value_or(0), kMinNewFontSize, kMaxFontSize);
  subtitle.text = base::WideToUTF8(kPlaceholder);
  const trimora::MVSubtitle* current = Current();
  // The new subtitle takes the selected subtitle's face, or kDefaultFace when none is selected.
  subtitle.fontName = current ? current->fontName : std::wstring(kDefaultFace);
  subtitle.anchor = 0;
  subtitle.relX = 0;
  subtitle.relY = 0;
  subtitle.reserved = 0;
  // The list is pulled first so the push does not drop edits made on the picture. The new subtitle
  // is last in the list and becomes the selection.
  editpic_->GetSubtitles(subtitles_);
  subtitles_->push_back(subtitle);
  // The first subtitle ends the disabled state that Refresh set when nothing was selected.
  if (subtitles_->size() == 1) EnableControls(true);
  editpic_->SetSubtitles(*subtitles_, static_cast<int>(subtitles_->size()) - 1);
  editpic_->SetFocus();
}

std::function<void(int)> PageSubtitleEditor::ColorReceiver() {
  // The popup may answer after the editor is gone; the weak pointer then makes the callback do
  // nothing.
  return [weak = weak_factory_.GetWeakPtr()](int argb) {
    if (PageSubtitleEditor* self = weak.get()) self->OnColorChosen(argb);
  };
}

std::function<void(int)> PageSubtitleEditor::SizeReceiver() {
  return [weak = weak_factory_.GetWeakPtr()](int size) {
    if (PageSubtitleEditor* self = weak.get()) self->OnSizeChosen(size);
  };
}

POINT PageSubtitleEditor::ScreenPointBelow(DuiLib::CControlUI& control, int gap) const {
  const RECT at = control.GetPos();
  // The point is gap pixels below the control's bottom-left corner. It is converted to screen
  // coordinates for placing the popup window.
  POINT point{at.left, at.bottom + gap};
  ::ClientToScreen(wnd_->GetHWND(), &point);
  return point;
}

// The host takes ownership only when it accepts the page. Callers check op_ before calling.
void PageSubtitleEditor::ShowPopup(const wchar_t* skin, std::unique_ptr<IPageLogic> page) {
  // A refused page stays with its caller.
  if (op_->ShowFocusPage(kSubtitlePlugin, skin, page.get())) (void)page.release();
}

void PageSubtitleEditor::ShowColorPicker() {
  const trimora::MVSubtitle* subtitle = Current();
  // No popup opens without a selected subtitle. The picker starts at the subtitle's current
  // colour.
  if (!subtitle || !op_ || !fontColor_ || !wnd_) return;
  const POINT point = ScreenPointBelow(*fontColor_, kColorPickerGap);
  ShowPopup(kColorPickerSkin,
            std::make_unique<PageColorPicker>(subtitle->color, point.x, point.y, ColorReceiver()));
}

void PageSubtitleEditor::ShowFontSize() {
  const trimora::MVSubtitle* subtitle = Current();
  if (!subtitle || !op_ || !fontSize_ || !wnd_) return;
  const POINT point = ScreenPointBelow(*fontSize_, kFontSizeGap);
  ShowPopup(kFontSizeSkin,
            std::make_unique<PageFontSize>(subtitle->fontSize, point.x, point.y, SizeReceiver()));
}

void PageSubtitleEditor::OnColorChosen(int argb) {
  if (finished_) return;
  const auto colour = static_cast<uint32_t>(argb);
  if (editpic_) editpic_->SetColor(colour);
  if (fontColor_) fontColor_->SetBkColor(colour);
  // The colour is remembered for later subtitles only when a selected subtitle receives it.
  if (trimora::MVSubtitle* subtitle = Current()) {
    subtitle->color = colour;
    g_lastSubtitleColor = colour;
  }
}

void PageSubtitleEditor::OnSizeChosen(int size) {
  // Like the other handlers, it ignores answers during Refresh or after Finish. The box, the
  // picture and the record get the chosen size.
  if (updating_ || finished_) return;
  WriteSize(size);
  if (editpic_) editpic_->SetFont(std::nullopt, size);
  if (trimora::MVSubtitle* subtitle = Current()) subtitle->fontSize = size;
}

void PageSubtitleEditor::Finish(int result) {
  // Runs once. The caller reads the result code that is passed to Close.
  if (finished_) return;
  finished_ = true;
  wnd_->Close(static_cast<UINT>(result));
}
