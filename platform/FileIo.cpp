#include "platform/FileIo.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <utility>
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

// Closes a descriptor when it goes out of scope, unless it was handed on.
struct TOpenFd {
  int Fd;
  ~TOpenFd() {
    if (Fd >= 0) ::close(Fd);
  }
  int Release() { return std::exchange(Fd, -1); }
};

// Reads `size` bytes into `dst`, or fewer where the file ends sooner; returns how
// many. One read of the whole length; the loop only continues a short read.
size_t ReadInto(int fd, uint8_t* dst, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, dst + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw TIoError(FileErrorText(errno));
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Takes a read lease on fd: whoever then opens the file for writing or truncates it
// waits until the lease is let go. The kernel tells the holder of a lease that a
// writer waits by a signal, SIGIO unless set otherwise, and SIGIO's default action
// ends the program. So the signal is set to SIGURG, ignored by default, before the
// lease exists, and once it exists the descriptor is given no owner, which sends no
// signal at all (taking the lease made this process the owner).
bool TakeReadLease(int fd) {
  if (::fcntl(fd, F_SETSIG, SIGURG) != 0 || ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return false;
  if (::fcntl(fd, F_SETOWN, 0) != 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  struct stat st {};
  const TOpenFd fd{OpenRegularFile(path, st)};
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  bytes.resize(ReadInto(fd.Fd, bytes.data(), bytes.size()));
  return bytes;
}

TFileBytes::TFileBytes(const std::string& path) {
  struct stat st {};
  TOpenFd fd{OpenRegularFile(path, st)};
  if (st.st_size > 0 && TakeReadLease(fd.Fd)) {
    // the length again, now that nobody can change it: the file may have been cut
    // short before the lease was taken
    if (::fstat(fd.Fd, &st) != 0) {
      const int err = errno;
      ::fcntl(fd.Fd, F_SETLEASE, F_UNLCK);
      throw TIoError(FileErrorText(err));
    }
    if (st.st_size > 0) {
      const auto size = static_cast<size_t>(st.st_size);
      // No MAP_POPULATE: filling in every page here, one at a time, costs more than
      // the faults of the reader, which map the cached pages around each fault in
      // one go and fall to the threads that read the tables.
      void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.Fd, 0);
      if (p != MAP_FAILED) {
        data_ = static_cast<const uint8_t*>(p);
        size_ = mappingSize_ = size;
        mapping_ = p;
        leasedFd_ = fd.Release();
        return;
      }
    }
    ::fcntl(fd.Fd, F_SETLEASE, F_UNLCK);
  }
  if (st.st_size <= 0) return;
  // The copy goes to pages of its own rather than to the heap: a buffer of this size
  // from malloc is, depending on what else the heap holds, given back to the system
  // when it is freed and faulted in page by page at the next load, which made a load
  // several times the cost of one read of the file. A copy of 1 MiB or more asks for
  // huge pages (2 MiB, aligned), which a few faults fill in rather than one a page;
  // that is advice only, and where the system gives none the read fills small pages.
  const auto size = static_cast<size_t>(st.st_size);
  constexpr size_t kHugePage = size_t{2} << 20;
  const bool huge = size >= kHugePage / 2;
  const size_t rounded = huge ? (size + kHugePage - 1) / kHugePage * kHugePage : size;
  const size_t length = huge ? rounded + kHugePage : size;  // room to align the start
  void* m = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (huge ? 0 : MAP_POPULATE),
                   -1, 0);
  if (m == MAP_FAILED) throw TIoError(FileErrorText(errno));
  auto* copy = static_cast<uint8_t*>(m);
  if (huge) {
    copy = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m) + kHugePage - 1) / kHugePage * kHugePage);
    ::madvise(copy, rounded, MADV_HUGEPAGE);
  }
  try {
    size_ = ReadInto(fd.Fd, copy, size);
  } catch (...) {
    ::munmap(m, length);
    throw;
  }
  data_ = copy;
  mapping_ = m;
  mappingSize_ = length;
}

TFileBytes::~TFileBytes() {
  if (mapping_) ::munmap(mapping_, mappingSize_);
  if (leasedFd_ >= 0) {
    // let go of the lease before closing: a child forked meanwhile shares the
    // descriptor, and the lease would last until the child closed it too
    ::fcntl(leasedFd_, F_SETLEASE, F_UNLCK);
    ::close(leasedFd_);
  }
}
