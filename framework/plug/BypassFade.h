#pragma once
// The gain of the dry signal while bypass switches: it moves between 0 (processed) and 1
// (bypassed) along a smoothstep over a fixed time, so switching never clicks. Plain state,
// no allocation; audio thread.

#include <algorithm>

class BypassFade {
 public:
  static constexpr double kFadeMs = 10.0;

  void prepare(double sampleRate) {
    mLength = sampleRate > 0.0 ? std::max(1, static_cast<int>(sampleRate * kFadeMs * 0.001)) : 1;
    mPosition = std::min(mPosition, mLength);
    if (mPosition > 0) mPosition = mTarget ? mLength : 0;
  }
  // Jumps to the state without a fade (on reset).
  void snap(bool bypassed) {
    mTarget = bypassed;
    mPosition = bypassed ? mLength : 0;
  }
  void setTarget(bool bypassed) { mTarget = bypassed; }

  bool isFullyActive() const { return !mTarget && mPosition == 0; }
  bool isFullyBypassed() const { return mTarget && mPosition == mLength; }

  // Dry gain for the next sample, then one step towards the target.
  double next() {
    const double x = static_cast<double>(mPosition) / mLength;
    if (mTarget && mPosition < mLength) ++mPosition;
    else if (!mTarget && mPosition > 0) --mPosition;
    return (3.0 - 2.0 * x) * x * x;
  }

 private:
  int mLength = 480;
  int mPosition = 0;
  bool mTarget = false;
};
