#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A small JSON writer for the glTF document: commas and nesting are its business,
// the caller says what comes. Numbers are written with std::to_chars, so the text
// is the same in every locale; strings are UTF-8 and escaped as JSON requires.
class TJsonWriter {
 public:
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

  const std::string& Text() const { return text_; }

 private:
  void BeforeValue();
  std::string text_;
  std::vector<bool> first_;  // per open object or array: no member written yet
  bool afterKey_ = false;
};

// A binary glTF file: the 12-byte header ("glTF", version 2, total length), the
// JSON chunk padded with blanks and the BIN chunk (when not empty) padded with
// zeros, each to a multiple of 4 bytes. All integers little-endian.
std::vector<uint8_t> AssembleGlb(std::string_view json, std::span<const uint8_t> bin);
