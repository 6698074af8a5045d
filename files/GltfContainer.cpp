/*
 * Checks the outer structure of a glTF file without building a JSON tree. Input that starts with
 * the GLB magic has its header and chunk lengths tested before its JSON slice is surveyed; other
 * input is surveyed whole. The survey is a SAX walk that records where and in what state it
 * stopped, and CheckGlb uses that to choose between its messages about the chunk length and the
 * one about bad JSON.
 */
#include "files/GltfContainer.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/Errors.h"

namespace {

// The caller must make sure that four bytes exist at `at`. Each byte is widened before its shift,
// because as a promoted int a byte of 0x80 or more shifted by 24 would reach the sign bit.
uint32_t LittleEndian32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// One pass over the JSON that keeps nothing but the required extensions' names.
// nlohmann's parser walks without recursion, so any depth is measured safely.
class TJsonSurvey : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<std::string> Required;
  bool TooDeep = false;
  bool Complete = false;    // the top-level value has ended
  bool Failed = false;
  size_t ErrorPosition = 0;  // 1-based; one past the end when the input ran out

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool string(string_t& text) override {
    // Depth 2 is directly inside the top-level value, so a string nested further, as in [["a"]],
    // is passed over.
    if (open_ == 2 && inRequired_) Required.push_back(text);
    return Value();
  }
  bool key(string_t& name) override {
    // A key of the same name in a nested object changes nothing, and the next top-level key clears
    // the flag again.
    if (open_ == 1) inRequired_ = name == "extensionsRequired";
    return true;
  }
  bool start_object(std::size_t) override { return Open(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    Failed = true;
    ErrorPosition = position;
    return false;
  }

 private:
  int open_ = 0;  // the containers around the next value
  bool inRequired_ = false;

  bool Value() {
    // Close lowers open_ before it calls this, so the outermost closing bracket counts as the end
    // of the document. An error reported after that point comes from trailing text.
    Complete = Complete || open_ == 0;
    return true;
  }
  bool Open() {
    // a container inside more than the limit stops the walk at once
    if (open_ > kMaxGltfJsonDepth) {
      // With the limit at 100, the 101st container still opens, at open_ 100; the 102nd meets
      // open_ 101 and stops the walk.
      TooDeep = true;
      return false;
    }
    ++open_;
    return true;
  }
  bool Close() {
    --open_;
    return Value();
  }
};

TJsonSurvey Survey(std::span<const uint8_t> json) {
  TJsonSurvey survey;
  nlohmann::json::sax_parse(json.begin(), json.end(), &survey);
  // Stopping in Open does not go through parse_error, so Failed stays false and the depth needs
  // this test of its own.
  if (survey.TooDeep)
    throw TFormatError("The glTF file nests deeper than " + std::to_string(kMaxGltfJsonDepth) + " levels");
  // names read before a fault are no promise of the file's
  if (survey.Failed) survey.Required.clear();
  return survey;
}

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

void CheckGlb(std::span<const uint8_t> bytes, TGltfContainer& container) {
  if (bytes.size() < 20) throw TFormatError("The GLB file ends inside its header");
  const uint32_t version = LittleEndian32(bytes, 4);
  if (version != 2)
    throw TFormatError("The GLB file is of version " + std::to_string(version) + "; only version 2 is read");
  const uint64_t length = LittleEndian32(bytes, 8);
  // A file longer than its stated length passes; the chunk checks below measure against length,
  // not the file's size.
  if (length > bytes.size())
    throw TFormatError("The GLB file's header gives a length of " + Bytes(length) + ", but the file has " +
                       Bytes(bytes.size()));
  if (LittleEndian32(bytes, 16) != 0x4E4F534A) throw TFormatError("The GLB file's first chunk is not JSON");
  // Held in 64 bits so that adding 20 cannot wrap: 0xFFFFFFFF + 20 in 32 bits would be 19 and pass
  // the range check.
  const uint64_t jsonLength = LittleEndian32(bytes, 12);
  const std::string chunkLength = "the chunk length (" + Bytes(jsonLength) + ")";
  if (jsonLength == 0) throw TFormatError("The GLB file's JSON chunk is empty");
  if (20 + jsonLength > length)
    throw TFormatError("The GLB file's JSON chunk reaches past the end of the file: " + chunkLength + " is too long");

  const TJsonSurvey survey = Survey(bytes.subspan(20, jsonLength));
  // Tested before the error position, because trailing text can itself run off the end, as an open
  // quote after {} does, and the chunk is still too long then.
  if (survey.Failed && survey.Complete)
    throw TFormatError("The GLB file's JSON chunk holds more than its JSON: " + chunkLength + " is too long");
  if (survey.Failed && survey.ErrorPosition > jsonLength)
    throw TFormatError("The GLB file's JSON chunk ends before its JSON does: " + chunkLength + " is too short");
  if (survey.Failed)
    throw TFormatError("The GLB file's JSON is not valid at byte " + std::to_string(survey.ErrorPosition) +
                       " of its chunk");
  container.Required = survey.Required;

  // the BIN chunk, when the bytes after the JSON hold its header
  const uint64_t binStart = 20 + jsonLength;
  // The first comparison keeps the read of the chunk length in range; fewer than 8 bytes left over
  // are not taken for a chunk.
  if (binStart + 8 <= length && binStart + 8 + LittleEndian32(bytes, binStart) > length)
    throw TFormatError("The GLB file's BIN chunk is longer than the file");
}

}  // namespace

TGltfContainer CheckGltfContainer(std::span<const uint8_t> bytes) {
  TGltfContainer container;
  // The size test comes first so that memcmp does not read past a shorter or empty input.
  container.Binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  if (container.Binary)
    CheckGlb(bytes, container);
  else
    container.Required = Survey(bytes).Required;
  return container;
}
