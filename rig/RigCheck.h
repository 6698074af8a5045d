#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/AnimData.h"
#include "model/Rig.h"

// What the rig check reads: the tables of a rig, borrowed, and the tags of the
// animation editor. Names are the
// files' 8-bit characters (ISO 8859-1).
struct TRigTables {
  int VertexCount = 0;                   // mesh vertices
  std::span<const TBone> Bones;          // BoneCount entries
  const TLinkPool* LinkPool = nullptr;   // their links
  std::span<const uint8_t> BoneBodyPart;  // per bone: 0 none, k body part k; may be shorter
  std::vector<std::string> BodyPartNames;  // entry k-1 names body part k
  // The stored tags (none in the modeller): body part index p, tag t, the record
  // (null when the tag was added but never confirmed).
  struct TTagRef {
    int BodyPart = 0;
    int Tag = 0;
    const TTag* Record = nullptr;
  };
  std::vector<TTagRef> Tags;
};

TRigTables RigTablesOf(const TMesh& mesh, const TSkeleton& skeleton);
TRigTables RigTablesOf(const TRig& rig);
// The rig and the tags; without a model there are no vertices and no bones.
TRigTables RigTablesOf(const TAnimData& anim);

// What the check found. Each list is ascending and holds every case; Lines say
// it for the user, one line per kind found, or kRigClean when there is none.
struct TRigReport {
  std::vector<uint16_t> UnlinkedVertices;   // mesh vertices linked to no bone
  std::vector<uint16_t> BonesWithoutLinks;
  std::vector<uint16_t> BonesWithoutPart;
  std::vector<int> PartsWithoutBones;       // body part numbers k (1-based)
  std::vector<std::string> TagsWithoutKeyFrames;  // the tag list's lines
  std::vector<std::string> TagsPastLength;        // "line: key frame at T ms, length D ms"
  std::vector<uint16_t> VerticesOnUnrelatedBones;  // linked to two bones neither on the other's chain
  std::vector<std::string> Lines;

  bool Clean() const { return Lines.size() == 1 && Lines[0] == kRigClean; }
  static constexpr const char* kRigClean = "No problems found in the rig.";
};

// Bone a is the parent of bone b when b starts where a ends, and an ancestor of
// b when a chain of such parents leads from a to b (a bone may have several
// parents, and a ring of bones makes each an ancestor of the others). A vertex
// linked to several bones is reported when some two of them are different and
// neither is an ancestor of the other: the usual rig, each vertex linked to its
// bone and every bone up the chain to the root, is fine. Links outside the mesh
// count for nothing. About linear in the bones and the links, but for vertices of
// skeletons where a bone has two parents: one pass over the bones for every 64
// bones such vertices ask about.
TRigReport CheckRig(const TRigTables& tables);

// The report's lines, each ending with a line break.
std::string RigReportText(const TRigReport& report);
