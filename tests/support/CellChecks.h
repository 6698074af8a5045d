#pragma once
// Checks shared by the fuzzers and the corpus test: a reader either refuses a file
// cleanly or accepts it, and what it accepts keeps every rule of rig/Validate.h and
// re-encodes and reads back as the same model. Floats compare by their four bytes, so NaN payloads and -0 count.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "files/RigFile.h"
#include "files/SksFile.h"
#include "model/AnimData.h"
#include "model/Mesh.h"
#include "model/Skeleton.h"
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
  if (a.size() < count || b.size() < count) return false;
  for (size_t i = 0; i < count; ++i)
    if (!SameBits(a[i], b[i])) return false;
  return true;
}
// Two bones, each with the link pool of its own table.
inline bool SameBone(const TBone& a, const TLinkPool& poolA, const TBone& b, const TLinkPool& poolB) {
  const std::span<const uint16_t> x = a.Links(poolA), y = b.Links(poolB);
  return a.StartVertex == b.StartVertex && a.EndVertex == b.EndVertex && a.LinkCount == b.LinkCount &&
         std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// "" when equal, else the first field that differs.
inline std::string DiffMeshes(const TMesh& a, const TMesh& b) {
  if (!SameBits(a.Scale, b.Scale)) return "Scale";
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

// The whole animation model: mesh, skeleton, body parts, tags, identifier.
inline std::string DiffAnim(const TAnimData& a, const TAnimData& b) {
  if (!a.SkinnedModel || !b.SkinnedModel) return a.SkinnedModel == b.SkinnedModel ? "" : "SkinnedModel";
  const SkinnedMesh& x = *a.SkinnedModel;
  const SkinnedMesh& y = *b.SkinnedModel;
  if (!SameBits(x.Scale, y.Scale)) return "Scale";
  if (x.VertexCount != y.VertexCount || x.Vertices.size() != y.Vertices.size() ||
      !SameVec3s(x.Vertices, y.Vertices, x.Vertices.size()))
    return "Vertices";
  if (x.FaceCount != y.FaceCount || x.Faces != y.Faces || x.TexFaces != y.TexFaces) return "Faces";
  if (x.TexVertexCount != y.TexVertexCount || x.TexVertices.size() != y.TexVertices.size() ||
      !SameVec3s(x.TexVertices, y.TexVertices, x.TexVertices.size()))
    return "TexVertices";
  if (x.SkelVertexCount != y.SkelVertexCount || x.SkelVertices.size() != y.SkelVertices.size() ||
      !SameVec3s(x.SkelVertices, y.SkelVertices, x.SkelVertices.size()))
    return "SkelVertices";
  if (x.BoneCount != y.BoneCount || x.Bones.size() != y.Bones.size()) return "BoneCount";
  for (size_t i = 0; i < x.Bones.size(); ++i)
    if (!SameBone(x.Bones[i], x.LinkPool, y.Bones[i], y.LinkPool)) return "Bones[" + std::to_string(i) + "]";
  if (x.BoneAngles.size() != y.BoneAngles.size() || x.PosedVertices.size() != y.PosedVertices.size())
    return "pose tables";
  if (a.AnimBoneBodyPart != b.AnimBoneBodyPart) return "AnimBoneBodyPart";
  if (a.AnimBodyPartCount != b.AnimBodyPartCount || a.AnimBodyPartNames != b.AnimBodyPartNames)
    return "AnimBodyPartNames";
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

// The two SKS readers must agree: the modeller's tables and the animation model hold
// the same mesh, skeleton and body parts.
inline std::string DiffReaders(const TMesh& mesh, const TSkeleton& skel, const TAnimData& anim) {
  const SkinnedMesh& m = *anim.SkinnedModel;
  if (!SameBits(mesh.Scale, m.Scale) || mesh.VertexCount != m.VertexCount ||
      !SameVec3s(mesh.Vertices, m.Vertices, mesh.Vertices.size()) || mesh.Faces != m.Faces ||
      mesh.TexFaces != m.TexFaces || mesh.TexVertexCount != m.TexVertexCount ||
      !SameVec3s(mesh.TexVertices, m.TexVertices, mesh.TexVertices.size()))
    return "mesh";
  if (skel.SkelVertexCount != m.SkelVertexCount || !SameVec3s(skel.SkelVertices, m.SkelVertices, m.SkelVertexCount))
    return "skeleton vertices";
  if (skel.BoneCount != m.BoneCount) return "bone count";
  for (int i = 0; i < skel.BoneCount; ++i)
    if (!SameBone(skel.Bones[i], skel.LinkPool, m.Bones[i], m.LinkPool) || skel.BoneBodyPart[i] != anim.AnimBoneBodyPart[i])
      return "bone " + std::to_string(i);
  if (skel.BodyPartCount != anim.AnimBodyPartCount) return "body part count";
  for (int k = 1; k <= skel.BodyPartCount; ++k)
    if (skel.BodyPartNames[k] != anim.AnimBodyPartNames[k - 1]) return "body part name";
  return "";
}

struct TCheckResult {
  bool Accepted = false;
  std::string Fault;  // empty unless a rule of the readers or writers was broken
};

// The readers' targets are reused from call to call (the skeleton's fixed tables
// are large); marks set before each parse show whether a refused file changed them.
struct TTargets {
  TMesh Mesh, Mesh2;
  TSkeleton Skel, Skel2;
  TAnimData Anim, Anim2;
};
inline TTargets& Targets() {
  static TTargets targets;
  return targets;
}
constexpr float kMarkHeight = -12345.0f;
constexpr uint16_t kMarkCount = 54321;

inline void Mark(TTargets& t) {
  t.Mesh.VertexCount = kMarkCount;
  t.Skel.BodyPartNames[0] = "mark";  // never used; a load empties it
  t.Anim.SkinnedModel.reset();
  t.Anim.ScriptIdentifier = "mark";
  t.Anim.AnimMaxHeight = kMarkHeight;
}
inline bool StillMarked(const TTargets& t) {
  return t.Mesh.VertexCount == kMarkCount && t.Skel.BodyPartNames[0] == "mark" && !t.Anim.SkinnedModel &&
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
    TSksBody body;
    DecodeSksBody(reader, body, {.PosedVertices = true, .HeightFrom = 0, .Pool = &CheckPool()});
    InstallSkinnedModel(std::move(body), t.Anim2);
  } catch (const TIoError& e) {
    pooled = std::string("io: ") + e.what();
  } catch (const TFormatError& e) {
    pooled = std::string("format: ") + e.what();
  }
  if (pooled != outcome) return "the pool's read disagrees: " + outcome + " / " + pooled;
  if (outcome != "accepted") return "";
  t.Anim2.ScriptIdentifier = t.Anim.ScriptIdentifier;  // not the skinned reader's to set
  if (std::string d = DiffAnim(t.Anim, t.Anim2); !d.empty()) return "the pool's read differs in " + d;
  const SkinnedMesh& x = *t.Anim.SkinnedModel;
  const SkinnedMesh& y = *t.Anim2.SkinnedModel;
  if (!SameVec3s(x.PosedVertices, y.PosedVertices, x.PosedVertices.size()) ||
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
    ok1 = ParseSkeletonFile(bytes, t.Mesh, t.Skel, height);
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
  if (std::string why = ValidateSkeleton(t.Mesh, t.Skel); !why.empty()) return {true, "the modeller's read breaks a rule: " + why};
  if (std::string why = ValidateAnimData(t.Anim); !why.empty()) return {true, "the skinned read breaks a rule: " + why};
  if (std::string d = DiffReaders(t.Mesh, t.Skel, t.Anim); !d.empty()) return {true, "readers differ in " + d};

  const std::vector<uint8_t> again = EncodeSks(t.Mesh, t.Skel);
  float height2 = 0;
  try {
    if (!ParseSkeletonFile(again, t.Mesh2, t.Skel2, height2)) return {true, "re-encoded file has a wrong magic"};
  } catch (const std::exception& e) {
    return {true, std::string("re-encoded file refused: ") + e.what()};
  }
  if (std::string d = DiffMeshes(t.Mesh, t.Mesh2); !d.empty()) return {true, "round trip changed mesh " + d};
  if (std::string d = DiffSkeletons(t.Skel, t.Skel2); !d.empty()) return {true, "round trip changed skeleton " + d};
  if (EncodeSks(t.Mesh2, t.Skel2) != again) return {true, "second encoding differs"};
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
