#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/LinkPool.h"
#include "model/Vec.h"

// The skeleton of a rig: the skeleton vertices, the bones with their links and
// body parts, and the body parts' names. Capacities: at most kMaxSkelVertices
// skeleton vertices and kMaxBones bones (16-bit counts), at most kMaxBodyParts
// body parts. The modeller edits fixed tables of kTableSize entries (the default);
// the animation editor, which never adds a vertex or a bone, holds tables of
// exactly their counts (kByCount, as the SKS reader makes them): a load then
// allocates no more than the file holds.
// Invariants the editors keep:
//  - every bone's StartVertex and EndVertex are below SkelVertexCount;
//  - every link is below the mesh's VertexCount;
//  - the links of every bone live in LinkPool, and bones at and beyond BoneCount
//    have none;
//  - SkelVertices, Bones and BoneBodyPart hold at least their counts' entries,
//    Bones and BoneBodyPart alike many;
//  - BoneBodyPart[i] <= BodyPartCount for every bone in use, and is 0 for i >= BoneCount;
//  - body part k (1 to BodyPartCount) is named BodyPartNames[k]; BodyPartNames[0]
//    is never used: body part 0 is "(Nothing)", and names past the count are empty.
// Names are stored as the file's 8-bit characters (ISO 8859-1); the window converts.
struct TSkeleton {
  static constexpr int kTableSize = 65536;
  static constexpr int kMaxSkelVertices = 65535;
  static constexpr int kMaxBones = 65535;
  static constexpr int kMaxBodyParts = 255;

  // Tables sized by their counts, all of them empty here.
  struct TByCount {};
  static constexpr TByCount kByCount{};

  TSkeleton() = default;
  explicit TSkeleton(TByCount) : SkelVertices(), Bones(), BoneBodyPart() {}

  uint16_t SkelVertexCount = 0;
  std::vector<TVec3> SkelVertices = std::vector<TVec3>(kTableSize);
  uint16_t BoneCount = 0;
  std::vector<TBone> Bones = std::vector<TBone>(kTableSize);
  TLinkPool LinkPool;  // the links of every bone
  std::vector<uint8_t> BoneBodyPart = std::vector<uint8_t>(kTableSize, 0);
  uint8_t BodyPartCount = 0;
  std::array<std::string, 256> BodyPartNames;

  // Bone b gets exactly `links`, and gets none; cheap whatever the number of bones.
  void SetLinks(size_t b, std::span<const uint16_t> links) { LinkPool.Assign(Bones, b, links); }
  void ClearLinks(size_t b) { LinkPool.Release(Bones, b); }

  // The entries in use: the first SkelVertexCount (BoneCount) of the table, never
  // past its end.
  std::span<const TVec3> UsedSkelVertices() const {
    return std::span(SkelVertices).first(std::min<size_t>(SkelVertexCount, SkelVertices.size()));
  }
  std::span<const TBone> UsedBones() const {
    return std::span(Bones).first(std::min<size_t>(BoneCount, Bones.size()));
  }
};

// Selection flags, one byte per entry (0 or 1); transient, never saved.
// MeshVertexChosen is all zero whenever no bone form is open (see modeller/EditState.h).
struct TSelectionFlags {
  std::vector<uint8_t> SkelVertexSelected = std::vector<uint8_t>(TSkeleton::kTableSize, 0);
  std::vector<uint8_t> MeshVertexHighlighted = std::vector<uint8_t>(TSkeleton::kTableSize, 0);
  std::vector<uint8_t> MeshVertexChosen = std::vector<uint8_t>(TSkeleton::kTableSize, 0);
};
