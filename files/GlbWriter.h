#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SafeWrite.h"

// A small JSON writer for the glTF document: commas and nesting are its business,
// the caller says what comes. Numbers are written with std::to_chars, so the text
// is the same in every locale; strings are UTF-8 and escaped as JSON requires.
// The text is held in pieces of about a mebibyte, so that it grows without being
// moved and takes no more room than its length.
class TJsonWriter {
 public:
  TJsonWriter() = default;

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // the member name of the value that follows (inside an object)
  void Key(std::string_view name);
  void String(std::string_view utf8);
  void Number(double value);  // finite; the shortest text that reads back the same double
  void Number(float value);   // finite; the shortest text that reads back the same float
  void Integer(int64_t value);
  void Bool(bool value);

  // the JSON written, in pieces, and whole
  const std::vector<std::string>& Pieces() const { return pieces_; }
  size_t Size() const { return size_ + Out().size(); }
  std::string Text() const;

 private:
  void BeforeValue();
  std::string& Out() { return pieces_.back(); }
  const std::string& Out() const { return pieces_.back(); }
  void NextPiece();
  std::vector<std::string> pieces_{std::string()};
  size_t size_ = 0;  // of the pieces before the last
  std::vector<uint8_t> first_;  // per open object or array: no member written yet
  bool afterKey_ = false;
};

// A binary glTF file: the 12-byte header ("glTF", version 2, total length), the
// JSON chunk padded with blanks and the BIN chunk (when not empty) padded with
// zeros, each to a multiple of 4 bytes. All integers little-endian.
inline constexpr size_t kGlbHeaderBytes = 20;  // the file's header and the JSON chunk's
// The size of the file of a JSON text and a BIN chunk of these lengths.
uint64_t GlbSize(uint64_t jsonLength, uint64_t binLength);

// The file handed to a sink in pieces of about a mebibyte, so that the BIN chunk
// is never held whole: the headers and the JSON first, then the BIN chunk's bytes
// as the caller makes them, in order. A file above 4 GiB is a length_error; a BIN
// chunk of other than `binLength` bytes a logic_error at Finish.
class TGlbStream {
 public:
  TGlbStream(const TByteSink& out, const TJsonWriter& json, uint64_t binLength);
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
  const TByteSink& out_;
  std::vector<uint8_t> buffer_;
  uint64_t binLength_ = 0, binAt_ = 0;
};
