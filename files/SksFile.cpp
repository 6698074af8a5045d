#include "files/SksFile.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <exception>
#include <functional>

#include "platform/WorkerPool.h"


static_assert(sizeof(TVec3) == 12, "a TVec3 is three float cells in a row");

namespace {

constexpr uint64_t kMax16 = 65535;

[[noreturn]] void Damaged(const std::string& what) {
  throw TFormatError("The file is damaged: " + what + ".");
}

// "<what> <number> <relation> <index>, but there are only <count>"; the texts are
// only built for a broken file
[[noreturn]] void BadIndex(const char* what, size_t number, const char* relation, uint16_t index,
                           size_t count) {
  Damaged(std::string(what) + " " + DecimalText(static_cast<int64_t>(number)) + " " + relation + " " +
          DecimalText(index) + ", but there are only " + DecimalText(static_cast<int64_t>(count)));
}

// The largest z of the vertices and `start`, as the loop "if (z > highest)
// highest = z" finds it. Four vertices are three runs of four floats, their z in
// lanes 2, 5, 8 and 11; each run is kept in an accumulator of its own, lane by
// lane "a z replaces what it is greater than" (a NaN never counts), and the lanes
// that hold a z are then taken together. That finds the largest value, and a value
// other than zero has one form; the zeros +0 and -0 are equal, and the loop keeps
// the first one it meets, so a largest zero is looked up in order.
float HighestZ(std::span<const TVec3> vertices, float start) {
  typedef float TF32x4 __attribute__((vector_size(16)));
  const float* f = reinterpret_cast<const float*>(vertices.data());
  const size_t n = vertices.size();
  TF32x4 m0 = TF32x4{} + start, m1 = m0, m2 = m0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4, f += 12) {
    TF32x4 v0, v1, v2;
    std::memcpy(&v0, f, 16);
    std::memcpy(&v1, f + 4, 16);
    std::memcpy(&v2, f + 8, 16);
    m0 = v0 > m0 ? v0 : m0;
    m1 = v1 > m1 ? v1 : m1;
    m2 = v2 > m2 ? v2 : m2;
  }
  float highest = start;
  for (const float z : {m0[2], m1[1], m2[0], m2[3]})
    if (z > highest) highest = z;
  for (; i < n; ++i)
    if (vertices[i].z > highest) highest = vertices[i].z;
  if (highest == 0 && !(start == 0)) {
    // some zero was greater than start: the loop would keep the first zero
    for (const TVec3& v : vertices)
      if (v.z == 0) return v.z;
  }
  return highest;
}

void CheckFits(size_t count, uint64_t limit, const std::string& owner, const char* things) {
  if (count > limit)
    throw TFormatError(owner + " has more than " + DecimalText(static_cast<int64_t>(limit)) + " " +
                       things + " and cannot be saved.");
}

// The first 16-bit value of a cell.
inline uint16_t First(const uint8_t* cell) { return static_cast<uint16_t>(cell[0] | (cell[1] << 8)); }

// Whether any of the 16-bit values is at least `limit`, eight at a time.
bool AnyAtLeast(const uint16_t* values, size_t count, size_t limit) {
  if (limit > 0xFFFF) return false;
  typedef uint16_t TU16x8 __attribute__((vector_size(16)));
  const TU16x8 bound = TU16x8{} + static_cast<uint16_t>(limit);
  TU16x8 beyond{};
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    TU16x8 v;
    std::memcpy(&v, values + i, sizeof v);
    beyond |= reinterpret_cast<TU16x8>(v >= bound);
  }
  bool any = false;
  for (int l = 0; l < 8; ++l) any |= beyond[l] != 0;
  for (; i < count; ++i) any |= values[i] >= limit;
  return any;
}

// The first 16-bit values of `count` cells, eight at a time: of the 16-bit halves
// of two runs of four cells, the even ones.
void FirstValues(const uint8_t* cells, size_t count, uint16_t* out) {
  typedef uint16_t TU16x8 __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    TU16x8 a, b;
    std::memcpy(&a, cells + 4 * i, 16);
    std::memcpy(&b, cells + 4 * i + 16, 16);
    const TU16x8 firsts = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
    std::memcpy(out + i, &firsts, 16);
  }
  for (; i < count; ++i) out[i] = First(cells + 4 * i);
}

// Triangles: (a, b), then (c, 0); only the first value of the second cell counts,
// so a triangle is the first six bytes of its eight. Four triangles at a time go
// from four 64-bit words (a b c -) to three (a b c a, b c a b, c a b c). The table
// grows a piece at a time, so that its entries are made (zeroed) just before they
// are written, while they are in the first-level cache, and each piece is checked
// while it is there too; the broken triangle is looked for only when a piece has one.
void ReadFaces(const uint8_t* cells, std::vector<TFace>& faces, size_t count, size_t vertexCount,
               const char* faceName, const char* relation) {
  static_assert(sizeof(TFace) == 6, "a TFace is three 16-bit indices in a row");
  constexpr size_t kPiece = 1024;  // 6 KB of triangles from 8 KB of cells
  faces.clear();
  faces.reserve(count);
  bool broken = false;
  for (size_t done = 0; done < count;) {
    const size_t n = std::min(kPiece, count - done);
    faces.resize(done + n);
    uint8_t* out = reinterpret_cast<uint8_t*>(faces.data() + done);
    size_t i = 0;
    for (; i + 4 <= n; i += 4, cells += 32, out += 24) {
      uint64_t q0, q1, q2, q3;  // one word at a time: no round trip through an array
      std::memcpy(&q0, cells, 8);
      std::memcpy(&q1, cells + 8, 8);
      std::memcpy(&q2, cells + 16, 8);
      std::memcpy(&q3, cells + 24, 8);
      const uint64_t w0 = (q0 & 0xFFFFFFFFFFFFull) | q1 << 48;
      const uint64_t w1 = (q1 >> 16 & 0xFFFFFFFFull) | q2 << 32;
      const uint64_t w2 = (q2 >> 32 & 0xFFFFull) | q3 << 16;
      std::memcpy(out, &w0, 8);
      std::memcpy(out + 8, &w1, 8);
      std::memcpy(out + 16, &w2, 8);
    }
    for (; i < n; ++i, cells += 8, out += 6) std::memcpy(out, cells, 6);
    broken |= AnyAtLeast(&faces[done].a, 3 * n, vertexCount);
    done += n;
  }
  if (!broken) return;
  for (size_t f = 0; f < count; ++f)
    for (int k = 0; k < 3; ++k)
      if (faces[f][k] >= vertexCount) BadIndex(faceName, f, relation, faces[f][k], vertexCount);
}

// (a, b), then (c, 0): the eight bytes a b c 0 in little-endian 16-bit values.
void WriteFaces(TCellWriter& writer, std::span<const TFace> faces) {
  uint8_t* out = writer.Section(uint64_t{2} * faces.size());
  for (const TFace& f : faces) {
    const uint64_t cells = f.a | uint64_t{f.b} << 16 | uint64_t{f.c} << 32;
    std::memcpy(out, &cells, 8);
    out += 8;
  }
}

// A run of float cells is a table of TVec3 as it lies: where the cells sit on a
// float's alignment (a mapped or allocated file always does) the table is one copy
// of them, without first being zeroed.
void ReadVec3s(const uint8_t* cells, std::vector<TVec3>& out, size_t count) {
  static_assert(std::is_trivially_copyable_v<TVec3> && alignof(TVec3) == 4);
  if (reinterpret_cast<uintptr_t>(cells) % alignof(TVec3) == 0) {
    const TVec3* first = reinterpret_cast<const TVec3*>(cells);
    out.assign(first, first + count);
  } else {
    out.assign(TCellValues<TVec3, 12>(cells), TCellValues<TVec3, 12>(cells + 12 * count));
  }
}

// The mesh vertices, their copy to pose (when given) and their largest z from
// `height` on, in one pass over the file: a piece at a time is copied out of the
// file and then, while it is at hand, copied again and searched for the largest
// z, piece after piece, as HighestZ searches.
void ReadVertices(const uint8_t* cells, std::vector<TVec3>& vertices, std::vector<TVec3>* posed, size_t count,
                  float& height) {
  if (reinterpret_cast<uintptr_t>(cells) % alignof(TVec3) != 0) {
    ReadVec3s(cells, vertices, count);
    if (posed) *posed = vertices;
    height = HighestZ(vertices, height);
    return;
  }
  constexpr size_t kPiece = 1024;  // 12 KB: the piece stays in the first-level cache
  const TVec3* from = reinterpret_cast<const TVec3*>(cells);
  vertices.clear();
  vertices.reserve(count);
  if (posed) {
    posed->clear();
    posed->reserve(count);
  }
  for (size_t i = 0; i < count; i += kPiece) {
    const size_t n = std::min(kPiece, count - i);
    vertices.insert(vertices.end(), from + i, from + i + n);
    const std::span<const TVec3> piece(vertices.data() + i, n);
    if (posed) posed->insert(posed->end(), piece.begin(), piece.end());
    height = HighestZ(piece, height);
  }
}

// The bones of a body, read from `at` on: a bone's ends and body part go into
// body.Bones and body.BoneBodyPart (sized or reserved for `count` bones), its links
// into the pool's storage from `to` on; `at` and `to` are left after the last bone.
// The careful walk checks every step in file order and throws what the first
// broken one breaks. The quick walk only notes that something is broken: then it
// returns false, what it filled is to be thrown away, and the careful walk tells.
// Both rely on the two cells of every bone being there (the caller has required
// them): a bone's links are checked to leave the two cells of every later bone.
void WalkBonesCarefully(const uint8_t*& at, const uint8_t* end, size_t count, size_t skelCount,
                        size_t vertexCount, TSkeleton& body, uint16_t* linksBegin, uint16_t*& to) {
  for (size_t i = 0; i < count; ++i) {
    // (StartVertex, EndVertex), then (LinkCount, body part number): the body part
    // is byte 2 alone
    if (end - at < 8) throw TIoError(kReadBeyondEnd);
    TBone& bone = body.Bones.emplace_back(First(at), First(at + 2));
    if (bone.StartVertex >= skelCount) BadIndex("bone", i, "starts at skeleton vertex", bone.StartVertex, skelCount);
    if (bone.EndVertex >= skelCount) BadIndex("bone", i, "ends at skeleton vertex", bone.EndVertex, skelCount);
    const uint16_t links = First(at + 4);
    body.BoneBodyPart[i] = at[6];
    at += 8;
    if (links == 0) continue;
    if (static_cast<size_t>(end - at) / 4 < links + 2 * (count - 1 - i)) throw TIoError(kReadBeyondEnd);
    bone.LinkCount = links;
    bone.LinkStart = static_cast<size_t>(to - linksBegin);
    FirstValues(at, links, to);
    at += 4 * size_t{links};
    for (size_t k = 0; k < links; ++k)
      if (to[k] >= vertexCount) BadIndex("bone", i, "links mesh vertex", to[k], vertexCount);
    to += links;
  }
}

bool WalkBonesQuickly(const uint8_t*& at, const uint8_t* end, size_t count, size_t skelCount,
                      size_t vertexCount, TSkeleton& body, uint16_t* linksBegin, uint16_t*& to) {
  // every record is written once, so the table is made first (zeroed, which costs
  // less than growing it a record at a time) and then filled through plain pointers
  body.Bones.resize(count);
  TBone* __restrict bone = body.Bones.data();
  uint8_t* __restrict part = body.BoneBodyPart.data();
  const uint8_t* __restrict from = at;
  uint16_t* __restrict link = to;
  // bytes beyond the two cells of every bone not yet read: what links may take
  ptrdiff_t spare = (end - from) - static_cast<ptrdiff_t>(8 * count);
  unsigned broken = 0;
  for (size_t i = 0; i < count; ++i, ++bone, ++part) {
    uint64_t head;
    std::memcpy(&head, from, 8);
    const auto start = static_cast<uint16_t>(head), finish = static_cast<uint16_t>(head >> 16),
               links = static_cast<uint16_t>(head >> 32);
    broken |= unsigned{start >= skelCount} | unsigned{finish >= skelCount};
    spare -= 4 * ptrdiff_t{links};
    if (spare < 0) return false;
    bone->StartVertex = start;
    bone->EndVertex = finish;
    bone->LinkCount = links;
    bone->LinkStart = links ? static_cast<size_t>(link - linksBegin) : 0;
    *part = static_cast<uint8_t>(head >> 48);
    from += 8;
    if (links < 8)
      for (size_t k = 0; k < links; ++k) link[k] = First(from + 4 * k);
    else
      FirstValues(from, links, link);
    from += 4 * size_t{links};
    link += links;
  }
  at = from;
  const uint16_t* const first = to;
  to = link;
  return !broken && !AnyAtLeast(first, static_cast<size_t>(link - first), vertexCount);
}

// The bones and the body part names, from `reader` on (which the caller has made
// sure holds the two cells of every bone), into body.Bones (reserved),
// body.BoneBodyPart (sized), body.BodyPartNames (from entry 1 on) and the links'
// storage (sized to the cells left beyond the bones' two, and cut to what the
// links take); `reader` is left after the last name.
void ReadBones(TCellReader& reader, TSkeleton& body, TLinkPool::TStorage& links, size_t skelCount,
               size_t vertexCount) {
  const size_t count = body.BoneBodyPart.size();
  uint16_t* const linksBegin = links.data();
  uint16_t* to = linksBegin;
  const std::span<const uint8_t> rest = reader.Rest();
  const uint8_t* at = rest.data();
  if (!WalkBonesQuickly(at, rest.data() + rest.size(), count, skelCount, vertexCount, body, linksBegin, to)) {
    at = rest.data();
    to = linksBegin;
    body.Bones.clear();
    WalkBonesCarefully(at, rest.data() + rest.size(), count, skelCount, vertexCount, body, linksBegin, to);
  }
  reader.Skip(static_cast<uint64_t>(at - rest.data()) / 4);
  links.resize(static_cast<size_t>(to - linksBegin));
  // a model file's tags took room too: give it back
  if (links.capacity() > 2 * links.size() + TLinkPool::kSlack) links.shrink_to_fit();
  body.LinkPool.Adopt(std::move(links));

  const uint8_t partCount = reader.ReadByteCount();
  reader.Require(partCount);  // a packed text takes at least its count cell
  for (size_t k = 1; k <= partCount; ++k) body.BodyPartNames[k] = reader.ReadPackedText();
  body.BodyPartCount = partCount;
  for (size_t i = 0; i < count; ++i)
    if (body.BoneBodyPart[i] > partCount) BadIndex("bone", i, "belongs to body part", body.BoneBodyPart[i], partCount);
}

// The tables of a body in the order the file holds them.
enum ESection : size_t { kVertices, kFaces, kTexVertices, kTexFaces, kSkelVertices, kBones, kSections };

// Where the tables of a body lie, found from their counts before any is read.
struct TBodyLayout {
  const uint8_t* Cells[kSections] = {};  // the tables before the bones; the bones have AtBones
  size_t Present = 0;  // the tables whose cells are all there, from the first on
  uint16_t SkelVertexCount = 0, BoneCount = 0;  // 0 unless their tables are there
  TCellReader AtBones{{}};  // at the first bone, once the two cells of every bone are there
};

// The layout of the tables after the body's first three cells; the reader is left
// after the skeleton vertices, or where the first missing table would begin.
TBodyLayout FindSections(TCellReader& reader, size_t vertexCount, size_t faceCount, size_t texVertexCount) {
  TBodyLayout layout;
  const auto take = [&](ESection section, uint64_t cells) {
    if (cells > reader.CellsLeft()) return false;
    layout.Cells[section] = reader.TakeCells(cells);
    layout.Present = section + 1;
    return true;
  };
  if (!take(kVertices, 3 * uint64_t{vertexCount}) || !take(kFaces, 2 * uint64_t{faceCount}) ||
      !take(kTexVertices, 3 * uint64_t{texVertexCount}) || !take(kTexFaces, 2 * uint64_t{faceCount}) ||
      reader.CellsLeft() < 1)
    return layout;
  const TPair sb = reader.ReadPair();
  if (!take(kSkelVertices, 3 * uint64_t{sb.First})) return layout;
  layout.SkelVertexCount = sb.First;
  if (reader.CellsLeft() < 2 * uint64_t{sb.Second}) return layout;  // a bone takes at least two cells
  layout.BoneCount = sb.Second;
  layout.Present = kSections;
  layout.AtBones = reader;
  return layout;
}

// A body this large (in cells) is read on the shared pool's threads; a smaller one
// is read before a woken worker would be there. The lanes are sized from the work:
// as many as the largest table's share of the whole allows, at most three, since
// the copies share the memory's bandwidth, and each thread woken adds its wake-up
// and, on a busy machine, the chance that it is held up by other programs.
constexpr uint64_t kCellsWorthAPool = 65536;
constexpr unsigned kMostLanes = 3;

// The tables of a rig in use: each cut to its count. Throws std::logic_error when
// a count exceeds its table, or the writer would read past it.
struct TUsed {
  std::span<const TVec3> Vertices, TexVertices, SkelVertices;
  std::span<const TFace> Faces, TexFaces;
  std::span<const TBone> Bones;
  std::span<const uint8_t> BoneBodyPart;
  std::span<const std::string> BodyPartNames;  // body part 1 first
};

TUsed UsedTables(const TRig& rig) {
  const TMesh& mesh = rig.Mesh;
  const TSkeleton& skel = rig.Skeleton;
  if (mesh.VertexCount < 0 || static_cast<size_t>(mesh.VertexCount) != mesh.Vertices.size() ||
      mesh.TexVertexCount < 0 || static_cast<size_t>(mesh.TexVertexCount) != mesh.TexVertices.size() ||
      mesh.FaceCount < 0 || static_cast<size_t>(mesh.FaceCount) != mesh.Faces.size() ||
      mesh.Faces.size() != mesh.TexFaces.size())
    throw std::logic_error("TMesh counts disagree with its tables");
  if (skel.SkelVertices.size() < skel.SkelVertexCount || skel.Bones.size() < skel.BoneCount ||
      skel.BoneBodyPart.size() < skel.BoneCount)
    throw std::logic_error("TSkeleton counts exceed its tables");
  TUsed used;
  used.Vertices = mesh.Vertices;
  used.Faces = mesh.Faces;
  used.TexVertices = mesh.TexVertices;
  used.TexFaces = mesh.TexFaces;
  used.SkelVertices = std::span(skel.SkelVertices).first(skel.SkelVertexCount);
  used.Bones = std::span(skel.Bones).first(skel.BoneCount);
  used.BoneBodyPart = std::span(skel.BoneBodyPart).first(skel.BoneCount);
  // entry 0 is "(Nothing)"
  used.BodyPartNames = std::span(skel.BodyPartNames).subspan(1, skel.BodyPartCount);
  return used;
}

}  // namespace

void CheckSksBodyLimits(const TRig& rig) {
  const TUsed body = UsedTables(rig);
  CheckFits(body.Vertices.size(), kMax16, "The mesh", "vertices");
  CheckFits(body.TexVertices.size(), kMax16, "The mesh", "texture vertices");
  CheckFits(body.Faces.size(), kMax16, "The mesh", "triangles");
  // the skeleton's counts are 16 and 8 bits wide: they always fit, and so do a
  // bone's links, counted in 16 bits
}

uint64_t SksBodyCells(const TRig& rig) {
  const TUsed body = UsedTables(rig);
  uint64_t cells = 4 + 3 * body.Vertices.size() + 4 * body.Faces.size() + 3 * body.TexVertices.size() +
                   1 + 3 * body.SkelVertices.size() + 1;
  for (const TBone& bone : body.Bones) cells += 2 + bone.Links(rig.Skeleton.LinkPool).size();
  for (const std::string& name : body.BodyPartNames) cells += PackedTextCells(name.size());
  return cells;
}

void EncodeSksBody(TCellWriter& writer, const TRig& rig) {
  CheckSksBodyLimits(rig);
  const TUsed body = UsedTables(rig);
  const TLinkPool& pool = rig.Skeleton.LinkPool;
  writer.ReserveCells(SksBodyCells(rig));
  writer.WriteFloat(rig.Mesh.Scale);
  writer.WritePair(static_cast<uint16_t>(body.Vertices.size()), static_cast<uint16_t>(body.Faces.size()));
  writer.WritePair(static_cast<uint16_t>(body.TexVertices.size()), 0);
  writer.WriteCells(body.Vertices.data(), 3 * body.Vertices.size());
  WriteFaces(writer, body.Faces);
  writer.WriteCells(body.TexVertices.data(), 3 * body.TexVertices.size());
  WriteFaces(writer, body.TexFaces);
  writer.WritePair(static_cast<uint16_t>(body.SkelVertices.size()), static_cast<uint16_t>(body.Bones.size()));
  writer.WriteCells(body.SkelVertices.data(), 3 * body.SkelVertices.size());
  for (size_t i = 0; i < body.Bones.size(); ++i) {
    const TBone& bone = body.Bones[i];
    const std::span<const uint16_t> links = bone.Links(pool);
    // (StartVertex, EndVertex), (LinkCount, body part), then (link, 0) per link; the
    // link count is taken from the links themselves, so it always matches them
    uint8_t* out = writer.Section(2 + links.size());
    const uint64_t head = bone.StartVertex | uint64_t{bone.EndVertex} << 16 |
                          uint64_t{static_cast<uint16_t>(links.size())} << 32 |
                          uint64_t{body.BoneBodyPart[i]} << 48;
    std::memcpy(out, &head, 8);
    out += 8;
    for (const uint16_t link : links) {
      const uint32_t cell = link;
      std::memcpy(out, &cell, 4);
      out += 4;
    }
  }
  writer.WriteByteCount(static_cast<uint8_t>(body.BodyPartNames.size()));
  for (const std::string& name : body.BodyPartNames) writer.WritePackedText(name);
}

float DecodeSksBody(TCellReader& reader, TRig& out, const TSksDecode& how) {
  TRig rig(TSkeleton::kByCount);
  TMesh& mesh = rig.Mesh;
  TSkeleton& skel = rig.Skeleton;
  std::vector<TVec3> posed;
  const bool copyPosed = how.PosedVertices != nullptr;
  const bool large = reader.CellsLeft() >= kCellsWorthAPool;
  mesh.Scale = reader.ReadFloat();
  const TPair vf = reader.ReadPair();
  const uint16_t texVertexCount = reader.ReadFirst();
  const TBodyLayout layout = FindSections(reader, vf.First, vf.Second, texVertexCount);
  const size_t vertexCount = vf.First, faceCount = vf.Second, skelCount = layout.SkelVertexCount,
               boneCount = layout.BoneCount;
  const bool whole = layout.Present == kSections;

  // Each table is filled by one chunk of a job, and a whole body has everything
  // allocated here first, so that the chunks can run at the same time (on the
  // threads of a pool, for a large body). A chunk's error waits in its slot, and
  // the first in file order is thrown: the one that reading the file from its start
  // would meet. A body cut short is read one table after another, and only the
  // tables that are there, so that their errors come first.
  TLinkPool::TStorage links;
  if (whole) {
    mesh.Vertices.reserve(vertexCount);
    if (copyPosed) posed.reserve(vertexCount);
    mesh.Faces.reserve(faceCount);
    mesh.TexVertices.reserve(texVertexCount);
    mesh.TexFaces.reserve(faceCount);
    skel.SkelVertices.reserve(skelCount);
    skel.Bones.reserve(boneCount);
    skel.BoneBodyPart.resize(boneCount);
    // Every link takes a cell of what is left beyond the bones' two: one allocation
    // holds them all, grown without zeroing and filled straight from the cells.
    links.resize(layout.AtBones.CellsLeft() - 2 * boneCount);
  }
  TCellReader afterBones = layout.AtBones;
  float height = how.HeightFrom;

  // The work, a table at a time, in file order; on a pool the posed copy is a
  // table of its own, read from the file beside the vertices.
  enum EWork : size_t { kReadVertices, kReadPosed, kReadFaces, kReadTexVertices, kReadTexFaces,
                        kReadSkelVertices, kReadBones, kWorks };
  constexpr ESection kSectionOfWork[kWorks] = {kVertices,   kVertices,     kFaces, kTexVertices,
                                               kTexFaces,   kSkelVertices, kBones};
  TWorkerPool* pool = how.Pool;
  if (!pool && large) pool = &TWorkerPool::Shared();
  const bool onPool = pool && whole && pool->Lanes() > 1;
  // what each table costs, in cells read or written; the bones' share is all that
  // follows them, which the reader of a model file's tags reads too
  uint64_t cost[kWorks] = {};
  if (whole) {
    cost[kReadVertices] = 3 * uint64_t{vertexCount} * (copyPosed && !onPool ? 2 : 1);
    cost[kReadPosed] = copyPosed && onPool ? 3 * uint64_t{vertexCount} : 0;
    cost[kReadFaces] = cost[kReadTexFaces] = 2 * uint64_t{faceCount};
    cost[kReadTexVertices] = 3 * uint64_t{texVertexCount};
    cost[kReadSkelVertices] = 3 * uint64_t{skelCount};
    cost[kReadBones] = layout.AtBones.CellsLeft();
  }
  // the largest first: the calling thread takes it at once, before any worker is
  // awake, and the workers take what is left as they come
  size_t order[kWorks] = {kReadBones, kReadVertices, kReadPosed, kReadFaces, kReadTexVertices, kReadTexFaces,
                          kReadSkelVertices};
  std::stable_sort(std::begin(order), std::end(order), [&](size_t a, size_t b) { return cost[a] > cost[b]; });
  std::exception_ptr failures[kWorks];
  const std::function<void(size_t)> job = [&](size_t chunk) {
    const size_t work = order[chunk];
    if (kSectionOfWork[work] >= layout.Present) return;
    const uint8_t* cells = layout.Cells[kSectionOfWork[work]];  // null for the bones
    try {
      switch (work) {
        case kReadBones:
          ReadBones(afterBones, skel, links, skelCount, vertexCount);
          if (how.AfterBody)
            how.AfterBody(afterBones, boneCount, skel.BodyPartCount,
                          std::span<const std::string>(skel.BodyPartNames).subspan(1));
          break;
        case kReadVertices:
          ReadVertices(cells, mesh.Vertices, copyPosed && !onPool ? &posed : nullptr, vertexCount, height);
          break;
        case kReadPosed:
          if (copyPosed && onPool) ReadVec3s(cells, posed, vertexCount);
          break;
        case kReadFaces:
          ReadFaces(cells, mesh.Faces, faceCount, vertexCount, "triangle", "refers to vertex");
          break;
        case kReadTexVertices:
          ReadVec3s(cells, mesh.TexVertices, texVertexCount);
          break;
        case kReadTexFaces:
          ReadFaces(cells, mesh.TexFaces, faceCount, texVertexCount, "texture triangle",
                    "refers to texture vertex");
          break;
        case kReadSkelVertices:
          ReadVec3s(cells, skel.SkelVertices, skelCount);
          break;
      }
    } catch (...) {
      failures[work] = std::current_exception();
    }
  };
  if (onPool) {
    uint64_t total = 0;
    for (const uint64_t c : cost) total += c;
    const uint64_t largest = std::max<uint64_t>(cost[order[0]], 1);
    const auto lanes = static_cast<unsigned>(std::clamp<uint64_t>((total + largest / 2) / largest, 1, kMostLanes));
    pool->Run(kWorks, job, lanes);
  } else {
    // one after another in file order, so that a body cut short meets its first error
    for (size_t chunk = 0; chunk < kWorks; ++chunk) order[chunk] = chunk;
    for (size_t chunk = 0; chunk < kWorks; ++chunk) job(chunk);
  }
  for (size_t work = 0; work < kWorks; ++work)
    if (failures[work]) std::rethrow_exception(failures[work]);
  if (layout.Present < kSections) throw TIoError(kReadBeyondEnd);

  reader = afterBones;
  mesh.VertexCount = static_cast<int32_t>(vertexCount);
  mesh.FaceCount = static_cast<int32_t>(faceCount);
  mesh.TexVertexCount = texVertexCount;
  skel.SkelVertexCount = static_cast<uint16_t>(skelCount);
  skel.BoneCount = static_cast<uint16_t>(boneCount);
  out = std::move(rig);
  if (copyPosed) *how.PosedVertices = std::move(posed);
  return height;
}

void InstallRig(TRig&& read, TRig& rig) {
  TSkeleton& skel = rig.Skeleton;
  TSkeleton& from = read.Skeleton;
  if (skel.Bones.size() < TSkeleton::kTableSize) {
    rig = std::move(read);
    return;
  }
  // allocations first, so that nothing has changed if one of them fails
  if (skel.SkelVertices.size() < TSkeleton::kTableSize) skel.SkelVertices.resize(TSkeleton::kTableSize);
  if (skel.BoneBodyPart.size() < TSkeleton::kTableSize) skel.BoneBodyPart.resize(TSkeleton::kTableSize, 0);

  rig.Mesh = std::move(read.Mesh);

  // Entries beyond the new counts are emptied up to the old counts (the editors
  // keep everything beyond a count empty): a new bone starts with no links and no
  // body part, and nothing of an earlier model remains.
  const size_t oldSkelVertexCount = skel.SkelVertexCount, oldBoneCount = skel.BoneCount;
  const size_t skelCount = from.SkelVertexCount, boneCount = from.BoneCount;
  skel.SkelVertexCount = from.SkelVertexCount;
  std::copy_n(from.SkelVertices.begin(), skelCount, skel.SkelVertices.begin());
  for (size_t i = skelCount; i < oldSkelVertexCount; ++i) skel.SkelVertices[i] = TVec3{};
  skel.BoneCount = from.BoneCount;
  std::copy_n(from.Bones.begin(), boneCount, skel.Bones.begin());
  for (size_t i = boneCount; i < oldBoneCount; ++i) skel.Bones[i] = TBone{};
  skel.LinkPool = std::move(from.LinkPool);
  std::copy_n(from.BoneBodyPart.begin(), boneCount, skel.BoneBodyPart.begin());
  std::fill(skel.BoneBodyPart.begin() + boneCount, skel.BoneBodyPart.end(), uint8_t{0});
  skel.BodyPartCount = from.BodyPartCount;
  for (size_t k = 0; k < skel.BodyPartNames.size(); ++k)
    skel.BodyPartNames[k] = k >= 1 && k <= from.BodyPartCount ? std::move(from.BodyPartNames[k]) : std::string();
}

std::vector<uint8_t> EncodeSks(const TRig& rig) {
  TCellWriter writer;
  writer.WriteCell(kSksMagic);
  EncodeSksBody(writer, rig);
  return writer.TakeBytes();
}

bool ParseSkeletonFile(std::span<const uint8_t> bytes, TRig& rig, float& maxHeight) {
  TCellReader reader(bytes);
  if (reader.ReadCell() != kSksMagic) return false;
  TRig read(TSkeleton::kByCount);
  const float height = DecodeSksBody(reader, read, {.HeightFrom = maxHeight});
  InstallRig(std::move(read), rig);
  maxHeight = height;
  return true;
}

bool ParseSkinnedSkeleton(std::span<const uint8_t> bytes, TAnimData& anim) {
  TCellReader reader(bytes);
  if (reader.ReadCell() != kSksMagic) return false;
  auto rig = std::make_unique<TRig>(TSkeleton::kByCount);
  std::vector<TVec3> posed;
  const float height = DecodeSksBody(reader, *rig, {.PosedVertices = &posed});
  anim.TakeRig(std::move(rig), std::move(posed), height);
  return true;
}

std::string SksExtensionRule(const std::string& path) { return WithExtension(path, "sks"); }
