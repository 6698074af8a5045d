// Saves that write a file in place: a full disk, the file-size limit, a failure past the
// first byte and a kill at any moment, each in a forked child (as root or as nobody),
// and what the next start and the next save make of a save that was cut short.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/SafeWrite.h"
#include "platform/SaveJournal.h"
#include "support/ConfigHome.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "support/IoErrorOf.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * kKiB;

// `size` bytes of a pattern: two seeds differ at every byte.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed);
  return bytes;
}

// What a file holds, told briefly: "old", "new", or how many other bytes.
std::string WhatIs(const std::string& path, const std::vector<uint8_t>& oldBytes,
                   const std::vector<uint8_t>& newBytes) {
  if (!std::filesystem::exists(path)) return "no file";
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  if (bytes == oldBytes) return "old";
  if (bytes == newBytes) return "new";
  return std::to_string(bytes.size()) + " other bytes";
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> JournalEntries() {
  const std::string folder = SaveJournalFolder();
  return std::filesystem::exists(folder) ? NamesIn(folder) : std::vector<std::string>{};
}

// The temporary files of saves in `folder`.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> names = NamesIn(folder);
  std::erase_if(names, [](const std::string& name) { return !name.starts_with(".marlo-save-"); });
  return names;
}

// What the start tells of interrupted saves.
std::vector<std::string> Told() {
  ScriptedDialogs dialogs;
  ReportInterruptedSaves(dialogs);
  return dialogs.Messages();
}

std::string ToldOf(const std::string& target, const std::string& copy) {
  return "An interrupted save left a complete copy of " + target + " in " + copy;
}

// The id of a process that has ended.
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// What a forked child is made before it saves.
struct TChildSetup {
  bool AsNobody = false;
  rlim_t FileSizeLimit = RLIM_INFINITY;  // SIGXFSZ ignored, as the program does
  bool FailTruncation = false;           // every ftruncate fails with EIO
};

// Makes every ftruncate of this process fail with EIO: a write in place then stops
// after its bytes have gone in, as a failing disk stops it.
bool FailTruncation() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ftruncate, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool Prepare(const TChildSetup& setup) {
  if (setup.FileSizeLimit != RLIM_INFINITY) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = setup.FileSizeLimit;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  }
  if (setup.AsNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0))
    return false;
  return !setup.FailTruncation || FailTruncation();
}

// A forked child, set up as told, that saves `bytes` to `path` and reports the error
// text through a pipe; it leaves with _exit, so the test's state stays the parent's. A
// held child stays until Finish, so that its process still runs meanwhile.
class TSaveChild {
 public:
  TSaveChild(const TChildSetup& setup, const std::string& path, const std::vector<uint8_t>& bytes,
             bool held = false) {
    int result[2], hold[2];
    if (::pipe(result) != 0) return;
    if (::pipe(hold) != 0) {
      ::close(result[0]);
      ::close(result[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(result[0]);
      ::close(hold[1]);
      const std::string text =
          Prepare(setup) ? IoErrorOf([&] { WriteFileSafely(path, bytes); }) : "(the child could not be set up)";
      const bool told = ::write(result[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::close(result[1]);
      char c;
      for (ssize_t n; held && (n = ::read(hold[0], &c, 1)) != 0 && (n > 0 || errno == EINTR);) {
      }
      ::_exit(told ? 0 : 1);
    }
    ::close(result[1]);
    ::close(hold[0]);
    resultFd_ = result[0];
    holdFd_ = hold[1];
  }
  ~TSaveChild() { Finish(); }
  TSaveChild(const TSaveChild&) = delete;
  TSaveChild& operator=(const TSaveChild&) = delete;

  pid_t Pid() const { return pid_; }

  // The save's error text, "(no error)", or why the child could not tell.
  std::string Text() {
    if (pid_ <= 0) return "(no child)";
    if (resultFd_ >= 0) {
      char buf[512];
      for (ssize_t n; (n = ::read(resultFd_, buf, sizeof buf)) != 0;) {
        if (n > 0) text_.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR) break;
      }
      ::close(resultFd_);
      resultFd_ = -1;
    }
    return text_;
  }

  // Lets a held child end and reaps it; true when it told its result.
  bool Finish() {
    if (resultFd_ >= 0) Text();
    if (holdFd_ >= 0) ::close(std::exchange(holdFd_, -1));
    if (pid_ <= 0) return false;
    int status = 0;
    const bool ok = ::waitpid(std::exchange(pid_, -1), &status, 0) > 0 && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    return ok;
  }

 private:
  pid_t pid_ = -1;
  int resultFd_ = -1;
  int holdFd_ = -1;
  std::string text_;
};

// The two ways in place: a file with a second name in a folder the user (root) may
// write, which gets a copy first; nobody's file in a folder nobody may not write.
struct TFailureCase {
  const char* name;
  bool asNobody;
  size_t oldSize;
  size_t newSize;
};

// The files sit in folders root owns: "open" (the saving user may make files there) or
// "closed" (nobody may not), on the test's folder or on a small disk.
class InPlaceSave : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users and to mount a small disk";
    ::chmod(dir.Root().c_str(), 0755);
  }
  void TearDown() override {
    if (mounted_) ::umount2(dir.Path("disk").c_str(), MNT_DETACH);
  }

  // A tmpfs of `bytes` at disk/; empty where the system lets no test mount one.
  std::string MountSmallDisk(size_t bytes) {
    const std::string disk = dir.Path("disk");
    std::filesystem::create_directory(disk);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()) != 0) return {};
    mounted_ = true;
    return disk;
  }

  // The file to save under `base`: root's with a second name beside it, or nobody's in
  // a folder closed to nobody.
  struct TTarget {
    std::string Folder;
    std::string Path;
    std::string OtherName;  // empty for nobody's file
  };
  TTarget MakeTarget(const std::string& base, bool asNobody, const std::vector<uint8_t>& bytes) {
    TTarget t;
    t.Folder = base + (asNobody ? "/closed" : "/open");
    std::filesystem::create_directories(t.Folder);
    t.Path = t.Folder + "/model.sks";
    TTempDir::Write(t.Path, bytes);
    if (asNobody) {
      ::chown(t.Path.c_str(), kNobody, kNogroup);
    } else {
      t.OtherName = t.Folder + "/also.sks";
      std::filesystem::create_hard_link(t.Path, t.OtherName);
    }
    return t;
  }

  // Runs a save that must fail before the target changes, and checks what is left: the
  // old file byte for byte, nothing beside it, no journal entry.
  void ExpectKeptAfter(const std::string& base, const TFailureCase& c, TChildSetup setup, const char* message) {
    const std::vector<uint8_t> oldBytes = Pattern(c.oldSize, 1);
    const TTarget target = MakeTarget(base, c.asNobody, oldBytes);
    const std::vector<std::string> names = NamesIn(target.Folder);
    setup.AsNobody = c.asNobody;
    const std::vector<uint8_t> newBytes = Pattern(c.newSize, 2);
    TSaveChild child(setup, target.Path, newBytes);
    EXPECT_EQ(child.Text(), message) << c.name;
    EXPECT_TRUE(child.Finish()) << c.name;
    EXPECT_EQ(WhatIs(target.Path, oldBytes, newBytes), "old") << c.name;
    EXPECT_EQ(NamesIn(target.Folder), names) << c.name;
    EXPECT_EQ(JournalEntries(), std::vector<std::string>{}) << c.name;
    std::filesystem::remove_all(target.Folder);
  }

  TConfigHome config;
  TTempDir dir;

 private:
  bool mounted_ = false;
};

TEST_F(InPlaceSave, AFullDiskFailsBeforeTheFileChanges) {
  const std::string disk = MountSmallDisk(1 * kMiB);
  if (disk.empty()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  const TFailureCase cases[] = {
      {"a second name, the copy does not fit", false, 8 * kKiB, 2 * kMiB},
      {"a second name, the copy fits but not the file's new size", false, 8 * kKiB, 600 * kKiB},
      {"a folder the user may not write", true, 8 * kKiB, 2 * kMiB},
  };
  for (const TFailureCase& c : cases) ExpectKeptAfter(disk, c, {}, "Disk full");
}

TEST_F(InPlaceSave, TheFileSizeLimitFailsBeforeTheFileChanges) {
  const TFailureCase cases[] = {
      {"a second name", false, 16 * kKiB, 128 * kKiB},
      {"a folder the user may not write", true, 16 * kKiB, 128 * kKiB},
  };
  TChildSetup limited;
  limited.FileSizeLimit = 64 * kKiB;
  for (const TFailureCase& c : cases) ExpectKeptAfter(dir.Root().string(), c, limited, "I/O error: File too large");
}

// A failure past the first byte (here the last step, cutting the file to its new
// length, fails as a failing disk fails it) names the file and says it is incomplete.
// Where the folder takes one, a copy beside it holds the new bytes, and the message and
// the next start name it.
TEST_F(InPlaceSave, AFailurePastTheFirstByteSaysTheFileIsIncomplete) {
  const struct Case {
    const char* name;
    bool asNobody;
    bool copied;
  } cases[] = {
      {"a second name", false, true},
      {"a folder the user may not write", true, false},
  };
  const std::vector<uint8_t> oldBytes = Pattern(64 * kKiB, 1), newBytes = Pattern(16 * kKiB, 2);
  for (const Case& c : cases) {
    const TTarget target = MakeTarget(dir.Root().string(), c.asNobody, oldBytes);
    TChildSetup failing;
    failing.AsNobody = c.asNobody;
    failing.FailTruncation = true;
    TSaveChild child(failing, target.Path, newBytes);
    const std::string text = child.Text();
    ASSERT_TRUE(child.Finish()) << c.name << ": " << text;

    std::string expected = target.Path + " was overwritten in place and is incomplete: I/O error: Input/output error";
    std::vector<std::string> told;
    const std::vector<std::string> copies = Temporaries(target.Folder);
    ASSERT_EQ(copies.size(), c.copied ? 1u : 0u) << c.name;
    if (c.copied) {
      const std::string copy = target.Folder + "/" + copies[0];
      expected += ". A complete copy is in " + copy;
      told.push_back(ToldOf(target.Path, copy));
      EXPECT_EQ(WhatIs(copy, oldBytes, newBytes), "new") << c.name;
    }
    EXPECT_EQ(text, expected) << c.name;
    // the new bytes, then the old file's tail
    EXPECT_EQ(WhatIs(target.Path, oldBytes, newBytes), "65536 other bytes") << c.name;
    EXPECT_EQ(Told(), told) << c.name;
    std::filesystem::remove_all(target.Folder);
  }
}

// A copy the journal names outlives its process: the clean-up of stale temporary files
// spares it, each start tells of it, and it goes once the file is whole again.
TEST_F(InPlaceSave, ACopyIsToldOfUntilTheFileIsWholeAgain) {
  const std::vector<uint8_t> oldBytes = Pattern(64 * kKiB, 1), newBytes = Pattern(16 * kKiB, 2),
                             newer = Pattern(20 * kKiB, 3);
  const struct Case {
    const char* name;
    std::function<void(const TTarget&, const std::string& copy)> end;
  } cases[] = {
      {"the file is saved again", [&](const TTarget& t, const std::string&) { WriteFileSafely(t.Path, newer); }},
      {"the file is saved under its other name",
       [&](const TTarget& t, const std::string&) { WriteFileSafely(t.OtherName, newer); }},
      {"the user removes the copy", [](const TTarget&, const std::string& copy) { ::unlink(copy.c_str()); }},
      {"the user puts the copy in place",
       [](const TTarget& t, const std::string& copy) { TTempDir::Write(t.Path, TTempDir::Read(copy)); }},
  };
  for (const Case& c : cases) {
    const TTarget target = MakeTarget(dir.Root().string(), false, oldBytes);
    TChildSetup failing;
    failing.FailTruncation = true;
    TSaveChild child(failing, target.Path, newBytes, /*held=*/true);
    ASSERT_NE(child.Text().find("is incomplete"), std::string::npos) << c.name << ": " << child.Text();
    const std::vector<std::string> copies = Temporaries(target.Folder);
    ASSERT_EQ(copies.size(), 1u) << c.name;
    const std::string copy = target.Folder + "/" + copies[0];
    EXPECT_EQ(Told(), std::vector<std::string>{}) << c.name << ": while its process runs";
    ASSERT_TRUE(child.Finish()) << c.name;

    // a save into the folder clears out what processes that are gone left, but this copy
    const std::string stale = target.Folder + "/.marlo-save-" + std::to_string(GonePid()) + "-0.tmp";
    TTempDir::Write(stale, oldBytes);
    WriteFileSafely(target.Folder + "/other.sks", newBytes);
    EXPECT_FALSE(std::filesystem::exists(stale)) << c.name;
    const std::vector<std::string> told = {ToldOf(target.Path, copy)};
    EXPECT_EQ(Told(), told) << c.name;
    EXPECT_EQ(Told(), told) << c.name << ": at the next start too";
    EXPECT_EQ(WhatIs(copy, oldBytes, newBytes), "new") << c.name;

    c.end(target, copy);
    EXPECT_EQ(Told(), std::vector<std::string>{}) << c.name;
    EXPECT_FALSE(std::filesystem::exists(copy)) << c.name;
    EXPECT_EQ(JournalEntries(), std::vector<std::string>{}) << c.name;
    std::filesystem::remove_all(target.Folder);
  }
}

// kill -9 at random moments of a save in place: the file is then the old one, the new
// one, or a complete copy of the new bytes is there and the next start tells of it.
// On a tmpfs where one can be mounted: with no disk to wait for, most of a save is the
// writing of the bytes, and most kills land there.
TEST_F(InPlaceSave, AKillAtAnyMomentLeavesTheOldFileTheNewOneOrACompleteCopy) {
  const std::vector<uint8_t> oldBytes = Pattern(4 * kMiB, 1), newBytes = Pattern(4 * kMiB + 100, 2);
  std::string base = MountSmallDisk(32 * kMiB);
  if (base.empty()) base = dir.Root().string();
  const TTarget target = MakeTarget(base, false, oldBytes);
  const std::vector<std::string> names = NamesIn(target.Folder);

  // a child that saves the new bytes; it leaves with 0 when the save went through
  const auto startSave = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(IoErrorOf([&] { WriteFileSafely(target.Path, newBytes); }) == "(no error)" ? 0 : 1);
    return pid;
  };
  // one save that runs to its end tells how long the kills have to spread over
  const pid_t whole = startSave();
  ASSERT_GT(whole, 0);
  const auto start = std::chrono::steady_clock::now();
  int status = -1;
  ::waitpid(whole, &status, 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(WhatIs(target.Path, oldBytes, newBytes), "new");

  std::mt19937 random(20240601);
  std::uniform_int_distribution<int64_t> moment(0, took.count());
  std::map<std::string, int> outcomes;
  for (int round = 0; round < 40; ++round) {
    WriteFileSafely(target.Path, oldBytes);
    ASSERT_EQ(NamesIn(target.Folder), names) << "round " << round;
    const pid_t pid = startSave();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    const std::string now = WhatIs(target.Path, oldBytes, newBytes);
    const std::vector<std::string> told = Told();
    for (const std::string& text : told) {
      const std::string prefix = ToldOf(target.Path, "");
      ASSERT_TRUE(text.starts_with(prefix)) << text;
      EXPECT_EQ(WhatIs(text.substr(prefix.size()), oldBytes, newBytes), "new") << "round " << round;
    }
    if (now != "old" && now != "new") {
      EXPECT_EQ(told.size(), 1u) << "round " << round << ": the file holds " << now;
    }
    ++outcomes[now == "old" || now == "new" ? now : told.empty() ? "broken" : "copy"];
  }
  std::string tally;
  for (const auto& [outcome, rounds] : outcomes) tally += outcome + " " + std::to_string(rounds) + " ";
  RecordProperty("outcomes", tally);
}

// Entries the start cannot use go without a message, and nothing but a copy of ours is
// ever removed with them.
TEST(SaveJournal, EntriesThatNameNoCopyOfOursGoWithoutAMessage) {
  TConfigHome config;
  TTempDir dir;
  const std::string target = dir.Path("model.sks"), notes = dir.Path("notes.sks");
  const std::vector<uint8_t> bytes = Pattern(100, 1);
  TTempDir::Write(target, bytes);
  TTempDir::Write(notes, bytes);
  const std::string nul(1, '\0');
  const struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"cut short by a kill", target},
      {"its copy is gone", target + nul + dir.Path(".marlo-save-1-0.tmp") + nul},
      {"a file not ours with the target's bytes", target + nul + notes + nul},
  };
  std::filesystem::create_directories(SaveJournalFolder());
  for (const Case& c : cases) {
    const std::string entry = SaveJournalFolder() + "/" + std::to_string(GonePid()) + "-0";
    TTempDir::Write(entry, std::vector<uint8_t>(c.text.begin(), c.text.end()));
    EXPECT_EQ(Told(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(JournalEntries(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"model.sks", "notes.sks"})) << c.name;
  }
}

TEST(SaveJournal, LivesInTheUsersConfigurationFolder) {
  TConfigHome config;
  const char* home = std::getenv("HOME");
  const std::optional<std::string> oldHome = home ? std::optional<std::string>(home) : std::nullopt;
  const struct Case {
    const char* xdg;  // nullptr: not set
    const char* home;
    const char* folder;
  } cases[] = {
      {"/srv/settings", "/home/ann", "/srv/settings/MarloModel/in-place-saves"},
      {nullptr, "/home/ann", "/home/ann/.config/MarloModel/in-place-saves"},
      {"", "/home/ann", "/home/ann/.config/MarloModel/in-place-saves"},
      {"settings", "/home/ann", "/home/ann/.config/MarloModel/in-place-saves"},  // a relative one counts for nothing
  };
  for (const Case& c : cases) {
    if (c.xdg) ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(SaveJournalFolder(), c.folder) << (c.xdg ? c.xdg : "(not set)");
  }
  if (oldHome) ::setenv("HOME", oldHome->c_str(), 1);
  else ::unsetenv("HOME");
}

}  // namespace
