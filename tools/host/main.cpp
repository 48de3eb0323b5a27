// corvane-host BUNDLE: loads a VST 3 module the way a host does (platform loader, module entry
// points, factory), lists what it offers and checks the Corvane class through its interfaces.
// One line per check; the exit status is 0 only when every check passed.
//
// corvane-host --editor BUNDLE [--script FILE] [--shots DIR] (Linux): opens the plug-in's
// editor in a window of its own and plays a script against it (tools/host/editor).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Version.h"
#include "tools/host/Checks.h"
#include "tools/host/Module.h"
#include "tools/host/Text.h"
#if defined(CORVANE_HOST_EDITOR)
#include "tools/host/editor/EditorHost.h"
#endif

using namespace host;

namespace {

// Matched against the whole category text, so classes of other categories in the same factory are
// passed over.
constexpr char kAudioModuleClass[] = "Audio Module Class";

// The first audio class of the factory; false when there is none.
bool findAudioClass(IPluginFactory* f, char cid[16]) {
  const int32 n = f->countClasses();
  for (int32 i = 0; i < n; ++i) {
    PClassInfo ci{};
    // A class whose info cannot be read is skipped and the search goes on. cid is written only on
    // a match, so after false it holds what the caller put there.
    if (f->getClassInfo(i, &ci) == kResultOk && field(ci.category, 32) == kAudioModuleClass) {
      // The id is 16 raw bytes that may include zeros, so it is copied by length and not as a
      // string.
      std::memcpy(cid, ci.cid, 16);
      return true;
    }
  }
  return false;
}

// Gives 2, which keeps a bad command line apart from a failed check, where main returns 1.
int usage() {
  std::fprintf(stderr,
               "usage: corvane-host BUNDLE.vst3 (or the module binary itself)\n"
               "       corvane-host --editor BUNDLE.vst3 [--script FILE] [--shots DIR]\n"
               "       corvane-host --version\n");
  return 2;
}

int editorMain(int argc, char** argv) {
#if defined(CORVANE_HOST_EDITOR)
  host::editor::Options o;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // An option takes the next argument and moves i past it: with "--editor X.vst3 --script
    // s.txt", i = 2 sets the bundle and i = 3 reads argv[4]. An option at the end with no value,
    // an unknown option or a second bundle falls through to usage().
    if ((a == "--script" || a == "--shots") && i + 1 < argc)
      (a == "--script" ? o.script : o.shots) = argv[++i];
    else if (o.bundle.empty() && a[0] != '-')
      o.bundle = a;
    else
      return usage();
  }
  if (o.bundle.empty()) return usage();
  return host::editor::runEditorHost(o);
#else
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "corvane-host: --editor is built on Linux only\n");
  return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("corvane-host %s\n", CORVANE_VERSION_TEXT);
    return 0;
  }
  // Tested before the argument count below, since the editor form has more than one argument.
  if (argc >= 2 && std::strcmp(argv[1], "--editor") == 0) return editorMain(argc, argv);
  if (argc != 2 || argv[1][0] == '-') return usage();
  Report report;
  HostApplication hostApp;
  ComponentHandler handler;
  // Locals are destroyed in reverse order, so on an early return the module goes before the
  // handler and host context declared above it.
  Module module;
  {
    Check k(report, std::string("module: load ") + argv[1] + " and enter it");
    if (!k.expect(module.load(argv[1]), module.error())) return 1;
  }
  IPluginFactory* factory = nullptr;
  {
    Check k(report, "module: GetPluginFactory gives one factory, the same on every call");
    factory = module.getPluginFactory();
    if (!k.expect(factory != nullptr, "null factory")) return 1;
    IPluginFactory* again = module.getPluginFactory();
    k.expect(again == factory, "a second factory");
    if (again) {
      // Each GetPluginFactory call hands out a reference of its own, so the second must be given
      // back. At least 1 has to remain, because `factory` still holds the first.
      const uint32 left = again->release();
      k.expect(left >= 1, "releasing the second reference answered " + std::to_string(left));
    }
  }
  // The class id starts as zeros and is filled in by findAudioClass below; the check groups need
  // it, hence the return when no class is found.
  Context ctx{report, factory, {}, hostApp, handler};
  {
    Check k(report, "module: the factory offers an \"Audio Module Class\"");
    if (!k.expect(findAudioClass(factory, ctx.cid), "none")) return 1;
  }

  // No result is looked at here, so a failure in one group does not keep the next from running; it
  // shows in the report's count at the end.
  listModule(ctx);
  checkFactory(ctx);
  checkInterfaces(ctx);
  checkParameters(ctx);
  checkBuses(ctx);
  checkSetup(ctx);
  checkProcessing(ctx);
  checkParameterChanges(ctx);
  checkTailLatencyBypass(ctx);
  checkState(ctx);
  checkMisuse(ctx);
  checkLifecycle(ctx);

  {
    Check k(report, "reference counts: every instance released to 0, host objects back to their start");
    k.expect(Instance::leaked == 0, std::to_string(Instance::leaked) + " of " +
                                        std::to_string(Instance::destroyed) +
                                        " instances not released to 0");
    // This gives back the first reference, so the answer must be exactly 0. It has to come before
    // unload(), because release() runs code inside the module.
    const uint32 left = factory->release();
    k.expect(left == 0, "factory's last release answered " + std::to_string(left));
    k.expect(hostApp.extraRefs() == 0, "host context still referenced " + std::to_string(hostApp.extraRefs()) + " times");
    k.expect(handler.extraRefs() == 0, "component handler still referenced " + std::to_string(handler.extraRefs()) + " times");
  }
  {
    Check k(report, "module: exit");
    k.expect(module.unload(), "the module's exit function failed");
  }
  std::printf("%d checks, %d failed\n", report.checks(), report.failures());
  return report.failures() == 0 ? 0 : 1;
}
