#pragma once
// A stereo LV2 effect loaded with lilv, for side-by-side timing. Only what the peer reverbs
// need: audio, control and atom ports, URID mapping, options, bounded blocks, an immediate
// worker.

#include <memory>
#include <string>
#include <utility>
#include <vector>

class Lv2World {
 public:
  // firstBundle: a build tree's bundle folder to measure instead of a copy installed for the
  // user (or empty: every plug-in on the LV2 path).
  explicit Lv2World(const std::string& firstBundle = {});
  ~Lv2World();
  Lv2World(const Lv2World&) = delete;
  Lv2World& operator=(const Lv2World&) = delete;

  // Adds a bundle folder outside the LV2 path.
  void loadBundle(const std::string& dir);

  struct Impl;
  Impl& impl() { return *mImpl; }

 private:
  std::unique_ptr<Impl> mImpl;
};

class Lv2Peer {
 public:
  Lv2Peer();
  ~Lv2Peer();
  Lv2Peer(const Lv2Peer&) = delete;
  Lv2Peer& operator=(const Lv2Peer&) = delete;

  // Instantiates `uri` at `sampleRate` for blocks up to `maxBlock` frames, every control at its
  // default except `controls` (port symbol, value). False with `error` when the plug-in is not
  // installed, is not stereo in and out, or a control symbol does not exist.
  bool load(Lv2World& world, const std::string& uri, double sampleRate, int maxBlock,
            const std::vector<std::pair<std::string, float>>& controls, std::string& error);

  // Clears the audio state (deactivate, activate).
  void restart();
  // One block; in and out are distinct stereo arrays.
  void run(const float* inL, const float* inR, float* outL, float* outR, int n);

  const std::string& name() const { return mName; }

  struct Impl;

 private:
  std::unique_ptr<Impl> mImpl;
  std::string mName;
};
