// Platforms without a native editor window yet: the view supports no platform type, so
// hosts never attach it.
#include "framework/vst3/Vst3EditorView.h"

namespace vst3 {

bool isSupportedPlatformType(FIDString) { return false; }
std::unique_ptr<ViewWindow> makeViewWindow(FIDString) { return nullptr; }

}  // namespace vst3
