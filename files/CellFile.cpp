/*
 * Converts text to and from counted runs of three-character cells, and answers two questions about
 * save paths. The writer ends a text with a chunk of fewer than three characters, but the reader
 * relies on the count cell alone and joins whatever each chunk holds.
 */
#include "files/CellFile.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // Comes before the reserve, so a damaged count throws instead of asking for gigabytes.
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
  // 7 characters make 3 chunks of 3, 3 and 1; 6 characters also make 3, the last one empty.
  const uint64_t chunks = text.size() / 3 + 1;
  if (chunks > static_cast<uint64_t>(INT32_MAX)) throw TFormatError("A text is too long to be saved.");
  ReserveCells(chunks + 1);
  WriteCount(static_cast<int32_t>(chunks));
  for (uint64_t i = 0; i < chunks; ++i) WriteCell(PackChunk(text.substr(std::min<size_t>(i * 3, text.size()))));
}

TFileProbe ProbeFile(const std::string& path) {
  // non-blocking, so that probing a FIFO does not wait for a writer
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A path that cannot be opened, even for lack of permission, counts as absent.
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

std::string WithExtension(const std::string& path, std::string_view ending) {
  // The length test goes first because the subtraction would wrap on a shorter path.
  if (path.size() >= ending.size() &&
      path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
    return path;
  return path + "." + std::string(ending);
}
