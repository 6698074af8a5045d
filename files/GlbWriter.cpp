#include "files/GlbWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

void TJsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) Append(',');
    first_.back() = false;
  }
}

void TJsonWriter::BeginObject() {
  BeforeValue();
  Append('{');
  first_.push_back(true);
}

void TJsonWriter::EndObject() {
  Append('}');
  first_.pop_back();
}

void TJsonWriter::BeginArray() {
  BeforeValue();
  Append('[');
  first_.push_back(true);
}

void TJsonWriter::EndArray() {
  Append(']');
  first_.pop_back();
}

void TJsonWriter::Key(std::string_view name) {
  String(name);
  Append(':');
  afterKey_ = true;
}

void TJsonWriter::String(std::string_view utf8) {
  BeforeValue();
  static const char kHex[] = "0123456789abcdef";
  Append('"');
  for (const char ch : utf8) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      Append('\\');
      Append(ch);
    } else if (byte < 0x20) {
      Append("\\u00");
      Append(kHex[byte >> 4]);
      Append(kHex[byte & 15]);
    } else {
      Append(ch);
    }
  }
  Append('"');
}

void TJsonWriter::Number(double value) {
  if (!std::isfinite(value)) throw std::logic_error("a JSON number must be finite");
  BeforeValue();
  if (value == 0) value = 0;  // -0 as 0
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  Append(std::string_view(buffer, size_t(result.ptr - buffer)));
}

void TJsonWriter::Number(float value) {
  if (!std::isfinite(value)) throw std::logic_error("a JSON number must be finite");
  BeforeValue();
  if (value == 0) value = 0;
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  Append(std::string_view(buffer, size_t(result.ptr - buffer)));
}

void TJsonWriter::Integer(int64_t value) {
  BeforeValue();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  Append(std::string_view(buffer, size_t(result.ptr - buffer)));
}

void TJsonWriter::Bool(bool value) {
  BeforeValue();
  Append(value ? "true" : "false");
}

namespace {

uint64_t Padded(uint64_t size) { return (size + 3) & ~uint64_t(3); }

void PutU32At(std::span<uint8_t> out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

uint64_t GlbSize(uint64_t jsonLength, uint64_t binLength) {
  return kGlbHeaderBytes + Padded(jsonLength) + (binLength ? 8 + Padded(binLength) : 0);
}

std::vector<uint8_t> GlbStart(size_t room) {
  std::vector<uint8_t> out;
  out.reserve(std::max(room, kGlbHeaderBytes));
  out.resize(kGlbHeaderBytes);
  return out;
}

std::vector<uint8_t> FinishGlb(TJsonWriter&& json, size_t binLength,
                               const std::function<void(std::span<uint8_t>)>& fillBin) {
  const size_t jsonSize = json.Text().size();
  const uint64_t total = GlbSize(jsonSize, binLength);
  if (total > 0xFFFFFFFFu) throw std::length_error("a GLB file holds at most 4 GiB");
  std::vector<uint8_t> out = json.TakeBuffer();
  const size_t jsonLength = Padded(jsonSize);
  out.resize(kGlbHeaderBytes + jsonLength, ' ');
  PutU32At(out, 0, 0x46546C67);  // "glTF"
  PutU32At(out, 4, 2);
  PutU32At(out, 8, static_cast<uint32_t>(total));
  PutU32At(out, 12, static_cast<uint32_t>(jsonLength));
  PutU32At(out, 16, 0x4E4F534A);  // "JSON"
  if (binLength) {
    const size_t at = out.size();
    out.resize(size_t(total), 0);
    PutU32At(out, at, static_cast<uint32_t>(Padded(binLength)));
    PutU32At(out, at + 4, 0x004E4942);  // "BIN\0"
    fillBin(std::span(out).subspan(at + 8, binLength));
  }
  return out;
}
