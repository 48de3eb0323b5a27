/*
 * Shows the preset button and the current sound's name, and, when open, a paged library that
 * recalls and saves sounds. HitTestPresets turns a point into an area and a visible row, and the
 * mouse handlers act on that result. Items are numbered across pages: 0 is the initial sound and 1
 * to Count() are the entries of the selected tab, stored at index item - 1. Recall hands values
 * and a name to the applier, while save takes a snapshot from its source and writes the shared
 * sound name. Changes to page, tab, hover or status only alter members; Draw rebuilds the picture
 * from them.
 */
#include "ui/OzariPresets.h"

#include <algorithm>
#include <cstdio>

#include "core/ParamTable.h"
#include "framework/graphics/IGraphics.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetName.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

namespace {

// HitTestPresets uses all these rectangles, but CLOSE, PREVIOUS and NEXT are only labels, drawn at
// fixed coordinates in drawOpenShape. Moving one of those click areas means moving its label there
// too.
constexpr IRECT kPresetsButton{542.f, 27.f, 675.f, 61.f};
constexpr IRECT kCloseArea{880.f, 97.f, 952.f, 128.f};
constexpr IRECT kFactoryTab{630.f, 99.f, 724.f, 127.f};
constexpr IRECT kUserTab{734.f, 99.f, 828.f, 127.f};
constexpr IRECT kNameField{414.f, 143.f, 798.f, 177.f};
constexpr IRECT kSaveNew{810.f, 143.f, 944.f, 177.f};
constexpr IRECT kPrevious{414.f, 390.f, 520.f, 415.f};
constexpr IRECT kNext{880.f, 390.f, 944.f, 415.f};

constexpr float kRowLeft = 414.f, kRowRight = 944.f;
// Under the pointer a row is lighter than every resting row, the current one included.
constexpr IColor kRowHover = kIron;
// Rows are 25 high at a pitch of 27, so row 0 covers 214 to 239 and row 1 starts at 241. A click
// in the gap of 2 counts as the panel and does nothing.
constexpr float kRowTop = 214.f, kRowHeight = 25.f, kRowPitch = 27.f;

IRECT rowRect(int k) {
  const float t = kRowTop + kRowPitch * static_cast<float>(k);
  return {kRowLeft, t, kRowRight, t + kRowHeight};
}

const char* modeName(double mode) {
  static constexpr const char* kNames[] = {"CLOUDY", "FULL SUN", "ECLIPSE"};
  // The fraction is dropped before clamping, so 1.0 gives "FULL SUN" and anything from 2 up gives
  // "ECLIPSE".
  return kNames[std::clamp(static_cast<int>(mode), 0, 2)];
}

void drawText(IGraphics& g, const char* str, const IRECT& r, float size, const IColor& colour,
              const char* font, EAlign align) {
  g.DrawText(IText(size, colour, font, align, EVAlign::Middle), str, r);
}

// Widths as the context measures them at its current scale.
TextWidthFunc measuredIn(IGraphics& g, float size, const char* font) {
  // The returned function keeps a reference to g, so it must not outlive the drawing call that
  // made it; the text style is held by value.
  return [&g, style = IText(size, COLOR_BLACK, font)](const std::string& s) {
    IRECT bounds;
    return g.MeasureText(style, s.c_str(), bounds);
  };
}

// A text shortened with the ellipsis to fit its rectangle, left aligned in it.
void drawFitted(IGraphics& g, const std::string& str, const IRECT& r, float size,
                const IColor& colour) {
  const std::string shown = FitToWidth(str, r.W(), measuredIn(g, size, kFontRegular));
  if (!shown.empty()) drawText(g, shown.c_str(), r, size, colour, kFontRegular, EAlign::Near);
}

// Back over continuation bytes (10xxxxxx) to the last character's lead byte, and cut there.
void dropLastCharacter(std::string& s) {
  if (s.empty()) return;
  // For a name ending in the two bytes C3 A9, i starts on A9, steps back to C3, and both bytes go.
  // Removing just one would leave broken UTF-8.
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0u) == 0x80u) --i;
  s.resize(i);
}

}  // namespace

// The button is tested first because it works in both states; while closed, every other point is
// None. While open, points beyond the panel give Outside, which closes it. A Row result only names
// a position on the page, so callers must still check that an item exists there.
PresetHit HitTestPresets(bool open, float x, float y) {
  if (kPresetsButton.Contains(x, y)) return {PresetHitArea::PresetsButton};
  if (!open) return {};
  if (!OzariPresets::kPanelRect.Contains(x, y)) return {PresetHitArea::Outside};
  struct Area {
    IRECT rect;
    PresetHitArea area;
  };
  static constexpr Area kAreas[] = {
      {kCloseArea, PresetHitArea::Close},      {kFactoryTab, PresetHitArea::FactoryTab},
      {kUserTab, PresetHitArea::UserTab},      {kNameField, PresetHitArea::NameField},
      {kSaveNew, PresetHitArea::SaveNew},      {kPrevious, PresetHitArea::Previous},
      {kNext, PresetHitArea::Next},
  };
  for (const Area& a : kAreas)
    if (a.rect.Contains(x, y)) return {a.area};
  for (int k = 0; k < OzariPresets::kRowsPerPage; ++k)
    if (rowRect(k).Contains(x, y)) return {PresetHitArea::Row, k};
  return {PresetHitArea::Panel};
}

// maxWidth limits the name alone: the dots are added after cutting, so the place it is drawn in
// needs room for them as well. A name that fits comes back unchanged, and one of which nothing
// fits becomes just the dots.
std::string ShortenToWidth(std::string name, float maxWidth, const TextWidthFunc& width) {
  bool dropped = false;
  while (!name.empty() && width(name) > maxWidth) {
    dropLastCharacter(name);
    dropped = true;
  }
  if (dropped) name += "...";
  return name;
}

// Unlike ShortenToWidth, this counts the ellipsis in the limit. The full text is tried without it
// first, so a text that just fits is not cut. The result is empty when even the ellipsis is too
// wide, and the ellipsis alone when no character fits beside it.
std::string FitToWidth(std::string text, float maxWidth, const TextWidthFunc& width) {
  if (width(text) <= maxWidth) return text;
  if (width(kEllipsis) > maxWidth) return {};
  do {
    dropLastCharacter(text);
  } while (!text.empty() && width(text + kEllipsis) > maxWidth);
  // "Small …" reads as a gap; the ellipsis goes right after the last letter.
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + kEllipsis;
}

OzariPresets::OzariPresets(GetSnapshotFunc snapshotSource, ApplySnapshotFunc applier,
                           std::string* soundName)
    : PointingControl(kClosedBounds),
      mSnapshotSource(std::move(snapshotSource)),
      mApplier(std::move(applier)),
      mSoundName(soundName),
      mFolder(ResolveUserPresetFolder()) {
  // Dark text on the framework's white field, caret and border with it, as in the knobs'
  // box: the panel's ivory would vanish on white.
  IText entry(16.f, kCharcoal, kFontRegular, EAlign::Near, EVAlign::Middle);
  entry.mTextEntryFGColor = kCharcoal;
  SetTextEntryStyle(entry, kNameEntryMaxChars);
  // A quick second click on NEXT turns a second page.
  SetDblAsSingleClick(true);
}

// The initial sound is not counted, so a tab shows Count() + 1 items and the last valid item
// number is Count() itself.
int OzariPresets::Count() const {
  return mFactoryTab ? static_cast<int>(kNumFactoryPresets) : static_cast<int>(mEntries.size());
}

std::string OzariPresets::ItemLabel(int item) const {
  if (item <= 0) return kInitLabel;
  if (item > Count()) return {};
  return mFactoryTab ? std::string(kFactoryPresets[item - 1].name) : mEntries[item - 1].name;
}

bool OzariPresets::IsCurrentItem(int item) const {
  // A sound is recognised by name alone, so whichever tab is shown marks the entry with the
  // current name. Item 0 is compared with kInitName, the name recall passes on, and not with the
  // label shown in its row.
  if (!mSoundName) return false;
  return *mSoundName == (item == 0 ? std::string(kInitName) : ItemLabel(item));
}

std::string OzariPresets::HeaderName() const {
  return mSoundName ? *mSoundName : std::string("CURRENT SOUND");
}

// ---- state changes

void OzariPresets::markEditorDirty() {
  // The open panel lies over other controls, so opening or closing it must repaint them too, not
  // just this one.
  if (IGraphics* ui = GetUI()) ui->SetAllControlsDirty();
  SetDirty(false);
}

void OzariPresets::SetOpen(bool open) {
  mOpen = open;
  // Opening reads the user folder again if that tab is selected, so files added or removed
  // meanwhile show up. The tab is kept, and so is the page where it still exists.
  if (open) RefreshList(true);
  mMouseIsOver = false;
  mHoverRow = -1;
  // The control takes the mouse only within its target rectangle, so this must follow mOpen: too
  // small and the panel's rows get no clicks, too large and the closed control covers its
  // neighbours.
  SetTargetAndDrawRECTs(open ? kOpenBounds : kClosedBounds);
  markEditorDirty();
}

void OzariPresets::closeAfterClick() {
  mOpen = false;
  SetTargetAndDrawRECTs(kClosedBounds);
  mMouseIsOver = false;
  mHoverRow = -1;
  markEditorDirty();
}

void OzariPresets::setError(const std::string& message) {
  mStatusIsError = true;
  mStatus = message;
}

void OzariPresets::RefreshList(bool showHelp) {
  std::string error;
  if (!mFactoryTab) mEntries = ListUserPresets(mFolder, error);
  // The list may have shrunk since the page was chosen: page 3 of a list that now has two pages
  // becomes page 1. The clamp needs NumPages() to be at least 1. An error from reading the folder
  // takes precedence over the help text, and without showHelp an existing status stays.
  mPage = std::clamp(mPage, 0, NumPages() - 1);
  if (!error.empty()) {
    setError(error);
  } else if (showHelp) {
    mStatusIsError = false;
    mStatus = mFactoryTab ? kFactoryHelp : kUserHelp;
  }
}

void OzariPresets::SelectTab(bool factory) {
  mFactoryTab = factory;
  mPage = 0;
  RefreshList(true);
  SetDirty(false);
}

void OzariPresets::recall(int item) {
  // These are the values for item 0; the branches below replace them for an entry. The caller must
  // have checked item against Count(), as it is used as an index here.
  ParamSnapshot values = defaultSnapshot();
  std::string name = kInitName;
  if (item >= 1 && mFactoryTab) {
    values = kFactoryPresets[item - 1].values;
    name = kFactoryPresets[item - 1].name;
  } else if (item >= 1) {
    std::string error;
    if (!LoadUserPreset(mFolder, mEntries[item - 1], values, name, error)) {
      // The sound stays as it is and the panel stays open.
      setError(error);
      SetDirty(false);
      return;
    }
  }
  // The values are applied only after a successful load. The name entry is then filled with the
  // recalled name plus a suffix, so that saving an edited copy starts from a different name; after
  // the initial sound it is empty and the prompt text shows.
  if (mApplier) mApplier(values, name);
  mNameEntry = item == 0 ? std::string() : name + kCopySuffix;
  closeAfterClick();
}

void OzariPresets::save() {
  const ParamSnapshot values = mSnapshotSource ? mSnapshotSource() : defaultSnapshot();
  std::string error;
  if (SaveUserPreset(mFolder, mNameEntry, values, error)) {
    const std::string saved = TrimPresetName(mNameEntry);
    if (mSoundName) *mSoundName = saved;
    mStatusIsError = false;
    // The tab must change before RefreshList, which reads the folder only for the user tab; the
    // new preset would otherwise be absent from mEntries. The status is also set first, so a
    // failure to read the list can replace it.
    mFactoryTab = false;
    mStatus = kSavedPrefix + saved;
    RefreshList(false);
    for (std::size_t i = 0; i < mEntries.size(); ++i) {
      if (mEntries[i].name == saved) {
        // Entry i is item i + 1 because the initial sound takes item 0. With n rows per page,
        // entry n - 1 is therefore item n and opens page 1, in its first row.
        mPage = static_cast<int>(i + 1) / kRowsPerPage;
        break;
      }
    }
  } else {
    setError(error);
  }
  SetDirty(false);
}

// ---- events

void OzariPresets::OnMouseDown(float x, float y, const IMouseMod& mod) {
  if (mod.R) return;
  const PresetHit hit = HitTestPresets(mOpen, x, y);
  switch (hit.area) {
    case PresetHitArea::PresetsButton:
      SetOpen(!mOpen);
      break;
    case PresetHitArea::Outside:
    case PresetHitArea::Close:
      closeAfterClick();
      break;
    case PresetHitArea::FactoryTab:
    case PresetHitArea::UserTab:
      SelectTab(hit.area == PresetHitArea::FactoryTab);
      break;
    case PresetHitArea::NameField:
      // The typed name comes back through OnTextEntryCompletion; nothing is saved until SAVE NEW
      // is clicked.
      if (IGraphics* ui = GetUI()) ui->PromptTextEntry(*this, kNameEntryRect, mNameEntry);
      break;
    case PresetHitArea::SaveNew:
      save();
      break;
    case PresetHitArea::Previous:
      if (mPage > 0) --mPage;
      SetDirty(false);
      break;
    case PresetHitArea::Next:
      if (mPage + 1 < NumPages()) ++mPage;
      SetDirty(false);
      break;
    case PresetHitArea::Row: {
      const int item = kRowsPerPage * mPage + hit.row;
      // The last page can be partly empty, and clicks on its unused rows are ignored. The test
      // includes Count() because entries start at 1.
      if (item <= Count()) recall(item);
      break;
    }
    case PresetHitArea::None:
    case PresetHitArea::Panel:
      break;
  }
}

void OzariPresets::setHoverRow(int row) {
  if (row == mHoverRow) return;
  mHoverRow = row;
  SetDirty(false);
}

void OzariPresets::OnMouseOver(float x, float y, const IMouseMod& mod) {
  const PresetHit hit = HitTestPresets(mOpen, x, y);
  // Only rows that hold an item light up, by the same test that decides whether a click recalls
  // one.
  const bool onItem =
      hit.area == PresetHitArea::Row && kRowsPerPage * mPage + hit.row <= Count();
  setHoverRow(onItem ? hit.row : -1);
  PointingControl::OnMouseOver(x, y, mod);
}

void OzariPresets::OnMouseOut() {
  setHoverRow(-1);
  PointingControl::OnMouseOut();
}

void OzariPresets::OnTextEntryCompletion(const char* text, int) {
  // A null text leaves the previous name in place, whereas an empty one clears it.
  if (text) mNameEntry = TrimPresetName(text);
  SetDirty(false);
}

// ---- drawing

void OzariPresets::Draw(IGraphics& g) {
  // The button and sound name are painted in both states, with the open panel drawn over them.
  drawClosedShape(g);
  if (mOpen) drawOpenShape(g);
}

void OzariPresets::drawClosedShape(IGraphics& g) {
  g.FillRect((mOpen || mMouseIsOver) ? kEmberBright : kEmber, kPresetsButton);
  DrawTracked(g, "PRESETS", 603.f, 44.f, 14.f, kIvory, 0.8f, kAlignCentre, kFontBold);
  g.DrawLine(kIvory, 653.f, 42.f, 657.f, 46.f, nullptr, 1.2f);
  g.DrawLine(kIvory, 657.f, 46.f, 661.f, 42.f, nullptr, 1.2f);

  // Measured in the regular face although drawn bold, so the cut point does not depend on
  // the heavier face's wider glyphs.
  const std::string name =
      ShortenToWidth(HeaderName(), kSoundNameMaxWidth, measuredIn(g, 14.f, kFontRegular));
  if (!name.empty())
    drawText(g, name.c_str(), IRECT(695.f, 28.f, 968.f, 47.f), 14.f, kIvory, kFontBold,
             EAlign::Far);
  DrawTracked(g, "PRESET LIBRARY", 968.f, 56.f, 9.f, kMist, 0.8f, kAlignRight, kFontRegular);
}

void OzariPresets::drawOpenShape(IGraphics& g) {
  g.FillRect(IColor(90, 0, 0, 0), IRECT(392.f, 91.f, 968.f, 455.f));
  g.FillRect(kCharcoal, kPanelRect);
  g.DrawRect(kMoss, kPanelRect, nullptr, 1.f);
  g.FillRect(kEmber, IRECT(392.f, 86.f, 396.f, 450.f));
  drawText(g, "PRESETS", IRECT(414.f, 98.f, 610.f, 128.f), 25.f, kIvory, kFontBold, EAlign::Near);

  g.FillRect(mFactoryTab ? kEmber : kSlate, kFactoryTab);
  g.FillRect(mFactoryTab ? kSlate : kEmber, kUserTab);
  DrawTracked(g, "FACTORY", 677.f, 113.f, 11.f, kIvory, 0.5f, kAlignCentre, kFontBold);
  DrawTracked(g, "USER", 781.f, 113.f, 11.f, kIvory, 0.5f, kAlignCentre, kFontBold);
  DrawTracked(g, "CLOSE", 940.f, 113.f, 11.f, kMist, 0.5f, kAlignRight, kFontBold);

  g.FillRect(kInk, kNameField);
  g.DrawRect(kBasalt, kNameField, nullptr, 1.f);
  const IRECT nameText(424.f, 143.f, 788.f, 177.f);
  if (mNameEntry.empty()) {
    drawText(g, "Name your sound...", nameText, 16.f, kAsh, kFontRegular, EAlign::Near);
  } else {
    // As the text box shows it with the caret at the end: a name wider than the field
    // scrolls left and is clipped at the field's edges.
    const float w = measuredIn(g, 16.f, kFontRegular)(mNameEntry);
    // The field's text area is 364 wide. A name 400 wide starts at 424 - 36 = 388 and ends on the
    // right edge at 788, so its end stays visible; a shorter name starts at 424.
    const float left = nameText.L - std::max(0.f, w - nameText.W());
    // The clip must be undone by the matching restore, or everything drawn after the name would be
    // confined to the field.
    g.PathTransformSave();
    g.PathClipRegion(nameText);
    const IRECT scrolled(left, nameText.T, left + std::max(w, nameText.W()), nameText.B);
    drawText(g, mNameEntry.c_str(), scrolled, 16.f, kIvory, kFontRegular, EAlign::Near);
    g.PathTransformRestore();
  }

  g.FillRect(kEmber, kSaveNew);
  DrawTracked(g, "SAVE NEW", 877.f, 160.f, 12.f, kIvory, 0.6f, kAlignCentre, kFontBold);
  drawFitted(g, mStatus, IRECT(414.f, 184.f, 944.f, 207.f), 12.f,
             mStatusIsError ? kEmberBright : kMist);

  for (int k = 0; k < kRowsPerPage; ++k) {
    const int item = kRowsPerPage * mPage + k;
    if (item > Count()) break;
    drawRow(g, k, item);
  }

  DrawTracked(g, "PREVIOUS", 414.f, 403.f, 11.f, kMist, 0.4f, kAlignLeft, kFontBold);
  char counter[32];
  // Pages are counted from 0 inside and shown from 1.
  std::snprintf(counter, sizeof counter, "%d / %d", mPage + 1, NumPages());
  drawText(g, counter, IRECT(610.f, 391.f, 748.f, 415.f), 12.f, kMist, kFontRegular,
           EAlign::Center);
  DrawTracked(g, "NEXT", 944.f, 403.f, 11.f, kMist, 0.4f, kAlignRight, kFontBold);
  g.DrawLine(kBasalt, 414.f, 419.f, 944.f, 419.f, nullptr, 1.f);
  drawText(g, "Settings only. Freeze and Flare reopen off; captured audio is not saved.",
           IRECT(414.f, 426.f, 944.f, 444.f), 10.5f, kMist, kFontRegular, EAlign::Near);
}

void OzariPresets::drawRow(IGraphics& g, int k, int item) {
  const IRECT r = rowRect(k);
  const bool current = IsCurrentItem(item);
  // Hover wins over the current row's fill, but the ember bar below is drawn either way, so the
  // current sound stays marked under the pointer.
  if (k == mHoverRow)
    g.FillRect(kRowHover, r);
  else if (current)
    g.FillRect(MixColour(kSlate, kCharcoal, 0.15), r);
  else
    g.FillRect((k % 2 == 1) ? MixColour(kSlate, kCharcoal, 0.65) : kInk, r);
  if (current) g.FillRect(kEmber, IRECT(r.L, r.T, r.L + 3.f, r.B));
  // A long user name stops short of the row's right-hand column.
  drawFitted(g, ItemLabel(item), IRECT(r.L + 12.f, r.T, r.R - 115.f, r.B), 14.f, kIvory);
  // Item 0 has no table entry, and the check keeps item - 1 from becoming a negative index. User
  // rows show no mode, since their values are loaded only on recall.
  if (mFactoryTab && item >= 1)
    DrawTracked(g, modeName(kFactoryPresets[item - 1].values[kMode]), r.R - 12.f, r.MH(), 10.f,
                kMist, 0.4f, kAlignRight, kFontRegular);
}

}  // namespace ozariui
