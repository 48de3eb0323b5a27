#pragma once
// One plug-in instance as a host holds it (component, processor and controller interfaces of the
// same object), and a runner that feeds it host blocks of either sample size.

#include <string>
#include <vector>

#include "framework/vst3/Vst3Component.h"
#include "framework/vst3/Vst3Controller.h"
#include "framework/vst3/Vst3Factory.h"
#include "framework/vst3/Vst3Processor.h"

namespace host {

using namespace vst3;

// Channel-major audio in double precision.
using Signal = std::vector<std::vector<double>>;

class Instance {
 public:
  Instance() = default;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance() { destroy(); }

  // createInstance for the class with the component's IID, the other two interfaces by
  // queryInterface, then (unless `initialize` is false) initialize with the context and hand
  // over the handler (if any).
  bool create(IPluginFactory* factory, const char* cid, FUnknown* context,
              IComponentHandler* handler = nullptr, bool initialize = true);
  // terminate, then every reference released. The count the last release answered.
  uint32 destroy();
  const std::string& error() const { return mError; }

  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;

  // Instances destroyed so far, and how many of them did not release to zero.
  static int destroyed;
  static int leaked;

 private:
  std::string mError;
};

struct Setup {
  double sampleRate = 48000.0;
  int32 sampleSize = kSample32;
  int channels = 2;
  int32 maxBlock = 4096;
};

// Bus arrangement, setupProcessing, setActive and setProcessing; false with a reason.
bool start(Instance& in, const Setup& setup, std::string* why = nullptr);
void stop(Instance& in);

class Runner {
 public:
  Runner(Instance& instance, const Setup& setup);

  // One host block of `frames` frames from in (channel-major, at `offset`) into out (sized by
  // the caller). inPlace hands the plug-in the same buffers for input and output.
  tresult block(const Signal& in, Signal& out, int offset, int frames,
                IParameterChanges* changes = nullptr, bool inPlace = false);
  // All of in, in blocks whose sizes cycle through pattern (0 entries become empty calls).
  Signal render(const Signal& in, const std::vector<int>& pattern, bool inPlace = false);

  // Output silence flags of the last block, the blocks so far whose flags called a channel
  // silent that was not, and those that left an all-zero channel unflagged.
  uint64 silenceFlags = 0;
  int falseSilenceFlags = 0;
  int missedSilenceFlags = 0;
  // The last result of process that was not kResultOk, if any.
  tresult lastError = kResultOk;
  const Setup& setup() const { return mSetup; }

 private:
  template <typename S>
  tresult typedBlock(std::vector<std::vector<S>>& inBuf, std::vector<std::vector<S>>& outBuf,
                     const Signal& in, Signal& out, int offset, int frames,
                     IParameterChanges* changes, bool inPlace);

  Instance& mInstance;
  Setup mSetup;
  std::vector<std::vector<float>> mIn32, mOut32;
  std::vector<std::vector<double>> mIn64, mOut64;
};

// Largest absolute value (infinity when anything is not finite).
double peak(const Signal& s, size_t from = 0, size_t to = SIZE_MAX);
double maxDifference(const Signal& a, const Signal& b, size_t from = 0, size_t to = SIZE_MAX);
bool allFinite(const Signal& s);
// Deterministic white noise in [-amp, amp], exactly representable in single precision.
Signal noise(int channels, int frames, double amp, uint32 seed = 12345);
Signal silence(int channels, int frames);

}  // namespace host
