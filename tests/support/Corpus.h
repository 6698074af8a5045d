#pragma once
// The fuzzers' corpus in fuzz/corpus/<kind>: the seeds written by hand, named for
// what they hold, are valid files; the inputs the fuzzers found and merged in,
// named by their SHA-1 as libFuzzer names them, are mostly not.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::filesystem::path> CorpusFiles(const char* kind) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(MARLO_EXAMPLES) + "/../fuzz/corpus/" + kind))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

inline bool IsHandWrittenSeed(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  return name.size() != 40 || !std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}
