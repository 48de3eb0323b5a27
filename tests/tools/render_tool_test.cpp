/*
 * Runs the render tool inside the test process and checks what a user would see: the exit code,
 * the text on the two streams and the files left in the folder. The RenderTool fixture gives each
 * test a temporary folder; a test writes its inputs there, calls run, and then looks at out, err
 * and entries. Sound files are written and read back with libsndfile, apart from one helper that
 * builds a WAV header byte by byte. The last tests call ProgressBar, makeDemoPhrase and sameFile
 * directly.
 */
#include "tools/render/RenderTool.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/BlockDriver.h"
#include "tools/render/DemoPhrase.h"
#include "tools/render/SoundFiles.h"

namespace {

struct Wav {
  int channels = 0;
  int rate = 0;
  int format = 0;
  std::vector<float> samples;  // interleaved
  // A Wav that was not filled has 0 channels, so the check avoids a division by zero and gives 0
  // frames.
  int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

bool readWav(const std::string& path, Wav& wav) {
  // libsndfile wants the info structure zeroed before a file is opened for reading.
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  wav.channels = info.channels;
  wav.rate = info.samplerate;
  wav.format = info.format;
  // One frame holds a sample for each channel, so the buffer needs frames times channels floats,
  // while sf_readf_float below counts in frames.
  wav.samples.resize(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, wav.samples.data(), info.frames);
  sf_close(f);
  return true;
}

void writeWav(const std::string& path, int channels, int rate, const std::vector<float>& interleaved,
              int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // ASSERT leaves this helper but not the test that called it.
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  // The count is in frames: 300 floats in 3 channels are written as 100 frames.
  sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
  sf_close(f);
}

// Each channel gets its own pitch, 220 Hz for the first and 330 Hz for the second, at a quarter of
// full scale.
std::vector<float> tone(int channels, int frames, int rate) {
  std::vector<float> x(static_cast<size_t>(channels) * frames);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      x[static_cast<size_t>(i) * channels + c] =
          0.25f * static_cast<float>(std::sin(6.283185307 * (220.0 + 110.0 * c) * i / rate));
  return x;
}

// gtest builds a new fixture object for each test, so neither the folder nor the streams carry
// over from one test to the next.
class RenderTool : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/corvane-render-test-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  std::string path(const std::string& name) const { return dir + "/" + name; }

  // Empties both streams first, so that what a test reads afterwards comes from the latest run
  // alone.
  int run(const std::vector<std::string>& args, const volatile std::sig_atomic_t* cancel = nullptr) {
    out.str("");
    err.str("");
    return runRenderTool(args, out, err, false, cancel);
  }

  // Every entry of the folder, hidden ones included.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        // Hidden names are kept in the list so that a leftover temporary file shows up even if its
        // name starts with a dot.
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      ::closedir(d);
    }
    // readdir promises no order, and the tests compare against a sorted list.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir;
  std::ostringstream out, err;
};

// Reads in binary, so two files can be compared byte for byte. A file that cannot be opened gives
// an empty string.
std::string contents(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(RenderTool, mono_input_becomes_stereo_float_wav_at_the_input_rate_with_the_tail) {
  const int rate = 44100, frames = 4410;
  writeWav(path("in.wav"), 1, rate, tone(1, frames, rate));
  ASSERT_EQ(run({path("in.wav"), path("out.wav")}), kExitOk) << err.str();

  Wav wav;
  ASSERT_TRUE(readWav(path("out.wav"), wav));
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.rate, rate);
  EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // With no --tail the length follows from the sound itself, so the expected value is computed
  // from the default snapshot at the file's rate instead of being written as a number.
  const int64_t tail = tailLengthSamples(defaultSnapshot(), rate);
  EXPECT_EQ(wav.frames(), frames + tail);
  for (float s : wav.samples) ASSERT_TRUE(std::isfinite(s));

  // "<name>: <frames> frames, <seconds> s at <rate> Hz, peak <dB> dBFS, <speed>x real time"
  const std::string summary = out.str();
  EXPECT_NE(summary.find(path("out.wav") + ": " + std::to_string(frames + tail) + " frames, "),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find(" s at 44100 Hz, peak -"), std::string::npos) << summary;
  EXPECT_NE(summary.find(" dBFS, "), std::string::npos) << summary;
  EXPECT_NE(summary.find("x real time\n"), std::string::npos) << summary;
  // One line in total: neither a second message nor progress output may reach this stream.
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 1);
  // Also shows that no working file is left beside the output.
  EXPECT_EQ(entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST_F(RenderTool, stereo_input_at_any_rate_with_a_fixed_tail_and_block_size) {
  const int rate = 96000, frames = 5000;
  writeWav(path("in.flac"), 2, rate, tone(2, frames, rate), SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
  // A block of 37 does not divide the 53000 frames of the result: 1432 blocks make 52984 and 16
  // frames remain. A render that counted in whole blocks would have the wrong length. The tail is
  // 0.5 s at 96000 Hz, or 48000 frames.
  ASSERT_EQ(run({path("in.flac"), path("out.wav"), "--tail", "0.5", "--block", "37", "--preset",
                 "small room"}),
            kExitOk)
      << err.str();
  Wav wav;
  ASSERT_TRUE(readWav(path("out.wav"), wav));
  EXPECT_EQ(wav.rate, rate);
  EXPECT_EQ(wav.frames(), frames + 48000);
}

TEST_F(RenderTool, the_same_render_twice_gives_the_same_file) {
  ASSERT_EQ(run({"--demo", "0.5", path("a.wav"), "--preset", "Nebula", "--at", "0.2:mode=eclipse", "--tail", "1"}),
            kExitOk);
  ASSERT_EQ(run({"--demo", "0.5", path("b.wav"), "--preset", "Nebula", "--at", "0.2:mode=eclipse", "--tail", "1"}),
            kExitOk);
  EXPECT_EQ(contents(path("a.wav")), contents(path("b.wav")));
  // Two renders a second apart differ if the file holds the time it was written at.
  EXPECT_EQ(contents(path("a.wav")).find("PEAK"), std::string::npos);
}

TEST_F(RenderTool, failures_leave_no_output_and_keep_an_existing_one) {
  // These files stay the same for all rows below. The folder named like a WAV is used once as
  // input and once as output.
  writeWav(path("three.wav"), 3, 48000, std::vector<float>(300, 0.1f));
  writeWav(path("in.wav"), 2, 48000, tone(2, 1000, 48000));
  { std::ofstream(path("notes.txt")) << "not a sound\n"; }
  { std::ofstream(path("keep.wav")) << "previous render"; }
  ::mkdir(path("folder.wav").c_str(), 0755);

  struct Case {
    std::vector<std::string> args;
    int code;
    const char* mentions;
  };
  // Mistakes in the command line give kExitUsage, and trouble with a file gives kExitFailed. The
  // "/./in.wav" row names the input by a different string, so comparing the two names as text
  // would not find it.
  const std::vector<Case> cases = {
      {{path("missing.wav"), path("keep.wav")}, kExitFailed, "cannot read INPUT"},
      {{path("three.wav"), path("keep.wav")}, kExitFailed, "has 3 channels; only mono and stereo"},
      {{path("notes.txt"), path("keep.wav")}, kExitFailed, "cannot read INPUT"},
      {{path("folder.wav"), path("keep.wav")}, kExitFailed, "it is a folder"},
      {{path("in.wav"), path("keep.wav"), "--set", "bloom=lots"}, kExitUsage, "not a number for Bloom"},
      {{path("in.wav"), path("keep.wav"), "--at", "1:warp=3"}, kExitUsage, "Valid names: Mode,"},
      {{path("in.wav"), dir + "/./in.wav"}, kExitUsage, "is the INPUT file"},
      {{path("in.wav"), path("no/such/folder/out.wav")}, kExitFailed, "cannot write OUTPUT"},
      {{path("in.wav"), path("folder.wav")}, kExitFailed, "it is a folder"},
  };
  const std::string before = contents(path("keep.wav"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EXPECT_EQ(run(c.args), c.code);
    EXPECT_NE(err.str().find(c.mentions), std::string::npos) << err.str();
    // rfind with position 0 can match at the start and nowhere else, so this tests for a prefix.
    EXPECT_EQ(err.str().rfind("corvane-render: ", 0), 0u) << err.str();
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(contents(path("keep.wav")), before);
    // The listing must be the same after each row, which rules out leftovers and keeps the rows
    // independent of each other.
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder.wav", "in.wav", "keep.wav", "notes.txt",
                                                   "three.wav"}));
  }
}

// A 16-bit PCM WAV whose header states any rate, as a damaged or hand-made file may.
void writeWavWithRate(const std::string& path, uint32_t rate, int frames) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&f](uint32_t v) {
    // WAV numbers are little-endian, so the lowest byte goes out first.
    for (int i = 0; i < 4; ++i) f.put(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&f](uint16_t v) {
    f.put(static_cast<char>(v));
    f.put(static_cast<char>(v >> 8));
  };
  // Two bytes per frame, since the file is mono with 16 bits.
  const uint32_t bytes = static_cast<uint32_t>(frames) * 2;
  f.write("RIFF", 4);
  // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk, 8 for the
  // data header, and the data. For 2000 frames that is 36 + 4000 = 4036.
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate * 2);  // bytes per second (wraps for absurd rates, as in such files)
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(bytes);
  // Alternates between -3000 and 3000. The cast keeps the two's complement bits, so -3000 is
  // stored as 62536.
  for (int i = 0; i < frames; ++i) u16(static_cast<uint16_t>(i % 2 ? 3000 : -3000));
}

TEST_F(RenderTool, file_rates_the_plugin_does_not_run_at_are_refused_cleanly) {
  { std::ofstream(path("keep.wav")) << "previous render"; }
  // The rows sit on both sides of each limit: 7999 and 8000, 768000 and 768001. The largest rate
  // still fits a signed 32-bit int, so the message can show it unchanged.
  const struct {
    uint32_t rate;
    bool accepted;
  } cases[] = {{1, false},      {10, false},         {7999, false}, {8000, true},
               {768000, true}, {768001, false}, {2100000000u, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    writeWavWithRate(path("odd.wav"), c.rate, 2000);
    const int code = run({path("odd.wav"), path("keep.wav"), "--tail", "0.01"});
    // An accepted row replaces keep.wav, so this branch puts the old text back for the rows that
    // follow.
    if (c.accepted) {
      EXPECT_EQ(code, kExitOk) << err.str();
      Wav wav;
      ASSERT_TRUE(readWav(path("keep.wav"), wav));
      EXPECT_EQ(wav.rate, static_cast<int>(c.rate));
      for (float s : wav.samples) ASSERT_TRUE(std::isfinite(s));
      { std::ofstream(path("keep.wav")) << "previous render"; }
    } else {
      EXPECT_EQ(code, kExitFailed);
      EXPECT_NE(err.str().find("' is at " + std::to_string(c.rate) +
                               " Hz; corvane-render takes 8000 to 768000 Hz."),
                std::string::npos)
          << err.str();
      // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of a whole WAV.
      EXPECT_TRUE(contents(path("keep.wav")) == "previous render") << "the old output changed";
    }
    // The summary must appear exactly when the file was accepted.
    EXPECT_TRUE(out.str().empty() != c.accepted) << out.str();
    EXPECT_EQ(entries(), (std::vector<std::string>{"keep.wav", "odd.wav"}));
  }
}

TEST_F(RenderTool, interrupted_render_removes_its_unfinished_file) {
  writeWav(path("in.wav"), 2, 48000, tone(2, 48000, 48000));
  { std::ofstream(path("out.wav")) << "previous render"; }
  // The flag is set before the run starts, so the test needs neither a real signal nor any timing.
  volatile std::sig_atomic_t cancel = 1;
  EXPECT_EQ(run({path("in.wav"), path("out.wav")}, &cancel), kExitInterrupted);
  EXPECT_NE(err.str().find("interrupted. Nothing was written."), std::string::npos) << err.str();
  EXPECT_EQ(contents(path("out.wav")), "previous render");
  EXPECT_EQ(entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST_F(RenderTool, new_output_gets_ordinary_file_permissions) {
  // Fixes the mask so the result does not depend on the user's shell: 0666 without 022 is 0644. A
  // file made by mkstemp starts as 0600 and would fail here unless its mode were changed. The mask
  // belongs to the whole process, so it is restored before any ASSERT can leave the test.
  const mode_t old = ::umask(022);
  const int code = run({"--demo", "0.1", path("demo.wav"), "--tail", "0"});
  ::umask(old);
  ASSERT_EQ(code, kExitOk) << err.str();
  struct stat st {};
  ASSERT_EQ(::stat(path("demo.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(RenderTool, impulse_prints_its_rt60_and_can_write_the_response) {
  // An impulse render gets no tail on top: 0.5 s at 44100 Hz is 22050 frames.
  ASSERT_EQ(run({"--impulse", "0.5", path("ir.wav"), "--rate", "44100", "--set", "decay=0.2",
                 "--set", "mix=100"}),
            kExitOk)
      << err.str();
  const std::string text = out.str();
  EXPECT_NE(text.find(path("ir.wav") + ": 22050 frames, 0.500 s at 44100 Hz"), std::string::npos)
      << text;
  EXPECT_NE(text.find("RT60 (T30): broadband "), std::string::npos) << text;
  EXPECT_NE(text.find(", 1 kHz octave "), std::string::npos) << text;
  EXPECT_NE(text.find("(Decay 0.2 s)"), std::string::npos) << text;
  Wav wav;
  ASSERT_TRUE(readWav(path("ir.wav"), wav));
  EXPECT_EQ(wav.frames(), 22050);

  // Without OUTPUT nothing is written.
  ASSERT_EQ(run({"--impulse", "0.2"}), kExitOk) << err.str();
  // 0.2 s at the default 48000 Hz is 9600 frames. With no file name, the summary starts with
  // "impulse response" instead.
  EXPECT_EQ(out.str().rfind("impulse response: 9600 frames", 0), 0u) << out.str();
  EXPECT_EQ(entries(), std::vector<std::string>{"ir.wav"});
}

TEST_F(RenderTool, impulse_too_short_for_its_decay_says_so) {
  // With a decay of 30 s, 0.05 s covers a fall of about 0.1 dB, far too little to measure. That is
  // reported but still counts as success.
  ASSERT_EQ(run({"--impulse", "0.05", "--set", "decay=30", "--set", "mix=100"}), kExitOk);
  EXPECT_NE(out.str().find("not measurable"), std::string::npos) << out.str();
  EXPECT_NE(err.str().find("render a longer --impulse"), std::string::npos) << err.str();
}

TEST_F(RenderTool, notes_go_to_stderr_and_help_to_stdout) {
  // Both oddities are survivable: the width is clamped, and the change at 30 s lies beyond a
  // render of 0.1 s. The run succeeds and tells the user on stderr.
  ASSERT_EQ(run({"--demo", "0.1", path("d.wav"), "--tail", "0", "--set", "width=500", "--at",
                 "30:mix=0"}),
            kExitOk);
  EXPECT_NE(err.str().find("note: Width 500% is outside 0..200%; using 200%."), std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("note: --at 30 (Mix) is after the end of the render (0.100 s)"),
            std::string::npos)
      << err.str();
  ASSERT_EQ(run({"--help"}), kExitOk);
  EXPECT_EQ(out.str().rfind("Usage: corvane-render", 0), 0u);
  EXPECT_TRUE(err.str().empty());
}

TEST(ProgressBar, draws_only_when_enabled_and_clears_its_line) {
  std::ostringstream off, on;
  ProgressBar quiet(off, false), bar(on, true);
  for (int64_t done : {0, 50, 51, 100}) {
    quiet.update(done, 100);
    bar.update(done, 100);
  }
  quiet.finish();
  bar.finish();
  // The disabled bar writes nothing at all, not even when it finishes.
  EXPECT_TRUE(off.str().empty());
  const std::string s = on.str();
  EXPECT_NE(s.find("\rrendering [--------------------"), std::string::npos);
  EXPECT_NE(s.find("] 100%"), std::string::npos);
  // Ending on a carriage return puts the cursor back at the start of the line, so the next text
  // begins there.
  EXPECT_EQ(s.back(), '\r');
}

TEST(DemoPhrase, is_deterministic_dry_and_ends_quietly) {
  const auto a = makeDemoPhrase(48000.0, 48000 * 4);
  const auto b = makeDemoPhrase(48000.0, 48000 * 4);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a, b);
  float peak = 0.0f;
  for (const auto& ch : a)
    for (float s : ch) {
      ASSERT_TRUE(std::isfinite(s));
      peak = std::max(peak, std::fabs(s));
    }
  // The peak is taken over both channels together, so one of them may stay below 0.5.
  EXPECT_NEAR(peak, 0.5f, 1e-4f);
  EXPECT_NE(a[0], a[1]);  // the tones sit at different places in the field
  // A phrase cut off while its tones still ring fades to zero on its last frame.
  const auto cut = makeDemoPhrase(44100.0, 44100);
  EXPECT_EQ(cut[0].back(), 0.0f);
  EXPECT_EQ(cut[1].back(), 0.0f);
  // The frame before the last must be close to zero too; merely zeroing the last sample could
  // leave a click.
  EXPECT_LT(std::fabs(cut[0][cut[0].size() - 2]), 1e-4f);
}

TEST(SameFile, recognises_two_names_of_one_file) {
  char name[] = "/tmp/corvane-same-XXXXXX";
  // mkstemp creates the file, so both spellings refer to something that exists.
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string p = name;
  // Turns /tmp/NAME into /tmp/./NAME, which is a different string for the same file.
  const std::string slash = p.substr(0, p.rfind('/')) + "/./" + p.substr(p.rfind('/') + 1);
  EXPECT_TRUE(sameFile(p, slash));
  // The second name does not exist, and the answer for that is false rather than a failure.
  EXPECT_FALSE(sameFile(p, p + ".other"));
  ::unlink(name);
}
