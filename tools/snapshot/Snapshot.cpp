/*
 * Builds an editor without a window, puts it into the state the options describe and saves it as a
 * PNG. MakeSnapshotEditor follows the order of a host: parameters, initialisation, graphics,
 * layout, and only then the preset panel, isolated control and mouse state, which need the
 * controls to exist. runSnapshotTool handles the arguments, the file and the exit codes around it.
 */
#include "tools/snapshot/Snapshot.h"

#include "core/ControlTags.h"
#include "core/EditorSize.h"
#include "ui/OzariPresets.h"
#include "ui/SunModeControl.h"

namespace {

constexpr const char* kTool = "corvane-snapshot: ";

}  // namespace

SnapshotEditor MakeSnapshotEditor(const SnapshotOptions& options) {
  SnapshotEditor e;
  e.plug = std::make_unique<Corvane>();
  for (int i = 0; i < kNumParams; ++i) e.plug->GetParam(i)->Set(options.values[i]);
  // As in a host, which initialises the plug-in before it opens an editor.
  e.plug->OnHostInitialized();
  const SnapshotControl* alone = findSnapshotControl(options.control);
  // Choosing a control that lives in the drawer opens the drawer even when the option for it was
  // not given.
  const bool drawerOpen = options.drawerOpen || (alone && alone->inDrawer);
  // As a host's view opens it: the size and scale it had last, then the plug-in's layout,
  // which reads the drawer state from that size.
  e.graphics = MakeOffscreenGraphics(
      *e.plug, kEditorWidth, drawerOpen ? kEditorHeightOpen : kEditorHeightClosed, options.scale);
  IGraphics& g = *e.graphics;
  e.plug->SetUI(&g);
  e.plug->LayoutEditor(&g);
  if (options.driftGiven)
    if (auto* sun = dynamic_cast<ozariui::SunModeControl*>(g.GetControlWithTag(kCtrlTagSunMode)))
      sun->SetDriftPhase(options.driftTime);
  auto* presets = dynamic_cast<ozariui::OzariPresets*>(g.GetControlWithTag(kCtrlTagPresets));
  if (presets && options.presets != SnapshotOptions::PresetPanel::Closed) {
    presets->SetOpen(true);
    if (options.presets == SnapshotOptions::PresetPanel::User) presets->SelectTab(false);
  }
  if (alone) {
    // The background panel stays; every other control but the chosen one goes.
    for (int i = 1; i < g.NControls(); ++i)
      g.GetControl(i)->Hide(g.GetControl(i)->GetTag() != alone->tag);
  }
  if (options.hover.given) g.OnMouseMove(options.hover.x, options.hover.y, IMouseMod());
  // The pointer moves to the spot before the button goes down, and no release follows, so the
  // picture shows the control while it is held. With both options given, the press position
  // replaces the hover position.
  if (options.press.given) {
    g.OnMouseMove(options.press.x, options.press.y, IMouseMod());
    g.OnMouseDown(options.press.x, options.press.y, IMouseMod(true));
  }
  // One frame is run last, after all the state above has been set and before the caller writes the
  // picture.
  g.OnFrame();
  return e;
}

int runSnapshotTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  SnapshotOptions options;
  std::string error;
  if (!parseSnapshotArgs(args, options, error)) {
    err << kTool << error << "\nRun 'corvane-snapshot --help' for the options.\n";
    return kSnapshotUsage;
  }
  if (options.showHelp) {
    out << snapshotUsage();
    return kSnapshotOk;
  }
  for (const std::string& note : options.notes) err << kTool << note << '\n';
  SnapshotEditor e = MakeSnapshotEditor(options);
  IGraphics& g = *e.graphics;
  const bool written = g.WritePNG(options.outputPath.c_str());
  // Detaches the graphics from the plug-in before e is destroyed. The write result is kept in a
  // variable so that this happens on failure too.
  e.plug->SetUI(nullptr);
  if (!written) {
    err << kTool << "cannot write OUTPUT '" << options.outputPath << "'.\n";
    return kSnapshotFailed;
  }
  out << options.outputPath << ": " << g.BackingWidth() << " x " << g.BackingHeight()
      << " pixels at draw scale " << options.scale << '\n';
  return kSnapshotOk;
}
