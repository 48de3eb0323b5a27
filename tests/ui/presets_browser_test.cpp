// The preset library control in an open editor: paging, recall, saving and every store
// failure, driven through the framework's mouse and key events.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "presets/FactoryPresets.h"
#include "presets/preset_test_support.h"
#include "ui/EditorHarness.h"
#include "ui/OzariPresets.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"

namespace {

using ozariui::HitTestPresets;
using ozariui::OzariPresets;
using ozariui::PresetHit;
using ozariui::PresetHitArea;
using ozariui::FitToWidth;
using ozariui::ShortenToWidth;
using presettest::ScopedEnv;
using presettest::ScratchFolder;

// Layout points of the panel's parts.
constexpr float kButtonX = 600.f, kButtonY = 44.f;
// The tests click at these fixed places, so a change in the panel's layout has to be followed here
// as well as in the table of hit areas below.
constexpr float kUserTabX = 780.f, kFactoryTabX = 677.f, kTabY = 113.f;
constexpr float kSaveX = 877.f, kSaveY = 160.f;
constexpr float kNameX = 600.f, kNameY = 160.f;
constexpr float kPrevX = 450.f, kNextX = 910.f, kPagerY = 403.f;
// About the middle of row k on the current page. Rows are 25 units high with gaps of 2, so they
// repeat every 27: row 0 covers 214 to 239 and row 5 covers 349 to 374.
float rowY(int k) { return 226.f + 27.f * static_cast<float>(k); }
constexpr float kRowX = 600.f;

// Compares red, green and blue and leaves out alpha. Without a tolerance the match has to be
// exact.
bool sameColour(const IColor& a, const IColor& b, int tolerance = 0) {
  return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
         std::abs(a.B - b.B) <= tolerance;
}

// Equal after the round trip through each parameter's normalised form.
void expectSoundNear(const ParamSnapshot& actual, const ParamSnapshot& expected) {
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-9) << "parameter " << i;
}

// Checks the byte structure only: each lead byte must be followed by its number of continuation
// bytes. An empty string passes.
bool isWellFormedUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length. 0xE2 shifted right by 4 is 14, so three
    // bytes follow the same character, itself included. A continuation byte in this place matches
    // none of the patterns and gives 0, which is refused.
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (int k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(PresetHitAreas, edges_are_half_open_and_gaps_hit_nothing) {
  struct Case {
    bool open;
    float x, y;
    PresetHit expected;
  };
  // Each rectangle contains its left and top edges but not its right and bottom ones: the button
  // covers x from 542 up to but not including 675. While the panel is closed, everything beside
  // the button is None. Once it is open, a point is either Outside or, between the parts, Panel; a
  // click on Outside closes the panel and one on Panel must not.
  const Case cases[] = {
      {false, 542.f, 27.f, {PresetHitArea::PresetsButton}},
      {false, 674.9f, 60.9f, {PresetHitArea::PresetsButton}},
      {false, 675.f, 44.f, {PresetHitArea::None}},
      {false, 600.f, 61.f, {PresetHitArea::None}},
      {false, 600.f, 200.f, {PresetHitArea::None}},  // rows do not exist while closed
      {true, 600.f, 44.f, {PresetHitArea::PresetsButton}},
      {true, 391.9f, 200.f, {PresetHitArea::Outside}},
      {true, 968.f, 200.f, {PresetHitArea::Outside}},
      {true, 600.f, 450.f, {PresetHitArea::Outside}},
      {true, 392.f, 86.f, {PresetHitArea::Panel}},
      {true, 880.f, 97.f, {PresetHitArea::Close}},
      {true, 951.9f, 127.9f, {PresetHitArea::Close}},
      {true, 630.f, 99.f, {PresetHitArea::FactoryTab}},
      {true, 724.f, 113.f, {PresetHitArea::Panel}},
      {true, 734.f, 126.9f, {PresetHitArea::UserTab}},
      {true, 414.f, 143.f, {PresetHitArea::NameField}},
      {true, 798.f, 160.f, {PresetHitArea::Panel}},
      {true, 810.f, 176.9f, {PresetHitArea::SaveNew}},
      {true, 414.f, 390.f, {PresetHitArea::Previous}},
      {true, 520.f, 400.f, {PresetHitArea::Panel}},
      {true, 943.9f, 414.9f, {PresetHitArea::Next}},
      {true, 414.f, 214.f, {PresetHitArea::Row, 0}},
      {true, 600.f, 238.9f, {PresetHitArea::Row, 0}},
      {true, 600.f, 239.f, {PresetHitArea::Panel}},  // the 2-unit gap
      {true, 600.f, 240.9f, {PresetHitArea::Panel}},
      {true, 600.f, 241.f, {PresetHitArea::Row, 1}},
      {true, 943.9f, 349.f, {PresetHitArea::Row, 5}},
      {true, 944.f, 349.f, {PresetHitArea::Panel}},
      {true, 600.f, 374.f, {PresetHitArea::Panel}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.open ? "open " : "closed ") << c.x << "," << c.y);
    const PresetHit hit = HitTestPresets(c.open, c.x, c.y);
    EXPECT_EQ(static_cast<int>(hit.area), static_cast<int>(c.expected.area));
    // Compared for every area, so a hit on anything but a row must also carry the default row
    // number.
    EXPECT_EQ(hit.row, c.expected.row);
  }
}

// One unit per character (not per byte), so a cut inside a character would show.
float characterWidth(const std::string& s) {
  float n = 0.f;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) n += 1.f;
  return n;
}

// The width limit applies to the kept text alone; the three dots come on top. "Small Room" at 5
// keeps the five letters of "Small" and becomes eight characters long. At 0 only the dots remain.
TEST(SoundNameShortening, drops_whole_characters_until_it_fits) {
  const auto width = characterWidth;
  struct Case {
    const char* name;
    float maxWidth;
    const char* expected;
  };
  const Case cases[] = {
      {"Small Room", 10.f, "Small Room"},
      {"Small Room", 5.f, "Small..."},
      {"", 5.f, ""},
      {"\xC3\xA9t\xC3\xA9 \xC3\xA0 Paris", 3.f, "\xC3\xA9t\xC3\xA9..."},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 2.f, "\xE6\x97\xA5\xE6\x9C\xAC..."},
      {"a\xF0\x9F\x8C\x85\xF0\x9F\x8C\x85", 2.f, "a\xF0\x9F\x8C\x85..."},
      {"abc", 0.f, "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShortenToWidth(c.name, c.maxWidth, width), c.expected);
  }
}

// Unlike ShortenToWidth, FitToWidth counts the ellipsis in the limit: "Small Room" at 9 keeps
// eight characters and adds one. At 7 the sixth kept character would be the space, which is
// dropped, so the result is only 6 wide.
TEST(TextFitting, keeps_what_fits_and_counts_the_ellipsis_when_cutting) {
  const auto width = characterWidth;  // the ellipsis is one character too
  const std::string e = ozariui::kEllipsis;
  struct Case {
    const char* text;
    float maxWidth;
    std::string expected;
  };
  // The last text is written as two literals because a hex escape takes in every hex digit that
  // follows it, and "b" is one.
  const Case cases[] = {
      {"Small Room", 10.f, "Small Room"},
      {"Small Room", 9.f, "Small Ro" + e},
      {"Small Room", 7.f, "Small" + e},  // no space left before the ellipsis
      {"", 0.f, ""},
      {"abc", 1.f, e},
      {"abc", 0.5f, ""},  // not even the ellipsis fits
      {"\xC3\xA9t\xC3\xA9 \xC3\xA0 Paris", 4.f, "\xC3\xA9t\xC3\xA9" + e},
      {"a\xF0\x9F\x8C\x85\xF0\x9F\x8C\x85" "b", 3.f, "a\xF0\x9F\x8C\x85" + e},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string fitted = FitToWidth(c.text, c.maxWidth, width);
    EXPECT_EQ(fitted, c.expected);
    EXPECT_LE(width(fitted), c.maxWidth);
  }
}

// An editor whose user preset folder is a scratch folder of its own.
class PresetBrowser : public testing::Test {
 protected:
  void SetUp() override { ed.open(); }

  // Looks the control up by its tag at each call. The editor must be open.
  OzariPresets& presets() { return *ed.tagged<OzariPresets>(kCtrlTagPresets); }
  std::filesystem::path folder() const {
    return mScratch.root() / "OrvenneAudio" / "Corvane" / "Presets";
  }
  void openPanel() {
    // The button toggles the panel, so it is clicked only when the panel is closed. A failed
    // ASSERT here ends this helper only; the calling test runs on.
    if (!presets().IsOpen()) ed.click(kButtonX, kButtonY);
    ASSERT_TRUE(presets().IsOpen());
  }
  // Writes straight through the store, past the panel. The tests call it while the panel is
  // closed, and the list is read again when it opens.
  void saveCurrentAs(const std::string& name) {
    std::string error;
    ASSERT_TRUE(SaveUserPreset(folder(), name, ed.plugin.GetSnapshot(), error)) << error;
  }
  // The name field through the framework's text box.
  void enterName(const std::string& name) {
    ed.click(kNameX, kNameY);
    ASSERT_TRUE(ed.g().IsTextEntryOpen());
    // Ctrl+A, so that the typed name replaces whatever the field held, such as the "... copy" name
    // that a recall leaves behind.
    ed.g().OnKeyDown(IKeyPress(kVK_A, nullptr, false, true));  // select all
    ed.type(name);
    ed.key(kVK_RETURN);
  }

  // The order of these three members matters. The scratch folder must exist before the variable
  // can point to it, and the variable must be set before the editor is made, or the tests would
  // work in the real user's preset folder. Destruction runs the other way round, editor first.
  ScratchFolder mScratch;
  ScopedEnv mData{presettest::kUserDataVariable, mScratch.root().string()};
  EditorHarness ed;
};

// Goes through each way to close the panel: its button, a click outside and CLOSE. The record of
// host gestures is compared at the end, so none of them may have edited a parameter.
TEST_F(PresetBrowser, strip_opens_and_closes_without_recalling_anything) {
  openPanel();
  EXPECT_EQ(presets().GetRECT(), OzariPresets::kOpenBounds);
  EXPECT_EQ(presets().Status(), OzariPresets::kFactoryHelp);
  const std::string before = ed.host.gestures();
  ed.click(kButtonX, kButtonY);  // the button closes too
  EXPECT_FALSE(presets().IsOpen());
  EXPECT_EQ(presets().GetRECT(), OzariPresets::kClosedBounds);

  openPanel();
  ed.click(200.f, 300.f);  // outside the panel
  EXPECT_FALSE(presets().IsOpen());
  openPanel();
  ed.click(900.f, 110.f);  // CLOSE
  EXPECT_FALSE(presets().IsOpen());
  openPanel();
  ed.click(kRowX, rowY(1), IMouseMod(false, true));  // a right click does nothing
  EXPECT_TRUE(presets().IsOpen());
  EXPECT_EQ(ed.host.gestures(), before);
}

TEST_F(PresetBrowser, hovering_the_strip_shows_the_hand_and_brightens_the_button) {
  // The whole strip reacts as one control: the pointer is beside the button, yet the button
  // brightens. The probe at 550, 30 lies in the button's upper left corner.
  ed.move(800.f, 40.f);  // over the strip, beside the button
  EXPECT_TRUE(presets().IsHovered());
  EXPECT_EQ(ed.window.cursor, ECursor::Hand);
  EXPECT_TRUE(sameColour(ed.pixelAt(550.f, 30.f), ozariui::Theme::kEmberBright));
  ed.move(600.f, 525.f);  // over nothing that takes the mouse
  EXPECT_FALSE(presets().IsHovered());
  EXPECT_EQ(ed.window.cursor, ECursor::Arrow);
  EXPECT_TRUE(sameColour(ed.pixelAt(550.f, 30.f), ozariui::Theme::kEmber));
}

TEST_F(PresetBrowser, reopening_clamps_the_page_to_what_is_left) {
  // Seven sounds and the INIT row make eight items, so with six rows to a page there is a second
  // page to stand on.
  for (int i = 0; i < 7; ++i) saveCurrentAs(std::string(1, static_cast<char>('a' + i)));
  openPanel();
  ed.click(kUserTabX, kTabY);
  ed.click(kNextX, kPagerY);
  ASSERT_EQ(presets().Page(), 1);
  ed.click(kButtonX, kButtonY);
  // The folder disappears while the panel is closed. On opening, the remembered page 1 no longer
  // exists and must become 0, while the remembered USER tab stays. A missing folder is no error:
  // the help text is shown.
  std::filesystem::remove_all(folder());
  openPanel();
  EXPECT_FALSE(presets().IsFactoryTab());
  EXPECT_EQ(presets().Page(), 0);
  EXPECT_EQ(presets().NumPages(), 1);
  EXPECT_EQ(presets().Status(), OzariPresets::kUserHelp);
}

TEST_F(PresetBrowser, a_folder_that_cannot_be_made_is_reported_on_the_user_tab) {
  // A file where the folder's first component should be.
  presettest::writeBytes(mScratch.root() / "OrvenneAudio", "not a folder");
  openPanel();
  ed.click(kUserTabX, kTabY);
  EXPECT_EQ(presets().Status(), "Could not access the user preset folder.");
  EXPECT_TRUE(presets().StatusIsError());
  EXPECT_TRUE(presets().IsOpen());
  EXPECT_EQ(presets().NumPages(), 1);
}

TEST_F(PresetBrowser, factory_tab_pages_through_twenty_sounds_after_init) {
  openPanel();
  // INIT and the twenty sounds make 21 items, and six rows to a page give four pages.
  EXPECT_EQ(presets().NumPages(), 4);
  EXPECT_EQ(presets().ItemLabel(0), "INIT / Default settings");
  EXPECT_EQ(presets().ItemLabel(1), "Small Room");
  ed.click(kPrevX, kPagerY);
  EXPECT_EQ(presets().Page(), 0);
  // Five clicks where three are enough: the page must stop at the last one, as it stopped at the
  // first when PREVIOUS was clicked.
  for (int i = 0; i < 5; ++i) ed.click(kNextX, kPagerY);
  EXPECT_EQ(presets().Page(), 3);
  // Page 4 holds sounds 18 to 20; the three rows below are empty and take no click.
  const std::string before = ed.host.gestures();
  ed.click(kRowX, rowY(3));
  EXPECT_TRUE(presets().IsOpen());
  EXPECT_EQ(ed.host.gestures(), before);
  ed.click(kRowX, rowY(2));
  // Row 2 of page 3 is item 3 * 6 + 2 = 20. INIT takes item 0, so item n is the factory sound with
  // index n - 1.
  EXPECT_EQ(ed.plugin.mSoundName, kFactoryPresets[19].name);
}

// Follows one sound through both stores. The recall closes the panel and proposes a name for the
// copy, and SAVE NEW then uses that name without any typing.
TEST_F(PresetBrowser, recall_then_save_new_stores_a_copy_and_shows_it_current) {
  openPanel();
  ed.click(kRowX, rowY(1));  // Small Room
  EXPECT_FALSE(presets().IsOpen());
  EXPECT_EQ(ed.plugin.mSoundName, "Small Room");
  EXPECT_EQ(presets().NameEntry(), "Small Room copy");
  expectSoundNear(ed.plugin.GetSnapshot(), kFactoryPresets[0].values);

  openPanel();
  ed.click(kSaveX, kSaveY);
  EXPECT_TRUE(std::filesystem::exists(folder() / "user_Small Room copy.corvane"));
  EXPECT_FALSE(presets().IsFactoryTab());
  EXPECT_EQ(presets().Status(), "Saved: Small Room copy");
  EXPECT_FALSE(presets().StatusIsError());
  EXPECT_EQ(ed.plugin.mSoundName, "Small Room copy");
  ASSERT_EQ(presets().Entries().size(), 1u);
  EXPECT_EQ(presets().Page(), 0);
  // Item 0 is INIT on the USER tab as well, so the only saved sound is item 1.
  EXPECT_TRUE(presets().IsCurrentItem(1));
  // Row 1 is drawn as current: the highlight fill with the ember bar at its left edge.
  EXPECT_TRUE(sameColour(ed.pixelAt(930.f, rowY(1)), IColor(255, 55, 62, 60)));
  EXPECT_TRUE(sameColour(ed.pixelAt(415.f, rowY(1)), ozariui::Theme::kEmber));
  EXPECT_TRUE(sameColour(ed.pixelAt(930.f, rowY(0)), ozariui::Theme::kInk));
}

TEST_F(PresetBrowser, a_saved_sound_is_shown_on_the_page_that_holds_it) {
  for (const char* name : {"a1", "a2", "a3", "a4", "a5", "a6", "a7"}) saveCurrentAs(name);
  openPanel();
  // The name sorts behind a1 to a7, which puts the new sound last in the list and so on a page
  // other than the first.
  enterName("b new");
  ed.click(kSaveX, kSaveY);
  ASSERT_EQ(presets().Entries().size(), 8u);
  // Eighth in the list is item 8, the third row of page 2.
  EXPECT_EQ(presets().Page(), 1);
  EXPECT_EQ(presets().NumPages(), 2);
  EXPECT_TRUE(presets().IsCurrentItem(8));
}

TEST_F(PresetBrowser, user_pages_follow_the_number_of_sounds) {
  struct Case {
    int sounds, pages;
  };
  // INIT counts as an item: five sounds fill one page of six rows exactly, and the sixth starts a
  // second page.
  for (const Case c : {Case{0, 1}, Case{5, 1}, Case{6, 2}}) {
    SCOPED_TRACE(c.sounds);
    std::filesystem::remove_all(folder());
    for (int i = 0; i < c.sounds; ++i) {
      std::string name = "s";
      name += std::to_string(i);
      saveCurrentAs(name);
    }
    openPanel();
    ed.click(kUserTabX, kTabY);
    EXPECT_EQ(presets().Status(), OzariPresets::kUserHelp);
    EXPECT_EQ(presets().NumPages(), c.pages);
    // With a single page NEXT has nowhere to go and the page stays 0; with two it reaches page 1.
    ed.click(kNextX, kPagerY);
    EXPECT_EQ(presets().Page(), c.pages - 1);
    // Closes the panel, so that the next turn's openPanel reads the changed folder again.
    ed.click(kButtonX, kButtonY);
  }
}

TEST_F(PresetBrowser, name_text_box_draws_dark_text_on_a_white_field) {
  openPanel();
  ed.click(kNameX, kNameY);
  ASSERT_TRUE(ed.g().IsTextEntryOpen());
  ed.type("Warm Hall");
  ed.g().OnFrame();
  const IRECT box = ed.g().GetTextEntryRECT();
  int darkest = 255 * 3, white = 0, samples = 0;
  // The probes keep 3 units away from the box's edge, so its border does not count. Steps of half
  // a unit are fine enough to land on the strokes of the letters.
  for (float x = box.L + 3.f; x < box.R - 3.f; x += 0.5f)
    for (float y = box.T + 3.f; y < box.B - 3.f; y += 0.5f) {
      const IColor c = ed.drawnPixelAt(x, y);
      darkest = std::min(darkest, c.R + c.G + c.B);
      white += sameColour(c, COLOR_WHITE) ? 1 : 0;
      ++samples;
    }
  // Two measures are needed: most probes must be pure white, and at least one must be dark, with
  // its channels below 90 on average. An empty box would pass the first alone.
  EXPECT_GT(white, samples / 2);  // the field
  EXPECT_LT(darkest, 3 * 90);     // the letters
}

TEST_F(PresetBrowser, name_field_takes_trimmed_text_from_the_text_box) {
  // Return takes the text without its outer spaces, while Escape throws away what was typed.
  openPanel();
  enterName("  Warm  ");
  EXPECT_FALSE(ed.g().IsTextEntryOpen());
  EXPECT_EQ(presets().NameEntry(), "Warm");
  // Escape leaves the entry as it was; the box opens holding it.
  ed.click(kNameX, kNameY);
  EXPECT_EQ(ed.g().GetTextEntryString(), "Warm");
  ed.type("er");
  ed.key(kVK_ESCAPE);
  EXPECT_EQ(presets().NameEntry(), "Warm");
}

TEST_F(PresetBrowser, an_existing_name_is_refused_in_the_error_colour) {
  saveCurrentAs("Taken");
  openPanel();
  // Turns to page 1 of the FACTORY tab first, so the checks below can tell that a refused save
  // leaves both the tab and the page where they were.
  ed.click(kNextX, kPagerY);
  enterName("Taken");
  ed.click(kSaveX, kSaveY);
  EXPECT_EQ(presets().Status(), "That name exists. Choose another name.");
  EXPECT_TRUE(presets().StatusIsError());
  EXPECT_TRUE(presets().IsFactoryTab());
  EXPECT_EQ(presets().Page(), 1);
  // Some pixel of the status line is drawn in the error colour.
  ed.g().OnFrame();
  bool found = false;
  // One matching pixel is enough, and both loops stop as soon as it is found. The tolerance of 12
  // allows for letter strokes that are not drawn in the full colour.
  for (float x = 414.f; x < 700.f && !found; x += 0.5f)
    for (float y = 188.f; y < 204.f && !found; y += 0.5f)
      found = sameColour(ed.drawnPixelAt(x, y), ozariui::Theme::kEmberBright, 12);
  EXPECT_TRUE(found);
}

TEST_F(PresetBrowser, save_new_reports_what_the_store_says) {
  saveCurrentAs("Taken");
  struct Case {
    const char* typed;
    const char* status;
    bool error;
  };
  // The first three names are refused for what they contain: nothing but spaces, a slash, a full
  // stop at the end. "Taken" is valid but in use. The last row is saved under its trimmed name.
  const Case cases[] = {
      {"   ", "Use a name of 1-48 characters without path punctuation.", true},
      {"a/b", "Use a name of 1-48 characters without path punctuation.", true},
      {"ends.", "Use a name of 1-48 characters without path punctuation.", true},
      {"Taken", "That name exists. Choose another name.", true},
      {"  Fresh  ", "Saved: Fresh", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    openPanel();
    // Every row starts on the FACTORY tab, so that staying there means the save was refused and
    // leaving it means it worked.
    ed.click(kFactoryTabX, kTabY);
    enterName(c.typed);
    const std::string nameBefore = ed.plugin.mSoundName;
    ed.click(kSaveX, kSaveY);
    EXPECT_EQ(presets().Status(), c.status);
    EXPECT_EQ(presets().StatusIsError(), c.error);
    // Only a save that worked renames the sound and moves to the USER tab.
    EXPECT_EQ(presets().IsFactoryTab(), c.error);
    EXPECT_EQ(ed.plugin.mSoundName, c.error ? nameBefore : std::string("Fresh"));
    ed.click(kButtonX, kButtonY);
  }
  // Two files in all: the refused saves left nothing behind, not even a partly written file.
  EXPECT_EQ(presettest::folderContents(folder()),
            (std::vector<std::string>{"user_Fresh.corvane", "user_Taken.corvane"}));
}

TEST_F(PresetBrowser, a_damaged_user_preset_changes_nothing) {
  saveCurrentAs("Fragile");
  openPanel();
  ed.click(kUserTabX, kTabY);
  ASSERT_EQ(presets().Entries().size(), 1u);
  // The file is cut off in the middle of its JSON after the panel has listed it, so the row can
  // still be clicked and the failure comes up only on recall.
  presettest::writeBytes(presets().Entries()[0].path, "{\"product\": \"Corvane\", ");
  // Moves DECAY away from its default, so a recall that falls back to defaults or stops halfway
  // would show in the comparison.
  ed.editParam(kDecay, 7.0);
  const ParamSnapshot before = ed.plugin.GetSnapshot();
  const std::string name = ed.plugin.mSoundName;
  const std::size_t events = ed.host.events.size();

  ed.click(kRowX, rowY(1));
  EXPECT_EQ(presets().Status(), "This is not a supported Corvane preset.");
  EXPECT_TRUE(presets().StatusIsError());
  EXPECT_TRUE(presets().IsOpen());
  // Compared exactly, without the tolerance used elsewhere, because no value may have been written
  // at all. The event count covers gestures that would end at the same values.
  EXPECT_EQ(ed.plugin.GetSnapshot(), before);
  EXPECT_EQ(ed.plugin.mSoundName, name);
  EXPECT_EQ(ed.host.events.size(), events);
}

TEST_F(PresetBrowser, after_a_recall_any_edit_makes_the_header_custom_sound) {
  openPanel();
  ed.click(kRowX, rowY(0));  // INIT
  EXPECT_EQ(ed.plugin.mSoundName, "INIT");
  // INIT leaves the name field empty, whereas a named sound proposes "... copy".
  EXPECT_EQ(presets().NameEntry(), "");
  expectSoundNear(ed.plugin.GetSnapshot(), defaultSnapshot());
  openPanel();
  EXPECT_TRUE(presets().IsCurrentItem(0));
  ed.click(kButtonX, kButtonY);

  // Drags upwards through the centre of the DECAY knob, a real edit with the mouse. It must change
  // the header's name and take the current mark off the INIT row.
  ed.drag(450.f, 320.f, 450.f, 280.f);  // DECAY
  EXPECT_EQ(ed.plugin.mSoundName, "CUSTOM SOUND");
  EXPECT_EQ(presets().HeaderName(), "CUSTOM SOUND");
  EXPECT_FALSE(presets().IsCurrentItem(0));
}

TEST_F(PresetBrowser, long_header_names_are_shortened_at_whole_characters) {
  ed.plugin.mSoundName.clear();
  for (int i = 0; i < 40; ++i) ed.plugin.mSoundName += "\xE2\x98\x80 ";  // sun, space
  // The name was changed directly in the plug-in, so the controls are marked by hand for the next
  // frame, which then has to draw the long name.
  ed.g().SetAllControlsDirty();
  ed.g().OnFrame();
  const IText regular(14.f, COLOR_BLACK, ozariui::Theme::kFontRegular);
  const std::string shown =
      ShortenToWidth(ed.plugin.mSoundName, OzariPresets::kSoundNameMaxWidth,
                     [&](const std::string& s) {
                       IRECT b;
                       return ed.g().MeasureText(regular, s.c_str(), b);
                     });
  // More than the three dots must be left; otherwise the checks on the cut below would say
  // nothing.
  ASSERT_GT(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  EXPECT_TRUE(isWellFormedUtf8(shown));
  IRECT b;
  const std::string kept = shown.substr(0, shown.size() - 3);
  // Measured without the dots, because ShortenToWidth applies its limit to the kept text only.
  EXPECT_LE(ed.g().MeasureText(regular, kept.c_str(), b), OzariPresets::kSoundNameMaxWidth);
}

// True when every probe of the layout rectangle shows the colour: nothing drawn over it.
bool untouched(EditorHarness& ed, const IRECT& r, const IColor& colour) {
  // Steps of a quarter unit are at most half a pixel at the largest scale used here, 2.0, so no
  // pixel of the rectangle is skipped. The first deviation ends the search, which gives one
  // failure instead of hundreds.
  for (float x = r.L; x < r.R; x += 0.25f)
    for (float y = r.T; y < r.B; y += 0.25f)
      if (!sameColour(ed.drawnPixelAt(x, y), colour, 2)) {
        ADD_FAILURE() << "ink at " << x << "," << y << ": "
                      << uitest::Describe(ed.drawnPixelAt(x, y));
        return false;
      }
  return true;
}

TEST_F(PresetBrowser, long_names_stay_inside_their_boxes_at_every_scale) {
  // 48 characters is the longest name the store accepts, and W is among the widest letters.
  const std::string longName(48, 'W');
  for (const float scale : {0.75f, 1.f, 1.5f, 2.f}) {
    SCOPED_TRACE(scale);
    // Each scale saves the same name again, which the store would refuse if the file of the
    // previous turn were still there.
    std::filesystem::remove_all(folder());
    ed.g().Resize(1000, 550, scale, false);
    openPanel();
    ed.click(kFactoryTabX, kTabY);
    enterName(longName);
    ed.click(kSaveX, kSaveY);  // "Saved: WWW…" on the USER tab, the new sound in row 1
    ASSERT_EQ(presets().Status(), "Saved: " + longName);
    ed.g().SetAllControlsDirty();
    ed.g().OnFrame();
    // The field's text ends at its inner edge: its last units and the gap before SAVE NEW
    // stay as filled.
    EXPECT_TRUE(untouched(ed, IRECT(789.f, 146.f, 797.f, 174.f), ozariui::Theme::kInk));
    EXPECT_TRUE(untouched(ed, IRECT(799.f, 143.f, 809.f, 177.f), ozariui::Theme::kCharcoal));
    // The status line and the row's label end inside their rectangles.
    EXPECT_TRUE(untouched(ed, IRECT(945.f, 185.f, 966.f, 206.f), ozariui::Theme::kCharcoal));
    // The saved sound is the current one, so its row has the highlight fill. The fill is read from
    // the row itself, and the end of the row must then show that colour throughout.
    const IColor rowFill = ed.drawnPixelAt(935.f, rowY(1));
    EXPECT_TRUE(untouched(ed, IRECT(830.f, rowY(1) - 10.f, 943.f, rowY(1) + 10.f), rowFill));
    ed.click(kButtonX, kButtonY);
  }
}

TEST_F(PresetBrowser, rows_light_up_under_the_pointer) {
  using namespace ozariui::Theme;
  // Rows with an odd number have this mixed fill, even ones have kInk. Row 1 is therefore the one
  // to hover here, with row 0 as the neighbour that must not change.
  const IColor odd = MixColour(kSlate, kCharcoal, 0.65);
  openPanel();
  EXPECT_TRUE(sameColour(ed.pixelAt(935.f, rowY(1)), odd));
  ed.move(kRowX, rowY(1));
  EXPECT_EQ(presets().HoveredRow(), 1);
  EXPECT_TRUE(sameColour(ed.pixelAt(935.f, rowY(1)), ozariui::Theme::kIron));
  EXPECT_TRUE(sameColour(ed.pixelAt(935.f, rowY(0)), ozariui::Theme::kInk));
  // Row 1 ends at 266 and row 2 starts at 268; this point lies at 266.5, between them.
  ed.move(kRowX, rowY(1) + 13.5f);  // the gap below it
  EXPECT_EQ(presets().HoveredRow(), -1);
  EXPECT_TRUE(sameColour(ed.pixelAt(935.f, rowY(1)), odd));
  // An empty row on the last page is no click target and does not light up.
  for (int i = 0; i < 3; ++i) ed.click(kNextX, kPagerY);
  ed.move(kRowX, rowY(4));
  EXPECT_EQ(presets().HoveredRow(), -1);
  // The pointer leaving the editor takes the highlight with it.
  ed.move(kRowX, rowY(2));
  EXPECT_EQ(presets().HoveredRow(), 2);
  ed.g().OnMouseOut();
  EXPECT_EQ(presets().HoveredRow(), -1);
}

// Attaches a second strip by hand, with a null pointer in place of the sound name. The editor's
// own strip always has a name, so this is the way to reach the "CURRENT SOUND" text.
TEST(PresetStrip, without_a_sound_name_reads_current_sound_and_marks_no_row) {
  EditorHarness ed;
  IGraphics& g = ed.open();
  auto* strip = static_cast<OzariPresets*>(g.AttachControl(new OzariPresets(
      [] { return defaultSnapshot(); }, [](const ParamSnapshot&, const std::string&) {}, nullptr)));
  EXPECT_EQ(strip->HeaderName(), "CURRENT SOUND");
  // The loop includes Count() itself because item 0 is INIT and the sounds follow from 1.
  for (int item = 0; item <= strip->Count(); ++item) EXPECT_FALSE(strip->IsCurrentItem(item));
  // Drawing must cope with the missing name as well, so one frame is drawn.
  g.OnFrame();
}

// The same editor with no user preset folder at all.
class PresetBrowserUnavailable : public testing::Test {
 protected:
  // Without its variable (and on Linux without HOME to fall back on) the store has no folder.
  ScopedEnv mData{presettest::kUserDataVariable, std::nullopt};
  // Both variables are removed before the editor member is made, so it never sees a folder.
  ScopedEnv mHome{"HOME", std::nullopt};
  EditorHarness ed;
};

TEST_F(PresetBrowserUnavailable, user_tab_reports_the_folder_and_init_still_works) {
  ed.open();
  auto& presets = *ed.tagged<OzariPresets>(kCtrlTagPresets);
  // Moves SIZE away from its default, so that the INIT recall at the end has something to restore.
  ed.editParam(kSize, 80.0);
  ed.click(kButtonX, kButtonY);
  ed.click(kUserTabX, kTabY);
  EXPECT_EQ(presets.Status(), "The user preset folder is unavailable.");
  EXPECT_TRUE(presets.StatusIsError());
  EXPECT_EQ(presets.NumPages(), 1);
  ed.click(kNameX, kNameY);
  ed.type("Nowhere");
  ed.key(kVK_RETURN);
  // The save fails with the same status as the tab itself. The panel stays open, and its INIT row
  // still works because it needs no file.
  ed.click(kSaveX, kSaveY);
  EXPECT_EQ(presets.Status(), "The user preset folder is unavailable.");
  EXPECT_TRUE(presets.StatusIsError());
  ed.click(kRowX, rowY(0));
  EXPECT_FALSE(presets.IsOpen());
  EXPECT_EQ(ed.plugin.mSoundName, "INIT");
  expectSoundNear(ed.plugin.GetSnapshot(), defaultSnapshot());
  ed.click(kButtonX, kButtonY);
  ed.click(kFactoryTabX, kTabY);
  // Going back to the FACTORY tab replaces the error with that tab's help text and clears the
  // error flag.
  EXPECT_EQ(presets.Status(), OzariPresets::kFactoryHelp);
  EXPECT_FALSE(presets.StatusIsError());
}

}  // namespace
