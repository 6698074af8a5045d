/*
 * Builds JSON text piece by piece and packs it with a block of binary data into a GLB file. Each
 * value goes through one comma check first, which reads a stack with one flag per open object or
 * array, so Begin and End calls must pair up and a Key must be followed by one value. The finished
 * text and the binary bytes then go to a function that pads both and puts their lengths in front.
 */
#include "files/GlbWriter.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

void TJsonWriter::BeforeValue() {
  // A value after a key takes no comma, because the key already went through this check as a
  // string. For a, 1, b, 2 in an object, only the key b gets one.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) text_ += ',';
    first_.back() = false;
  }
}

void TJsonWriter::BeginObject() {
  BeforeValue();
  text_ += '{';
  first_.push_back(true);
}

void TJsonWriter::EndObject() {
  text_ += '}';
  first_.pop_back();
}

void TJsonWriter::BeginArray() {
  BeforeValue();
  text_ += '[';
  first_.push_back(true);
}

void TJsonWriter::EndArray() {
  text_ += ']';
  first_.pop_back();
}

void TJsonWriter::Key(std::string_view name) {
  String(name);
  text_ += ':';
  afterKey_ = true;
}

void TJsonWriter::String(std::string_view utf8) {
  BeforeValue();
  static const char kHex[] = "0123456789abcdef";
  text_ += '"';
  for (const char ch : utf8) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      text_ += '\\';
      text_ += ch;
    } else if (byte < 0x20) {
      text_ += "\\u00";
      text_ += kHex[byte >> 4];
      text_ += kHex[byte & 15];
    } else {
      text_ += ch;
    }
  }
  text_ += '"';
}

void TJsonWriter::Number(double value) {
  // Checked before BeforeValue, so a throw leaves the text and the comma state unchanged.
  if (!std::isfinite(value)) throw std::logic_error("a JSON number must be finite");
  BeforeValue();
  if (value == 0) value = 0;  // -0 as 0
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text_.append(buffer, result.ptr);
}

void TJsonWriter::Number(float value) {
  if (!std::isfinite(value)) throw std::logic_error("a JSON number must be finite");
  BeforeValue();
  if (value == 0) value = 0;
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text_.append(buffer, result.ptr);
}

void TJsonWriter::Integer(int64_t value) {
  BeforeValue();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text_.append(buffer, result.ptr);
}

void TJsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
}

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
size_t Padded(size_t size) { return (size + 3) & ~size_t(3); }

}  // namespace

std::vector<uint8_t> AssembleGlb(std::string_view json, std::span<const uint8_t> bin) {
  const size_t jsonLength = Padded(json.size());
  const size_t binLength = Padded(bin.size());
  // The lengths in the file count the padding: 5 bytes of JSON and no binary data give 12 + 8 + 8
  // = 28.
  const size_t total = 12 + 8 + jsonLength + (bin.empty() ? 0 : 8 + binLength);
  if (total > 0xFFFFFFFFu) throw std::length_error("a GLB file holds at most 4 GiB");
  std::vector<uint8_t> out;
  out.reserve(total);
  PutU32(out, 0x46546C67);  // "glTF"
  PutU32(out, 2);
  PutU32(out, static_cast<uint32_t>(total));
  PutU32(out, static_cast<uint32_t>(jsonLength));
  PutU32(out, 0x4E4F534A);  // "JSON"
  out.insert(out.end(), json.begin(), json.end());
  out.resize(out.size() + (jsonLength - json.size()), ' ');
  if (!bin.empty()) {
    PutU32(out, static_cast<uint32_t>(binLength));
    PutU32(out, 0x004E4942);  // "BIN\0"
    out.insert(out.end(), bin.begin(), bin.end());
    out.resize(out.size() + (binLength - bin.size()), 0);
  }
  return out;
}
