#include "platform/SafeWrite.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/Errors.h"
#include "support/ConfigHome.h"
#include "support/Hex.h"
#include "support/TempDir.h"
#include "support/IoErrorOf.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

struct stat StatOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return st;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SafeSave : public ::testing::Test {
 protected:
  TConfigHome config;  // saves in place keep their journal there
  TTempDir dir;
  const std::vector<uint8_t> oldBytes = Hex("03 53 4B 53 01 02 03 04");
  const std::vector<uint8_t> newBytes = Hex("03 52 49 47 AA BB CC DD EE FF 00 11");
};

TEST_F(SafeSave, ReplacesTheFileAndLeavesNoTemporaryFile) {
  const std::string path = dir.Path("model.sks");
  WriteFileSafely(path, newBytes);
  EXPECT_EQ(TTempDir::Read(path), newBytes);
  TTempDir::Write(path, oldBytes);
  ::chmod(path.c_str(), 0640);
  WriteFileSafely(path, newBytes);
  EXPECT_EQ(TTempDir::Read(path), newBytes);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "an existing file keeps its permissions";
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"model.sks"});
}

// A file made piece by piece: the pieces become the file in order, on both routes
// (a new file renamed over the old one, and in place for a file of two names); a
// maker that fails half way, or pieces other than the size said, keep the old file.
TEST_F(SafeSave, AFileMadePieceByPieceReplacesTheOldOneOnlyWhenWhole) {
  const std::string path = dir.Path("model.sks");
  const auto pieces = [&](const TByteSink& sink) {
    sink(std::span(newBytes).first(5));
    sink(std::span(newBytes).subspan(5));
  };
  const auto failing = [&](const TByteSink& sink) {
    sink(std::span(newBytes).first(5));
    throw TIoError("the maker failed");
  };
  for (const bool twoNames : {false, true}) {
    SCOPED_TRACE(twoNames ? "in place" : "replaced");
    TTempDir::Write(path, oldBytes);
    if (twoNames) std::filesystem::create_hard_link(path, dir.Path("also.sks"));
    EXPECT_THROW(WriteFileSafely(path, newBytes.size(), failing), TIoError);
    EXPECT_EQ(TTempDir::Read(path), oldBytes);
    EXPECT_THROW(WriteFileSafely(path, newBytes.size() + 1, pieces), std::logic_error);
    EXPECT_EQ(TTempDir::Read(path), oldBytes);
    WriteFileSafely(path, newBytes.size(), pieces);
    EXPECT_EQ(TTempDir::Read(path), newBytes);
    EXPECT_EQ(dir.Names(), twoNames ? (std::vector<std::string>{"also.sks", "model.sks"})
                                    : std::vector<std::string>{"model.sks"});
    if (twoNames) {
      EXPECT_EQ(TTempDir::Read(dir.Path("also.sks")), newBytes);
    }
  }
}

// A save killed with -9 leaves its temporary file; the next save into the folder
// takes away those of processes that are gone, and nothing else.
TEST_F(SafeSave, TheNextSaveRemovesTemporariesOfProcessesThatAreGone) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string gone = ".marlo-save-" + std::to_string(child) + "-3.tmp";
  const std::string mine = ".marlo-save-" + std::to_string(::getpid()) + "-77.tmp";
  const std::vector<std::string> kept = {
      mine,
      ".marlo-save-1-0.tmp",                           // init runs
      ".marlo-save-" + std::to_string(child) + ".tmp",  // not our pattern
      "model.sks.tmp",
  };
  TTempDir::Write(dir.Path(gone), oldBytes);
  for (const std::string& name : kept) TTempDir::Write(dir.Path(name), oldBytes);
  std::filesystem::create_directory(dir.Path(".marlo-save-" + std::to_string(child) + "-4.tmp"));

  WriteFileSafely(dir.Path("model.sks"), newBytes);

  std::vector<std::string> expected = kept;
  expected.push_back("model.sks");
  expected.push_back(".marlo-save-" + std::to_string(child) + "-4.tmp");  // a folder stays
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.Names(), expected);
}

TEST_F(SafeSave, ASymbolicLinkStaysALinkAndItsFileGetsTheBytes) {
  std::filesystem::create_directory(dir.Path("sub"));
  TTempDir::Write(dir.Path("real.sks"), oldBytes);
  struct Case {
    std::string link;
    std::string points_to;
    std::string file;  // the file that gets the bytes
  } cases[] = {
      {dir.Path("absolute.sks"), dir.Path("real.sks"), dir.Path("real.sks")},
      {dir.Path("sub/relative.sks"), "../real.sks", dir.Path("real.sks")},  // counts from the link's folder
      {dir.Path("chained.sks"), "sub/relative.sks", dir.Path("real.sks")},
      {dir.Path("dangling.sks"), "sub/made.sks", dir.Path("sub/made.sks")},  // made, as an open makes it
  };
  for (const Case& c : cases) {
    TTempDir::Write(dir.Path("real.sks"), oldBytes);
    std::filesystem::create_symlink(c.points_to, c.link);
    EXPECT_EQ(IoErrorOf([&] { WriteFileSafely(c.link, newBytes); }), "(no error)") << c.link;
    EXPECT_TRUE(std::filesystem::is_symlink(c.link)) << c.link;
    EXPECT_EQ(std::filesystem::read_symlink(c.link), c.points_to) << c.link;
    EXPECT_EQ(TTempDir::Read(c.file), newBytes) << c.link;
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"absolute.sks", "chained.sks", "dangling.sks",
                                                   "real.sks", "sub"}));
  EXPECT_EQ(NamesIn(dir.Path("sub")), (std::vector<std::string>{"made.sks", "relative.sks"}));
}

TEST_F(SafeSave, HardLinkedNamesAllSeeTheNewBytes) {
  const std::string path = dir.Path("model.sks");
  const std::string other = dir.Path("also.sks");
  TTempDir::Write(path, oldBytes);
  std::filesystem::create_hard_link(path, other);
  WriteFileSafely(path, newBytes);
  EXPECT_EQ(TTempDir::Read(other), newBytes);
  EXPECT_EQ(StatOf(path).st_ino, StatOf(other).st_ino);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"also.sks", "model.sks"}));
}

TEST_F(SafeSave, APipeGetsTheBytesAndStaysAPipe) {
  const std::string path = dir.Path("pipe.sks");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // without a reader the save is refused rather than left waiting for one
  EXPECT_EQ(IoErrorOf([&] { WriteFileSafely(path, newBytes); }), kPipeWithoutReader);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(IoErrorOf([&] { WriteFileSafely(path, newBytes); }), "(no error)");
  std::vector<uint8_t> got(64);
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  got.resize(n > 0 ? static_cast<size_t>(n) : 0);
  EXPECT_EQ(got, newBytes);
  EXPECT_TRUE(S_ISFIFO(StatOf(path).st_mode));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"pipe.sks"});
}

TEST_F(SafeSave, FailuresKeepTheOldFilesAndLeaveNothingBehind) {
  const std::string file = dir.Path("file");
  TTempDir::Write(file, oldBytes);
  std::filesystem::create_directory(dir.Path("folder.sks"));
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {dir.Path("file/x.sks"), "File not found"},         // through a regular file
      {dir.Path("missing/x.sks"), "File not found"},      // a folder that does not exist
      {dir.Path("folder.sks"), "File access denied"},     // the target is a folder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IoErrorOf([&] { WriteFileSafely(c.path, newBytes); }), c.message) << c.path;
    EXPECT_EQ(TTempDir::Read(file), oldBytes);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"file", "folder.sks"})) << c.path;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path("folder.sks")));
}

// The file size limit binds root too: writes fail past it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST_F(SafeSave, AWriteThatFailsHalfWayKeepsTheOldFile) {
  const std::string path = dir.Path("model.sks");
  TTempDir::Write(path, oldBytes);
  const std::vector<uint8_t> big(64 * 1024, 0x5A);
  std::string message;
  {
    FileSizeLimit limit(4096);
    message = IoErrorOf([&] { WriteFileSafely(path, big); });
  }
  EXPECT_EQ(message, "I/O error: File too large");
  EXPECT_EQ(TTempDir::Read(path), oldBytes);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"model.sks"});
}

TEST_F(SafeSave, AWriteInPlacePastTheSizeLimitKeepsTheOldFile) {
  // a hard-linked file is written in place: the limit is found before its bytes change
  const std::string path = dir.Path("model.sks");
  TTempDir::Write(path, oldBytes);
  std::filesystem::create_hard_link(path, dir.Path("also.sks"));
  const std::vector<uint8_t> big(64 * 1024, 0x5A);
  std::string message;
  {
    FileSizeLimit limit(4096);
    message = IoErrorOf([&] { WriteFileSafely(path, big); });
  }
  EXPECT_EQ(message, "I/O error: File too large");
  EXPECT_EQ(TTempDir::Read(path), oldBytes);
  EXPECT_EQ(StatOf(path).st_ino, StatOf(dir.Path("also.sks")).st_ino);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"also.sks", "model.sks"}));
}

// Saves as an ordinary user: root sets up files of several owners, and a forked child
// that has become nobody runs the save and reports its error text through a pipe.
class SafeSaveAsUser : public SafeSave {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
    ::chmod(dir.Root().c_str(), 0755);
    std::filesystem::create_directory(open);  // nobody may write here
    ASSERT_EQ(::chown(open.c_str(), kNobody, kNogroup), 0);
    std::filesystem::create_directory(closed);  // and not here
  }

  void Make(const std::string& path, uid_t owner, gid_t group, mode_t mode) {
    TTempDir::Write(path, oldBytes);
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }

  // The child leaves with _exit, so the folder and the test's state stay the parent's.
  std::string SaveAsNobody(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) return "(no pipe)";
    const pid_t pid = ::fork();
    if (pid < 0) return "(no fork)";
    if (pid == 0) {
      ::close(fds[0]);
      std::string result = "(could not become nobody)";
      if (::setgroups(0, nullptr) == 0 && ::setgid(kNogroup) == 0 && ::setuid(kNobody) == 0)
        result = IoErrorOf([&] { WriteFileSafely(path, newBytes); });
      const ssize_t written = ::write(fds[1], result.data(), result.size());
      ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string result;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
      if (n > 0) result.append(buf, static_cast<size_t>(n));
      else if (errno != EINTR) break;
    }
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return "(the child failed)";
    return result;
  }

  const std::string open = dir.Path("open");
  const std::string closed = dir.Path("closed");
};

TEST_F(SafeSaveAsUser, RefusesWhatTheUserMayNotWriteAndLeavesItAsItWas) {
  struct Case {
    std::string path;
    uid_t owner;
    gid_t group;
    mode_t mode;  // 0: there is no such file yet
  } cases[] = {
      {open + "/readonly.sks", kNobody, kNogroup, 0444},  // the user's own file, write-protected
      {open + "/roots.sks", 0, 0, 0644},                  // another user's, in a folder the user may write
      {closed + "/new.sks", 0, 0, 0},                     // a new file where the user may not make one
  };
  for (const Case& c : cases) {
    if (c.mode) Make(c.path, c.owner, c.group, c.mode);
    EXPECT_EQ(SaveAsNobody(c.path), "File access denied") << c.path;
    if (!c.mode) {
      EXPECT_FALSE(std::filesystem::exists(c.path)) << c.path;
      continue;
    }
    EXPECT_EQ(TTempDir::Read(c.path), oldBytes) << c.path;
    const struct stat st = StatOf(c.path);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
    EXPECT_EQ(st.st_uid, c.owner) << c.path;
  }
  EXPECT_EQ(NamesIn(open), (std::vector<std::string>{"readonly.sks", "roots.sks"}));
  EXPECT_TRUE(NamesIn(closed).empty());
}

TEST_F(SafeSaveAsUser, WritesInPlaceWhereReplacingWouldChangeTheFile) {
  struct Case {
    std::string path;
    gid_t group;
    const char* link;  // a second name of the same file, or nullptr
  } cases[] = {
      {closed + "/model.sks", kNogroup, nullptr},      // the user may write the file but not its folder
      {open + "/foreign-group.sks", 0, nullptr},       // a group the user cannot give a new file
      {open + "/linked.sks", kNogroup, "/also.sks"},   // every name must see the new bytes
  };
  for (const Case& c : cases) {
    Make(c.path, kNobody, c.group, 0664);
    const std::string other = c.link ? open + c.link : c.path;
    if (c.link) std::filesystem::create_hard_link(c.path, other);
    const struct stat before = StatOf(c.path);
    EXPECT_EQ(SaveAsNobody(c.path), "(no error)") << c.path;
    EXPECT_EQ(TTempDir::Read(other), newBytes) << c.path;
    const struct stat after = StatOf(c.path);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.path;
    EXPECT_EQ(after.st_uid, kNobody) << c.path;
    EXPECT_EQ(after.st_gid, c.group) << c.path;
    EXPECT_EQ(after.st_mode & 07777, 0664u) << c.path;
  }
  EXPECT_EQ(NamesIn(open), (std::vector<std::string>{"also.sks", "foreign-group.sks", "linked.sks"}));
  EXPECT_EQ(NamesIn(closed), std::vector<std::string>{"model.sks"});
}

TEST_F(SafeSaveAsUser, ReplacesWhereTheNewFileKeepsOwnerGroupAndMode) {
  // root saving another user's file, and the user saving their own: both take the
  // atomic route (a new file under the old name) and the new file keeps the old one's ids
  const std::string users = open + "/users.sks";
  const std::string own = open + "/own.sks";
  Make(users, kNobody, kNogroup, 0604);
  Make(own, kNobody, kNogroup, 0600);
  const ino_t usersBefore = StatOf(users).st_ino, ownBefore = StatOf(own).st_ino;
  EXPECT_EQ(IoErrorOf([&] { WriteFileSafely(users, newBytes); }), "(no error)");
  EXPECT_EQ(SaveAsNobody(own), "(no error)");
  struct Case {
    const std::string& path;
    ino_t before;
    mode_t mode;
  } cases[] = {{users, usersBefore, 0604}, {own, ownBefore, 0600}};
  for (const Case& c : cases) {
    EXPECT_EQ(TTempDir::Read(c.path), newBytes) << c.path;
    const struct stat st = StatOf(c.path);
    EXPECT_NE(st.st_ino, c.before) << c.path;
    EXPECT_EQ(st.st_uid, kNobody) << c.path;
    EXPECT_EQ(st.st_gid, kNogroup) << c.path;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
  }
  EXPECT_EQ(NamesIn(open), (std::vector<std::string>{"own.sks", "users.sks"}));
}

}  // namespace
