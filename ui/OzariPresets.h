#pragma once
// The preset library control. Closed, a strip in the header: the PRESETS button, the current
// sound's name and a caption. Open, a panel over the base area that pages through the
// factory or the user sounds (INIT first, six rows a page), recalls one, and saves the
// current settings as a new user sound. It never touches parameters itself: it reads the
// current sound through the snapshot source and recalls through the applier.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SnapshotFuncs.h"
#include "framework/graphics/IControl.h"
#include "presets/UserPresetStore.h"
#include "ui/PointingControl.h"

namespace ozariui {

// What a point of the control hits. Rows carry their position on the page in `row`.
enum class PresetHitArea {
  None,           // nothing (the closed strip outside the button, a gap between rows)
  PresetsButton,  // both shapes
  Outside,        // open: anywhere in the open bounds outside the panel
  Close,
  FactoryTab,
  UserTab,
  NameField,
  SaveNew,
  Previous,
  Next,
  Row,
  Panel,  // inside the panel, on nothing
};

struct PresetHit {
  PresetHitArea area = PresetHitArea::None;
  int row = -1;
  bool operator==(const PresetHit&) const = default;
};

// Every hit area is half-open: left and top edges inside, right and bottom outside.
PresetHit HitTestPresets(bool open, float x, float y);

using TextWidthFunc = std::function<float(const std::string&)>;

// `name` less whole UTF-8 characters from its end until `width` of it is at most maxWidth,
// with "..." appended when anything was dropped. Never cuts inside a character.
std::string ShortenToWidth(std::string name, float maxWidth, const TextWidthFunc& width);

// `text` as it is when it fits in maxWidth; otherwise less whole UTF-8 characters from its
// end with kEllipsis appended, the ellipsis counted, so the result fits.
inline constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026
std::string FitToWidth(std::string text, float maxWidth, const TextWidthFunc& width);

class OzariPresets : public PointingControl {
 public:
  static constexpr int kRowsPerPage = 6;
  static constexpr int kNameEntryMaxChars = 48;
  static constexpr float kSoundNameMaxWidth = 250.f;
  static constexpr IRECT kClosedBounds{542.f, 27.f, 968.f, 61.f};
  static constexpr IRECT kOpenBounds{0.f, 0.f, 1000.f, 550.f};
  static constexpr IRECT kPanelRect{392.f, 86.f, 968.f, 450.f};
  static constexpr IRECT kNameEntryRect{419.f, 148.f, 793.f, 172.f};

  static constexpr const char* kFactoryHelp =
      "20 factory sounds. Click to recall; SAVE NEW creates a user copy.";
  static constexpr const char* kUserHelp =
      "Click a user sound to recall it, or name and save the current sound.";
  static constexpr const char* kInitName = "INIT";
  static constexpr const char* kInitLabel = "INIT / Default settings";
  static constexpr const char* kCopySuffix = " copy";
  static constexpr const char* kSavedPrefix = "Saved: ";

  // soundName may be null; the header then reads "CURRENT SOUND". Resolves the user preset
  // folder once, for the control's lifetime.
  OzariPresets(GetSnapshotFunc snapshotSource, ApplySnapshotFunc applier, std::string* soundName);

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnTextEntryCompletion(const char* text, int valIdx) override;

  void SetOpen(bool open);
  // On the USER tab lists the folder again; clamps the page; sets the status line to a
  // listing error, or with showHelp to the tab's help text.
  void RefreshList(bool showHelp);
  // The FACTORY (true) or USER tab, from its first page, with the tab's help text.
  void SelectTab(bool factory);

  bool IsOpen() const { return mOpen; }
  bool IsFactoryTab() const { return mFactoryTab; }
  int Page() const { return mPage; }
  // Sounds on the current tab (INIT not counted) and the pages they take with INIT.
  int Count() const;
  int NumPages() const { return (Count() + kRowsPerPage) / kRowsPerPage; }
  const std::vector<UserPresetEntry>& Entries() const { return mEntries; }
  const std::string& NameEntry() const { return mNameEntry; }
  const std::string& Status() const { return mStatus; }
  bool StatusIsError() const { return mStatusIsError; }
  bool IsHovered() const { return mMouseIsOver; }
  // The page row under the pointer that holds an item, or -1.
  int HoveredRow() const { return mHoverRow; }
  const std::filesystem::path& Folder() const { return mFolder; }
  // Label of item n on the current tab, and whether it is the current sound.
  std::string ItemLabel(int item) const;
  bool IsCurrentItem(int item) const;
  // The header's name before shortening.
  std::string HeaderName() const;

 private:
  void closeAfterClick();
  void recall(int item);
  void save();
  void markEditorDirty();
  void setError(const std::string& message);
  void drawClosedShape(IGraphics& g);
  void drawOpenShape(IGraphics& g);
  void drawRow(IGraphics& g, int k, int item);
  void setHoverRow(int row);

  GetSnapshotFunc mSnapshotSource;
  ApplySnapshotFunc mApplier;
  std::string* mSoundName;

  bool mOpen = false;
  bool mFactoryTab = true;
  int mPage = 0;
  std::vector<UserPresetEntry> mEntries;
  std::string mNameEntry;
  std::string mStatus;
  bool mStatusIsError = false;
  int mHoverRow = -1;
  std::filesystem::path mFolder;
};

}  // namespace ozariui
