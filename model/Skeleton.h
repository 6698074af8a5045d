#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Vec.h"

// One bone: joins two skeleton vertices and moves the mesh vertices it links.
// Links are indices into the mesh's Vertices; the editor keeps them ascending,
// a loaded file keeps the file's order. LinkCount == Links.size().
struct TBone {
  uint16_t StartVertex = 0;
  uint16_t EndVertex = 0;
  uint16_t LinkCount = 0;
  std::vector<uint16_t> Links;
};

// The modeller's skeleton: fixed-size tables, one instance owned by the modeller.
// Capacities: at most kMaxSkelVertices skeleton vertices and kMaxBones bones
// (16-bit counts, 65536 slots), at most kMaxBodyParts body parts.
// Invariants the editors keep:
//  - every bone's StartVertex and EndVertex are below SkelVertexCount;
//  - every link is below the mesh's VertexCount;
//  - BoneBodyPart[i] <= BodyPartCount for every bone in use, and is 0 for i >= BoneCount;
//  - BodyPartNames[0] is never used: body part 0 is "(Nothing)".
// Names are stored as the file's 8-bit characters (ISO 8859-1); the window converts.
struct TSkeleton {
  static constexpr int kTableSize = 65536;
  static constexpr int kMaxSkelVertices = 65535;
  static constexpr int kMaxBones = 65535;
  static constexpr int kMaxBodyParts = 255;

  uint16_t SkelVertexCount = 0;
  std::vector<TVec3> SkelVertices = std::vector<TVec3>(kTableSize);
  uint16_t BoneCount = 0;
  std::vector<TBone> Bones = std::vector<TBone>(kTableSize);
  std::vector<uint8_t> BoneBodyPart = std::vector<uint8_t>(kTableSize, 0);
  uint8_t BodyPartCount = 0;
  std::array<std::string, 256> BodyPartNames;
};

// Selection flags, one byte per entry (0 or 1); transient, never saved.
// MeshVertexChosen is all zero whenever no bone form is open (see modeller/EditState.h).
struct TSelectionFlags {
  std::vector<uint8_t> SkelVertexSelected = std::vector<uint8_t>(TSkeleton::kTableSize, 0);
  std::vector<uint8_t> MeshVertexHighlighted = std::vector<uint8_t>(TSkeleton::kTableSize, 0);
  std::vector<uint8_t> MeshVertexChosen = std::vector<uint8_t>(TSkeleton::kTableSize, 0);
};
