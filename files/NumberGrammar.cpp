#include "files/NumberGrammar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "platform/Errors.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The parts of a real text that matched the grammar.
struct TRealParts {
  bool negative = false;
  std::string_view intDigits;
  std::string_view fracDigits;
  bool hasExponent = false;
  bool negativeExponent = false;
  std::string_view expDigits;
};

std::optional<TRealParts> SplitReal(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  TRealParts parts;
  if (i < n && (text[i] == '+' || text[i] == '-')) parts.negative = text[i++] == '-';
  const size_t bodyStart = i;
  size_t start = i;
  while (i < n && IsDigit(text[i])) ++i;
  parts.intDigits = text.substr(start, i - start);
  if (i < n && text[i] == '.') {
    start = ++i;
    while (i < n && IsDigit(text[i])) ++i;
    parts.fracDigits = text.substr(start, i - start);
  }
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    parts.hasExponent = true;
    if (i < n && (text[i] == '+' || text[i] == '-')) parts.negativeExponent = text[i++] == '-';
    start = i;
    while (i < n && IsDigit(text[i])) ++i;
    parts.expDigits = text.substr(start, i - start);
    if (parts.expDigits.empty()) return std::nullopt;
  }
  if (i == bodyStart || i != n) return std::nullopt;
  return parts;
}

// The decimal exponent of the leading significant digit, saturated far beyond
// any float's range; only called when some digit is not zero.
long long LeadingExponent(const TRealParts& p) {
  long long exp = 0;
  for (char c : p.expDigits) exp = std::min<long long>(exp * 10 + (c - '0'), 1'000'000'000);
  if (p.negativeExponent) exp = -exp;
  const size_t intLead = p.intDigits.find_first_not_of('0');
  if (intLead != std::string_view::npos)
    return exp + static_cast<long long>(p.intDigits.size() - intLead) - 1;
  const size_t fracLead = p.fracDigits.find_first_not_of('0');
  return exp - static_cast<long long>(fracLead) - 1;
}

// The usual token, an optional sign, then a digit or a point and a body that
// from_chars takes whole: the grammar and from_chars agree on it, so it is read
// in place. Everything else (a lone point, a lone exponent, a value out of range,
// a token that is no number at all) is left to the full reading below.
template <class T>
std::optional<T> ParseInPlace(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* start = p;                  // what from_chars reads
  if (p < end && *p == '+') start = ++p;  // from_chars takes no plus sign
  else if (p < end && *p == '-') ++p;
  if (p == end || !(IsDigit(*p) || *p == '.')) return std::nullopt;
  T value{};
  const auto result = std::from_chars(start, end, value, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

template <class T>
std::optional<T> ParseAs(std::string_view text) {
  if (const std::optional<T> value = ParseInPlace<T>(text)) return value;
  const std::optional<TRealParts> parts = SplitReal(text);
  if (!parts) return std::nullopt;
  const bool allZero = parts->intDigits.find_first_not_of('0') == std::string_view::npos &&
                       parts->fracDigits.find_first_not_of('0') == std::string_view::npos;
  if (allZero) return parts->negative ? -T(0) : T(0);
  // from_chars wants what strtod wants without a plus sign: at least one digit
  // before the exponent, no empty exponent
  std::string normal;
  normal.reserve(text.size() + 4);
  if (parts->negative) normal += '-';
  normal += parts->intDigits.empty() ? std::string_view("0") : parts->intDigits;
  if (!parts->fracDigits.empty()) {
    normal += '.';
    normal += parts->fracDigits;
  }
  if (parts->hasExponent) {
    normal += parts->negativeExponent ? "e-" : "e";
    normal += parts->expDigits;
  }
  T value{};
  const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value,
                                      std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // a value of 1 or more that does not fit overflowed, a smaller one underflowed
    const T magnitude = LeadingExponent(*parts) >= 0 ? std::numeric_limits<T>::infinity() : T(0);
    return parts->negative ? -magnitude : magnitude;
  }
  if (result.ec != std::errc() || result.ptr != normal.data() + normal.size()) return std::nullopt;
  return value;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool IsRealText(std::string_view text) { return SplitReal(text).has_value(); }

std::optional<double> ParseRealText(std::string_view text) { return ParseAs<double>(text); }

std::optional<float> ParseFloatText(std::string_view text) { return ParseAs<float>(text); }

std::optional<int32_t> ParseIntegerText(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;
  // the magnitude may reach 2^31 for a negative value
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = base == 16 ? HexValue(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

TMshTokenizer::TMshTokenizer(std::span<const uint8_t> bytes) : bytes_(bytes) {
  if (bytes.empty()) return;
  if (const void* eof = std::memchr(bytes.data(), 26, bytes.size()))
    bytes_ = bytes.first(static_cast<size_t>(static_cast<const uint8_t*>(eof) - bytes.data()));
}

std::string_view TMshTokenizer::NextToken() {
  const uint8_t* const bytes = bytes_.data();
  const size_t size = bytes_.size();
  size_t pos = pos_;
  while (pos < size && bytes[pos] <= 32) ++pos;
  const size_t start = pos, last = std::min(size, start + kMaxTokenLength);
  while (pos < last && bytes[pos] > 32) ++pos;
  pos_ = pos;
  return {reinterpret_cast<const char*>(bytes) + start, pos - start};
}

int32_t TMshTokenizer::ReadInteger() {
  // The usual token, read as it is found: blanks, an optional sign, one to nine
  // decimal digits, then a byte of code 32 or less or the end. Anything else is
  // read again as a whole token.
  const uint8_t* const bytes = bytes_.data();
  const size_t size = bytes_.size();
  size_t pos = pos_;
  while (pos < size && bytes[pos] <= 32) ++pos;
  const size_t start = pos;
  const bool negative = pos < size && bytes[pos] == '-';
  if (pos < size && (bytes[pos] == '-' || bytes[pos] == '+')) ++pos;
  const size_t digitsStart = pos;
  int32_t magnitude = 0;
  while (pos < size && pos - digitsStart < 9 && unsigned(bytes[pos] - '0') <= 9)
    magnitude = magnitude * 10 + (bytes[pos++] - '0');
  if (pos > digitsStart && (pos == size || bytes[pos] <= 32)) {
    pos_ = pos;
    return negative ? -magnitude : magnitude;
  }
  pos_ = start;
  const std::string_view token = NextToken();
  if (token.empty()) return 0;
  const std::optional<int32_t> value = ParseIntegerText(token);
  if (!value) throw TIoError("Invalid numeric input");
  return *value;
}

float TMshTokenizer::ReadReal() {
  const std::string_view token = NextToken();
  if (token.empty()) return 0;
  if (const std::optional<float> value = ParseInPlace<float>(token)) return *value;
  const std::optional<float> value = ParseFloatText(token);
  if (!value) throw TIoError("Invalid numeric input");
  return *value;
}

void TMshTokenizer::SkipLine() {
  while (pos_ < bytes_.size() && bytes_[pos_] != '\n' && bytes_[pos_] != '\r') ++pos_;
  if (pos_ < bytes_.size() && bytes_[pos_] == '\r') ++pos_;
  if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
}
