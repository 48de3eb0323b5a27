// Embedded resources: the fonts are in the program, found by file name; registration and
// look-up rules. Also built for Windows, where it runs under wine.

#include <gtest/gtest.h>

#include <cstring>

#include "framework/graphics/IResources.h"

namespace {

TEST(Resources, FontsAreEmbeddedAsTrueTypeFiles) {
  for (const char* name : {"Roboto-Regular.ttf", "Roboto-Bold.ttf"}) {
    const IResource r = FindEmbeddedResource(name);
    ASSERT_TRUE(r.Valid()) << name;
    EXPECT_GT(r.size, 100000u) << name;
    static const unsigned char kTrueType[4] = {0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(r.data, kTrueType, 4), 0) << name;
  }
  EXPECT_NE(FindEmbeddedResource("Roboto-Regular.ttf").data,
            FindEmbeddedResource("Roboto-Bold.ttf").data);
}

TEST(Resources, LookUpIsByExactNameAndTheLastRegistrationWins) {
  static const unsigned char a[] = {1, 2, 3};
  static const unsigned char b[] = {4, 5};
  EXPECT_FALSE(FindEmbeddedResource("roboto-regular.ttf").Valid());
  EXPECT_FALSE(FindEmbeddedResource("").Valid());
  EXPECT_FALSE(FindEmbeddedResource(nullptr).Valid());
  const int before = NEmbeddedResources();
  RegisterEmbeddedResource("late.bin", a, sizeof a);
  RegisterEmbeddedResource("late.bin", b, sizeof b);
  EXPECT_EQ(NEmbeddedResources(), before + 1);
  const IResource r = FindEmbeddedResource("late.bin");
  EXPECT_EQ(r.data, b);
  EXPECT_EQ(r.size, sizeof b);
}

}  // namespace
