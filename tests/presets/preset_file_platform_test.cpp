// The create-write-flush-move primitive under the store, on the platform it is built for.

#include "presets/PresetFilePlatform.h"

#include <gtest/gtest.h>

#include "preset_test_support.h"

namespace {

namespace fs = std::filesystem;
using presetplatform::PublishResult;
using presetplatform::publishNewFile;
using presettest::folderContents;
using presettest::readBytes;
using presettest::writeBytes;

// The test framework builds a new fixture for each test, so each one starts with an empty folder
// that is removed afterwards.
class PresetFilePlatform : public ::testing::Test {
 protected:
  fs::path dir() const { return mScratch.root(); }
  presettest::ScratchFolder mScratch;
};

TEST_F(PresetFilePlatform, publishes_the_exact_bytes_and_removes_the_temporary_name) {
  // The text has line feeds, a two-byte character and no final line break, so any newline
  // translation or added ending would change the bytes read back.
  const std::string text = "{\n  \"a\": 1\n}\n\xC3\xA9";
  EXPECT_EQ(publishNewFile(dir() / ".saving_1_2.tmp", dir() / "user_a.corvane", text),
            PublishResult::kPublished);
  EXPECT_EQ(folderContents(dir()), std::vector<std::string>{"user_a.corvane"});
  EXPECT_EQ(readBytes(dir() / "user_a.corvane"), text);
}

TEST_F(PresetFilePlatform, never_replaces_an_existing_file) {
  writeBytes(dir() / "user_a.corvane", "first");
  EXPECT_EQ(publishNewFile(dir() / ".saving_1_2.tmp", dir() / "user_a.corvane", "second"),
            PublishResult::kNameExists);
  // A refusal has to keep the old content and also clean up its own temporary file, which the
  // exact listing confirms.
  EXPECT_EQ(readBytes(dir() / "user_a.corvane"), "first");
  EXPECT_EQ(folderContents(dir()), std::vector<std::string>{"user_a.corvane"});
}

TEST_F(PresetFilePlatform, a_taken_temporary_name_is_left_to_its_owner) {
  // The temporary file must be created exclusively. If it already exists, the call fails before
  // writing, and its cleanup must not delete a file it did not create.
  writeBytes(dir() / ".saving_1_2.tmp", "another saver's data");
  EXPECT_EQ(publishNewFile(dir() / ".saving_1_2.tmp", dir() / "user_a.corvane", "mine"),
            PublishResult::kCreateFailed);
  EXPECT_EQ(readBytes(dir() / ".saving_1_2.tmp"), "another saver's data");
  EXPECT_EQ(folderContents(dir()), std::vector<std::string>{".saving_1_2.tmp"});
}

TEST_F(PresetFilePlatform, missing_folder_fails_at_creation_and_leaves_nothing) {
  // Both paths lie in the missing folder, so the very first step fails. The empty listing shows
  // that the folder was not created on the way.
  EXPECT_EQ(publishNewFile(dir() / "missing" / ".saving_1_2.tmp", dir() / "missing" / "user_a.corvane",
                           "x"),
            PublishResult::kCreateFailed);
  EXPECT_TRUE(folderContents(dir()).empty());
}

TEST_F(PresetFilePlatform, failed_move_deletes_the_temporary_file) {
  // Here the temporary file can be written, because its folder exists, and only the move to the
  // missing folder fails. That separates this result from kCreateFailed and leaves a file to clean
  // up.
  EXPECT_EQ(publishNewFile(dir() / ".saving_1_2.tmp", dir() / "missing" / "user_a.corvane", "x"),
            PublishResult::kRenameFailed);
  EXPECT_TRUE(folderContents(dir()).empty());
}

}  // namespace
