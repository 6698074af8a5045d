/*
 * Turns hand-written hex text into bytes, throwing std::invalid_argument on any other character or
 * a half-finished last byte.
 */
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Bytes from text such as "03 53 4B 53"; blanks, commas and line ends separate them.
inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  int nibbles = 0, value = 0;
  for (char ch : text) {
    int digit;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    else if (ch == ' ' || ch == ',' || ch == '\n') continue;
    else throw std::invalid_argument("not a hex byte text");
    // Separators leave a pending digit in place, so "0 3" reads as the single byte 3; "4B" gives 4
    // * 16 + 11 = 75.
    value = value * 16 + digit;
    if (++nibbles == 2) {
      bytes.push_back(static_cast<uint8_t>(value));
      nibbles = value = 0;
    }
  }
  if (nibbles) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}
