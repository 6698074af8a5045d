#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Reads a whole file in one call. Throws TIoError with the user's text:
// "File not found", "File access denied", or the system's description; a folder,
// a device or a named pipe is refused at once, without waiting for data.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// A whole file's bytes for a reader that walks them once: the file is mapped with
// its pages filled in at once, which costs a fraction of copying it into a buffer,
// and only where it cannot be mapped is it read as ReadWholeFile reads it. Opening
// refuses and throws exactly as ReadWholeFile does. The bytes stay valid as long as
// the object lives; another program that cuts the file short meanwhile takes them
// away, so they are for reading right away.
class TFileBytes {
 public:
  explicit TFileBytes(const std::string& path);
  ~TFileBytes();
  TFileBytes(const TFileBytes&) = delete;
  TFileBytes& operator=(const TFileBytes&) = delete;

  std::span<const uint8_t> Bytes() const { return {data_, size_}; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
  std::vector<uint8_t> read_;  // the bytes where the file could not be mapped
};

inline constexpr const char* kFolderNotFileText = "The path names a folder, not a file";
inline constexpr const char* kNotRegularFileText =
    "The path names a device or a pipe, not a regular file";

// The user-facing text for an errno value of a failed file operation.
std::string FileErrorText(int err);
