#include "platform/SafeWrite.h"

#include <dirent.h>
#include <signal.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/DecimalText.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/SaveJournal.h"

namespace {

[[noreturn]] void ThrowErrno(int err) { throw TIoError(FileErrorText(err)); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a save writes, which may not exist yet: symbolic links are followed one by
// one (a relative one from its own folder), so that they stay links.
std::string ResolveTarget(std::string path) {
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (hops == 40) ThrowErrno(ELOOP);
    char text[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    if (n < 0) ThrowErrno(errno);
    if (n == sizeof text) ThrowErrno(ENAMETOOLONG);
    std::string next(text, static_cast<size_t>(n));
    path = next.front() == '/' ? std::move(next) : FolderOf(path) + "/" + next;
  }
}

// Writes the bytes from `done` on and counts them in `done`; 0, or the error that
// stopped it.
int WriteFrom(int fd, std::span<const uint8_t> bytes, size_t& done) {
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

void WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  if (const int err = WriteFrom(fd, bytes, done)) ThrowErrno(err);
}

// A file system (or a device, or a pipe) that has no flush reports EINVAL or ENOTSUP;
// there is nothing more to wait for then.
bool Flushed(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP; }

struct TFd {
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  void Close() {
    const int fd = Fd;
    Fd = -1;
    if (::close(fd) != 0) ThrowErrno(errno);
  }
};

// Removes the temporary file unless it was renamed into place or is to be kept.
struct TTempFile : TFd {
  std::string Path;
  bool Kept = false;
  ~TTempFile() {
    if (!Path.empty() && !Kept) ::unlink(Path.c_str());
  }
};

constexpr std::string_view kTempPrefix = ".marlo-save-";
constexpr std::string_view kTempSuffix = ".tmp";

}  // namespace

pid_t TemporaryFileOwner(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return 0;
  name.remove_prefix(kTempPrefix.size());
  name.remove_suffix(kTempSuffix.size());
  long pid = 0;
  const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (err != std::errc() || end == name.data() || pid <= 0 || pid > INT_MAX) return 0;
  std::string_view rest(end, name.data() + name.size() - end);
  if (rest.size() < 2 || rest[0] != '-') return 0;
  for (char c : rest.substr(1))
    if (c < '0' || c > '9') return 0;
  return static_cast<pid_t>(pid);
}

void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const pid_t self = ::getpid();
  std::optional<std::vector<std::pair<dev_t, ino_t>>> spared;  // read once, and only when needed
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = TemporaryFileOwner(entry->d_name);
    // a process that still runs (or that we may not ask about) keeps its file
    if (owner == 0 || owner == self || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    const std::string path = (folder == "/" ? "" : folder) + "/" + entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // the complete copy of a save in place that was cut short, which the user has to
    // be told of first
    if (!spared) spared = JournaledCopies();
    if (std::find(spared->begin(), spared->end(), std::pair(st.st_dev, st.st_ino)) != spared->end()) continue;
    ::unlink(path.c_str());
  }
  ::closedir(dir);
}

namespace {

// Makes a new temporary file in `folder`, exclusively, with the permission bits `mode`
// less the umask: a short hidden name, so a long target name cannot make it too long,
// and the process id and a counter keep two saves from taking the same one. Returns 0,
// or the error of the last attempt.
int CreateTemporary(const std::string& folder, mode_t mode, TTempFile& temp) {
  static unsigned long serial = 0;
  for (int attempt = 0;; ++attempt) {
    std::string name = (folder == "/" ? "" : folder) + "/" + std::string(kTempPrefix) +
                       DecimalText(::getpid()) + "-" + DecimalText(static_cast<int64_t>(serial++)) +
                       std::string(kTempSuffix);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      temp.Path = std::move(name);
      temp.Fd = fd;
      return 0;
    }
    if (errno != EEXIST || attempt == 100) return errno;
  }
}

// Flushes a folder so that a name made or changed in it survives a power cut; a folder
// that cannot be opened, or a file system without the operation, has nothing to do.
void FlushFolder(const std::string& folder) {
  TFd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.Fd < 0) return;
  if (!Flushed(dir.Fd)) ThrowErrno(errno);
  dir.Close();
}

// The atomic route. Returns false, having left nothing behind, where it would change
// what a plain open keeps: a folder the user may not write into, or an owner or group
// of `old` that the user cannot give the new file.
using TProduce = std::function<void(const TByteSink&)>;

bool Replace(const std::string& target, const struct stat* old, uint64_t size, const TProduce& produce) {
  TTempFile temp;
  const std::string folder = FolderOf(target);
  // what a save cut short by kill -9 or a power cut left here
  RemoveStaleTemporaries(folder);
  // the usual permission bits for a new file
  if (const int err = CreateTemporary(folder, 0666, temp)) {
    if (old && (err == EACCES || err == EPERM)) return false;
    ThrowErrno(err);
  }

  if (old) {
    struct stat mine {};
    if (::fstat(temp.Fd, &mine) != 0) ThrowErrno(errno);
    if ((mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) &&
        ::fchown(temp.Fd, old->st_uid, old->st_gid) != 0) {
      if (errno == EPERM) return false;
      ThrowErrno(errno);
    }
    // after the owner: a change of owner clears the set-id bits
    if (::fchmod(temp.Fd, old->st_mode & 07777) != 0) ThrowErrno(errno);
  }

  uint64_t written = 0;
  produce([&](std::span<const uint8_t> piece) {
    WriteAll(temp.Fd, piece);
    written += piece.size();
  });
  if (written != size) throw std::logic_error("a file's pieces differ from its size");
  if (!Flushed(temp.Fd)) ThrowErrno(errno);
  temp.Close();

  if (::rename(temp.Path.c_str(), target.c_str()) != 0) ThrowErrno(errno);
  temp.Kept = true;

  // The new file is in place from here on; a folder that cannot be flushed is
  // reported, except where the file system has no such operation.
  FlushFolder(folder);
  return true;
}

// A save stopped past the first byte of the target: the message says so, and names the
// complete copy of the new bytes where there is one.
[[noreturn]] void ThrowIncomplete(const std::string& target, int err, const std::string& copy) {
  std::string text = FullPath(target) + " was overwritten in place and is incomplete: " + FileErrorText(err);
  if (!copy.empty()) text += ". A complete copy is in " + FullPath(copy);
  throw TIoError(text);
}

// Claims the blocks for `size` bytes before the first byte of the file changes, so that
// a full disk fails here and leaves the file as it was; the claim keeps the file's size.
// Where the file system cannot claim blocks past the end, glibc's posix_fallocate writes
// a zero byte into each block that has none (the bytes there stay) and grows the file:
// true then, and a save that goes no further cuts it back to `oldSize`.
bool Reserve(int fd, off_t oldSize, size_t size) {
  if (size == 0) return false;
  const off_t end = static_cast<off_t>(size);
  int err = 0;
  do err = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, end) == 0 ? 0 : errno;
  while (err == EINTR);
  if (err == 0) return false;
  if (err != EOPNOTSUPP && err != ENOSYS) ThrowErrno(err);
  err = ::posix_fallocate(fd, 0, end);
  if (err == 0) return end > oldSize;
  if (end > oldSize) (void)::ftruncate(fd, oldSize);
  ThrowErrno(err);
}

void WriteInPlace(const std::string& target, std::span<const uint8_t> bytes) {
  // non-blocking only while opening, so that a pipe without a reader is refused
  // rather than waited for; no truncation: the old bytes stay until the new ones fit
  TFd file{::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.Fd < 0) {
    struct stat st {};
    if (errno == ENXIO && ::stat(target.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
      throw TIoError(kPipeWithoutReader);
    ThrowErrno(errno);
  }
  const int flags = ::fcntl(file.Fd, F_GETFL);
  if (flags < 0 || ::fcntl(file.Fd, F_SETFL, flags & ~O_NONBLOCK) != 0) ThrowErrno(errno);
  struct stat old {};
  if (::fstat(file.Fd, &old) != 0) ThrowErrno(errno);
  if (!S_ISREG(old.st_mode)) {
    // a device or a pipe takes the bytes as they come
    WriteAll(file.Fd, bytes);
    if (!Flushed(file.Fd)) ThrowErrno(errno);
    file.Close();
    return;
  }

  // the file-size limit binds where a claim of blocks past the end does not look
  rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes.size() > limit.rlim_cur)
    ThrowErrno(EFBIG);

  // Where the folder takes a new file, the new bytes go to a complete, flushed copy
  // beside the target first, and the journal names it before the target changes: a
  // save cut short from here on leaves the old file, the new one, or a copy the next
  // start tells of. A folder the user may not write gets no copy.
  const std::string folder = FolderOf(target);
  RemoveStaleTemporaries(folder);
  TTempFile copy;
  std::optional<TSaveJournalEntry> entry;
  if (const int err = CreateTemporary(folder, 0600, copy)) {
    if (err != EACCES && err != EPERM) ThrowErrno(err);
  } else {
    WriteAll(copy.Fd, bytes);
    if (!Flushed(copy.Fd)) ThrowErrno(errno);
    copy.Close();
    FlushFolder(folder);
    entry.emplace(target, copy.Path);
  }
  const bool grown = Reserve(file.Fd, old.st_size, bytes.size());

  size_t done = 0;
  int err = WriteFrom(file.Fd, bytes, done);
  bool touched = done > 0;
  if (!err) {
    if (::ftruncate(file.Fd, static_cast<off_t>(bytes.size())) == 0) touched = true;
    else err = errno;
  }
  if (!err && !Flushed(file.Fd)) err = errno;
  struct stat now {};
  if (!err && ::fstat(file.Fd, &now) != 0) err = errno;
  // another writer of the same file between our open and now
  if (!err && now.st_size != static_cast<off_t>(bytes.size())) err = EIO;
  if (!err && ::close(std::exchange(file.Fd, -1)) != 0) err = errno;
  if (err) {
    if (!touched) {
      if (grown) (void)::ftruncate(file.Fd, old.st_size);
      ThrowErrno(err);
    }
    // the copy may be the only whole one of the user's work: it and its entry stay
    copy.Kept = !copy.Path.empty();
    if (entry) entry->Keep();
    ThrowIncomplete(target, err, copy.Path);
  }
  // the copy goes before its entry, so that an entry never outlives the need for it
  // with a copy still there
  if (!copy.Path.empty()) ::unlink(copy.Path.c_str());
  copy.Kept = true;
  if (entry) entry->Remove();
}

}  // namespace

void WriteFileSafely(const std::string& path, std::span<const uint8_t> bytes) {
  WriteFileSafely(path, bytes.size(), [&](const TByteSink& sink) { sink(bytes); });
}

void WriteFileSafely(const std::string& path, uint64_t size, const std::function<void(const TByteSink&)>& produce) {
  const std::string target = ResolveTarget(path);

  // a write in place changes the target only once every byte is there
  const auto inPlace = [&] {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(size));
    produce([&](std::span<const uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); });
    if (bytes.size() != size) throw std::logic_error("a file's pieces differ from its size");
    WriteInPlace(target, bytes);
  };
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) {
    if (errno != ENOENT) ThrowErrno(errno);
    Replace(target, nullptr, size, produce);  // a new file: nothing to keep
  } else {
    if (S_ISDIR(old.st_mode)) ThrowErrno(EISDIR);
    // decided for the ids a plain open is checked with
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) ThrowErrno(errno);
    const bool oneNamedFile = S_ISREG(old.st_mode) && old.st_nlink == 1;
    if (!oneNamedFile || !Replace(target, &old, size, produce)) {
      inPlace();
      if (!S_ISREG(old.st_mode)) return;
    }
  }
  // the target is whole: what an earlier save of it cut short left is out of date
  DropSaveJournalEntries(target);
}
