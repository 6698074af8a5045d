/*
 * Pins down how values are stored in cells of four bytes: packed texts, pairs of 16-bit numbers,
 * counts and floats. Writing is checked against fixed bytes, and reading against both written and
 * hand-made bytes, including short and odd ones. Many reading tests put a cell holding 7 after the
 * value, so a reader that stops too early or too late is caught at the next read. The last test
 * covers the probe that looks at a file's existence and size without decoding it.
 */
#include "files/CellFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "support/Hex.h"
#include "support/TempDir.h"
#include "support/IoErrorOf.h"

namespace {

// Each call uses a fresh writer, so the bytes returned hold only what the callback wrote.
std::vector<uint8_t> Cells(const std::function<void(TCellWriter&)>& write) {
  TCellWriter writer;
  write(writer);
  return writer.TakeBytes();
}

// A packed text is a cell with the number of chunks, low byte first, then chunks of one length
// byte and up to three characters. The number of chunks is the length divided by 3, plus 1: "abcd"
// gives 4 / 3 + 1 = 2, and "abc" also gives 2, because a text that fills its last chunk is
// followed by an empty one.
TEST(CellFile, WorkedExamplesHaveTheirBytes) {
  struct Case {
    const char* name;
    std::function<void(TCellWriter&)> write;
    const char* bytes;  // the meaningless padding of a chunk is written as 0
  } cases[] = {
      {"empty text", [](TCellWriter& w) { w.WritePackedText(""); }, "01 00 00 00 00 00 00 00"},
      {"abc", [](TCellWriter& w) { w.WritePackedText("abc"); }, "02 00 00 00 03 61 62 63 00 00 00 00"},
      {"abcd", [](TCellWriter& w) { w.WritePackedText("abcd"); }, "02 00 00 00 03 61 62 63 01 64 00 00"},
      {"abcdefg", [](TCellWriter& w) { w.WritePackedText("abcdefg"); },
       "03 00 00 00 03 61 62 63 03 64 65 66 01 67 00 00"},
      {"pair 5, 3", [](TCellWriter& w) { w.WritePair(5, 3); }, "05 00 03 00"},
      {"single 5", [](TCellWriter& w) { w.WritePair(5, 0); }, "05 00 00 00"},
      {"byte count 200", [](TCellWriter& w) { w.WriteByteCount(200); }, "C8 00 00 00"},
      {"float 1.0", [](TCellWriter& w) { w.WriteFloat(1.0f); }, "00 00 80 3F"},
      {"float -2.5", [](TCellWriter& w) { w.WriteFloat(-2.5f); }, "00 00 20 C0"},
      {"magics", [](TCellWriter& w) { w.WriteCell(kSksMagic), w.WriteCell(kRigMagic); },
       "03 53 4B 53 03 52 49 47"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cells(c.write), Hex(c.bytes)) << c.name;
}

TEST(CellFile, PackedTextsReadBack) {
  // The length 5 is given because the text contains a NUL, at which a plain C string would end.
  const std::string latinWithNul("\xC4rm\0x", 5);
  for (const std::string& text : std::vector<std::string>{"", "a", "ab", "abc", "abcd", "Unterarm links", latinWithNul}) {
    const auto bytes = Cells([&](TCellWriter& w) { w.WritePackedText(text), w.WritePair(7, 0); });
    // The extra 4 bytes are the pair written after the text. For "abcd" that is one count cell and
    // two chunks, 12 bytes, and 16 with the pair.
    EXPECT_EQ(bytes.size(), 4 * PackedTextCells(text.size()) + 4) << text;
    TCellReader reader(bytes);
    EXPECT_EQ(reader.ReadPackedText(), text);
    EXPECT_EQ(reader.ReadFirst(), 7) << "the text consumed more or fewer cells than it has";
  }
}

// The reader accepts more than the writer produces. A chunk count of 0 or below is an empty text,
// an empty chunk in the middle does not end the text, and a length byte above 3 counts as 3.
TEST(CellFile, PackedTextReadingRules) {
  struct Case {
    const char* name;
    const char* bytes;  // a packed text, then the cell 07 00 00 00
    std::string text;
  } cases[] = {
      {"count 0", "00 00 00 00 07 00 00 00", ""},
      {"negative count", "FF FF FF FF 07 00 00 00", ""},
      {"empty chunk inside", "03 00 00 00 02 41 42 FF 00 FF FF FF 01 43 EE EE 07 00 00 00", "ABC"},
      {"padding ignored", "01 00 00 00 01 5A 99 99 07 00 00 00", "Z"},
      {"chunk count above 3", "01 00 00 00 04 41 42 43 07 00 00 00", "ABC"},
      {"chunk count 255", "01 00 00 00 FF 41 42 43 07 00 00 00", "ABC"},
  };
  for (const Case& c : cases) {
    const auto bytes = Hex(c.bytes);
    TCellReader reader(bytes);
    EXPECT_EQ(reader.ReadPackedText(), c.text) << c.name;
    EXPECT_EQ(reader.ReadFirst(), 7) << c.name;
  }
  EXPECT_EQ(UnpackChunk({4, 'x', 'y', 'z'}), "xyz");
  EXPECT_EQ(UnpackChunk({2, 'x', 'y', 'z'}), "xy");
  // Only the first three characters are taken; the caller has to go on with the rest.
  EXPECT_EQ(PackChunk("abcdef"), (TCell{3, 'a', 'b', 'c'}));
}

// Values are compared as bits, since a NaN is unequal even to itself and -0 equals 0, so comparing
// floats would miss or invent differences.
TEST(CellFile, CellsPassByteForByte) {
  // NaNs with payloads (quiet and signalling), infinities, -0 and a denormal
  for (uint32_t bits : {0x7FC00001u, 0x7F800001u, 0xFFBFFFFFu, 0x7F800000u, 0xFF800000u, 0x80000000u, 0x00000001u}) {
    const auto bytes = Cells([&](TCellWriter& w) { w.WriteFloat(std::bit_cast<float>(bits)); });
    uint32_t written;
    std::memcpy(&written, bytes.data(), 4);
    EXPECT_EQ(written, bits);
    TCellReader reader(bytes);
    EXPECT_EQ(std::bit_cast<uint32_t>(reader.ReadFloat()), bits);
  }
  // a pair cell whose bytes read as a NaN stays a pair
  const auto nanPair = Hex("01 00 BC 7F");
  // Read as a float these bytes would be 0x7FBC0001, a signalling NaN, which some processors alter
  // when it is copied as a float. As a pair they are 1 and 0x7FBC, which is 32700.
  TCellReader reader(nanPair);
  const TPair pair = reader.ReadPair();
  EXPECT_EQ(pair.First, 1);
  EXPECT_EQ(pair.Second, 32700);
  EXPECT_EQ(Cells([&](TCellWriter& w) { w.WritePair(pair.First, pair.Second); }), nanPair);
  EXPECT_EQ(PackPair(1, 32700), (TCell{0x01, 0x00, 0xBC, 0x7F}));
  EXPECT_EQ(UnpackPair({0x34, 0x12, 0xFF, 0xFF}).First, 0x1234);
}

TEST(CellFile, SingleValuesAndByteCountsIgnoreTheRestOfTheCell) {
  // The three cells show how much of a cell each read uses: the lower 16 bits give 5 despite AB
  // CD, the lowest byte gives 5 where the whole cell would be 261, and a count takes all 32 bits.
  const auto bytes = Hex("05 00 AB CD 05 01 00 00 FE FF FF 7F");
  TCellReader reader(bytes);
  EXPECT_EQ(reader.ReadFirst(), 5);
  EXPECT_EQ(reader.ReadByteCount(), 5);
  EXPECT_EQ(reader.ReadCount(), 0x7FFFFFFE);
  EXPECT_EQ(reader.CellsLeft(), 0u);
}

TEST(CellFile, ShortInputIsReadBeyondEndOfFile) {
  for (size_t size = 0; size < 4; ++size) {
    const std::vector<uint8_t> bytes(size, 0x41);
    TCellReader reader(bytes);
    EXPECT_EQ(IoErrorOf([&] { reader.ReadCell(); }), kReadBeyondEnd) << size;
  }
  // a last cell of three bytes: the whole cells before it read, it does not
  const auto bytes = Hex("01 00 00 00 02 00 00");
  TCellReader reader(bytes);
  // Seven bytes hold one whole cell, so after this read none is left, although three bytes remain.
  EXPECT_EQ(reader.ReadFirst(), 1);
  EXPECT_EQ(reader.CellsLeft(), 0u);
  EXPECT_EQ(IoErrorOf([&] { reader.ReadFirst(); }), kReadBeyondEnd);

  // a chunk count far beyond the file fails before anything is allocated for it
  const auto huge = Hex("FF FF FF 7F 03 41 42 43");
  TCellReader textReader(huge);
  EXPECT_EQ(IoErrorOf([&] { textReader.ReadPackedText(); }), kReadBeyondEnd);
  // Three chunks are announced and two follow, so the text fails instead of coming back as the
  // part that was there.
  const auto twoShort = Hex("03 00 00 00 03 41 42 43 03 41 42 43");
  TCellReader shortReader(twoShort);
  EXPECT_EQ(IoErrorOf([&] { shortReader.ReadPackedText(); }), kReadBeyondEnd);
}

TEST(CellFile, ProbeReportsExistenceAndWholeCells) {
  TTempDir dir;
  struct Case {
    // The count of cells is rounded down: 9 bytes give 2 cells, and 3 bytes give 0 for a file that
    // nevertheless exists.
    size_t bytes;
    int64_t cells;
  } cases[] = {{0, 0}, {3, 0}, {4, 1}, {9, 2}};
  for (const Case& c : cases) {
    const std::string path = dir.Path("f" + std::to_string(c.bytes));
    TTempDir::Write(path, std::vector<uint8_t>(c.bytes, 1));
    const TFileProbe probe = ProbeFile(path);
    EXPECT_TRUE(probe.Exists) << c.bytes;
    EXPECT_EQ(probe.Cells, c.cells) << c.bytes;
  }
  EXPECT_FALSE(ProbeFile(dir.Path("missing")).Exists);
  // The loop above created f0 as an ordinary file, so no path can lie below it; the probe has to
  // report that as missing, not fail.
  EXPECT_FALSE(ProbeFile(dir.Path("f0/below-a-file")).Exists);
  EXPECT_FALSE(ProbeFile(dir.Root().string()).Exists) << "a folder is not a file to overwrite";
}

}  // namespace
