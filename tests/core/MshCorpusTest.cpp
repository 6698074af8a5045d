#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/MshFile.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"

namespace {

// Every file the MSH fuzzer starts from (and any reproducer added beside them)
// is either a mesh that keeps TMesh's invariants or cleanly refused.
TEST(MshCorpus, EveryFileParsesOrIsRefusedCleanly) {
  const std::filesystem::path folder = std::filesystem::path(MARLO_EXAMPLES) / ".." / "fuzz" / "corpus" / "msh";
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  int parsed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    TMesh mesh;
    try {
      ParseMsh(ReadWholeFile(entry.path().string()), mesh);
    } catch (const TIoError&) {
      continue;
    } catch (const TFormatError&) {
      continue;
    }
    ++parsed;
    ASSERT_EQ(mesh.Vertices.size(), static_cast<size_t>(mesh.VertexCount));
    ASSERT_EQ(mesh.TexVertices.size(), static_cast<size_t>(mesh.TexVertexCount));
    ASSERT_EQ(mesh.Faces.size(), static_cast<size_t>(mesh.FaceCount));
    ASSERT_EQ(mesh.TexFaces.size(), static_cast<size_t>(mesh.FaceCount));
    for (int i = 0; i < mesh.FaceCount; ++i)
      for (int k = 0; k < 3; ++k) {
        EXPECT_LT(mesh.Faces[i][k], mesh.VertexCount);
        EXPECT_LT(mesh.TexFaces[i][k], mesh.TexVertexCount);
      }
  }
  // the seeds are valid files: a corpus that refuses them all tests nothing
  EXPECT_GE(parsed, 5);
}

}  // namespace
