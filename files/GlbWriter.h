#pragma once
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SafeWrite.h"

// Takes a JSON text in pieces, in order.
using TTextSink = std::function<void(std::string_view)>;

// A string escaped once for JSON, quotes and all, and followed by the colon of a
// member name: the short names and values a document writes many times, each
// copied whole in one move. Its escaped form with the colon must fit kRoom bytes
// (a length_error otherwise).
class TJsonName {
 public:
  static constexpr size_t kRoom = 64;
  explicit TJsonName(std::string_view utf8);
  std::string_view Quoted() const { return std::string_view(text_, length_); }

 private:
  friend class TJsonWriter;
  char text_[kRoom] = {};
  size_t length_ = 0;  // of the quoted string, without the colon
};

// A small JSON writer for the glTF document: commas and nesting are its business,
// the caller says what comes. Numbers are written with std::to_chars, so the text
// is the same in every locale; strings are UTF-8 and escaped as JSON requires.
//
// The text goes one of three ways: held whole, in pieces of about a mebibyte (the
// default); only counted, so that a document can be measured without being held;
// or handed to a sink in pieces of about a mebibyte as it is written, so that it
// never is whole in memory. A document written twice, once counted and once to a
// sink, gives the sink as many bytes as the count.
class TJsonWriter {
 public:
  TJsonWriter();
  explicit TJsonWriter(TTextSink sink);
  static TJsonWriter Counting();
  TJsonWriter(TJsonWriter&&) noexcept;
  ~TJsonWriter();

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // the member name of the value that follows (inside an object)
  void Key(std::string_view name);
  void Key(const TJsonName& name) {
    BeforeValue();
    PutName(name, name.length_ + 1);
    comma_ = false;
  }
  void String(std::string_view utf8);
  void String(const TJsonName& text) {
    BeforeValue();
    PutName(text, text.length_);
    comma_ = true;
  }
  void Number(double value);  // finite; the shortest text that reads back the same double
  void Number(float value);   // finite; the shortest text that reads back the same float
  void Integer(int64_t value) {
    BeforeValue();
    comma_ = true;
    if (mode_ == TMode::kCount) {
      size_ += IntegerLength(value);
    } else {
      char* out = Room();
      used_ = size_t(std::to_chars(out, out + 24, value).ptr - buffer_.get());
    }
  }
  void Bool(bool value);

  // the bytes written so far
  uint64_t Size() const { return size_ + used_; }
  // a sink's writer: what is not yet handed on goes to the sink
  void Flush();
  // a holding writer's text, in pieces, and whole
  std::vector<std::string_view> Pieces() const;
  std::string Text() const;

 private:
  enum class TMode { kHold, kCount, kSink };
  explicit TJsonWriter(TMode mode);
  // the comma before a value or a member, where one is due
  void BeforeValue() {
    if (comma_) Put(',');
  }
  // room for as many bytes as the buffer's slack beyond its capacity: a full
  // buffer is handed on first, so that every piece but the last is at least the
  // capacity
  char* Room() {
    if (used_ >= capacity_) Spill();
    return buffer_.get() + used_;
  }
  void Put(char c) {
    if (mode_ == TMode::kCount) ++size_;
    else *Room() = c, ++used_;
  }
  void Open(char bracket) {
    BeforeValue();
    Put(bracket);
    comma_ = false;
  }
  void Close(char bracket) {
    Put(bracket);
    comma_ = true;
  }
  void Append(std::string_view text) {
    if (mode_ == TMode::kCount) {
      size_ += text.size();
    } else if (text.size() <= kSlack) {
      std::memcpy(Room(), text.data(), text.size());
      used_ += text.size();
    } else {
      AppendLong(text);
    }
  }
  void AppendLong(std::string_view text);
  // the first `length` bytes of the name, all of its room copied at once
  void PutName(const TJsonName& name, size_t length) {
    static_assert(TJsonName::kRoom <= kSlack);
    if (mode_ == TMode::kCount) {
      size_ += length;
    } else {
      std::memcpy(Room(), name.text_, TJsonName::kRoom);
      used_ += length;
    }
  }
  // digits of `value` in decimal, and its sign
  static size_t IntegerLength(int64_t value) {
    uint64_t n = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    size_t length = value < 0 ? 2 : 1;
    for (; n >= 10000; n /= 10000) length += 4;
    return length + (n >= 1000 ? 3 : n >= 100 ? 2 : n >= 10 ? 1 : 0);
  }
  void Spill();
  // the most one value but a string adds to the buffer: a comma and a number
  static constexpr size_t kSlack = 64;
  TMode mode_;
  TTextSink sink_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0, used_ = 0;
  uint64_t size_ = 0;  // bytes handed on, held or counted before the buffer's
  std::vector<std::string> pieces_;
  bool comma_ = false;  // a value or member ended last: the next one needs a comma
};

// A binary glTF file: the 12-byte header ("glTF", version 2, total length), the
// JSON chunk padded with blanks and the BIN chunk (when not empty) padded with
// zeros, each to a multiple of 4 bytes. All integers little-endian.
inline constexpr size_t kGlbHeaderBytes = 20;  // the file's header and the JSON chunk's
// The size of the file of a JSON text and a BIN chunk of these lengths.
uint64_t GlbSize(uint64_t jsonLength, uint64_t binLength);

// The file handed to a sink in pieces of about a mebibyte, so that neither the
// JSON nor the BIN chunk is held whole: the headers first, then the JSON text as
// the caller writes it (PutJson), then the BIN chunk's bytes as the caller makes
// them, in order. A file above 4 GiB is a length_error; a JSON text or a BIN chunk
// of other than the lengths given a logic_error.
class TGlbStream {
 public:
  TGlbStream(const TByteSink& out, uint64_t jsonLength, uint64_t binLength);
  // the held text of `json` as the JSON chunk
  TGlbStream(const TByteSink& out, const TJsonWriter& json, uint64_t binLength);
  void PutJson(std::string_view text);
  // bytes of the BIN chunk put so far
  uint64_t BinAt() const { return binAt_; }
  void Put(std::span<const uint8_t> bytes);
  void PutFloats(std::initializer_list<float> values);
  // zero bytes up to offset `at` of the BIN chunk
  void ZerosTo(uint64_t at);
  // the chunk's padding, and the rest to the sink
  void Finish();

 private:
  void Flush();
  void PutRaw(std::span<const uint8_t> bytes);
  // the JSON's padding and the BIN chunk's header, once the JSON is whole
  void EndJson();
  const TByteSink& out_;
  std::vector<uint8_t> buffer_;
  uint64_t jsonLength_ = 0, jsonAt_ = 0, binLength_ = 0, binAt_ = 0;
  bool jsonEnded_ = false;
};
