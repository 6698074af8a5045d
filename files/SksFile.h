#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "files/CellFile.h"
#include "model/AnimData.h"
#include "model/Rig.h"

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

// What a decode makes while the vertices pass by, so that nothing walks them again:
// the copy an animation model poses, and the largest z as the loop
// "if (z > height) height = z" from HeightFrom finds it.
// The tables are read at the same time on `Pool`'s threads; without one, on the
// shared pool's for a large body and one after another for a small one.
// What follows the body in the file (a model file's tags) may be read by `AfterBody`
// as part of the same job, on the lane that has just read the bones and the body
// part names, while the other lanes still copy the mesh: it is called with the
// reader after the last name and the skeleton's bone count, body part count and
// body part names (from entry 1 on), only once the whole body is there, and
// what it throws is reported like an error of the body's last table, after every
// error of the tables before it in the file.
struct TSksDecode {
  std::vector<TVec3>* PosedVertices = nullptr;  // when given: becomes a copy of the vertices
  float HeightFrom = 0;
  TWorkerPool* Pool = nullptr;
  std::function<void(TCellReader& after, size_t boneCount, size_t bodyPartCount,
                     std::span<const std::string> bodyPartNames)>
      AfterBody = nullptr;
};

// Throws TFormatError naming the table when a mesh count does not fit its 16
// bits, std::logic_error when a count disagrees with its table.
void CheckSksBodyLimits(const TRig& rig);
// The number of cells EncodeSksBody writes.
uint64_t SksBodyCells(const TRig& rig);
void EncodeSksBody(TCellWriter& writer, const TRig& rig);
// Reads and checks a whole body into a rig whose skeleton tables hold exactly
// their counts' entries (TSkeleton::kByCount). Every index has been checked
// against its table: triangles against Vertices, texture triangles against
// TexVertices, a bone's ends against SkelVertices, links against Vertices, body
// part numbers against BodyPartCount; the bones' links are in LinkPool, in bone
// order without free room. Returns the largest vertex z, or HeightFrom when none
// is larger. Throws TIoError("Read beyond end of file") when the cells end early
// and TFormatError naming the broken rule; `rig` (and the posed copy) are only
// assigned when everything was read.
float DecodeSksBody(TCellReader& reader, TRig& rig, const TSksDecode& how = {});

// Puts a rig that DecodeSksBody read into `rig`, which keeps the shape of its
// skeleton tables: the modeller's fixed tables (kTableSize entries) stay, with the
// entries between the new counts and the old ones emptied, so that everything
// beyond a count stays empty; tables sized by count become the read ones.
void InstallRig(TRig&& read, TRig& rig);

// The whole SKS file of a rig. Throws TFormatError, before anything is written,
// for a mesh the format cannot hold.
std::vector<uint8_t> EncodeSks(const TRig& rig);

// The modeller's reader. False for a first cell other than the SKS magic, and then
// nothing changes. Throws TIoError/TFormatError for a broken file, and then nothing
// changes either. Otherwise the rig is replaced (InstallRig), and maxHeight is
// raised to the largest vertex z, never lowered.
bool ParseSkeletonFile(std::span<const uint8_t> bytes, TRig& rig, float& maxHeight);

// The animation editor's reader; the same rules as ParseSkeletonFile, the model
// replaced by TAnimData::TakeRig with the height from 0. The script identifier is
// the caller's question.
bool ParseSkinnedSkeleton(std::span<const uint8_t> bytes, TAnimData& anim);

// Appends ".sks" unless the path's last three characters are exactly "sks".
std::string SksExtensionRule(const std::string& path);

