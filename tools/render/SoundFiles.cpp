/*
 * Reads input audio and writes the rendered WAV through libsndfile, converting between its
 * interleaved frames and the separate channel buffers of the render loop. The writer goes through
 * open(), any number of write() calls and then commit(), with the samples in a temporary file
 * until the final rename. mFile and mTempPath record what still has to be cleaned up, and
 * discard() works from those two alone. That lets error paths, a second open() and the destructor
 * share the same cleanup.
 */
#include "tools/render/SoundFiles.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

SoundFileSource::~SoundFileSource() {
  if (mFile) sf_close(mFile);
}

bool SoundFileSource::open(const std::string& path, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "cannot read INPUT '" + path + "': it is a folder.";
    return false;
  }
  SF_INFO info{};
  mFile = sf_open(path.c_str(), SFM_READ, &info);
  if (!mFile) {
    error = "cannot read INPUT '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  // A file refused here or below is still open in mFile; the destructor closes it.
  if (info.channels < 1 || info.channels > 2) {
    error = "INPUT '" + path + "' has " + std::to_string(info.channels) +
            " channels; only mono and stereo files can be rendered.";
    return false;
  }
  if (info.samplerate <= 0) {
    error = "INPUT '" + path + "' has no valid sample rate.";
    return false;
  }
  mPath = path;
  mChannels = info.channels;
  mSampleRate = info.samplerate;
  mFrames = info.frames;
  return true;
}

// Returns the number of frames read, 0 at the end of the file and -1 on failure. The caller
// supplies one buffer per channel, each with room for n samples.
int SoundFileSource::read(float* const* ch, int n, std::string& error) {
  if (n <= 0) return 0;
  mInterleaved.resize(static_cast<size_t>(n) * mChannels);
  const sf_count_t got = sf_readf_float(mFile, mInterleaved.data(), n);
  // A short read is normal at the end of the file, so it counts as a failure only when libsndfile
  // also reports an error.
  if (got < n && sf_error(mFile) != SF_ERR_NO_ERROR) {
    error = "reading INPUT '" + mPath + "' failed: " + sf_strerror(mFile);
    return -1;
  }
  const int k = static_cast<int>(got);
  // Frame i of channel c sits at i * mChannels + c: in a stereo file, frame 3 of the right channel
  // is element 7.
  for (int c = 0; c < mChannels; ++c)
    for (int i = 0; i < k; ++i) ch[c][i] = mInterleaved[static_cast<size_t>(i) * mChannels + c];
  return k;
}

AtomicWavWriter::~AtomicWavWriter() { discard(); }

// Can be called repeatedly, since each step clears what it released. After a successful commit()
// both members are empty and nothing is removed.
void AtomicWavWriter::discard() {
  if (mFile) {
    sf_close(mFile);
    mFile = nullptr;
  }
  if (!mTempPath.empty()) {
    ::unlink(mTempPath.c_str());
    mTempPath.clear();
  }
}

bool AtomicWavWriter::open(const std::string& path, double sampleRate, std::string& error) {
  discard();
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = "cannot write OUTPUT '" + path + "': it is a folder.";
    return false;
  }
  const auto slash = path.find_last_of('/');
  // The slash stays in the folder part, so a file directly under the root gets "/" and not an
  // empty folder. "out/a.wav" splits into "out/" and "a.wav", and its temporary name starts with
  // "out/.a.wav.".
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    error = "OUTPUT '" + path + "' names a folder, not a file.";
    return false;
  }
  // Same folder, so the final rename stays on one file system and is atomic.
  std::string temp = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
  // mkstemp creates the file and replaces the X characters in place, so temp holds the real name
  // afterwards.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot write OUTPUT '" + path + "' in folder '" + folder + "': " + std::strerror(errno) +
            ".";
    return false;
  }
  // Recorded at once, so that discard() can remove the file if a later step fails.
  mTempPath = temp;
  // mkstemp makes the file private; give it the mode a plain new file (or the one it replaces)
  // would have.
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    // The umask can be read only by setting it, hence the second call that puts it back. A mask of
    // 022 gives the new file mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);

  SF_INFO info{};
  info.samplerate = static_cast<int>(std::lround(sampleRate));
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  // SF_TRUE hands the descriptor to libsndfile, so sf_close() closes it too.
  mFile = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!mFile) {
    ::close(fd);
    error = "cannot write OUTPUT '" + path + "': " + sf_strerror(nullptr);
    discard();
    return false;
  }
  // The PEAK chunk carries the wall-clock time of writing: without it the same render gives
  // the same bytes.
  sf_command(mFile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  mPath = path;
  return true;
}

bool AtomicWavWriter::write(const float* left, const float* right, int n, std::string& error) {
  if (!mFile) {
    error = "OUTPUT '" + mPath + "' is not open.";
    return false;
  }
  if (n <= 0) return true;
  mInterleaved.resize(static_cast<size_t>(n) * 2);
  for (int i = 0; i < n; ++i) {
    mInterleaved[2 * static_cast<size_t>(i)] = left[i];
    mInterleaved[2 * static_cast<size_t>(i) + 1] = right[i];
  }
  if (sf_writef_float(mFile, mInterleaved.data(), n) != n) {
    error = "writing OUTPUT '" + mPath + "' failed: " + sf_strerror(mFile);
    return false;
  }
  return true;
}

bool AtomicWavWriter::commit(std::string& error) {
  if (!mFile) {
    error = "OUTPUT '" + mPath + "' is not open.";
    return false;
  }
  // The data is flushed to disk before the rename makes it visible under the final name.
  sf_write_sync(mFile);
  const int closed = sf_close(mFile);
  // The handle is gone even when closing reported an error; clearing it keeps discard() from
  // closing it twice.
  mFile = nullptr;
  if (closed != 0) {
    error = "finishing OUTPUT '" + mPath + "' failed: " + sf_error_number(closed);
    discard();
    return false;
  }
  // On POSIX the rename replaces an existing file in one step, so other programs see either the
  // old file or the complete new one.
  if (std::rename(mTempPath.c_str(), mPath.c_str()) != 0) {
    error = "cannot move the finished render to '" + mPath + "': " + std::strerror(errno) + ".";
    discard();
    return false;
  }
  mTempPath.clear();
  return true;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // Compares device and inode, so links and different spellings of one path count as the same
  // file. A name that cannot be looked up, such as an output not yet created, gives false.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
