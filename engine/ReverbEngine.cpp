#include "engine/ReverbEngine.h"

// Placeholder until the voices land: passes the input through.
void ReverbEngine::prepare(double sr) {
  sampleRate_ = sr;
  prepared_ = true;
}
void ReverbEngine::resetToSettings(const EngineSettings& s) { settings_ = s; }
void ReverbEngine::setSettings(const EngineSettings& s) { settings_ = s; }
void ReverbEngine::processChunk(const float* inL, const float* inR, float* outL, float* outR,
                                int n) {
  for (int i = 0; i < n; ++i) {
    outL[i] = inL[i];
    outR[i] = inR[i];
  }
}
