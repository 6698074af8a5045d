#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads a whole file in one call. Throws TIoError with the user's text:
// "File not found", "File access denied", or the system's description; a folder,
// a device or a named pipe is refused at once, without waiting for data.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

inline constexpr const char* kFolderNotFileText = "The path names a folder, not a file";
inline constexpr const char* kNotRegularFileText =
    "The path names a device or a pipe, not a regular file";

// The user-facing text for an errno value of a failed file operation.
std::string FileErrorText(int err);
