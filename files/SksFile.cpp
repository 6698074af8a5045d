#include "files/SksFile.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <type_traits>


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
// highest = z" finds it, in eight independent lanes: a z only replaces a value it
// is greater than, so equal values (+0 and -0 among them) never replace one another
// and the lanes give the same bits; a NaN never counts.
float HighestZ(std::span<const TVec3> vertices, float start) {
  float lanes[8];
  std::fill(std::begin(lanes), std::end(lanes), start);
  size_t i = 0;
  for (; i + 8 <= vertices.size(); i += 8)
    for (int l = 0; l < 8; ++l)
      if (vertices[i + l].z > lanes[l]) lanes[l] = vertices[i + l].z;
  float highest = start;
  for (const float lane : lanes)
    if (lane > highest) highest = lane;
  for (; i < vertices.size(); ++i)
    if (vertices[i].z > highest) highest = vertices[i].z;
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
// from four 64-bit words (a b c -) to three (a b c a, b c a b, c a b c).
void ReadFaces(TCellReader& reader, std::vector<TFace>& faces, size_t count, size_t vertexCount,
               const char* faceName, const char* relation) {
  static_assert(sizeof(TFace) == 6, "a TFace is three 16-bit indices in a row");
  const uint8_t* cells = reader.TakeCells(uint64_t{2} * count);
  faces.resize(count);
  uint8_t* out = reinterpret_cast<uint8_t*>(faces.data());
  size_t i = 0;
  for (; i + 4 <= count; i += 4, cells += 32, out += 24) {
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
  for (; i < count; ++i, cells += 8, out += 6) std::memcpy(out, cells, 6);
  if (count == 0 || !AnyAtLeast(&faces[0].a, 3 * count, vertexCount)) return;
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
void ReadVec3s(TCellReader& reader, std::vector<TVec3>& out, size_t count) {
  static_assert(std::is_trivially_copyable_v<TVec3> && alignof(TVec3) == 4);
  const uint8_t* cells = reader.TakeCells(uint64_t{3} * count);
  if (reinterpret_cast<uintptr_t>(cells) % alignof(TVec3) == 0) {
    const TVec3* first = reinterpret_cast<const TVec3*>(cells);
    out.assign(first, first + count);
  } else {
    out.assign(TCellValues<TVec3, 12>(cells), TCellValues<TVec3, 12>(cells + 12 * count));
  }
}

// The mesh vertices, and what TSksDecode asks for of them, in one pass: a piece at
// a time is copied out of the file and then, while it is at hand, copied again and
// searched for the largest z, piece after piece, as HighestZ searches.
void ReadVertices(TCellReader& reader, TSksBody& body, size_t count, const TSksDecode& how) {
  const uint8_t* cells = reader.TakeCells(uint64_t{3} * count);
  float height = how.HeightFrom;
  if (reinterpret_cast<uintptr_t>(cells) % alignof(TVec3) != 0) {
    body.Vertices.assign(TCellValues<TVec3, 12>(cells), TCellValues<TVec3, 12>(cells + 12 * count));
    if (how.PosedVertices) body.PosedVertices = body.Vertices;
    body.Height = HighestZ(body.Vertices, height);
    return;
  }
  constexpr size_t kPiece = 1024;  // 12 KB: the piece stays in the first-level cache
  const TVec3* from = reinterpret_cast<const TVec3*>(cells);
  body.Vertices.clear();
  body.Vertices.reserve(count);
  body.PosedVertices.clear();
  if (how.PosedVertices) body.PosedVertices.reserve(count);
  for (size_t i = 0; i < count; i += kPiece) {
    const size_t n = std::min(kPiece, count - i);
    body.Vertices.insert(body.Vertices.end(), from + i, from + i + n);
    const std::span<const TVec3> piece(body.Vertices.data() + i, n);
    if (how.PosedVertices) body.PosedVertices.insert(body.PosedVertices.end(), piece.begin(), piece.end());
    height = HighestZ(piece, height);
  }
  body.Height = height;
}

TSksBodyView ViewOf(const TMesh& mesh, const TSkeleton& skel) {
  // the counts and the tables must agree, or the writer would read past a table
  if (mesh.VertexCount < 0 || static_cast<size_t>(mesh.VertexCount) != mesh.Vertices.size() ||
      mesh.TexVertexCount < 0 || static_cast<size_t>(mesh.TexVertexCount) != mesh.TexVertices.size() ||
      mesh.FaceCount < 0 || static_cast<size_t>(mesh.FaceCount) != mesh.Faces.size() ||
      mesh.Faces.size() != mesh.TexFaces.size())
    throw std::logic_error("TMesh counts disagree with its tables");
  if (skel.SkelVertices.size() < skel.SkelVertexCount || skel.Bones.size() < skel.BoneCount ||
      skel.BoneBodyPart.size() < skel.BoneCount)
    throw std::logic_error("TSkeleton counts exceed its tables");
  TSksBodyView view;
  view.Scale = mesh.Scale;
  view.Vertices = mesh.Vertices;
  view.Faces = mesh.Faces;
  view.TexVertices = mesh.TexVertices;
  view.TexFaces = mesh.TexFaces;
  view.SkelVertices = std::span(skel.SkelVertices).first(skel.SkelVertexCount);
  view.Bones = std::span(skel.Bones).first(skel.BoneCount);
  view.LinkPool = &skel.LinkPool;
  view.BoneBodyPart = std::span(skel.BoneBodyPart).first(skel.BoneCount);
  // the modeller keeps body part k in entry k; entry 0 is "(Nothing)"
  view.BodyPartNames = std::span(skel.BodyPartNames).subspan(1, skel.BodyPartCount);
  return view;
}

}  // namespace

void CheckSksBodyLimits(const TSksBodyView& body) {
  if (body.TexFaces.size() != body.Faces.size())
    throw std::logic_error("every triangle needs its texture triangle");
  if (body.BoneBodyPart.size() < body.Bones.size())
    throw std::logic_error("every bone needs its body part number");
  CheckFits(body.Vertices.size(), kMax16, "The mesh", "vertices");
  CheckFits(body.TexVertices.size(), kMax16, "The mesh", "texture vertices");
  CheckFits(body.Faces.size(), kMax16, "The mesh", "triangles");
  CheckFits(body.SkelVertices.size(), kMax16, "The skeleton", "vertices");
  CheckFits(body.Bones.size(), kMax16, "The skeleton", "bones");
  CheckFits(body.BodyPartNames.size(), 255, "The skeleton", "body parts");
  // a bone's links are counted in 16 bits: they always fit
  if (!body.Bones.empty() && !body.LinkPool) throw std::logic_error("bones need their link pool");
}

uint64_t SksBodyCells(const TSksBodyView& body) {
  uint64_t cells = 4 + 3 * body.Vertices.size() + 4 * body.Faces.size() + 3 * body.TexVertices.size() +
                   1 + 3 * body.SkelVertices.size() + 1;
  for (const TBone& bone : body.Bones) cells += 2 + bone.Links(*body.LinkPool).size();
  for (const std::string& name : body.BodyPartNames) cells += PackedTextCells(name.size());
  return cells;
}

void EncodeSksBody(TCellWriter& writer, const TSksBodyView& body) {
  CheckSksBodyLimits(body);
  writer.ReserveCells(SksBodyCells(body));
  writer.WriteFloat(body.Scale);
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
    const std::span<const uint16_t> links = bone.Links(*body.LinkPool);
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

void DecodeSksBody(TCellReader& reader, TSksBody& out, const TSksDecode& how) {
  TSksBody body;
  body.Scale = reader.ReadFloat();
  const TPair vf = reader.ReadPair();
  const uint16_t texVertexCount = reader.ReadFirst();
  ReadVertices(reader, body, vf.First, how);
  ReadFaces(reader, body.Faces, vf.Second, body.Vertices.size(), "triangle", "refers to vertex");
  ReadVec3s(reader, body.TexVertices, texVertexCount);
  ReadFaces(reader, body.TexFaces, vf.Second, body.TexVertices.size(), "texture triangle",
            "refers to texture vertex");

  const TPair sb = reader.ReadPair();
  ReadVec3s(reader, body.SkelVertices, sb.First);
  const uint64_t boneCells = uint64_t{2} * sb.Second;
  reader.Require(boneCells);  // a bone takes at least two cells
  body.Bones.reserve(sb.Second);  // made as they are read, not zeroed first
  body.BoneBodyPart.resize(sb.Second);
  // Every link takes a cell of what is left beyond the bones' two: one allocation
  // holds them all, grown without zeroing and filled straight from the cells.
  TLinkPool::TStorage links;
  links.resize(reader.CellsLeft() - boneCells);
  uint16_t* const linksBegin = links.data();
  uint16_t* to = linksBegin;
  const size_t skelCount = body.SkelVertices.size(), vertexCount = body.Vertices.size();
  // a walk of its own over the cells, each step checked against their end
  const std::span<const uint8_t> rest = reader.Rest();
  const uint8_t* at = rest.data();
  const uint8_t* const end = at + rest.size();
  for (size_t i = 0; i < sb.Second; ++i) {
    // (StartVertex, EndVertex), then (LinkCount, body part number): the body part
    // is byte 2 alone
    if (end - at < 8) throw TIoError(kReadBeyondEnd);
    // where the next bones lie depends on this one's count: ask for them early
    __builtin_prefetch(at + 512);
    TBone& bone = body.Bones.emplace_back(First(at), First(at + 2));
    if (bone.StartVertex >= skelCount) BadIndex("bone", i, "starts at skeleton vertex", bone.StartVertex, skelCount);
    if (bone.EndVertex >= skelCount) BadIndex("bone", i, "ends at skeleton vertex", bone.EndVertex, skelCount);
    const uint16_t count = First(at + 4);
    body.BoneBodyPart[i] = at[6];
    at += 8;
    if (count == 0) continue;
    // the links and the two cells of every later bone must be there: so the links
    // never pass the room counted for them
    if (static_cast<size_t>(end - at) / 4 < count + 2 * (sb.Second - 1 - i)) throw TIoError(kReadBeyondEnd);
    bone.LinkCount = count;
    bone.LinkStart = static_cast<size_t>(to - linksBegin);
    FirstValues(at, count, to);
    at += 4 * size_t{count};
    if (AnyAtLeast(to, count, vertexCount))
      for (size_t k = 0; k < count; ++k)
        if (to[k] >= vertexCount) BadIndex("bone", i, "links mesh vertex", to[k], vertexCount);
    to += count;
  }
  reader.Skip(static_cast<uint64_t>(at - rest.data()) / 4);
  links.resize(static_cast<size_t>(to - linksBegin));
  // a model file's tags took room too: give it back
  if (links.capacity() > 2 * links.size() + TLinkPool::kSlack) links.shrink_to_fit();
  body.LinkPool.Adopt(std::move(links));

  const uint8_t partCount = reader.ReadByteCount();
  reader.Require(partCount);  // a packed text takes at least its count cell
  body.BodyPartNames.resize(partCount);
  for (std::string& name : body.BodyPartNames) name = reader.ReadPackedText();
  for (size_t i = 0; i < body.Bones.size(); ++i)
    if (body.BoneBodyPart[i] > partCount)
      BadIndex("bone", i, "belongs to body part", body.BoneBodyPart[i], partCount);
  out = std::move(body);
}

void InstallSkinnedModel(TSksBody&& body, TAnimData& anim) {
  auto model = std::make_unique<SkinnedMesh>();
  if (anim.AnimBoneBodyPart.size() < 65536) anim.AnimBoneBodyPart.resize(65536, 0);
  const float height = body.Height;
  model->VertexCount = static_cast<uint16_t>(body.Vertices.size());
  model->FaceCount = static_cast<uint16_t>(body.Faces.size());
  model->TexVertexCount = static_cast<uint16_t>(body.TexVertices.size());
  if (body.PosedVertices.size() == body.Vertices.size())
    model->PosedVertices = std::move(body.PosedVertices);
  else
    model->PosedVertices = body.Vertices;
  model->Vertices = std::move(body.Vertices);
  model->Faces = std::move(body.Faces);
  model->TexVertices = std::move(body.TexVertices);
  model->TexFaces = std::move(body.TexFaces);
  model->SkelVertexCount = static_cast<uint16_t>(body.SkelVertices.size());
  model->SkelVertices = std::move(body.SkelVertices);
  model->BoneCount = static_cast<uint16_t>(body.Bones.size());
  model->Bones = std::move(body.Bones);
  model->LinkPool = std::move(body.LinkPool);
  model->Scale = body.Scale;
  model->BoneAngles.assign(model->BoneCount, TBoneAngles{});

  // nothing below allocates, so the tables change all together or not at all
  std::fill(anim.AnimBoneBodyPart.begin(), anim.AnimBoneBodyPart.end(), uint8_t{0});
  std::copy(body.BoneBodyPart.begin(), body.BoneBodyPart.end(), anim.AnimBoneBodyPart.begin());
  anim.AnimBodyPartCount = static_cast<uint8_t>(body.BodyPartNames.size());
  for (size_t k = 0; k < anim.AnimBodyPartNames.size(); ++k)
    anim.AnimBodyPartNames[k] = k < body.BodyPartNames.size() ? std::move(body.BodyPartNames[k]) : std::string();
  // stored tags lie within their body part's count, so only those slots are reset
  for (int p = 0; p < 256; ++p)
    for (int t = 0; t < anim.TagCounts[p]; ++t) anim.Tag(p, t).reset();
  anim.TagCounts.fill(0);
  anim.AnimMaxHeight = height;
  anim.SkinnedModel = std::move(model);
}

std::vector<uint8_t> EncodeSks(const TMesh& mesh, const TSkeleton& skel) {
  TCellWriter writer;
  writer.WriteCell(kSksMagic);
  EncodeSksBody(writer, ViewOf(mesh, skel));
  return writer.TakeBytes();
}

bool ParseSkeletonFile(std::span<const uint8_t> bytes, TMesh& mesh, TSkeleton& skel, float& maxHeight) {
  TCellReader reader(bytes);
  if (reader.ReadCell() != kSksMagic) return false;
  TSksBody body;
  DecodeSksBody(reader, body, {.PosedVertices = false, .HeightFrom = maxHeight});

  // allocations first, so that nothing has changed if one of them fails
  if (skel.SkelVertices.size() < TSkeleton::kTableSize) skel.SkelVertices.resize(TSkeleton::kTableSize);
  if (skel.Bones.size() < TSkeleton::kTableSize) skel.Bones.resize(TSkeleton::kTableSize);
  if (skel.BoneBodyPart.size() < TSkeleton::kTableSize) skel.BoneBodyPart.resize(TSkeleton::kTableSize, 0);

  const float height = body.Height;

  TMesh loaded;
  loaded.VertexCount = static_cast<int32_t>(body.Vertices.size());
  loaded.TexVertexCount = static_cast<int32_t>(body.TexVertices.size());
  loaded.FaceCount = static_cast<int32_t>(body.Faces.size());
  loaded.Vertices = std::move(body.Vertices);
  loaded.Faces = std::move(body.Faces);
  loaded.TexVertices = std::move(body.TexVertices);
  loaded.TexFaces = std::move(body.TexFaces);
  loaded.Scale = body.Scale;
  mesh = std::move(loaded);

  // Entries beyond the new counts are emptied up to the old counts (the editors
  // keep everything beyond a count empty): a new bone starts with no links and no
  // body part, and nothing of an earlier model remains.
  const size_t oldSkelVertexCount = skel.SkelVertexCount, oldBoneCount = skel.BoneCount;
  skel.SkelVertexCount = static_cast<uint16_t>(body.SkelVertices.size());
  std::copy(body.SkelVertices.begin(), body.SkelVertices.end(), skel.SkelVertices.begin());
  for (size_t i = body.SkelVertices.size(); i < oldSkelVertexCount; ++i) skel.SkelVertices[i] = TVec3{};
  skel.BoneCount = static_cast<uint16_t>(body.Bones.size());
  std::copy(body.Bones.begin(), body.Bones.end(), skel.Bones.begin());
  for (size_t i = body.Bones.size(); i < oldBoneCount; ++i) skel.Bones[i] = TBone{};
  skel.LinkPool = std::move(body.LinkPool);
  std::copy(body.BoneBodyPart.begin(), body.BoneBodyPart.end(), skel.BoneBodyPart.begin());
  std::fill(skel.BoneBodyPart.begin() + body.BoneBodyPart.size(), skel.BoneBodyPart.end(), uint8_t{0});
  skel.BodyPartCount = static_cast<uint8_t>(body.BodyPartNames.size());
  for (size_t k = 0; k < skel.BodyPartNames.size(); ++k)
    skel.BodyPartNames[k] =
        k >= 1 && k <= body.BodyPartNames.size() ? std::move(body.BodyPartNames[k - 1]) : std::string();
  maxHeight = height;
  return true;
}

bool ParseSkinnedSkeleton(std::span<const uint8_t> bytes, TAnimData& anim) {
  TCellReader reader(bytes);
  if (reader.ReadCell() != kSksMagic) return false;
  TSksBody body;
  DecodeSksBody(reader, body, {.PosedVertices = true, .HeightFrom = 0});
  InstallSkinnedModel(std::move(body), anim);
  return true;
}

std::string SksExtensionRule(const std::string& path) { return WithExtension(path, "sks"); }
