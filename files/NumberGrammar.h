#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The program's one number grammar, used for the MSH reader, the height prompt
// and the coordinate boxes. A real text is:
//   spaces* [+|-] body
//   body = digits* [ "." digits* ] [ (E|e) [+|-] digit+ ]   and body is not empty
// with nothing after it. So ".", "5.", ".5", "-." and "e5" are numbers (a missing
// digit part counts as 0), while "", "-", "E", "5e", "1,5" and "1 " are not.
// The point is the decimal separator whatever the C library's locale says.

// True when the whole text matches the grammar (leading spaces allowed, no tabs).
bool IsRealText(std::string_view text);

// The value of a real text, correctly rounded to the nearest double; nullopt when
// the text is no number. Out of range gives +-inf or +-0, never an error.
std::optional<double> ParseRealText(std::string_view text);

// As ParseRealText, rounded once, directly, to the nearest 32-bit float.
std::optional<float> ParseFloatText(std::string_view text);

// An integer token of the MSH reader: [+|-] then decimal digits, or "$", "0x" or
// "0X" followed by hexadecimal digits; the signed value must fit 32 bits
// (so "$7FFFFFFF" and "-$80000000" are the extremes). No spaces.
std::optional<int32_t> ParseIntegerText(std::string_view text);

// Reads the numbers of an MSH text file the way the program's text reader does:
// - tokens are separated by bytes of code 32 or less (blanks, tabs, control
//   characters, line ends); at most kMaxTokenLength bytes form one token, a
//   longer run is read as several tokens;
// - a byte 26 (Ctrl-Z) ends the file there;
// - a number missing because the file has ended reads as 0;
// - a token that does not convert throws TIoError("Invalid numeric input").
// A record is one line: read its numbers, then SkipLine().
class TMshTokenizer {
 public:
  static constexpr size_t kMaxTokenLength = 64;

  explicit TMshTokenizer(std::span<const uint8_t> bytes);

  int32_t ReadInteger();
  float ReadReal();
  // Skips the rest of the current line and its line end (LF, CR LF or a lone CR).
  void SkipLine();
  bool AtEnd() const { return pos_ >= bytes_.size(); }

 private:
  // The next token, empty when the file has ended.
  std::string_view NextToken();

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};
