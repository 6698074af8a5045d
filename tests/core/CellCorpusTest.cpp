// Replays the fuzzers' seed corpus through the same checks the fuzzers run: every
// seed is a valid file that both SKS readers (or the RIG reader) accept, and what
// they accept re-encodes and reads back as the same model. The other kind's reader
// refuses each seed by its magic.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/CellChecks.h"
#include "support/TempDir.h"

namespace {

std::vector<std::filesystem::path> CorpusFiles(const char* kind) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(MARLO_EXAMPLES) + "/../fuzz/corpus/" + kind))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(CellCorpus, SksSeedsPassTheFuzzChecks) {
  const auto files = CorpusFiles("sks");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const std::vector<uint8_t> bytes = TTempDir::Read(file.string());
    const cellchecks::TCheckResult sks = cellchecks::CheckSksBytes(bytes);
    EXPECT_EQ(sks.Fault, "") << file;
    EXPECT_TRUE(sks.Accepted) << file;
    const cellchecks::TCheckResult rig = cellchecks::CheckRigBytes(bytes);
    EXPECT_EQ(rig.Fault, "") << file;
    EXPECT_FALSE(rig.Accepted) << file;
  }
}

TEST(CellCorpus, RigSeedsPassTheFuzzChecks) {
  const auto files = CorpusFiles("rig");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const std::vector<uint8_t> bytes = TTempDir::Read(file.string());
    const cellchecks::TCheckResult rig = cellchecks::CheckRigBytes(bytes);
    EXPECT_EQ(rig.Fault, "") << file;
    EXPECT_TRUE(rig.Accepted) << file;
    const cellchecks::TCheckResult sks = cellchecks::CheckSksBytes(bytes);
    EXPECT_EQ(sks.Fault, "") << file;
    EXPECT_FALSE(sks.Accepted) << file;
  }
}

}  // namespace
