// Replays the OBJ and glTF fuzzers' corpus through the checks the fuzzers run: no
// input breaks them, and the hand-written seeds are valid files that must be read,
// not only refused cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/ImportChecks.h"
#include "support/Corpus.h"
#include "support/TempDir.h"

namespace {

TEST(ImportCorpus, ObjSeedsPassTheFuzzChecks) {
  const auto files = CorpusFiles("obj");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const importchecks::TCheckResult result = importchecks::CheckObjInput(TTempDir::Read(file.string()));
    EXPECT_EQ(result.Fault, "") << file;
    if (IsHandWrittenSeed(file)) {
      EXPECT_TRUE(result.Accepted) << file;
    }
  }
}

TEST(ImportCorpus, GltfSeedsPassTheFuzzChecks) {
  const auto files = CorpusFiles("gltf");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const importchecks::TCheckResult result = importchecks::CheckGltfBytes(TTempDir::Read(file.string()));
    EXPECT_EQ(result.Fault, "") << file;
    if (IsHandWrittenSeed(file)) {
      EXPECT_TRUE(result.Accepted) << file;
    }
  }
}

}  // namespace
