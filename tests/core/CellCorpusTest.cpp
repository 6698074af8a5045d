// Replays the fuzzers' corpus through the same checks the fuzzers run: no input
// breaks them, every hand-written seed is a valid file that both SKS readers (or
// the RIG reader) accept, and what they accept re-encodes and reads back as the
// same model. The other kind's reader refuses each input by its magic.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/CellChecks.h"
#include "support/Corpus.h"
#include "support/TempDir.h"

namespace {

TEST(CellCorpus, SksSeedsPassTheFuzzChecks) {
  const auto files = CorpusFiles("sks");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const std::vector<uint8_t> bytes = TTempDir::Read(file.string());
    const cellchecks::TCheckResult sks = cellchecks::CheckSksBytes(bytes);
    EXPECT_EQ(sks.Fault, "") << file;
    if (IsHandWrittenSeed(file)) {
      EXPECT_TRUE(sks.Accepted) << file;
    }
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
    if (IsHandWrittenSeed(file)) {
      EXPECT_TRUE(rig.Accepted) << file;
    }
    const cellchecks::TCheckResult sks = cellchecks::CheckSksBytes(bytes);
    EXPECT_EQ(sks.Fault, "") << file;
    EXPECT_FALSE(sks.Accepted) << file;
  }
}

}  // namespace
