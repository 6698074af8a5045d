#pragma once
#include <charconv>
#include <cstdint>
#include <string>

// A whole number in decimal, with a leading minus when negative and nothing else,
// whatever the locale.
inline std::string DecimalText(int64_t value) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}
