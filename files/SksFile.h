#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/CellFile.h"
#include "model/AnimData.h"
#include "model/Mesh.h"
#include "model/Skeleton.h"

class TWorkerPool;

// The SKS file: the magic cell SKS, then the body that a RIG file repeats:
//   scale (float); (V, F); (T, 0); V vertices x, y, z (floats); F triangles as
//   (a, b), (c, 0); T texture vertices u, v, w; F texture triangles as (a, b), (c, 0);
//   (S, B); S skeleton vertices x, y, z; per bone (StartVertex, EndVertex),
//   (LinkCount, body part number in byte 2), then one (link, 0) per link;
//   P as a byte-count cell; P packed body part names, body part 1 first.
// Cells after the last name are never read. Counts and indices are 16-bit, so the
// format holds at most 65535 vertices, texture vertices and triangles.

inline constexpr const char* kSksFilter = "SKinned Skeleton *.SKS|*.sks";
inline constexpr const char* kWrongSksFile = "Wrong Skinned Skeleton file!";

// The body read from a file. Every index has been checked against its table:
// triangles against Vertices, texture triangles against TexVertices, a bone's ends
// against SkelVertices, links against Vertices, body part numbers against
// BodyPartNames (0 = none, k = BodyPartNames[k - 1]). BoneBodyPart has one entry
// per bone; the bones' links are in LinkPool, in bone order without free room.
struct TSksBody {
  float Scale = 0;
  std::vector<TVec3> Vertices;
  std::vector<TFace> Faces;
  std::vector<TVec3> TexVertices;
  std::vector<TFace> TexFaces;
  std::vector<TVec3> SkelVertices;
  std::vector<TBone> Bones;
  TLinkPool LinkPool;
  std::vector<uint8_t> BoneBodyPart;
  std::vector<std::string> BodyPartNames;
  // What the decode was asked for besides (TSksDecode).
  std::vector<TVec3> PosedVertices;  // a copy of Vertices, or empty
  float Height = 0;                  // the largest vertex z, or HeightFrom when none is larger
};

// What a decode makes while the vertices pass by, so that nothing walks them again:
// the copy an animation model poses, and the largest z as the loop
// "if (z > height) height = z" from HeightFrom finds it.
// The tables are read at the same time on `Pool`'s threads; without one, on the
// shared pool's for a large body and one after another for a small one.
struct TSksDecode {
  bool PosedVertices = false;
  float HeightFrom = 0;
  TWorkerPool* Pool = nullptr;
};

// The tables a body is written from, without copying them. BoneBodyPart has at
// least one entry per bone; BodyPartNames holds body part 1 first.
struct TSksBodyView {
  float Scale = 0;
  std::span<const TVec3> Vertices;
  std::span<const TFace> Faces;
  std::span<const TVec3> TexVertices;
  std::span<const TFace> TexFaces;
  std::span<const TVec3> SkelVertices;
  std::span<const TBone> Bones;
  const TLinkPool* LinkPool = nullptr;  // the bones' links
  std::span<const uint8_t> BoneBodyPart;
  std::span<const std::string> BodyPartNames;
};

// Throws TFormatError naming the table when a count does not fit its 16 or 8 bits.
void CheckSksBodyLimits(const TSksBodyView& body);
// The number of cells EncodeSksBody writes.
uint64_t SksBodyCells(const TSksBodyView& body);
void EncodeSksBody(TCellWriter& writer, const TSksBodyView& body);
// Reads and checks a whole body. Throws TIoError("Read beyond end of file") when
// the cells end early and TFormatError naming the broken rule; `body` is only
// assigned when everything was read.
void DecodeSksBody(TCellReader& reader, TSksBody& body, const TSksDecode& how = {});

// Makes `body` (decoded with PosedVertices and HeightFrom 0) the animation editor's
// model: a new SkinnedModel with PosedVertices (the rest positions) and BoneAngles
// (all 0) sized, AnimMaxHeight the largest vertex z or 0, the bones' body parts, the body part count and names from entry 0;
// every tag table emptied. ScriptIdentifier is not touched.
void InstallSkinnedModel(TSksBody&& body, TAnimData& anim);

// The whole SKS file of the modeller's tables. Throws TFormatError, before anything
// is written, for a mesh or skeleton that the format cannot hold.
std::vector<uint8_t> EncodeSks(const TMesh& mesh, const TSkeleton& skel);

// The modeller's reader. False for a first cell other than the SKS magic, and then
// nothing changes. Throws TIoError/TFormatError for a broken file, and then nothing
// changes either. Otherwise the mesh and skeleton are replaced (table entries between
// the file's counts and the old ones emptied, so that everything beyond a count stays
// empty), and maxHeight is raised to the largest vertex z, never lowered.
bool ParseSkeletonFile(std::span<const uint8_t> bytes, TMesh& mesh, TSkeleton& skel,
                       float& maxHeight);

// The animation editor's reader; the same rules as ParseSkeletonFile, filling the
// model with InstallSkinnedModel. The script identifier is the caller's question.
bool ParseSkinnedSkeleton(std::span<const uint8_t> bytes, TAnimData& anim);

// Appends ".sks" unless the path's last three characters are exactly "sks".
std::string SksExtensionRule(const std::string& path);

