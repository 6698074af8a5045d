#include "platform/SafeWrite.h"

#include <dirent.h>
#include <signal.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DecimalText.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"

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

void WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (n == 0) ThrowErrno(ENOSPC);
    done += static_cast<size_t>(n);
  }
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

// Removes the temporary file unless it was renamed into place.
struct TTempFile : TFd {
  std::string Path;
  bool Renamed = false;
  ~TTempFile() {
    if (!Path.empty() && !Renamed) ::unlink(Path.c_str());
  }
};

constexpr std::string_view kTempPrefix = ".marlo-save-";
constexpr std::string_view kTempSuffix = ".tmp";

// The process id in a temporary file's name ".marlo-save-<pid>-<n>.tmp", 0 when
// the name is not one of ours.
pid_t TempFileOwner(std::string_view name) {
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

}  // namespace

void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = TempFileOwner(entry->d_name);
    // a process that still runs (or that we may not ask about) keeps its file
    if (owner == 0 || owner == self || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    const std::string path = (folder == "/" ? "" : folder) + "/" + entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

namespace {

// The atomic route. Returns false, having left nothing behind, where it would change
// what a plain open keeps: a folder the user may not write into, or an owner or group
// of `old` that the user cannot give the new file.
bool Replace(const std::string& target, const struct stat* old, std::span<const uint8_t> bytes) {
  TTempFile temp;
  // created exclusively with the usual permission bits (0666 less the umask); a
  // short hidden name, so a long target name cannot make it too long, and the
  // process id and a counter keep two saves from taking the same one
  const std::string folder = FolderOf(target);
  // what a save cut short by kill -9 or a power cut left here
  RemoveStaleTemporaries(folder);
  static unsigned long serial = 0;
  for (int attempt = 0;; ++attempt) {
    std::string name = (folder == "/" ? "" : folder) + "/" + std::string(kTempPrefix) +
                       DecimalText(::getpid()) + "-" + DecimalText(static_cast<int64_t>(serial++)) +
                       std::string(kTempSuffix);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temp.Path = std::move(name);
      temp.Fd = fd;
      break;
    }
    if (errno == EEXIST && attempt < 100) continue;
    if (old && (errno == EACCES || errno == EPERM)) return false;
    ThrowErrno(errno);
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

  WriteAll(temp.Fd, bytes);
  if (!Flushed(temp.Fd)) ThrowErrno(errno);
  temp.Close();

  if (::rename(temp.Path.c_str(), target.c_str()) != 0) ThrowErrno(errno);
  temp.Renamed = true;

  // The new file is in place from here on; a folder that cannot be flushed is
  // reported, except where the file system has no such operation.
  TFd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.Fd < 0) return true;
  if (!Flushed(dir.Fd)) ThrowErrno(errno);
  dir.Close();
  return true;
}

void WriteInPlace(const std::string& target, const struct stat& old, std::span<const uint8_t> bytes) {
  // non-blocking only while opening, so that a pipe without a reader is refused
  // rather than waited for
  TFd file{::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK)};
  if (file.Fd < 0) ThrowErrno(errno);
  const int flags = ::fcntl(file.Fd, F_GETFL);
  if (flags < 0 || ::fcntl(file.Fd, F_SETFL, flags & ~O_NONBLOCK) != 0) ThrowErrno(errno);
  WriteAll(file.Fd, bytes);
  if (!Flushed(file.Fd)) ThrowErrno(errno);
  if (S_ISREG(old.st_mode)) {
    struct stat now {};
    if (::fstat(file.Fd, &now) != 0) ThrowErrno(errno);
    // another writer of the same file between our open and now
    if (now.st_size != static_cast<off_t>(bytes.size())) ThrowErrno(EIO);
  }
  file.Close();
}

}  // namespace

void WriteFileSafely(const std::string& path, std::span<const uint8_t> bytes) {
  const std::string target = ResolveTarget(path);

  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) {
    if (errno != ENOENT) ThrowErrno(errno);
    Replace(target, nullptr, bytes);  // a new file: nothing to keep
    return;
  }
  if (S_ISDIR(old.st_mode)) ThrowErrno(EISDIR);
  // decided for the ids a plain open is checked with
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) ThrowErrno(errno);

  const bool oneNamedFile = S_ISREG(old.st_mode) && old.st_nlink == 1;
  if (oneNamedFile && Replace(target, &old, bytes)) return;
  WriteInPlace(target, old, bytes);
}
