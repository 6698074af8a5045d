#include "platform/FileIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  // O_NONBLOCK: a named pipe without a writer must not hold the program up; it
  // changes nothing for a regular file
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw TIoError(FileErrorText(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    throw TIoError(FileErrorText(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw TIoError(S_ISDIR(st.st_mode) ? kFolderNotFileText : kNotRegularFileText);
  }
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
