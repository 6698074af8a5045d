// Replays the glTF export fuzzer's corpus through the same round trip the fuzzer
// checks: no input breaks it, and every hand-written seed (a RIG file of one of
// the export's awkward skeletons or tags) is exported.
#include <gtest/gtest.h>

#include "support/Corpus.h"
#include "support/GltfExportChecks.h"
#include "support/TempDir.h"

namespace {

TEST(GltfExportCorpus, EveryInputPassesTheRoundTripChecks) {
  const auto files = CorpusFiles("gltf_export");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const exportchecks::TCheckResult result = exportchecks::CheckExportBytes(TTempDir::Read(file.string()));
    EXPECT_EQ(result.Fault, "") << file;
    if (IsHandWrittenSeed(file)) {
      EXPECT_TRUE(result.Exported) << file;
    }
  }
}

}  // namespace
