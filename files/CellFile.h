#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DecimalText.h"
#include "platform/Errors.h"

// The SKS and RIG files are flat streams of 4-byte cells with no header besides the
// magic cell, no lengths, offsets or checksums: a reader knows where it is only by
// consuming cells in the writer's order, and every count precedes what it counts.
// Multi-byte values are little-endian. Cells are copied byte for byte: a float cell
// keeps its four bytes (NaN patterns, infinities and -0 pass unchanged), and a pair,
// count or chunk cell is never converted through a float.

static_assert(std::endian::native == std::endian::little,
              "cells are copied into and out of native words byte for byte");

using TCell = std::array<uint8_t, 4>;

// Two unsigned 16-bit values: First in bytes 0-1, Second in bytes 2-3.
struct TPair {
  uint16_t First = 0;
  uint16_t Second = 0;
};

// The magic cells: the chunk cells of the texts SKS and RIG.
inline constexpr TCell kSksMagic{3, 'S', 'K', 'S'};
inline constexpr TCell kRigMagic{3, 'R', 'I', 'G'};

inline constexpr const char* kReadBeyondEnd = "Read beyond end of file";


inline TCell PackPair(uint16_t first, uint16_t second) {
  return {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8),
          static_cast<uint8_t>(second), static_cast<uint8_t>(second >> 8)};
}

inline TPair UnpackPair(const TCell& cell) {
  return {static_cast<uint16_t>(cell[0] | (cell[1] << 8)),
          static_cast<uint16_t>(cell[2] | (cell[3] << 8))};
}

// The chunk cell of the first min(3, size) characters; the bytes behind them are 0.
TCell PackChunk(std::string_view text);

// The characters of a chunk cell. Byte 0 counts them; a count above 3 takes the
// three character bytes the cell has and no more.
std::string UnpackChunk(const TCell& cell);

// Cells of the packed text of a text of `length` characters: a count cell holding
// length div 3 + 1, then that many chunk cells.
inline uint64_t PackedTextCells(uint64_t length) { return length / 3 + 2; }

// The values of type T that start every `Stride` bytes of a run of cells, read
// as their bytes (memcpy): a table is filled straight from the file in one pass,
// without first being zeroed, by
//   table.assign(TCellValues<T, Stride>(cells), TCellValues<T, Stride>(cells + Stride * count));
template <class T, size_t Stride>
class TCellValues {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = T;

  TCellValues() = default;
  explicit TCellValues(const uint8_t* at) : at_(at) {}

  T operator*() const {
    T value;
    std::memcpy(&value, at_, sizeof value);
    return value;
  }
  T operator[](difference_type n) const { return *(*this + n); }
  TCellValues& operator+=(difference_type n) {
    at_ += n * difference_type(Stride);
    return *this;
  }
  TCellValues& operator-=(difference_type n) { return *this += -n; }
  TCellValues& operator++() { return *this += 1; }
  TCellValues& operator--() { return *this -= 1; }
  TCellValues operator++(int) {
    TCellValues before = *this;
    *this += 1;
    return before;
  }
  TCellValues operator--(int) {
    TCellValues before = *this;
    *this -= 1;
    return before;
  }
  friend TCellValues operator+(TCellValues a, difference_type n) { return a += n; }
  friend TCellValues operator+(difference_type n, TCellValues a) { return a += n; }
  friend TCellValues operator-(TCellValues a, difference_type n) { return a -= n; }
  friend difference_type operator-(const TCellValues& a, const TCellValues& b) {
    return (a.at_ - b.at_) / difference_type(Stride);
  }
  friend auto operator<=>(const TCellValues&, const TCellValues&) = default;

 private:
  const uint8_t* at_ = nullptr;
};

// Walks a file held in memory, one cell at a time. Every read takes one whole cell
// or throws TIoError("Read beyond end of file") and takes nothing.
class TCellReader {
 public:
  explicit TCellReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // whole cells not yet read
  uint64_t CellsLeft() const { return (bytes_.size() - pos_) / 4; }

  // Throws "Read beyond end of file" unless `cells` whole cells are left. Readers
  // call it with the least number of cells a count stands for, before they
  // allocate anything that count sizes.
  void Require(uint64_t cells) const {
    if (cells > CellsLeft()) throw TIoError(kReadBeyondEnd);
  }

  TCell ReadCell() {
    TCell cell;
    std::memcpy(cell.data(), Take(), 4);
    return cell;
  }
  float ReadFloat() {
    float value;
    std::memcpy(&value, Take(), 4);
    return value;
  }
  TPair ReadPair() {
    const uint8_t* p = Take();
    return {static_cast<uint16_t>(p[0] | (p[1] << 8)), static_cast<uint16_t>(p[2] | (p[3] << 8))};
  }
  // A cell that carries one 16-bit value: bytes 2-3 are ignored.
  uint16_t ReadFirst() {
    const uint8_t* p = Take();
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  // A byte-count cell: byte 0 alone.
  uint8_t ReadByteCount() { return Take()[0]; }
  // A count cell: signed 32-bit over all four bytes.
  int32_t ReadCount() {
    int32_t value;
    std::memcpy(&value, Take(), 4);
    return value;
  }
  // A count cell C, then C chunk cells; C <= 0 is the empty text and reads no more.
  std::string ReadPackedText();
  // `cells` whole cells at once, checked as a whole: a run of cells that the caller
  // walks itself. The pointer stays valid as long as the bytes do.
  const uint8_t* TakeCells(uint64_t cells) {
    Require(cells);
    const uint8_t* p = bytes_.data() + pos_;
    pos_ += cells * 4;
    return p;
  }
  // The whole cells not yet read, for a reader that walks a run of unknown length
  // itself (checking every step against the end) and then Skips what it took.
  std::span<const uint8_t> Rest() const { return bytes_.subspan(pos_, (bytes_.size() - pos_) & ~size_t{3}); }
  void Skip(uint64_t cells) { TakeCells(cells); }

 private:
  const uint8_t* Take() {
    if (bytes_.size() - pos_ < 4) throw TIoError(kReadBeyondEnd);
    const uint8_t* p = bytes_.data() + pos_;
    pos_ += 4;
    return p;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// Builds a file in memory, one cell at a time.
class TCellWriter {
 public:
  void ReserveCells(uint64_t cells) {
    if (bytes_.size() - used_ < cells * 4) bytes_.resize(used_ + cells * 4);
  }

  void WriteCell(const TCell& cell) { Put(cell.data()); }
  void WriteFloat(float value) { Put(&value); }
  void WritePair(uint16_t first, uint16_t second) {
    const uint32_t word = first | (static_cast<uint32_t>(second) << 16);
    Put(&word);
  }
  void WriteByteCount(uint8_t count) { WritePair(count, 0); }
  void WriteCount(int32_t count) { Put(&count); }
  // Room for the next `cells` cells, which the caller fills in order through the
  // pointer (valid until the next write): one check for a whole section.
  uint8_t* Section(uint64_t cells) {
    ReserveCells(cells);
    uint8_t* p = bytes_.data() + used_;
    used_ += cells * 4;
    return p;
  }
  // `cells` cells copied as they are from `in`.
  void WriteCells(const void* in, uint64_t cells) {
    ReserveCells(cells);
    if (cells) std::memcpy(bytes_.data() + used_, in, cells * 4);
    used_ += cells * 4;
  }
  // Always count L div 3 + 1: every chunk but the last holds three characters, the
  // last holds L mod 3 (the empty chunk for a multiple of three, the empty text too).
  // Throws TFormatError for a text whose count does not fit the count cell.
  void WritePackedText(std::string_view text);

  std::span<const uint8_t> Bytes() const { return {bytes_.data(), used_}; }
  std::vector<uint8_t> TakeBytes() {
    bytes_.resize(used_);
    used_ = 0;
    return std::move(bytes_);
  }

 private:
  // bytes_ is allocated ahead; the file is its first used_ bytes
  void Put(const void* four) {
    if (bytes_.size() - used_ < 4) bytes_.resize(std::max<size_t>(2 * bytes_.size(), used_ + 64));
    std::memcpy(bytes_.data() + used_, four, 4);
    used_ += 4;
  }

  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

// The save commands' extension rule: `path` with "." + ending appended unless its
// last three characters are exactly `ending` (case-sensitive; the dot is not tested,
// so "modelsks" stays as it is).
std::string WithExtension(const std::string& path, std::string_view ending);

// The existence probe of the save commands: never reports an error. Exists when
// the path opens for reading and is not a folder; Cells is the byte length div 4.
struct TFileProbe {
  bool Exists = false;
  int64_t Cells = 0;
};
TFileProbe ProbeFile(const std::string& path);
