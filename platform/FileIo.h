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

// A whole file's bytes for a reader that walks them once. Opening refuses and
// throws exactly as ReadWholeFile does.
//
// Where the program may take a read lease on the file, it is mapped, which costs a
// fraction of copying it: the pages are filled in as the reader first touches them,
// a few dozen at a fault, by whichever thread reads them; and the lease is held as
// long as the object lives: another program that opens the file for writing or cuts
// it short waits until the object is gone (at most the system's lease-break time,
// 45 s by default), so the mapped bytes cannot vanish under the reader. Where no
// lease can be had (another user's file, a file open for writing elsewhere, a file
// system without leases) or the file cannot be mapped, its bytes are copied into
// memory of the object's own, as ReadWholeFile reads them.
//
// Writers wait on the object: make it for one load and let it go before anything
// that waits for the user.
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
  void* mapping_ = nullptr;  // the file's mapping, or the pages of its copy (none: empty)
  size_t mappingSize_ = 0;
  int leasedFd_ = -1;  // the descriptor that holds the lease while the file is mapped
};

inline constexpr const char* kFolderNotFileText = "The path names a folder, not a file";
inline constexpr const char* kNotRegularFileText =
    "The path names a device or a pipe, not a regular file";

// The user-facing text for an errno value of a failed file operation.
std::string FileErrorText(int err);
