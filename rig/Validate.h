#pragma once
#include <cstddef>
#include <string>

#include "model/AnimData.h"
#include "model/Rig.h"

// The invariants of the rig's and the tags' tables, as every reader leaves them
// and every edit keeps them. Each function returns the first broken rule as a
// line of text naming where it is, or an empty text when all of them hold.

// The mesh: every table holds its count of entries, no count is above
// kMaxMeshCount, every triangle's corners are below the count of its table.
std::string ValidateMesh(const TMesh& mesh);

// A skeleton on its mesh (ValidateMesh as well), in either shape of its tables
// (fixed or by count): every bone's ends
// below SkelVertexCount, its LinkCount the links it has, every link below the
// mesh's VertexCount, no two bones sharing an entry of the pool, every body part
// number at most BodyPartCount; the slots past BoneCount with no links and no body
// part; the pool's Used() the bones' links and its free room within its bound.
std::string ValidateSkeleton(const TMesh& mesh, const TSkeleton& skeleton);

// The rig: ValidateSkeleton on its parts.
std::string ValidateRig(const TRig& rig);

// What a tag must keep. kRead: what every tag in memory holds, a file's too: at
// most 256 key frames, a length and times not negative, every rotation's bone
// below the model's bone count. kEdited adds what the editor keeps of the tags it
// makes (a file may break it): KeyFrames[0] at time 0, no two key frames at one
// time, every key frame listing the bones of KeyFrames[0].
enum class TTagRules { kRead, kEdited };

std::string ValidateTag(const TTag& tag, size_t boneCount, TTagRules rules = TTagRules::kRead);

// The animation editor's tables: the rig (ValidateRig) and its pose (BoneAngles
// BoneCount entries, PosedVertices VertexCount) when there is one, stored tags only
// below their body part's TagCounts and only for body parts that exist, and every
// stored tag (ValidateTag against the model's bones, none without a model).
std::string ValidateAnimData(const TAnimData& anim, TTagRules rules = TTagRules::kRead);
