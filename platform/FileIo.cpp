#include "platform/FileIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"

std::string FileErrorText(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return "File not found";
    case EACCES:
    case EPERM:
    case EROFS: return "File access denied";
    case ENOSPC:
    case EDQUOT: return "Disk full";
    case EISDIR: return "File access denied";
    default: return std::string("I/O error: ") + std::strerror(err);
  }
}

namespace {

// Opens a regular file for reading; a folder, a device or a named pipe is refused
// at once. O_NONBLOCK: a named pipe without a writer must not hold the program up;
// it changes nothing for a regular file.
int OpenRegularFile(const std::string& path, struct stat& st) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw TIoError(FileErrorText(errno));
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    throw TIoError(FileErrorText(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw TIoError(S_ISDIR(st.st_mode) ? kFolderNotFileText : kNotRegularFileText);
  }
  return fd;
}

// The file's bytes, st_size of them or fewer where it ends sooner; closes fd.
std::vector<uint8_t> ReadOpenedFile(int fd, const struct stat& st) {
  // one read of the whole length; the loop only continues a short read
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw TIoError(FileErrorText(err));
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  ::close(fd);
  return bytes;
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  struct stat st {};
  const int fd = OpenRegularFile(path, st);
  return ReadOpenedFile(fd, st);
}

TFileBytes::TFileBytes(const std::string& path) {
  struct stat st {};
  const int fd = OpenRegularFile(path, st);
  if (st.st_size > 0) {
    void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p != MAP_FAILED) {
      ::close(fd);
      data_ = static_cast<const uint8_t*>(p);
      size_ = static_cast<size_t>(st.st_size);
      mapped_ = true;
      return;
    }
  }
  // empty, or a file system that maps nothing: read as it is
  read_ = ReadOpenedFile(fd, st);
  data_ = read_.data();
  size_ = read_.size();
}

TFileBytes::~TFileBytes() {
  if (mapped_) ::munmap(const_cast<uint8_t*>(data_), size_);
}
