// The UI half of the LV2 bundle: an X11 UI embedded in the host's parent window, driven by
// the host's idle calls (no thread or timer of its own). The editor runs on a plug-in of its
// own that does not process: parameters reach the DSP through the host's port writes and
// come back as port events; the editor's record goes to the DSP (for state:interface) when
// the host offers instance access.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "framework/graphics/EditorSession.h"
#include "framework/graphics/x11/X11Window.h"
#include "framework/lv2/Lv2Plugin.h"
#include "framework/plug/IHostCallback.h"

namespace lv2 {

namespace {

// A function-local static is initialised once even with concurrent first callers. `instantiate`
// holds this lock around `makePlug`, so two UIs in one process never build their plug-ins at the
// same time.
std::mutex& creationLock() {
  static std::mutex m;
  return m;
}

// The list ends at a null entry, and a null list counts as empty. A feature whose data is null
// looks the same as one the host did not offer.
const void* featureData(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i)
    if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  return nullptr;
}

// Edits leave through the IHostCallback methods and host values enter through `portEvent`; `mSeen`
// sits between them so neither direction bounces back. `idle` carries everything else: window
// events, drawing and the editor's record.
class UiInstance final : private IHostCallback {
 public:
  UiInstance(const PluginDescription& d, std::unique_ptr<IPlug> plug, LV2UI_Write_Function write,
             LV2UI_Controller controller)
      : mDescription(d), mPlug(std::move(plug)), mWrite(write), mController(controller) {
    // What the editor's plug-in holds now: echoes of it are no news.
    for (int i = 0; i < mPlug->NParams(); ++i)
      mSeen.push_back(static_cast<float>(mPlug->GetParam(i)->Value()));
  }

  ~UiInstance() override {
    // The window was opened on the session's graphics and the session refers to `*mPlug`, so they
    // go in this order, before the plug-in member itself is destroyed.
    mWindow.reset();
    mSession.reset();
    mPlug->SetHostCallback(nullptr);
  }

  bool open(unsigned long parent, const LV2UI_Resize* resize, const LV2UI_Touch* touch,
            Instance* dsp, LV2UI_Widget* widget) {
    mResize = resize;
    mTouch = touch;
    mDsp = dsp;
    if (mDsp) {
      // The record has to be in place before the session opens, because opening restores the size
      // and scale from it.
      mPlug->SetEditorState(mDsp->editorState());
      mGeneration = mDsp->editorStateGeneration();
    }
    mSession = std::make_unique<EditorSession>(*mPlug);
    if (!mSession->Open()) return false;
    IGraphics& graphics = *mSession->Graphics();
    std::string error;
    mWindow = X11Window::Open(parent, graphics, [this](int w, int h) { return requestSize(w, h); },
                              &error);
    if (!mWindow) return false;
    // Attached only now, so no edit is reported to the host before the window exists.
    mPlug->SetHostCallback(this);
    // Taken after opening, so whatever size the editor settled on is the baseline and is not sent
    // to the DSP as a change.
    mPushed = mPlug->GetEditorState();
    if (mResize) mResize->ui_resize(mResize->handle, graphics.Width(), graphics.Height());
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(mWindow->WindowId()));
    return true;
  }

  void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    // Format 0 is LV2's plain float protocol; other formats and sizes are ignored.
    if (format != 0 || size != sizeof(float) || !buffer) return;
    const float v = *static_cast<const float*>(buffer);
    if (!std::isfinite(v)) return;
    const int n = mPlug->NParams();
    const int p = static_cast<int>(port);
    if (p >= kFirstParamPort && p < kFirstParamPort + n) {
      const int i = p - kFirstParamPort;
      // The host echoes what the editor wrote: only a different value is news (automation,
      // a host preset, a restored session).
      if (v == mSeen[i]) return;
      // Keeps the raw port float, not the parameter's value, which may be rounded to a step. If
      // the editor held 0.1 and wrote 0.1f, the echo 0.1f matches and the exact double survives.
      mSeen[i] = v;
      mPlug->GetParam(i)->Set(plainFromPort(v));
      mPlug->OnParamChange(i);
      mPlug->OnParamChangeUI(i, kHost);
    } else if (p >= firstMonitorPort(n) && p < firstMonitorPort(n) + static_cast<int>(mDescription.monitors.size())) {
      if (auto show = mDescription.monitors[p - firstMonitorPort(n)].show) show(*mPlug, v);
    }
  }

  // A non-zero return tells the host that the UI is closed. A restored session is applied before
  // events and drawing, so the push at the end compares against the restored record.
  int idle() {
    if (!mWindow) return 1;
    if (mDsp && mDsp->editorStateGeneration() != mGeneration) {
      // The host restored a session while the editor is open.
      mGeneration = mDsp->editorStateGeneration();
      mPlug->SetEditorState(mDsp->editorState());
      mSession->ApplyEditorState();
      // Without this the restored record would look like an edit and be sent straight back to the
      // DSP.
      mPushed = mPlug->GetEditorState();
    }
    mWindow->OnReadable();
    mSession->Tick();
    if (mDsp) {
      const EditorState now = mPlug->GetEditorState();
      if (!(now == mPushed)) {
        mDsp->setEditorState(now);
        mPushed = now;
      }
    }
    return 0;
  }

 private:
  // Also covers hosts without the resize feature, where only our own window changes. `mWindow` is
  // still null while `X11Window::Open` runs, hence the check.
  bool requestSize(int w, int h) {
    if (mResize) mResize->ui_resize(mResize->handle, w, h);
    if (mWindow) mWindow->SetSize(w, h);
    return true;
  }

  // IHostCallback: the editor's gestures and values, to the host.
  void BeginEdit(int paramIdx) override {
    if (mTouch) mTouch->touch(mTouch->handle, kFirstParamPort + paramIdx, true);
  }
  // The normalised argument is unused: the port carries the plain value, so the parameter must
  // already hold the edit when this is called.
  void PerformEdit(int paramIdx, double) override {
    const IParam* p = mPlug->GetParam(paramIdx);
    if (!p) return;
    const float v = static_cast<float>(p->Value());
    // Recorded before the write, so an echo delivered from inside `mWrite` is already recognised.
    mSeen[paramIdx] = v;
    mWrite(mController, kFirstParamPort + paramIdx, sizeof(float), 0, &v);
  }
  void EndEdit(int paramIdx) override {
    if (mTouch) mTouch->touch(mTouch->handle, kFirstParamPort + paramIdx, false);
  }

  // Held by reference, so the description must outlive this instance.
  const PluginDescription& mDescription;
  std::unique_ptr<IPlug> mPlug;
  LV2UI_Write_Function mWrite;
  LV2UI_Controller mController;
  // This and `mTouch` belong to the host and are null when it lacks the feature.
  const LV2UI_Resize* mResize = nullptr;
  const LV2UI_Touch* mTouch = nullptr;
  // Borrowed, never deleted here; null without instance access, and then the editor's record stays
  // in the UI.
  Instance* mDsp = nullptr;
  int mGeneration = 0;
  // The record last exchanged with the DSP, in either direction.
  EditorState mPushed;
  std::vector<float> mSeen;  // last value per parameter port, written or received
  std::unique_ptr<EditorSession> mSession;
  std::unique_ptr<X11Window> mWindow;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
  const PluginDescription& d = pluginDescription();
  if (!pluginUri || std::strcmp(pluginUri, d.uri) != 0 || !write || !widget) return nullptr;
  // The feature's data is the X11 window id itself cast to a pointer, not the address of one.
  const void* parent = featureData(features, LV2_UI__parent);
  if (!parent) return nullptr;
  try {
    std::unique_ptr<IPlug> plug;
    {
      const std::lock_guard<std::mutex> lock(creationLock());
      plug = d.makePlug();
    }
    if (!plug || !plug->HasUI()) return nullptr;
    auto ui = std::make_unique<UiInstance>(d, std::move(plug), write, controller);
    auto* dsp = featureData(features, LV2_INSTANCE_ACCESS_URI);
    // When opening fails, `ui` still owns the instance and frees it on return.
    if (!ui->open(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)),
                  static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize)),
                  static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch)),
                  dsp ? fromHandle(const_cast<void*>(dsp)) : nullptr, widget))
      return nullptr;
    // From here the host owns the instance, until it calls `cleanup`.
    return ui.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

UiInstance* self(LV2UI_Handle h) { return static_cast<UiInstance*>(h); }

void cleanup(LV2UI_Handle h) { delete self(h); }

void portEvent(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  self(h)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle h) { return self(h)->idle(); }

const void* extensionData(const char* uri) {
  // Static because the host keeps using the returned pointer after this call.
  static const LV2UI_Idle_Interface idleInterface = {idle};
  if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
  return nullptr;
}

}  // namespace

}  // namespace lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  // Declared before the descriptor, which keeps a pointer into this string. Only index 0 exists;
  // the null for index 1 ends the host's enumeration.
  static const std::string uri = lv2::pluginDescription().uiUri;
  static const LV2UI_Descriptor descriptor = {uri.c_str(), lv2::instantiate, lv2::cleanup,
                                              lv2::portEvent, lv2::extensionData};
  return index == 0 ? &descriptor : nullptr;
}
