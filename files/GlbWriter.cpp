#include "files/GlbWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

constexpr size_t kPieceBytes = size_t(1) << 20;

}  // namespace

void TJsonWriter::NextPiece() {
  size_ += Out().size();
  pieces_.emplace_back().reserve(kPieceBytes + 256);
}

std::string TJsonWriter::Text() const {
  std::string text;
  for (const std::string& piece : pieces_) text += piece;
  return text;
}

void TJsonWriter::BeforeValue() {
  if (Out().size() >= kPieceBytes) NextPiece();
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) Out() += ',';
    first_.back() = 0;
  }
}

void TJsonWriter::BeginObject() {
  BeforeValue();
  Out() += '{';
  first_.push_back(1);
}

void TJsonWriter::EndObject() {
  Out() += '}';
  first_.pop_back();
}

void TJsonWriter::BeginArray() {
  BeforeValue();
  Out() += '[';
  first_.push_back(1);
}

void TJsonWriter::EndArray() {
  Out() += ']';
  first_.pop_back();
}

void TJsonWriter::Key(std::string_view name) {
  String(name);
  Out() += ':';
  afterKey_ = true;
}

void TJsonWriter::String(std::string_view utf8) {
  BeforeValue();
  static const char kHex[] = "0123456789abcdef";
  std::string& out = Out();
  out += '"';
  size_t plain = 0;  // the start of the run of bytes written as they are
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(utf8.substr(plain, i - plain));
    plain = i + 1;
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += char(byte);
    } else {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  out.append(utf8.substr(plain));
  out += '"';
}

void TJsonWriter::Number(double value) {
  if (!std::isfinite(value)) throw std::logic_error("a JSON number must be finite");
  BeforeValue();
  if (value == 0) value = 0;  // -0 as 0
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  Out().append(buffer, size_t(result.ptr - buffer));
}

void TJsonWriter::Number(float value) {
  if (!std::isfinite(value)) throw std::logic_error("a JSON number must be finite");
  BeforeValue();
  if (value == 0) value = 0;
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  Out().append(buffer, size_t(result.ptr - buffer));
}

void TJsonWriter::Integer(int64_t value) {
  BeforeValue();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  Out().append(buffer, size_t(result.ptr - buffer));
}

void TJsonWriter::Bool(bool value) {
  BeforeValue();
  Out() += value ? "true" : "false";
}

namespace {

uint64_t Padded(uint64_t size) { return (size + 3) & ~uint64_t(3); }

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

uint64_t GlbSize(uint64_t jsonLength, uint64_t binLength) {
  return kGlbHeaderBytes + Padded(jsonLength) + (binLength ? 8 + Padded(binLength) : 0);
}

TGlbStream::TGlbStream(const TByteSink& out, const TJsonWriter& json, uint64_t binLength)
    : out_(out), binLength_(binLength) {
  const uint64_t total = GlbSize(json.Size(), binLength);
  if (total > 0xFFFFFFFFu) throw std::length_error("a GLB file holds at most 4 GiB");
  const uint64_t jsonLength = Padded(json.Size());
  buffer_.reserve(kPieceBytes + 64);
  PutU32(buffer_, 0x46546C67);  // "glTF"
  PutU32(buffer_, 2);
  PutU32(buffer_, static_cast<uint32_t>(total));
  PutU32(buffer_, static_cast<uint32_t>(jsonLength));
  PutU32(buffer_, 0x4E4F534A);  // "JSON"
  Flush();
  // the text as it is, without a copy
  for (const std::string& piece : json.Pieces())
    if (!piece.empty()) out_(std::span(reinterpret_cast<const uint8_t*>(piece.data()), piece.size()));
  buffer_.insert(buffer_.end(), size_t(jsonLength - json.Size()), ' ');
  if (binLength) {
    PutU32(buffer_, static_cast<uint32_t>(Padded(binLength)));
    PutU32(buffer_, 0x004E4942);  // "BIN\0"
  }
}

void TGlbStream::Flush() {
  if (!buffer_.empty()) out_(buffer_);
  buffer_.clear();
}

void TGlbStream::Put(std::span<const uint8_t> bytes) {
  binAt_ += bytes.size();
  if (binAt_ > binLength_) throw std::logic_error("a BIN chunk longer than laid out");
  if (bytes.size() >= kPieceBytes) {
    Flush();
    out_(bytes);
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  if (buffer_.size() >= kPieceBytes) Flush();
}

void TGlbStream::PutFloats(std::initializer_list<float> values) {
  uint8_t bytes[4 * 16];
  size_t n = 0;
  for (const float v : values) {
    std::memcpy(bytes + n, &v, 4);
    n += 4;
  }
  Put(std::span(bytes, n));
}

void TGlbStream::ZerosTo(uint64_t at) {
  if (at < binAt_ || at > binLength_) throw std::logic_error("a BIN chunk's bytes out of order");
  static const uint8_t kZeros[256] = {};
  while (binAt_ < at) Put(std::span(kZeros, size_t(std::min<uint64_t>(at - binAt_, sizeof kZeros))));
}

void TGlbStream::Finish() {
  if (binAt_ != binLength_) throw std::logic_error("a BIN chunk shorter than laid out");
  buffer_.insert(buffer_.end(), size_t(Padded(binLength_) - binLength_), 0);
  Flush();
}
