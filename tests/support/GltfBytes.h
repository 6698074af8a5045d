#pragma once
// Small glTF files written by the tests themselves: little-endian values, base64
// data URIs, the GLB container around a JSON text and a BIN chunk.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace gltf_bytes {

inline std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

template <typename T>
void Append(std::vector<uint8_t>& bytes, std::initializer_list<T> values) {
  for (const T value : values) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
  }
}

inline std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t chunk = uint32_t{bytes[i]} << 16 | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (i + 2 < bytes.size() ? uint32_t{bytes[i + 2]} : 0);
    text += kDigits[chunk >> 18];
    text += kDigits[(chunk >> 12) & 63];
    text += i + 1 < bytes.size() ? kDigits[(chunk >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kDigits[chunk & 63] : '=';
  }
  return text;
}

// A buffer object holding `bytes` as a data URI.
inline std::string EmbeddedBuffer(const std::vector<uint8_t>& bytes) {
  return R"({"byteLength": )" + std::to_string(bytes.size()) +
         R"(, "uri": "data:application/octet-stream;base64,)" + Base64(bytes) + R"("})";
}

// The GLB file of `json` (padded with blanks) and a BIN chunk of `bin`.
inline std::vector<uint8_t> Glb(std::string json, const std::vector<uint8_t>& bin) {
  while (json.size() % 4 != 0) json += ' ';
  std::vector<uint8_t> bytes;
  Append<uint32_t>(bytes, {0x46546C67, 2, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size())});
  Append<uint32_t>(bytes, {static_cast<uint32_t>(json.size()), 0x4E4F534A});
  bytes.insert(bytes.end(), json.begin(), json.end());
  Append<uint32_t>(bytes, {static_cast<uint32_t>(bin.size()), 0x004E4942});
  bytes.insert(bytes.end(), bin.begin(), bin.end());
  return bytes;
}

// A PNG of one pixel, and the first bytes of a JPEG: what the reader
// looks at is the kind of image, never its pixels.
inline std::vector<uint8_t> OnePixelPng() {
  return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
          0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
          0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
          0x00, 0x03, 0x01, 0x01, 0x00, 0xC9, 0xFE, 0x92, 0xEF, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
          0x44, 0xAE, 0x42, 0x60, 0x82};
}
inline std::vector<uint8_t> JpegStart() { return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0}; }

}  // namespace gltf_bytes
