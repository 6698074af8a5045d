#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// several pages, none alike, so that a lost or a zeroed page shows
std::vector<uint8_t> SeveralPages(size_t size = 5 * 4096 + 1234) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  return bytes;
}

bool SameBytes(const TFileBytes& file, const std::vector<uint8_t>& content) {
  return std::equal(file.Bytes().begin(), file.Bytes().end(), content.begin(), content.end());
}

// Polls `done` for up to ten seconds; the bound makes a broken case fail, not hang.
bool WithinTenSeconds(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// A forked child that runs `body` and leaves with _exit(its result); it is killed
// and reaped when the test lets go of it before it has ended.
class TChild {
 public:
  explicit TChild(const std::function<int()>& body) : pid_(::fork()) {
    if (pid_ == 0) ::_exit(body());
  }
  ~TChild() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  pid_t Pid() const { return pid_; }

  // "exit N", "killed by signal N", or "still running" after ten seconds
  std::string End() {
    if (pid_ < 0) return "no fork";
    int status = 0;
    ended_ = WithinTenSeconds([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended_) return "still running";
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
  }

 private:
  pid_t pid_;
  bool ended_ = false;
};

// Whether the process waits in the kernel for a file lease to be let go: the system's
// table of locks lists it as the lease's breaker.
bool WaitsForLease(pid_t pid) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    bool breaker = false, byPid = false;
    for (std::string word; words >> word;) {
      breaker = breaker || word == "BREAKER";
      byPid = byPid || word == std::to_string(pid);
    }
    if (breaker && byPid) return true;
  }
  return false;
}

// Another program that saves over a file the program has mapped: it used to cut the
// pages away under the reader, whose next touch of them ended the program (SIGBUS).
// Now the writer waits until the bytes are let go, and the lease's notice does not
// end the program either.
TEST(FileIo, WritersWaitUntilMappedBytesAreLetGo) {
  TTempDir dir;
  const std::string path = dir.Path("a.sks");
  const std::vector<uint8_t> content = SeveralPages();
  const struct {
    const char* writer;
    std::function<int()> write;
  } cases[] = {
      {"truncate", [&] { return ::truncate(path.c_str(), 0) == 0 ? 0 : errno; }},
      {"open for writing",
       [&] {
         const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
         return fd >= 0 && ::close(fd) == 0 ? 0 : errno;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    TTempDir::Write(path, content);
    auto file = std::make_unique<TFileBytes>(path);
    TChild writer(c.write);
    ASSERT_TRUE(WithinTenSeconds([&] { return WaitsForLease(writer.Pid()); })) << "the writer was not held up";
    EXPECT_TRUE(SameBytes(*file, content));
    file.reset();
    EXPECT_EQ(writer.End(), "exit 0");
    EXPECT_TRUE(TTempDir::Read(path).empty());
  }
}

// Where no lease can be had the file is copied: the bytes stay whole when the file
// is cut short right after it was opened. The reader runs in a child, so that a
// mapping that lost its pages ends the child (SIGBUS; under AddressSanitizer its
// report and exit 1), not the tests.
TEST(FileIo, FilesThatCannotBeLeasedAreCopied) {
  TTempDir dir;
  ::chmod(dir.Root().c_str(), 0755);
  const std::string path = dir.Path("a.sks");
  const struct {
    const char* why;
    size_t size;
    bool asNobody;       // the reader is not the file's owner (it is root's, 0644)
    bool openElsewhere;  // another descriptor holds the file open for writing
  } cases[] = {
      {"open for writing elsewhere", 5 * 4096 + 1234, false, true},
      {"open for writing elsewhere, a copy in huge pages", (size_t{3} << 20) + 5, false, true},
      {"another user's file", 5 * 4096 + 1234, true, false},  // last: it is skipped without root
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.asNobody && ::geteuid() != 0) GTEST_SKIP() << "needs root to read as another user";
    const std::vector<uint8_t> content = SeveralPages(c.size);
    TTempDir::Write(path, content);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const int writerFd = c.openElsewhere ? ::open(path.c_str(), O_WRONLY) : -1;
    int opened[2], cut[2];
    ASSERT_EQ(::pipe(opened), 0);
    ASSERT_EQ(::pipe(cut), 0);
    TChild reader([&] {
      ::close(opened[0]);
      ::close(cut[1]);
      if (c.asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0))
        return 2;
      const TFileBytes file(path);
      char byte = 1;
      if (::write(opened[1], &byte, 1) != 1 || ::read(cut[0], &byte, 1) != 1) return 3;
      return SameBytes(file, content) ? 0 : 4;
    });
    ::close(opened[1]);
    ::close(cut[0]);
    char byte = 0;
    EXPECT_EQ(::read(opened[0], &byte, 1), 1);
    // as the file's writer would: through its descriptor, or by name
    EXPECT_EQ(writerFd >= 0 ? ::ftruncate(writerFd, 0) : ::truncate(path.c_str(), 0), 0);
    EXPECT_EQ(::write(cut[1], &byte, 1), 1);
    EXPECT_EQ(reader.End(), "exit 0");
    ::close(opened[0]);
    ::close(cut[1]);
    if (writerFd >= 0) ::close(writerFd);
  }
}

}  // namespace
