#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads a whole file in one call. Throws TIoError with the user's text:
// "File not found", "File access denied", or the system's description.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// The user-facing text for an errno value of a failed file operation.
std::string FileErrorText(int err);
