/*
 * Writes JSON text and packs it with binary data into a GLB container, without needing either in
 * one block of memory. The JSON writer fills a buffer that Spill turns into a kept piece or hands
 * to the sink; a counting writer only adds up lengths. The GLB header states the sizes, so the
 * stream is told both lengths at the start and checks them as the bytes pass. Its calls follow the
 * file's order: JSON, BIN bytes, then Finish, without which the last bytes stay in the buffer.
 */
#include "files/GlbWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

constexpr size_t kPieceBytes = size_t(1) << 20;
// What each byte adds to its length in a JSON string: 1, 2 for \" and \\, 6 for \u00XX.
struct TEscapeTable {
  // Bytes from 0x80 up count 1, so UTF-8 sequences pass unchanged. Escape picks its branch by this
  // same table, which keeps the counted and the written length equal.
  uint8_t Length[256];
  constexpr TEscapeTable() : Length() {
    for (int c = 0; c < 256; ++c) Length[c] = c < 0x20 ? 6 : c == '"' || c == '\\' ? 2 : 1;
  }
};
constexpr TEscapeTable kEscape;

// The bytes a JSON string of `utf8` takes without its quotes.
size_t EscapedLength(std::string_view utf8) {
  size_t length = 0;
  for (const char c : utf8) length += kEscape.Length[static_cast<unsigned char>(c)];
  return length;
}

// `utf8` escaped at `out`, which has room for its EscapedLength.
char* Escape(std::string_view utf8, char* out) {
  static const char kHex[] = "0123456789abcdef";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (kEscape.Length[byte] == 1) {
      *out++ = c;
    } else if (byte >= 0x20) {
      *out++ = '\\', *out++ = c;
    } else {
      std::memcpy(out, "\\u00", 4);
      out[4] = kHex[byte >> 4], out[5] = kHex[byte & 15];
      out += 6;
    }
  }
  return out;
}

}  // namespace

TJsonWriter::TJsonWriter(TMode mode) : mode_(mode) {
  // A counting writer keeps capacity_ 0 and no buffer, so each method must take its counting
  // branch before it calls Room. The slack lets a write of up to kSlack bytes start just below the
  // capacity without another check.
  if (mode_ != TMode::kCount) {
    capacity_ = kPieceBytes;
    buffer_ = std::make_unique<char[]>(capacity_ + kSlack);
  }
}

// For "node" escaped is 4: the quotes land at 0 and 5, the colon at 6, and length_ is 6. Key
// copies one byte more than length_ to take the colon along.
TJsonName::TJsonName(std::string_view utf8) {
  const size_t escaped = EscapedLength(utf8);
  if (escaped + 3 > kRoom) throw std::length_error("a JSON name too long to be written in one move");
  text_[0] = '"';
  Escape(utf8, text_ + 1);
  text_[escaped + 1] = '"';
  text_[escaped + 2] = ':';
  length_ = escaped + 2;
}

TJsonWriter::TJsonWriter() : TJsonWriter(TMode::kHold) {}

TJsonWriter::TJsonWriter(TTextSink sink) : TJsonWriter(TMode::kSink) { sink_ = std::move(sink); }

TJsonWriter TJsonWriter::Counting() { return TJsonWriter(TMode::kCount); }

TJsonWriter::TJsonWriter(TJsonWriter&&) noexcept = default;
TJsonWriter::~TJsonWriter() = default;

// size_ grows by what used_ loses, so Size() does not change. The sink gets a view of the buffer,
// which later writes reuse, so it must be done with the bytes when it returns.
void TJsonWriter::Spill() {
  if (used_ == 0) return;
  const std::string_view text(buffer_.get(), used_);
  if (mode_ == TMode::kHold) pieces_.emplace_back(text);
  else if (mode_ == TMode::kSink) sink_(text);
  size_ += used_;
  used_ = 0;
}

// The destructor does not do this, so a sink's writer needs a Flush after its last value.
void TJsonWriter::Flush() {
  if (mode_ == TMode::kSink) Spill();
}

std::vector<std::string_view> TJsonWriter::Pieces() const {
  if (mode_ != TMode::kHold) throw std::logic_error("only a holding JSON writer keeps its text");
  std::vector<std::string_view> pieces(pieces_.begin(), pieces_.end());
  if (used_) pieces.emplace_back(buffer_.get(), used_);
  return pieces;
}

std::string TJsonWriter::Text() const {
  std::string text;
  for (const std::string_view piece : Pieces()) text += piece;
  return text;
}

void TJsonWriter::AppendLong(std::string_view text) {
  while (!text.empty()) {
    if (used_ >= capacity_) Spill();
    // Never 0, since used_ is below the capacity here, so the loop always moves on.
    const size_t n = std::min(text.size(), capacity_ + kSlack - used_);
    std::memcpy(buffer_.get() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
}

void TJsonWriter::Key(std::string_view name) {
  String(name);
  Put(':');
  // String left comma_ set, which would put a comma between the colon and the value.
  comma_ = false;
}

void TJsonWriter::String(std::string_view utf8) {
  BeforeValue();
  comma_ = true;
  const size_t escaped = EscapedLength(utf8);
  if (mode_ == TMode::kCount) {
    size_ += escaped + 2;
    return;
  }
  if (escaped + 2 <= kSlack) {
    // the usual short string, written at once
    char* out = Room();
    *out++ = '"';
    if (escaped == utf8.size()) std::memcpy(out, utf8.data(), utf8.size()), out += utf8.size();
    else out = Escape(utf8, out);
    *out++ = '"';
    used_ = size_t(out - buffer_.get());
    return;
  }
  Put('"');
  // in runs that fit the buffer's slack, each escaped at once
  while (!utf8.empty()) {
    // A byte is taken while length is at most 58, as it may grow to 6 and must end within 64. A
    // run may split a UTF-8 character, whose bytes still follow each other in the text.
    size_t run = 0, length = 0;
    while (run < utf8.size() && length + 6 <= kSlack) length += kEscape.Length[static_cast<unsigned char>(utf8[run++])];
    char* out = Room();
    used_ = size_t(Escape(utf8.substr(0, run), out) - buffer_.get());
    utf8.remove_prefix(run);
  }
  Put('"');
}

void TJsonWriter::Number(double value) {
  if (!std::isfinite(value)) throw std::logic_error("a JSON number must be finite");
  BeforeValue();
  if (value == 0) value = 0;  // -0 as 0
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  Append(std::string_view(text, size_t(result.ptr - text)));
  comma_ = true;
}

// Not passed on to the double version: 0.1f would then come out as 0.10000000149011612 instead of
// 0.1.
void TJsonWriter::Number(float value) {
  if (!std::isfinite(value)) throw std::logic_error("a JSON number must be finite");
  BeforeValue();
  if (value == 0) value = 0;
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  Append(std::string_view(text, size_t(result.ptr - text)));
  comma_ = true;
}

void TJsonWriter::Bool(bool value) {
  BeforeValue();
  Append(value ? "true" : "false");
  comma_ = true;
}

namespace {

uint64_t Padded(uint64_t size) { return (size + 3) & ~uint64_t(3); }

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// A JSON text of 5 bytes and a BIN chunk of 6 make 20 + 8 + 8 + 8 = 44; an empty BIN chunk leaves
// out its 8-byte header too.
uint64_t GlbSize(uint64_t jsonLength, uint64_t binLength) {
  return kGlbHeaderBytes + Padded(jsonLength) + (binLength ? 8 + Padded(binLength) : 0);
}

TGlbStream::TGlbStream(const TByteSink& out, uint64_t jsonLength, uint64_t binLength)
    : out_(out), jsonLength_(jsonLength), binLength_(binLength) {
  const uint64_t total = GlbSize(jsonLength, binLength);
  if (total > 0xFFFFFFFFu) throw std::length_error("a GLB file holds at most 4 GiB");
  buffer_.reserve(kPieceBytes + 64);
  PutU32(buffer_, 0x46546C67);  // "glTF"
  PutU32(buffer_, 2);
  PutU32(buffer_, static_cast<uint32_t>(total));
  PutU32(buffer_, static_cast<uint32_t>(Padded(jsonLength)));
  PutU32(buffer_, 0x4E4F534A);  // "JSON"
}

TGlbStream::TGlbStream(const TByteSink& out, const TJsonWriter& json, uint64_t binLength)
    : TGlbStream(out, json.Size(), binLength) {
  for (const std::string_view piece : json.Pieces()) PutJson(piece);
}

void TGlbStream::Flush() {
  if (!buffer_.empty()) out_(buffer_);
  buffer_.clear();
}

void TGlbStream::PutRaw(std::span<const uint8_t> bytes) {
  // a large piece goes on as it is, without a copy
  if (bytes.size() >= kPieceBytes) {
    Flush();
    out_(bytes);
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  if (buffer_.size() >= kPieceBytes) Flush();
}

void TGlbStream::PutJson(std::string_view text) {
  if (jsonEnded_ || text.size() > jsonLength_ - jsonAt_) throw std::logic_error("a JSON text longer than counted");
  jsonAt_ += text.size();
  PutRaw(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void TGlbStream::EndJson() {
  // Put, ZerosTo and Finish each call this, so only the first call may add the padding and the
  // header.
  if (jsonEnded_) return;
  if (jsonAt_ != jsonLength_) throw std::logic_error("a JSON text shorter than counted");
  jsonEnded_ = true;
  buffer_.insert(buffer_.end(), size_t(Padded(jsonLength_) - jsonLength_), ' ');
  if (binLength_) {
    PutU32(buffer_, static_cast<uint32_t>(Padded(binLength_)));
    PutU32(buffer_, 0x004E4942);  // "BIN\0"
  }
}

void TGlbStream::Put(std::span<const uint8_t> bytes) {
  EndJson();
  if (bytes.size() > binLength_ - binAt_) throw std::logic_error("a BIN chunk longer than laid out");
  binAt_ += bytes.size();
  PutRaw(bytes);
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
  EndJson();
  // Bytes already put cannot be revisited, so `at` may only lie ahead or at the current place,
  // where nothing is written.
  if (at < binAt_ || at > binLength_) throw std::logic_error("a BIN chunk's bytes out of order");
  static const uint8_t kZeros[256] = {};
  while (binAt_ < at) Put(std::span(kZeros, size_t(std::min<uint64_t>(at - binAt_, sizeof kZeros))));
}

void TGlbStream::Finish() {
  EndJson();
  if (binAt_ != binLength_) throw std::logic_error("a BIN chunk shorter than laid out");
  buffer_.insert(buffer_.end(), size_t(Padded(binLength_) - binLength_), 0);
  Flush();
}
