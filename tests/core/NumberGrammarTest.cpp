#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "files/NumberGrammar.h"
#include "platform/Errors.h"

namespace {

// the tokenizer keeps a view: the string must outlive it
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

struct TRealCase {
  const char* text;
  bool isNumber;
  double value;  // when isNumber
};

// The grammar's decisions in one place: a missing digit part counts as 0, but
// something must follow the sign, and an exponent needs a digit.
const TRealCase kRealCases[] = {
    {"0", true, 0},          {"12", true, 12},         {"-7", true, -7},
    {"+7", true, 7},         {".5", true, 0.5},        {"5.", true, 5},
    {".", true, 0},          {"-.", true, 0},          {"+.", true, 0},
    {"e5", true, 0},         {"+e5", true, 0},         {"-E5", true, 0},
    {"1.5e3", true, 1500},   {"1.5E+3", true, 1500},   {"25e-2", true, 0.25},
    {".e1", true, 0},        {"1.8E2", true, 180},     {"   2", true, 2},
    {" -2.5", true, -2.5},   {"007.250", true, 7.25},
    {"", false, 0},          {" ", false, 0},          {"-", false, 0},
    {"+", false, 0},         {"E", false, 0},          {"e", false, 0},
    {"5e", false, 0},        {"5e+", false, 0},        {"1,5", false, 0},
    {"12abc", false, 0},     {"1 ", false, 0},         {"\t1", false, 0},
    {"1.2.3", false, 0},     {"--1", false, 0},        {"+-1", false, 0},
    {"1e5.0", false, 0},     {"0x10", false, 0},       {"inf", false, 0},
    {"nan", false, 0},       {"1e 5", false, 0},       {"- 1", false, 0},
    {"1e--5", false, 0},
};

TEST(NumberGrammar, RealTextTable) {
  for (const TRealCase& c : kRealCases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    EXPECT_EQ(IsRealText(c.text), c.isNumber);
    const std::optional<double> d = ParseRealText(c.text);
    const std::optional<float> f = ParseFloatText(c.text);
    ASSERT_EQ(d.has_value(), c.isNumber);
    ASSERT_EQ(f.has_value(), c.isNumber);
    if (c.isNumber) {
      EXPECT_EQ(*d, c.value);
      EXPECT_EQ(*f, static_cast<float>(c.value));
    }
  }
}

TEST(NumberGrammar, RoundsOnceToTheNearestFloatAndSaturates) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // 16777217 lies halfway between two floats; only one rounding of the decimal
  // text gets the tie right (to even), and a slightly larger text must go up
  EXPECT_EQ(*ParseFloatText("16777217"), 16777216.0f);
  EXPECT_EQ(*ParseFloatText("16777217.000000001"), 16777218.0f);
  // this text rounds down as a double to the float midpoint, which would then
  // round to even: the correct float is the upper neighbour
  EXPECT_EQ(*ParseFloatText("1.00000005960464477550"), std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(*ParseFloatText("0.1"), 0.1f);
  EXPECT_EQ(*ParseFloatText("3.4028235e38"), std::numeric_limits<float>::max());

  // out of range: the sign of the leading digit's place decides between
  // overflow and underflow, whatever the exponent alone says
  const std::string zeros(60, '0');
  struct {
    std::string text;
    float value;
  } const limits[] = {
      {"1e39", kInf},
      {"-1e39", -kInf},
      {"3.40282357e38", kInf},
      {"1e-50", 0.0f},
      {"-1e-50", -0.0f},
      {"1e99999999999999999999", kInf},
      {"1e-99999999999999999999", 0.0f},
      {"1" + zeros + "e-20", kInf},          // 1e40
      {"-." + zeros + "1e5", -0.0f},         // -1e-56
      {"." + zeros + "1e61", 1.0f},          // in range after all
      {"0e99999999", 0.0f},
      {"-0", -0.0f},
  };
  for (const auto& c : limits) {
    SCOPED_TRACE(c.text);
    const std::optional<float> f = ParseFloatText(c.text);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(*f, c.value);
    EXPECT_EQ(std::signbit(*f), std::signbit(c.value));
  }
  EXPECT_EQ(*ParseRealText("1e39"), 1e39);
  EXPECT_EQ(*ParseRealText("-1e400"), -std::numeric_limits<double>::infinity());
  // the smallest subnormal is kept, not flushed
  EXPECT_EQ(*ParseFloatText("1.5e-45"), std::numeric_limits<float>::denorm_min());
}

TEST(NumberGrammar, IntegerTokens) {
  struct {
    const char* text;
    std::optional<int32_t> value;
  } const cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"$ff", 255},
      {"$FF", 255},
      {"0x1A", 26},
      {"0X1a", 26},
      {"-$10", -16},
      {"+0x10", 16},
      {"00017", 17},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", 2147483647},
      {"-$80000000", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$80000000", std::nullopt},
      {"$FFFFFFFF", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"-0x", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"12abc", std::nullopt},
      {"$fg", std::nullopt},
      {"x10", std::nullopt},
      {"0b1", std::nullopt},
      {"--1", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("token \"") + c.text + "\"");
    EXPECT_EQ(ParseIntegerText(c.text), c.value);
  }
}

TEST(MshTokenizer, SeparatorsLinesAndMissingNumbers) {
  // every byte up to 32 separates; CR LF, LF and a lone CR each end one line
  const std::string text = "1\t2\x01\x1f" "3 tail text\r\n"
                           "4 junk\n"
                           "5 x\r"
                           "\n"
                           "\r6 7";
  TMshTokenizer in(Bytes(text));
  EXPECT_EQ(in.ReadInteger(), 1);
  EXPECT_EQ(in.ReadInteger(), 2);
  EXPECT_EQ(in.ReadInteger(), 3);
  in.SkipLine();
  EXPECT_EQ(in.ReadInteger(), 4);
  in.SkipLine();
  EXPECT_EQ(in.ReadReal(), 5.0f);
  in.SkipLine();  // CR LF is one line end
  in.SkipLine();  // a lone CR ends the empty line
  EXPECT_EQ(in.ReadInteger(), 6);
  in.SkipLine();  // skips "7": the rest of the line
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(in.ReadInteger(), 0);
  EXPECT_EQ(in.ReadReal(), 0.0f);
  in.SkipLine();
  EXPECT_EQ(in.ReadInteger(), 0);
}

TEST(MshTokenizer, NumbersContinueOnTheNextLine) {
  // a record short of numbers takes them from the following lines
  const std::string text = "1\n\n  2\n3 4\n5";
  TMshTokenizer in(Bytes(text));
  EXPECT_EQ(in.ReadInteger(), 1);
  EXPECT_EQ(in.ReadInteger(), 2);
  EXPECT_EQ(in.ReadInteger(), 3);
  in.SkipLine();
  EXPECT_EQ(in.ReadInteger(), 5);
}

TEST(MshTokenizer, CtrlZEndsTheFile) {
  const std::string text("12\x1a" "34 56\n78");
  TMshTokenizer in(Bytes(text));
  EXPECT_EQ(in.ReadInteger(), 12);
  EXPECT_EQ(in.ReadInteger(), 0);
  EXPECT_TRUE(in.AtEnd());
  const std::string insideText("1.5\x1a" "e3");
  TMshTokenizer inside(Bytes(insideText));
  EXPECT_EQ(inside.ReadReal(), 1.5f);
  EXPECT_EQ(inside.ReadReal(), 0.0f);
}

TEST(MshTokenizer, SixtyFourCharactersMakeOneToken) {
  const std::string sixtyFour = std::string(63, '0') + "1";
  const std::string split = sixtyFour + "2 3";
  TMshTokenizer in(Bytes(split));
  EXPECT_EQ(in.ReadInteger(), 1);
  EXPECT_EQ(in.ReadInteger(), 2);
  EXPECT_EQ(in.ReadInteger(), 3);
  // exactly 64 characters stay whole
  const std::string wholeText = sixtyFour + " 9";
  TMshTokenizer whole(Bytes(wholeText));
  EXPECT_EQ(whole.ReadReal(), 1.0f);
  EXPECT_EQ(whole.ReadReal(), 9.0f);
  // a split can leave a part that is no number
  const std::string badText = std::string(64, '1') + "e";
  TMshTokenizer bad(Bytes(badText));
  EXPECT_EQ(bad.ReadReal(), std::numeric_limits<float>::infinity());
  EXPECT_THROW(bad.ReadReal(), TIoError);
}

TEST(MshTokenizer, InvalidTokensThrowTheReadersText) {
  for (const char* text : {"1,5", "abc", "1.5", "0x", "$", "-", "2147483648"}) {
    SCOPED_TRACE(text);
    const std::string token = text;
    TMshTokenizer in(Bytes(token));
    try {
      in.ReadInteger();
      ADD_FAILURE() << "no error";
    } catch (const TIoError& e) {
      EXPECT_STREQ(e.what(), "Invalid numeric input");
    }
  }
  for (const char* text : {"1,5", "5e", "-", "E", "0x10", "\xc3\xa9"}) {
    SCOPED_TRACE(text);
    const std::string token = text;
    TMshTokenizer in(Bytes(token));
    EXPECT_THROW(in.ReadReal(), TIoError);
  }
}

// The usual token is read in place, the rest by the full grammar. A leading blank
// (which the grammar allows and the tokens of a file never have) takes every text
// the full way, so each text must read as it does after a blank: bit for bit, or
// refused both ways. The tokenizer's readers must agree with the whole-token
// parsers on the same texts.
TEST(NumberGrammar, TheUsualTokenReadsAsTheFullGrammarReadsIt) {
  std::vector<std::string> texts = {"+-5", "-+5", "+.5", "-.e5", "1e+05", "00.5e-3", "1e39", "-1e39",
                                    "9e-46", "-0", "+0", "1.e5", ".e5", "5.", "123456789", "1234567890",
                                    "-2147483648", "+2147483647", "2147483648", "0x1p3", "1e", "1e+"};
  uint32_t state = 11;
  auto next = [&](uint32_t n) { return uint32_t((uint64_t(state = state * 1664525u + 1013904223u) * n) >> 32); };
  const std::string alphabet = "0123456789012345678901234567890123456789..++--eE";
  for (int i = 0; i < 20000; ++i) {
    std::string t;
    for (uint32_t k = 0, n = 1 + next(14); k < n; ++k) t += alphabet[next(uint32_t(alphabet.size()))];
    texts.push_back(t);
  }
  auto sameBits = [](std::optional<float> a, std::optional<float> b) {
    return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(float)) == 0);
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE("text \"" + t + "\"");
    const std::optional<float> full = ParseFloatText(" " + t);
    ASSERT_TRUE(sameBits(ParseFloatText(t), full));
    const std::optional<double> fullDouble = ParseRealText(" " + t), inPlace = ParseRealText(t);
    ASSERT_EQ(inPlace.has_value(), fullDouble.has_value());
    if (inPlace) {
      ASSERT_EQ(std::memcmp(&*inPlace, &*fullDouble, sizeof(double)), 0);
    }

    const std::string line = t + "\r\n";
    TMshTokenizer reals(Bytes(line));
    if (full) {
      ASSERT_TRUE(sameBits(reals.ReadReal(), full));
    } else {
      ASSERT_THROW(reals.ReadReal(), TIoError);
    }
    TMshTokenizer integers(Bytes(line));
    if (const std::optional<int32_t> whole = ParseIntegerText(t)) {
      ASSERT_EQ(integers.ReadInteger(), *whole);
    } else {
      ASSERT_THROW(integers.ReadInteger(), TIoError);
    }
  }
}

}  // namespace
