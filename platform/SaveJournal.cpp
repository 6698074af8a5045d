/*
 * Records on disk which file is being overwritten in place and where its complete copy lies, and
 * clears up such records afterwards. A TSaveJournalEntry writes its record, flushes it and then
 * its folder, and owns the name until it is removed or kept. The functions that look records up
 * share ReadEntries, which lists the folder anew at each call, so they keep nothing in memory
 * between calls. The process id in a record's name decides who may take it away: the records of
 * another process that still runs are left alone.
 */
#include "platform/SaveJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/DecimalText.h"
#include "platform/Dialogs.h"
#include "platform/FileIo.h"
#include "platform/SafeWrite.h"

namespace {

// The configuration folder as the desktop's base directories name it: a relative
// $XDG_CONFIG_HOME is to be ignored.
std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config";
  // The user database is the last resort. The strings that getpwuid_r finds lie in buf, so the
  // folder is copied into the result before buf goes.
  std::string buf(16384, '\0');
  passwd pw {};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return std::string(found->pw_dir) + "/.config";
  return {};
}

// The process that wrote an entry named "<pid>-<n>"; 0 for a name of no entry.
pid_t EntryOwner(std::string_view name) {
  // Parsed as a long, so that an id beyond INT_MAX is refused before the cast. "123-7" gives 123;
  // "123-", "123-7x", "-5-1" and ".." give 0.
  long pid = 0;
  const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (err != std::errc() || end == name.data() || pid <= 0 || pid > INT_MAX) return 0;
  const std::string_view rest(end, name.data() + name.size() - end);
  if (rest.size() < 2 || rest[0] != '-') return 0;
  if (!std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  return static_cast<pid_t>(pid);
}

// Signal 0 sends nothing and only asks whether the process exists. A failure other than ESRCH,
// such as EPERM for another user's process, still counts as running.
bool Runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// An inode number is unique only within its device, so both must match.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A new name is sure to survive a power cut only once its folder is flushed too. A failure here is
// ignored, and the entry stands all the same.
void FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

struct TEntry {
  std::string Path;  // of the entry itself
  pid_t Owner = 0;
  bool Whole = false;  // holds two paths; one cut short by a kill does not
  TInterruptedSave Save;
};

bool ReadEntry(const std::string& path, TInterruptedSave& save) {
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting for a writer if
  // the name is a named pipe.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  std::string text;
  char buf[4096];
  // An interrupted read is tried again; another error ends the loop with the bytes that have come
  // so far.
  for (ssize_t n; text.size() <= 65536 && (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n > 0) text.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  ::close(fd);
  const size_t first = text.find('\0');
  // The shortest text let through is a target, a zero byte, one byte of copy and the closing zero,
  // hence first + 3; this keeps both front() calls below valid. For the paths /a and /b the text
  // has 6 bytes, first is 2 and the copy has 6 - 2 - 2 = 2 bytes.
  if (first == 0 || first == std::string::npos || text.size() < first + 3 || text.back() != '\0') return false;
  save.Target = text.substr(0, first);
  save.Copy = text.substr(first + 1, text.size() - first - 2);
  return save.Target.front() == '/' && save.Copy.front() == '/' &&
         save.Copy.find('\0') == std::string::npos;
}

// The entries in name order, so that the messages come in the order of the saves of
// one process.
std::vector<TEntry> ReadEntries(const std::string& folder) {
  std::vector<TEntry> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return entries;
  while (const dirent* d = ::readdir(dir)) {
    const pid_t owner = EntryOwner(d->d_name);
    if (owner == 0) continue;
    TEntry entry;
    entry.Path = folder + "/" + d->d_name;
    entry.Owner = owner;
    entry.Whole = ReadEntry(entry.Path, entry.Save);
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Path < b.Path; });
  return entries;
}

// Takes away a copy an entry names, as long as it is one of our temporary files:
// whatever else an entry might name is not ours to remove.
void RemoveCopy(const std::string& copy) {
  // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole text is taken as the
  // name. lstat does not follow a link, so a symbolic link under such a name stays.
  const size_t slash = copy.find_last_of('/');
  struct stat st {};
  if (TemporaryFileOwner(std::string_view(copy).substr(slash + 1)) != 0 &&
      ::lstat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    ::unlink(copy.c_str());
}

// A file whose reading throws counts as different, so the copy is kept and reported rather than
// removed.
bool SameBytes(const std::string& a, const std::string& b) {
  try {
    return ReadWholeFile(a) == ReadWholeFile(b);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string FullPath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::string cwd(PATH_MAX, '\0');
  if (!::getcwd(cwd.data(), cwd.size())) return path;
  // The text ends at getcwd's zero byte; the rest of the buffer must go, as zero bytes are what
  // separates the two paths in an entry.
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return (cwd == "/" ? "" : cwd) + "/" + path;
}

std::string SaveJournalFolder() {
  const std::string config = ConfigFolder();
  return config.empty() ? config : config + "/MarloModel/in-place-saves";
}

TSaveJournalEntry::TSaveJournalEntry(const std::string& target, const std::string& copy) {
  const std::string config = ConfigFolder();
  if (config.empty()) return;
  const std::string folder = SaveJournalFolder();
  // mkdir makes one level at a time, so the parents come first. A level that is already there is
  // no failure.
  for (const std::string& f : {config, config + "/MarloModel", folder})
    if (::mkdir(f.c_str(), 0700) != 0 && errno != EEXIST) return;

  std::string text = FullPath(target);
  text.push_back('\0');
  text += FullPath(copy);
  text.push_back('\0');

  static unsigned long serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder + "/" + DecimalText(::getpid()) + "-" + DecimalText(static_cast<int64_t>(serial++));
    // O_EXCL makes the open fail on a name that exists, so an older entry is never overwritten;
    // the next attempt takes the next serial number.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // left by an earlier process of the same id
      return;
    }
    bool ok = true;
    // write may take fewer bytes than asked, so the loop goes on from done. Only EINTR is tried
    // again; a write of 0 bytes counts as a failure.
    for (size_t done = 0; ok && done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else ok = n < 0 && errno == EINTR;
    }
    // EINVAL and ENOTSUP mean that this file cannot be flushed where it lies, which is no reason
    // to give up the entry.
    ok = ok && (::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP);
    // close stands before ok, so the descriptor is released even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
      ::unlink(name.c_str());
      return;
    }
    // the entry's name must be on disk before the target changes, as its bytes are
    FlushFolder(folder);
    // Set only once the entry is complete: after an early return Written() is false and the
    // destructor has nothing to remove.
    path_ = std::move(name);
    return;
  }
}

void TSaveJournalEntry::Remove() {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  path_.clear();
}

std::vector<TInterruptedSave> FindInterruptedSaves() {
  std::vector<TInterruptedSave> found;
  const pid_t self = ::getpid();
  for (TEntry& entry : ReadEntries(SaveJournalFolder())) {
    // an entry of this process's id is one of an earlier process: this one has not
    // saved yet when it asks
    if (entry.Owner != self && Runs(entry.Owner)) continue;
    struct stat copy {};
    // The running processes were passed over above, so an entry that is not whole here is not one
    // that another process is still writing.
    if (!entry.Whole || ::lstat(entry.Save.Copy.c_str(), &copy) != 0 || !S_ISREG(copy.st_mode)) {
      ::unlink(entry.Path.c_str());
      continue;
    }
    if (SameBytes(entry.Save.Copy, entry.Save.Target)) {
      // The copy goes before its entry: a kill between the two leaves an entry without a copy,
      // which the next call takes away.
      RemoveCopy(entry.Save.Copy);
      ::unlink(entry.Path.c_str());
      continue;
    }
    found.push_back(std::move(entry.Save));
  }
  return found;
}

void ReportInterruptedSaves(Dialogs& dialogs) {
  for (const TInterruptedSave& save : FindInterruptedSaves())
    dialogs.Message("An interrupted save left a complete copy of " + save.Target + " in " + save.Copy);
}

void DropSaveJournalEntries(const std::string& target) {
  const std::vector<TEntry> entries = ReadEntries(SaveJournalFolder());
  if (entries.empty()) return;
  const std::string path = FullPath(target);
  struct stat now {};
  // stat follows links, so a save through a symbolic link also matches an entry that names the
  // file itself, and the other way round.
  const bool exists = ::stat(path.c_str(), &now) == 0;
  const pid_t self = ::getpid();
  for (const TEntry& entry : entries) {
    if (!entry.Whole || (entry.Owner != self && Runs(entry.Owner))) continue;
    struct stat named {};
    if (entry.Save.Target != path &&
        !(exists && ::stat(entry.Save.Target.c_str(), &named) == 0 && SameFile(named, now)))
      continue;
    RemoveCopy(entry.Save.Copy);
    ::unlink(entry.Path.c_str());
  }
}

std::vector<std::pair<dev_t, ino_t>> JournaledCopies() {
  std::vector<std::pair<dev_t, ino_t>> copies;
  for (const TEntry& entry : ReadEntries(SaveJournalFolder())) {
    struct stat st {};
    // Entries of running processes count here too, as their copies must be spared as well.
    if (entry.Whole && ::lstat(entry.Save.Copy.c_str(), &st) == 0) copies.emplace_back(st.st_dev, st.st_ino);
  }
  return copies;
}
