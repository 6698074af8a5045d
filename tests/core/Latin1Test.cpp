#include "model/Latin1.h"

#include <gtest/gtest.h>

namespace {

TEST(Latin1, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = Latin1ToUtf8(all);
  EXPECT_EQ(utf8.size(), 128u + 2 * 128u);
  EXPECT_EQ(Utf8ToLatin1(utf8), all);
}

TEST(Latin1, Conversions) {
  struct Case {
    const char* latin1;
    const char* utf8;
  } cases[] = {
      {"Arm", "Arm"},
      {"\xC4rm", "\xC3\x84rm"},              // Ä
      {"Fu\xDF links", "Fu\xC3\x9F links"},  // ß
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Latin1ToUtf8(c.latin1), c.utf8) << c.utf8;
    EXPECT_EQ(Utf8ToLatin1(c.utf8), c.latin1) << c.utf8;
  }
}

TEST(Latin1, TextsWithoutASingleByteFormAreRefused) {
  for (const char* utf8 : {
           "\xE2\x82\xAC",      // € is U+20AC
           "\xC4\x80",          // U+0100, the first character above the range
           "\xF0\x9F\x98\x80",  // outside the basic plane
           "\xC3",              // a lead byte at the end
           "\xC3" "A",          // a lead byte before a plain character
           "\x80",              // a continuation byte alone
           "\xC0\x80",          // an overlong form of U+0000
           "\xC1\xBF",          // an overlong form of U+007F
       })
    EXPECT_EQ(Utf8ToLatin1(utf8), std::nullopt) << utf8;
}

}  // namespace
