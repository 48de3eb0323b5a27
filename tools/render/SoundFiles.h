#pragma once
// Sound files through libsndfile: any readable mono or stereo input, and a stereo 32-bit float
// WAV output that appears under its name only once it is complete.

#include <string>
#include <vector>

#include "tools/render/RenderLoop.h"

struct sf_private_tag;

class SoundFileSource final : public BlockSource {
 public:
  SoundFileSource() = default;
  ~SoundFileSource() override;
  SoundFileSource(const SoundFileSource&) = delete;
  SoundFileSource& operator=(const SoundFileSource&) = delete;

  // False with `error` when the file is missing, unreadable, empty of channels or has more
  // than two channels.
  bool open(const std::string& path, std::string& error);

  int channels() const override { return mChannels; }
  double sampleRate() const override { return mSampleRate; }
  int64_t frames() const override { return mFrames; }
  int read(float* const* ch, int n, std::string& error) override;

 private:
  sf_private_tag* mFile = nullptr;
  std::string mPath;
  int mChannels = 0;
  double mSampleRate = 0.0;
  int64_t mFrames = 0;
  std::vector<float> mInterleaved;
};

// Writes into a hidden temporary file in the output's folder; commit() renames it over the
// requested name. Destroyed without commit (failure, interruption) it removes the temporary
// file and leaves whatever was under the requested name untouched.
class AtomicWavWriter final : public BlockSink {
 public:
  AtomicWavWriter() = default;
  ~AtomicWavWriter() override;
  AtomicWavWriter(const AtomicWavWriter&) = delete;
  AtomicWavWriter& operator=(const AtomicWavWriter&) = delete;

  bool open(const std::string& path, double sampleRate, std::string& error);
  bool write(const float* left, const float* right, int n, std::string& error) override;
  bool commit(std::string& error);
  // Drops the temporary file now.
  void discard();

  const std::string& temporaryPath() const { return mTempPath; }

 private:
  sf_private_tag* mFile = nullptr;
  std::string mPath;
  std::string mTempPath;
  std::vector<float> mInterleaved;
};

// True when both names lead to the same existing file.
bool sameFile(const std::string& a, const std::string& b);
