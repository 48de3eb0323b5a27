// The framework's value entry: the text box (typing, caret, selection, deletion, commit
// in plain units, cancel) and the menu of display texts for enumerated parameters.

#include "framework/plug/IParam.h"
#include "graphics/GraphicsTestSupport.h"

using namespace gfxtest;

namespace {

// With a null function in the drawing argument the control paints nothing of its own, so whatever
// pixel shows over it in these tests comes from the entry box.
struct Bound : LambdaControl {
  explicit Bound(int param) : LambdaControl(IRECT(10, 10, 90, 60), nullptr, param) {}
};

// Each test starts with two controls bound to parameters: `time`, whose value is typed as a
// number, and `choice`, whose value is picked from a menu. Helpers send keys through the graphics
// object as a window would, so the tests cover the whole path from key press to parameter.
class ValueEntry : public GraphicsFixture {
 public:
  Bound* time = nullptr;
  Bound* choice = nullptr;
  FakeWindow window;

  // The base SetUp has to run first, because it provides the `g` used from the next line on.
  void SetUp() override {
    GraphicsFixture::SetUp();
    g->AttachWindow(&window);
    time = static_cast<Bound*>(g->AttachControl(new Bound(kTime)));
    choice = new Bound(kChoice);
    // Every Bound is built with the same rectangle, so this one is moved clear of `time` before it
    // is attached. Otherwise a click could not tell the two apart.
    choice->SetTargetAndDrawRECTs(IRECT(110, 10, 190, 30));
    g->AttachControl(choice);
    // The 8 is the entry's length limit in characters, which the length test below relies on.
    time->SetTextEntryStyle(IText(12.f, COLOR_BLACK, "Roboto-Regular"), 8);
    // The first frame is painted here, so that pixels counted by later frames come from what a
    // test changes.
    g->OnFrame();
  }
  // The box spans x 20 to 80 and y 30 to 46. Tests that click in it or read its pixels use
  // coordinates chosen for this rectangle.
  void Open() { time->PromptUserInput(IRECT(20, 30, 80, 46)); }
  // Sends one key press per byte, with no virtual key, so the text must be plain ASCII.
  void Type(const char* s) {
    for (; *s; ++s) {
      const char ch[2] = {*s, 0};
      g->OnKeyDown(IKeyPress(kVK_NONE, ch));
    }
  }
  void Key(int vk, bool shift = false, bool ctrl = false) {
    g->OnKeyDown(IKeyPress(vk, nullptr, shift, ctrl));
  }
  double TimeMs() const { return plugin.GetParam(kTime)->Value(); }
};

// The parameter starts at 20.0, so the selection runs from 0 to 4, the length of "20.0". Typing
// straight after Open() therefore replaces the old value.
TEST_F(ValueEntry, OpensWithTheDisplayTextSelected) {
  Open();
  ASSERT_TRUE(g->IsTextEntryOpen());
  EXPECT_EQ(g->GetTextEntryString(), "20.0");
  EXPECT_EQ(g->GetTextEntrySelStart(), 0);
  EXPECT_EQ(g->GetTextEntrySelEnd(), 4);
}

TEST_F(ValueEntry, TypingReplacesTheSelectionAndEnterCommitsInPlainUnits) {
  Open();
  Type("12.5");
  EXPECT_EQ(g->GetTextEntryString(), "12.5");
  EXPECT_EQ(g->GetTextEntryCaret(), 4);
  Key(kVK_RETURN);
  EXPECT_FALSE(g->IsTextEntryOpen());
  EXPECT_DOUBLE_EQ(TimeMs(), 12.5);
  // Exactly one B, P and E event for parameter 0, in that order: a commit is a single complete
  // gesture.
  EXPECT_EQ(plugin.host.gestures(), "B0 P0 E0");
  // The control holds the normalized value and the parameter the plain one, so they are compared
  // in normalized form.
  EXPECT_DOUBLE_EQ(time->GetValue(), plugin.GetParam(kTime)->GetNormalized());
}

TEST_F(ValueEntry, ValuesOutsideTheRangeAreClamped) {
  Open();
  // Four characters fit the limit of 8, so the 500.0 below comes from the parameter's range and
  // not from cut text.
  Type("9999");
  Key(kVK_RETURN);
  EXPECT_DOUBLE_EQ(TimeMs(), 500.0);
}

// All six cases share one fixture. That works because none of them may move the value from 20.0,
// so each starts where the one before it did.
TEST_F(ValueEntry, WaysOfEndingThatChangeNothing) {
  struct Case {
    const char* name;
    const char* typed;
    std::function<void(ValueEntry&)> end;
  } cases[] = {
      {"unparsable text", "abc", [](ValueEntry& t) { t.Key(kVK_RETURN); }},
      {"empty text", "", [](ValueEntry& t) { t.Key(kVK_BACK); t.Key(kVK_RETURN); }},
      {"escape", "300", [](ValueEntry& t) { t.Key(kVK_ESCAPE); }},
      {"focus loss", "300", [](ValueEntry& t) { t.g->OnFocusLost(); }},
      {"click elsewhere", "300", [](ValueEntry& t) { t.g->OnMouseDown(150, 80, IMouseMod(true)); }},
      {"the same value", "20", [](ValueEntry& t) { t.Key(kVK_RETURN); }},
  };
  for (const Case& c : cases) {
    plugin.host.events.clear();
    Open();
    Type(c.typed);
    c.end(*this);
    EXPECT_FALSE(g->IsTextEntryOpen()) << c.name;
    EXPECT_DOUBLE_EQ(TimeMs(), 20.0) << c.name;
    // Only P events are ruled out; a B and E pair without a value between them would pass.
    for (const FakeHost::Event& e : plugin.host.events) EXPECT_NE(e.kind, 'P') << c.name;
  }
}

// From "12345" two steps left put the caret at 3. Backspace takes the 3 and moves the caret to 2,
// then Delete takes the 4 and leaves it there, giving "125".
TEST_F(ValueEntry, CaretMovesAndBackspaceOrDeleteRemoveOneCharacter) {
  Open();
  Type("12345");
  Key(kVK_LEFT);
  Key(kVK_LEFT);
  EXPECT_EQ(g->GetTextEntryCaret(), 3);
  Key(kVK_BACK);
  EXPECT_EQ(g->GetTextEntryString(), "1245");
  Key(kVK_DELETE);
  EXPECT_EQ(g->GetTextEntryString(), "125");
  EXPECT_EQ(g->GetTextEntryCaret(), 2);
  Key(kVK_HOME);
  Key(kVK_BACK);  // nothing before the caret
  EXPECT_EQ(g->GetTextEntryString(), "125");
  Key(kVK_END);
  Key(kVK_DELETE);  // nothing after it
  EXPECT_EQ(g->GetTextEntryString(), "125");
  Type(".5");
  Key(kVK_RETURN);
  EXPECT_DOUBLE_EQ(TimeMs(), 125.5);
}

TEST_F(ValueEntry, ShiftSelectsAndTheSelectionIsDeletedOrReplaced) {
  Open();
  Type("4000");
  Key(kVK_HOME);
  Key(kVK_RIGHT, true);
  Key(kVK_RIGHT, true);
  EXPECT_EQ(g->GetTextEntrySelStart(), 0);
  EXPECT_EQ(g->GetTextEntrySelEnd(), 2);
  Key(kVK_DELETE);
  EXPECT_EQ(g->GetTextEntryString(), "00");
  Key(kVK_A, false, true);  // select all
  Type("7");
  EXPECT_EQ(g->GetTextEntryString(), "7");
  // Left without Shift collapses a selection to its start.
  Key(kVK_A, false, true);
  Key(kVK_LEFT);
  EXPECT_EQ(g->GetTextEntryCaret(), 0);
  EXPECT_EQ(g->GetTextEntrySelStart(), g->GetTextEntrySelEnd());
}

TEST_F(ValueEntry, LengthLimitAndControlCharacters) {
  Open();
  Type("123456789");
  EXPECT_EQ(g->GetTextEntryString(), "12345678");
  // Makes room for one character, so that the tab is refused for being a control character and not
  // for length.
  Key(kVK_BACK);
  g->OnKeyDown(IKeyPress(kVK_NONE, "\t"));
  EXPECT_EQ(g->GetTextEntryString(), "1234567");
}

TEST_F(ValueEntry, ClickInTheBoxMovesTheCaret) {
  Open();
  Type("100");
  g->OnMouseDown(20.5f, 38, IMouseMod(true));
  EXPECT_TRUE(g->IsTextEntryOpen());
  EXPECT_EQ(g->GetTextEntryCaret(), 0);
  // One unit inside the right edge and past the end of the short text, so the caret goes to the
  // last position, 3.
  g->OnMouseDown(79, 38, IMouseMod(true));
  EXPECT_EQ(g->GetTextEntryCaret(), 3);
}

// The result of OnKeyDown tells whether the key was used; false lets the host have it, for its own
// shortcuts for instance.
TEST_F(ValueEntry, KeysWithoutAnEntryAreLeftToTheHost) {
  EXPECT_FALSE(g->OnKeyDown(IKeyPress(kVK_NONE, "a")));
  Open();
  EXPECT_TRUE(g->OnKeyDown(IKeyPress(kVK_NONE, "a")));
}

TEST_F(ValueEntry, OpenBoxIsDrawnAndItsAreaRepaintedWhenItCloses) {
  Open();
  const IFrameStats shown = g->OnFrame();
  EXPECT_GT(shown.pixelsTouched, 0);
  EXPECT_TRUE(ColorNear(At(75, 32), COLOR_WHITE, 0));  // the box's background
  Key(kVK_ESCAPE);
  const IFrameStats closed = g->OnFrame();
  EXPECT_GT(closed.pixelsTouched, 0);
  EXPECT_EQ(At(75, 32).A, 0);  // nothing drawn there by the controls
}

TEST_F(ValueEntry, RightClickOpensABoxCentredOnTheControlThatHoldsItsWidestText) {
  struct Case {
    float size;  // of the entry's text
  };
  for (const Case c : {Case{12.f}, Case{18.f}}) {
    SCOPED_TRACE(c.size);
    time->SetTextEntryStyle(IText(c.size, COLOR_BLACK, "Roboto-Regular"), 8);
    g->OnMouseDown(50, 30, IMouseMod(false, true));
    ASSERT_TRUE(g->IsTextEntryOpen());
    const IRECT box = g->GetTextEntryRECT();
    // The control covers 10 to 90 by 10 to 60, so its centre is (50, 35), wherever in it the click
    // fell.
    EXPECT_FLOAT_EQ(box.MW(), 50.f);
    EXPECT_FLOAT_EQ(box.MH(), 35.f);
    // The widest text of the range, its unit typed after it, and a line of the font.
    IRECT line;
    const float widest = g->MeasureText(time->GetTextEntryText(), "500.0 ms", line);
    // The two bounds allow 6 to 12 units of room beyond the text, so the box must follow the font
    // size instead of having one fixed width.
    EXPECT_GE(box.W(), widest + 6.f);
    EXPECT_LT(box.W(), widest + 12.f);
    EXPECT_GE(box.H(), line.H());
    // Closes the box so the next size opens a new one.
    g->CancelUserInput();
  }
  // Near the editor's edge the box slides inside rather than being cut.
  time->SetTextEntryStyle(IText(30.f, COLOR_BLACK, "Roboto-Regular"), 8);
  // A box centred on (10, 10) and wide enough for 30-unit text would start left of and above the
  // editor, hence the expected 0 for both edges.
  time->SetTargetAndDrawRECTs(IRECT(0, 0, 20, 20));
  g->OnMouseDown(10, 10, IMouseMod(false, true));
  EXPECT_FLOAT_EQ(g->GetTextEntryRECT().L, 0.f);
  EXPECT_FLOAT_EQ(g->GetTextEntryRECT().T, 0.f);
}

TEST_F(ValueEntry, EnumeratedParameterOffersAMenuOfItsDisplayTexts) {
  choice->PromptUserInput(choice->GetRECT());
  ASSERT_TRUE(g->IsMenuOpen());
  EXPECT_EQ(g->GetMenuItems(), (std::vector<std::string>{"Cloudy", "Full Sun", "Eclipse"}));
  EXPECT_EQ(g->GetMenuHighlight(), 0);
  // Items count from 0, and the index is also the parameter's value: clicking item 2 sets 2.0.
  const IRECT item = g->GetMenuItemRECT(2);
  g->OnMouseDown(item.MW(), item.MH(), IMouseMod(true));
  EXPECT_FALSE(g->IsMenuOpen());
  EXPECT_DOUBLE_EQ(plugin.GetParam(kChoice)->Value(), 2.0);
  EXPECT_EQ(plugin.host.gestures(), "B1 P1 E1");
}

TEST_F(ValueEntry, MenuByKeysAndCancel) {
  choice->PromptUserInput(choice->GetRECT());
  Key(kVK_DOWN);
  Key(kVK_DOWN);
  Key(kVK_DOWN);  // stays on the last item
  EXPECT_EQ(g->GetMenuHighlight(), 2);
  // From the last item, 2, one step up gives 1, which Enter commits.
  Key(kVK_UP);
  Key(kVK_RETURN);
  EXPECT_DOUBLE_EQ(plugin.GetParam(kChoice)->Value(), 1.0);
  // The unary plus turns each lambda into a plain function pointer; the list needs one common
  // type, and every lambda has its own.
  for (auto cancel : {+[](ValueEntry& t) { t.Key(kVK_ESCAPE); },
                      +[](ValueEntry& t) { t.g->OnFocusLost(); },
                      +[](ValueEntry& t) { t.g->OnMouseDown(5, 95, IMouseMod(true)); }}) {
    choice->PromptUserInput(choice->GetRECT());
    Key(kVK_DOWN);
    cancel(*this);
    EXPECT_FALSE(g->IsMenuOpen());
    EXPECT_DOUBLE_EQ(plugin.GetParam(kChoice)->Value(), 1.0);
  }
}

TEST_F(ValueEntry, MenuStaysInsideTheEditor) {
  // The editor is 100 units high, so only 5 remain under this rectangle.
  choice->PromptUserInput(IRECT(150, 80, 199, 95));  // no room below
  ASSERT_TRUE(g->IsMenuOpen());
  const IRECT box = g->GetMenuItemRECT(0).Union(g->GetMenuItemRECT(2));
  EXPECT_TRUE(g->GetBounds().Contains(box));
}

TEST_F(ValueEntry, ResizeClosesAnOpenEntryWithoutCommitting) {
  Open();
  Type("300");
  // Width and height stay the same, so a change of scale alone must close the entry.
  g->Resize(200, 100, 1.5f);
  EXPECT_FALSE(g->IsTextEntryOpen());
  EXPECT_DOUBLE_EQ(TimeMs(), 20.0);
}

}  // namespace

namespace {

// A control taking a name rather than a parameter value.
struct NameField : LambdaControl {
  NameField() : LambdaControl(IRECT(0, 0, 100, 20), nullptr) {}
  std::vector<std::string> committed;
  // Takes the text as typed instead of letting it be parsed into a parameter value, and keeps
  // every commit so a test can count them.
  void OnTextEntryCompletion(const char* text, int) override { committed.emplace_back(text); }
};

TEST_F(ValueEntry, FreeTextOpensWithTheCaretAtTheEndAndCommitsTheText) {
  auto* field = new NameField;
  field->SetTextEntryStyle(IText(12.f), 6);
  g->AttachControl(field);
  // The first six characters are "ROOMY" and a space. Backspace then removes that space, which is
  // why the "!" ends up right after the Y.
  g->PromptTextEntry(*field, IRECT(0, 0, 100, 20), "ROOMY SPACE");
  ASSERT_TRUE(g->IsTextEntryOpen());
  EXPECT_EQ(g->GetTextEntryString(), "ROOMY ");  // held to the length limit
  EXPECT_EQ(g->GetTextEntryCaret(), 6);
  EXPECT_EQ(g->GetTextEntrySelStart(), g->GetTextEntrySelEnd());
  Key(kVK_BACK);
  Type("!");
  Key(kVK_RETURN);
  EXPECT_EQ(field->committed, (std::vector<std::string>{"ROOMY!"}));
  g->PromptTextEntry(*field, IRECT(0, 0, 100, 20), "X");
  Key(kVK_ESCAPE);
  EXPECT_EQ(field->committed.size(), 1u);
  // The field has no parameter, so neither its commit nor its cancel may reach the host.
  EXPECT_TRUE(plugin.host.events.empty());
}

}  // namespace

namespace {

// The limit of 0 must not stop the typing: all twenty letters are wanted, so that the text is much
// wider than the 60-unit box and has to scroll.
TEST_F(ValueEntry, LongTextScrollsToKeepTheCaretInView) {
  auto* field = new NameField;
  field->SetTextEntryStyle(IText(12.f, COLOR_BLACK, "Roboto-Regular"), 0);
  g->AttachControl(field);
  const IRECT box(20, 60, 80, 76);
  g->PromptTextEntry(*field, box, "");
  Type("WWWWWWWWWWWWWWWWWWWW");
  g->OnFrame();
  // The caret (drawn in the outline colour) sits inside the box, near its right end.
  int caretColumns = 0;
  // Samples the box's middle line every half unit from 70 up to 78.5. The tolerance of 40 still
  // accepts a caret whose edge is blended with the background.
  for (float x = 70.f; x < 79.f; x += 0.5f)
    caretColumns += ColorNear(At(x, 68), IText().mTextEntryFGColor, 40) ? 1 : 0;
  EXPECT_GT(caretColumns, 0);
  // A click at the box's left edge lands inside the text, not at its start.
  g->OnMouseDown(box.L + 3.f, 68, IMouseMod(true));
  EXPECT_GT(g->GetTextEntryCaret(), 10);
  // Home brings the start back into view.
  Key(kVK_HOME);
  // The same point as before now gives 0, so a click is mapped through the current scroll offset.
  g->OnMouseDown(box.L + 3.f, 68, IMouseMod(true));
  EXPECT_EQ(g->GetTextEntryCaret(), 0);
}

}  // namespace
