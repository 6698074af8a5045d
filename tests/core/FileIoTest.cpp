#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "support/TempDir.h"

namespace {

// What each way of reading a file says of the path: both refuse alike.
std::string RefusalOf(const std::string& path) {
  std::string read = "(read)", mapped = "(mapped)";
  try {
    ReadWholeFile(path);
  } catch (const TIoError& e) {
    read = e.what();
  }
  try {
    TFileBytes file(path);
  } catch (const TIoError& e) {
    mapped = e.what();
  }
  return read == mapped ? read : read + " / " + mapped;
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

// Mapped bytes are the file's, an empty file (which cannot be mapped) included,
// and they change with the file between two openings.
TEST(FileIo, MappedBytesAreTheWholeFile) {
  TTempDir dir;
  const std::string path = dir.Path("a.sks");
  const std::vector<std::vector<uint8_t>> contents = {{}, {3, 'S', 'K', 'S', 0, 1}, std::vector<uint8_t>(70001, 0xA5)};
  for (const std::vector<uint8_t>& content : contents) {
    TTempDir::Write(path, content);
    const TFileBytes file(path);
    EXPECT_TRUE(std::equal(file.Bytes().begin(), file.Bytes().end(), content.begin(), content.end()))
        << content.size() << " bytes";
  }
}

}  // namespace
