#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A small JSON writer for the glTF document: commas and nesting are its business,
// the caller says what comes. Numbers are written with std::to_chars, so the text
// is the same in every locale; strings are UTF-8 and escaped as JSON requires.
// The text goes into a byte buffer that may begin with bytes of the caller's (the
// GLB header) and may have room reserved for the whole file.
class TJsonWriter {
 public:
  TJsonWriter() = default;
  // Writes after the bytes of `buffer`.
  explicit TJsonWriter(std::vector<uint8_t> buffer) : text_(std::move(buffer)), start_(text_.size()) {}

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

  // the JSON written
  std::string_view Text() const {
    return {reinterpret_cast<const char*>(text_.data()) + start_, text_.size() - start_};
  }
  // the buffer: the bytes it began with, then the JSON
  std::vector<uint8_t> TakeBuffer() { return std::move(text_); }

 private:
  void BeforeValue();
  void Append(char c) { text_.push_back(static_cast<uint8_t>(c)); }
  void Append(std::string_view s) { text_.insert(text_.end(), s.begin(), s.end()); }
  std::vector<uint8_t> text_;
  size_t start_ = 0;
  std::vector<bool> first_;  // per open object or array: no member written yet
  bool afterKey_ = false;
};

// A binary glTF file: the 12-byte header ("glTF", version 2, total length), the
// JSON chunk padded with blanks and the BIN chunk (when not empty) padded with
// zeros, each to a multiple of 4 bytes. All integers little-endian.
inline constexpr size_t kGlbHeaderBytes = 20;  // the file's header and the JSON chunk's
// The size of the file of a JSON text and a BIN chunk of these lengths.
uint64_t GlbSize(uint64_t jsonLength, uint64_t binLength);

// The file built in one buffer, so that it is never held twice: the JSON is written
// after kGlbHeaderBytes bytes (TJsonWriter(GlbStart(room))), then FinishGlb pads it,
// adds the BIN chunk of `binLength` zero bytes and fills in the headers. `fillBin`
// writes the BIN chunk's bytes into the span it is given. A file above 4 GiB is a
// length_error.
std::vector<uint8_t> GlbStart(size_t room);
std::vector<uint8_t> FinishGlb(TJsonWriter&& json, size_t binLength,
                               const std::function<void(std::span<uint8_t>)>& fillBin);
