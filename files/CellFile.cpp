#include "files/CellFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileIo.h"

std::string DecimalText(int64_t value) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  return std::string(buf, end);
}

TCell PackChunk(std::string_view text) {
  const size_t n = std::min<size_t>(text.size(), 3);
  TCell cell{static_cast<uint8_t>(n), 0, 0, 0};
  std::memcpy(cell.data() + 1, text.data(), n);
  return cell;
}

std::string UnpackChunk(const TCell& cell) {
  const size_t n = std::min<size_t>(cell[0], 3);
  return std::string(reinterpret_cast<const char*>(cell.data() + 1), n);
}

std::string TCellReader::ReadPackedText() {
  const int32_t count = ReadCount();
  if (count <= 0) return {};
  Require(static_cast<uint64_t>(count));
  std::string text;
  text.reserve(static_cast<size_t>(count) * 3);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* p = Take();
    text.append(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], 3));
  }
  return text;
}

void TCellWriter::WritePackedText(std::string_view text) {
  const uint64_t chunks = text.size() / 3 + 1;
  if (chunks > static_cast<uint64_t>(INT32_MAX)) throw TFormatError("A text is too long to be saved.");
  ReserveCells(chunks + 1);
  WriteCount(static_cast<int32_t>(chunks));
  for (uint64_t i = 0; i < chunks; ++i) WriteCell(PackChunk(text.substr(std::min<size_t>(i * 3, text.size()))));
}

TFileProbe ProbeFile(const std::string& path) {
  // non-blocking, so that probing a FIFO does not wait for a writer
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  TFileProbe probe;
  if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) {
    probe.Exists = true;
    probe.Cells = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) / 4 : 0;
  }
  ::close(fd);
  return probe;
}

namespace {

[[noreturn]] void ThrowErrno(int err) { throw TIoError(FileErrorText(err)); }

// The file a save replaces: a symbolic link's target, so the link stays a link.
std::string ResolveTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;  // a dangling link: the save replaces the link itself
  std::string resolved(real);
  std::free(real);
  return resolved;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Removes the temporary file unless it was renamed into place.
struct TTempFile {
  std::string Path;
  int Fd = -1;
  bool Renamed = false;
  ~TTempFile() {
    if (Fd >= 0) ::close(Fd);
    if (!Path.empty() && !Renamed) ::unlink(Path.c_str());
  }
};

}  // namespace

void WriteFileSafely(const std::string& path, std::span<const uint8_t> bytes) {
  const std::string target = ResolveTarget(path);

  struct stat old {};
  const bool hadTarget = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  TTempFile temp;
  // created exclusively with the usual permission bits (0666 less the umask); a
  // short hidden name, so a long target name cannot make it too long, and the
  // process id and a counter keep two saves from taking the same one
  const std::string folder = FolderOf(target);
  static unsigned serial = 0;
  for (int attempt = 0;; ++attempt) {
    std::string name = (folder == "/" ? "" : folder) + "/.marlo-save-" + DecimalText(::getpid()) +
                       "-" + DecimalText(serial++) + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temp.Path = std::move(name);
      temp.Fd = fd;
      break;
    }
    if (errno != EEXIST || attempt >= 100) ThrowErrno(errno);
  }

  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(temp.Fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (n == 0) ThrowErrno(ENOSPC);
    done += static_cast<size_t>(n);
  }
  if (::fsync(temp.Fd) != 0) ThrowErrno(errno);
  if (hadTarget && ::fchmod(temp.Fd, old.st_mode & 07777) != 0) ThrowErrno(errno);
  const int fd = temp.Fd;
  temp.Fd = -1;
  if (::close(fd) != 0) ThrowErrno(errno);

  if (::rename(temp.Path.c_str(), target.c_str()) != 0) ThrowErrno(errno);
  temp.Renamed = true;

  // The new file is in place from here on; a folder that cannot be flushed is
  // reported, except where the file system has no such operation.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  const int synced = ::fsync(dir);
  const int err = errno;
  ::close(dir);
  if (synced != 0 && err != EINVAL && err != ENOTSUP) ThrowErrno(err);
}

std::string WithExtension(const std::string& path, std::string_view ending) {
  if (path.size() >= ending.size() &&
      path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
    return path;
  return path + "." + std::string(ending);
}
