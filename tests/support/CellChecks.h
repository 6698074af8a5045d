#pragma once
// Checks shared by the fuzzers and the corpus test: a reader either refuses a file
// cleanly or accepts it, and what it accepts keeps every rule of rig/Validate.h and
// re-encodes and reads back as the same model. Floats compare by their four bytes, so NaN payloads and -0 count.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "files/RigFile.h"
#include "files/SksFile.h"
#include "model/AnimData.h"
#include "model/Rig.h"
#include "platform/Errors.h"
#include "platform/WorkerPool.h"
#include "rig/Validate.h"

namespace cellchecks {

inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool SameBits(const TVec3& a, const TVec3& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}
inline bool SameBits(const TBoneAngles& a, const TBoneAngles& b) {
  return SameBits(a.Angle1, b.Angle1) && SameBits(a.Angle2, b.Angle2) && SameBits(a.Angle3, b.Angle3);
}
// vectors or spans of TVec3 or TBoneAngles
template <class A, class B>
bool SameVec3s(const A& a, const B& b, size_t count) {
  // A table shorter than count is a mismatch, never a read past its end. Entries beyond count are
  // not looked at: with sizes 3 and 5 and a count of 3 the answer can be true, so callers that
  // need equal lengths compare the sizes too.
  if (a.size() < count || b.size() < count) return false;
  for (size_t i = 0; i < count; ++i)
    if (!SameBits(a[i], b[i])) return false;
  return true;
}
// Two bones, each with the link pool of its own table.
inline bool SameBone(const TBone& a, const TLinkPool& poolA, const TBone& b, const TLinkPool& poolB) {
  // Links are compared by value, each list resolved in its own pool, so bones match even when
  // their links lie at different places in the two pools.
  const std::span<const uint16_t> x = a.Links(poolA), y = b.Links(poolB);
  return a.StartVertex == b.StartVertex && a.EndVertex == b.EndVertex && a.LinkCount == b.LinkCount &&
         std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// "" when equal, else the first field that differs.
inline std::string DiffMeshes(const TMesh& a, const TMesh& b) {
  if (!SameBits(a.Scale, b.Scale)) return "Scale";
  // The size test after SameVec3s catches a longer table in b; a shorter one already fails inside
  // SameVec3s.
  if (a.VertexCount != b.VertexCount || !SameVec3s(a.Vertices, b.Vertices, a.Vertices.size()) ||
      a.Vertices.size() != b.Vertices.size())
    return "Vertices";
  if (a.FaceCount != b.FaceCount || a.Faces != b.Faces) return "Faces";
  if (a.TexVertexCount != b.TexVertexCount || a.TexVertices.size() != b.TexVertices.size() ||
      !SameVec3s(a.TexVertices, b.TexVertices, a.TexVertices.size()))
    return "TexVertices";
  if (a.TexFaces != b.TexFaces) return "TexFaces";
  return "";
}

inline std::string DiffSkeletons(const TSkeleton& a, const TSkeleton& b) {
  // Only the first SkelVertexCount entries matter. The tables are reused, so what lies past the
  // count may be left from an earlier file.
  if (a.SkelVertexCount != b.SkelVertexCount || !SameVec3s(a.SkelVertices, b.SkelVertices, a.SkelVertexCount))
    return "SkelVertices";
  if (a.BoneCount != b.BoneCount) return "BoneCount";
  for (int i = 0; i < a.BoneCount; ++i) {
    if (!SameBone(a.Bones[i], a.LinkPool, b.Bones[i], b.LinkPool)) return "Bones[" + std::to_string(i) + "]";
    if (a.BoneBodyPart[i] != b.BoneBodyPart[i]) return "BoneBodyPart[" + std::to_string(i) + "]";
  }
  if (a.BodyPartCount != b.BodyPartCount) return "BodyPartCount";
  for (int k = 1; k <= a.BodyPartCount; ++k)
    if (a.BodyPartNames[k] != b.BodyPartNames[k]) return "BodyPartNames[" + std::to_string(k) + "]";
  return "";
}

inline std::string DiffTags(const TTag* a, const TTag* b) {
  // Two nulls are equal and a single null is a difference; past this line both pointers can be
  // dereferenced.
  if (!a || !b) return a == b ? "" : "presence";
  if (a->Duration != b->Duration) return "Duration";
  if (a->KeyFrameCount != b->KeyFrameCount) return "KeyFrameCount";
  for (int k = 0; k < a->KeyFrameCount; ++k) {
    const TKeyFrame& x = a->KeyFrames[k];
    const TKeyFrame& y = b->KeyFrames[k];
    if (x.Time != y.Time || x.RotationCount() != y.RotationCount() ||
        !std::ranges::equal(x.RotationBones(), y.RotationBones()) ||
        !SameVec3s(x.RotationAngles(), y.RotationAngles(), x.RotationCount()))
      return "KeyFrames[" + std::to_string(k) + "]";
  }
  return "";
}

// The whole animation model: the rig, the pose's tables, tags, identifier.
inline std::string DiffAnim(const TAnimData& a, const TAnimData& b) {
  if (!a.SkinnedModel || !b.SkinnedModel) return a.SkinnedModel == b.SkinnedModel ? "" : "SkinnedModel";
  const TRig& x = *a.SkinnedModel;
  const TRig& y = *b.SkinnedModel;
  if (std::string d = DiffMeshes(x.Mesh, y.Mesh); !d.empty()) return d;
  if (std::string d = DiffSkeletons(x.Skeleton, y.Skeleton); !d.empty()) return d;
  if (x.Skeleton.SkelVertices.size() != y.Skeleton.SkelVertices.size() ||
      x.Skeleton.Bones.size() != y.Skeleton.Bones.size() ||
      x.Skeleton.BoneBodyPart.size() != y.Skeleton.BoneBodyPart.size())
    return "skeleton tables";
  if (a.Pose.BoneAngles.size() != b.Pose.BoneAngles.size() || a.Pose.PosedVertices.size() != b.Pose.PosedVertices.size())
    return "pose tables";
  if (a.TagCounts != b.TagCounts) return "TagCounts";
  for (size_t s = 0; s < a.TagTable.size(); ++s) {
    if (!a.TagTable[s] && !b.TagTable[s]) continue;
    const std::string d = DiffTags(a.TagTable[s] ? &*a.TagTable[s] : nullptr,
                                   b.TagTable[s] ? &*b.TagTable[s] : nullptr);
    if (!d.empty()) return "TagTable[" + std::to_string(s) + "]." + d;
  }
  if (a.ScriptIdentifier != b.ScriptIdentifier) return "ScriptIdentifier";
  if (!SameBits(a.AnimMaxHeight, b.AnimMaxHeight)) return "AnimMaxHeight";
  return "";
}

// The two SKS readers must agree: the modeller's rig and the animation model hold
// the same mesh, skeleton and body parts.
inline std::string DiffReaders(const TRig& rig, const TAnimData& anim) {
  const TRig& m = *anim.SkinnedModel;
  if (std::string d = DiffMeshes(rig.Mesh, m.Mesh); !d.empty()) return "mesh " + d;
  if (std::string d = DiffSkeletons(rig.Skeleton, m.Skeleton); !d.empty()) return "skeleton " + d;
  return "";
}

// The two fields are independent: an accepted file can still carry a Fault from a later check, and
// a refusal that broke no rule leaves both at their defaults.
struct TCheckResult {
  bool Accepted = false;
  std::string Fault;  // empty unless a rule of the readers or writers was broken
};

// The readers' targets are reused from call to call (the skeleton's fixed tables
// are large); marks set before each parse show whether a refused file changed them.
struct TTargets {
  TRig Rig, Rig2;
  TAnimData Anim, Anim2;
};
inline TTargets& Targets() {
  static TTargets targets;
  return targets;
}
// A float holds -12345 exactly and 54321 fits in 16 bits (at most 65535), so StillMarked can test
// both with a plain ==.
constexpr float kMarkHeight = -12345.0f;
constexpr uint16_t kMarkCount = 54321;

inline void Mark(TTargets& t) {
  t.Rig.Mesh.VertexCount = kMarkCount;
  t.Rig.Skeleton.BodyPartNames[0] = "mark";  // never used; a load empties it
  t.Anim.SkinnedModel.reset();
  t.Anim.ScriptIdentifier = "mark";
  t.Anim.AnimMaxHeight = kMarkHeight;
}
inline bool StillMarked(const TTargets& t) {
  return t.Rig.Mesh.VertexCount == kMarkCount && t.Rig.Skeleton.BodyPartNames[0] == "mark" && !t.Anim.SkinnedModel &&
         t.Anim.ScriptIdentifier == "mark" && t.Anim.AnimMaxHeight == kMarkHeight;
}

// A pool of its own, so that a body of any size is read on its threads.
inline TWorkerPool& CheckPool() {
  static TWorkerPool pool(2);
  return pool;
}

// The body of an SKS file read on a pool, its tables at the same time, must end as
// the readers did (`outcome`) and, when accepted, give the skinned reader's model
// (t.Anim) bit for bit. Fills t.Anim2.
inline std::string DiffPooledRead(std::span<const uint8_t> bytes, const std::string& outcome, TTargets& t) {
  std::string pooled = "accepted";
  try {
    TCellReader reader(bytes);
    reader.ReadCell();
    auto rig = std::make_unique<TRig>(TSkeleton::kByCount);
    std::vector<TVec3> posed;
    const float height = DecodeSksBody(reader, *rig, {.PosedVertices = &posed, .Pool = &CheckPool()});
    t.Anim2.TakeRig(std::move(rig), std::move(posed), height);
  } catch (const TIoError& e) {
    pooled = std::string("io: ") + e.what();
  } catch (const TFormatError& e) {
    pooled = std::string("format: ") + e.what();
  }
  if (pooled != outcome) return "the pool's read disagrees: " + outcome + " / " + pooled;
  if (outcome != "accepted") return "";
  t.Anim2.ScriptIdentifier = t.Anim.ScriptIdentifier;  // not the skinned reader's to set
  if (std::string d = DiffAnim(t.Anim, t.Anim2); !d.empty()) return "the pool's read differs in " + d;
  if (!SameVec3s(t.Anim.Pose.PosedVertices, t.Anim2.Pose.PosedVertices, t.Anim.Pose.PosedVertices.size()) ||
      !SameBits(t.Anim.AnimMaxHeight, t.Anim2.AnimMaxHeight))
    return "the pool's read differs in the pose tables";
  return "";
}

// Both SKS readers on the same bytes.
inline TCheckResult CheckSksBytes(std::span<const uint8_t> bytes) {
  TCheckResult result;
  TTargets& t = Targets();
  Mark(t);
  float height = kMarkHeight;
  std::string error1 = "accepted", error2 = "accepted";
  bool ok1 = false, ok2 = false;
  try {
    ok1 = ParseSkeletonFile(bytes, t.Rig, height);
    if (!ok1) error1 = "wrong magic";
  } catch (const TIoError& e) {
    error1 = std::string("io: ") + e.what();
  } catch (const TFormatError& e) {
    error1 = std::string("format: ") + e.what();
  }
  try {
    ok2 = ParseSkinnedSkeleton(bytes, t.Anim);
    if (!ok2) error2 = "wrong magic";
  } catch (const TIoError& e) {
    error2 = std::string("io: ") + e.what();
  } catch (const TFormatError& e) {
    error2 = std::string("format: ") + e.what();
  }
  if (error1 != error2) return {false, "the readers disagree: " + error1 + " / " + error2};
  if (error1 != "wrong magic") {
    if (std::string d = DiffPooledRead(bytes, error1, t); !d.empty()) return {ok1, d};
  }
  if (!ok1) {
    if (!StillMarked(t) || height != kMarkHeight) return {false, "a refused file changed the tables"};
    return result;
  }
  result.Accepted = true;
  if (std::string why = ValidateRig(t.Rig); !why.empty()) return {true, "the modeller's read breaks a rule: " + why};
  if (std::string why = ValidateAnimData(t.Anim); !why.empty()) return {true, "the skinned read breaks a rule: " + why};
  if (std::string d = DiffReaders(t.Rig, t.Anim); !d.empty()) return {true, "readers differ in " + d};

  const std::vector<uint8_t> again = EncodeSks(t.Rig);
  float height2 = 0;
  try {
    if (!ParseSkeletonFile(again, t.Rig2, height2)) return {true, "re-encoded file has a wrong magic"};
  } catch (const std::exception& e) {
    return {true, std::string("re-encoded file refused: ") + e.what()};
  }
  if (std::string d = DiffMeshes(t.Rig.Mesh, t.Rig2.Mesh); !d.empty()) return {true, "round trip changed mesh " + d};
  if (std::string d = DiffSkeletons(t.Rig.Skeleton, t.Rig2.Skeleton); !d.empty()) return {true, "round trip changed skeleton " + d};
  if (EncodeSks(t.Rig2) != again) return {true, "second encoding differs"};
  return result;
}

inline TCheckResult CheckRigBytes(std::span<const uint8_t> bytes) {
  TCheckResult result;
  TTargets& t = Targets();
  Mark(t);
  try {
    if (!ParseModelFile(bytes, t.Anim))
      return StillMarked(t) ? result : TCheckResult{false, "a wrong magic changed the tables"};
  } catch (const TIoError&) {
    return StillMarked(t) ? result : TCheckResult{false, "a refused file changed the tables"};
  } catch (const TFormatError&) {
    return StillMarked(t) ? result : TCheckResult{false, "a refused file changed the tables"};
  }
  result.Accepted = true;
  if (std::string why = ValidateAnimData(t.Anim); !why.empty()) return {true, "the read breaks a rule: " + why};
  std::vector<uint8_t> again;
  try {
    again = EncodeRig(t.Anim);
    if (!ParseModelFile(again, t.Anim2)) return {true, "re-encoded file has a wrong magic"};
  } catch (const std::exception& e) {
    return {true, std::string("round trip failed: ") + e.what()};
  }
  if (std::string d = DiffAnim(t.Anim, t.Anim2); !d.empty()) return {true, "round trip changed " + d};
  if (EncodeRig(t.Anim2) != again) return {true, "second encoding differs"};
  return result;
}

}  // namespace cellchecks
