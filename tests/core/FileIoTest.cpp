#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "support/TempDir.h"

namespace {

std::string RefusalOf(const std::string& path) {
  try {
    ReadWholeFile(path);
  } catch (const TIoError& e) {
    return e.what();
  }
  return "(read)";
}

// Each of these used to read as "I/O error: Success", and a pipe without a
// writer held the program up for good.
TEST(FileIo, PathsThatAreNoRegularFileAreRefusedAtOnce) {
  TTempDir dir;
  const std::string fifo = dir.Path("pipe.MSH");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {dir.Root().string(), kFolderNotFileText},
      {"/dev/null", kNotRegularFileText},
      {fifo, kNotRegularFileText},
      {dir.Path("missing.MSH"), "File not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(RefusalOf(c.path), c.text) << c.path;
}

TEST(FileIo, RegularFileIsReadWhole) {
  TTempDir dir;
  const std::string path = dir.Path("a.sks");
  TTempDir::Write(path, {3, 'S', 'K', 'S', 0, 1});
  EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{3, 'S', 'K', 'S', 0, 1}));
}

}  // namespace
