// Replays the OBJ and glTF fuzzers' seed corpus through the checks the fuzzers
// run. The seeds are valid files: each must be read, not only refused cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/ImportChecks.h"
#include "support/TempDir.h"

namespace {

std::vector<std::filesystem::path> CorpusFiles(const char* kind) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(MARLO_EXAMPLES) + "/../fuzz/corpus/" + kind))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ImportCorpus, ObjSeedsPassTheFuzzChecks) {
  const auto files = CorpusFiles("obj");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const importchecks::TCheckResult result = importchecks::CheckObjBytes(TTempDir::Read(file.string()));
    EXPECT_EQ(result.Fault, "") << file;
    EXPECT_TRUE(result.Accepted) << file;
  }
}

TEST(ImportCorpus, GltfSeedsPassTheFuzzChecks) {
  const auto files = CorpusFiles("gltf");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const importchecks::TCheckResult result = importchecks::CheckGltfBytes(TTempDir::Read(file.string()));
    EXPECT_EQ(result.Fault, "") << file;
    EXPECT_TRUE(result.Accepted) << file;
  }
}

}  // namespace
