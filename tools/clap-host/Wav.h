#pragma once
// 32-bit float WAV files, planar in memory: what the render comparison reads and writes.

#include <string>
#include <vector>

namespace clap_host_tool {

struct Audio {
  double rate = 48000.0;
  std::vector<std::vector<float>> channels;  // each the same length
};

// False with `error` for anything but PCM-float (format 3, or extensible with float data) of
// one or two channels.
bool readWav(const std::string& path, Audio& audio, std::string& error);
bool writeWav(const std::string& path, const Audio& audio, std::string& error);

}  // namespace clap_host_tool
