#pragma once
// The tests' one way to make a rig: a compact description (the mesh, the skeleton
// vertices, the bones with their ends and links, the body parts with their bones)
// made into a TRig, and from there into SKS or RIG bytes or an animation model.
// Nothing is checked: a description may break any rule, so that the readers' and
// the pose's index checks can be shown; files and models meant to be read are made
// only from descriptions that keep the rules.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/RigFile.h"
#include "files/SksFile.h"
#include "model/AnimData.h"
#include "model/Rig.h"

namespace rigbuilder {

struct TBoneSpec {
  uint16_t Start = 0;
  uint16_t End = 0;
  std::vector<uint16_t> Links;
};

struct TPartSpec {
  std::string Name;
  std::vector<uint16_t> Bones;  // the bones of the body part
};

struct TRigSpec {
  float Scale = 1;
  std::vector<TVec3> Vertices;
  std::vector<TFace> Faces;
  std::vector<TVec3> TexVertices;
  std::vector<TFace> TexFaces;  // as many as Faces; none given: Faces again (as many texture vertices as vertices)
  std::vector<TVec3> SkelVertices;
  std::vector<TBoneSpec> Bones;
  std::vector<TPartSpec> Parts;  // body part 1 first
};

// Which tables the skeleton gets: the modeller's fixed ones, or sized by count as
// the animation editor holds them.
enum class TTables { kFixed, kByCount };

inline TRig MakeRig(const TRigSpec& spec, TTables tables = TTables::kFixed) {
  TRig rig = tables == TTables::kFixed ? TRig() : TRig(TSkeleton::kByCount);
  TMesh& m = rig.Mesh;
  m.Scale = spec.Scale;
  m.Vertices = spec.Vertices;
  m.Faces = spec.Faces;
  m.TexVertices = spec.TexVertices;
  m.TexFaces = spec.TexFaces;
  if (m.TexFaces.empty() && !m.Faces.empty()) m.TexFaces = m.Faces;
  m.VertexCount = int32_t(m.Vertices.size());
  m.FaceCount = int32_t(m.Faces.size());
  m.TexVertexCount = int32_t(m.TexVertices.size());

  TSkeleton& s = rig.Skeleton;
  if (tables == TTables::kByCount) {
    s.SkelVertices = spec.SkelVertices;
    s.Bones.resize(spec.Bones.size());
    s.BoneBodyPart.assign(spec.Bones.size(), 0);
  } else {
    std::copy(spec.SkelVertices.begin(), spec.SkelVertices.end(), s.SkelVertices.begin());
  }
  s.SkelVertexCount = uint16_t(spec.SkelVertices.size());
  s.BoneCount = uint16_t(spec.Bones.size());
  for (size_t b = 0; b < spec.Bones.size(); ++b) {
    s.Bones[b].StartVertex = spec.Bones[b].Start;
    s.Bones[b].EndVertex = spec.Bones[b].End;
    s.SetLinks(b, spec.Bones[b].Links);
  }
  s.BodyPartCount = uint8_t(spec.Parts.size());
  for (size_t k = 0; k < spec.Parts.size(); ++k) {
    s.BodyPartNames[k + 1] = spec.Parts[k].Name;
    for (const uint16_t b : spec.Parts[k].Bones)
      if (b < s.BoneBodyPart.size()) s.BoneBodyPart[b] = uint8_t(k + 1);
  }
  return rig;
}

// The rig at rest: no angle turns, the posed mesh is the rest mesh.
inline TRigPose RestPose(const TRig& rig) {
  return {std::vector<TBoneAngles>(rig.Skeleton.BoneCount), rig.Mesh.Vertices};
}

inline std::vector<uint8_t> SksOf(const TRigSpec& spec) { return EncodeSks(MakeRig(spec)); }

// A tag of body part index Part (number - 1) in the slot after the ones before.
struct TTagSpec {
  int Part = 0;
  TTag Tag;
};

// The animation model of a rig, made as its readers make one: at rest, with the
// height of its vertices, and with the tags put in in order (a record of nullopt
// is a tag added but never confirmed). The rig is put in as it is, unchecked.
inline TAnimData MakeAnim(const TRigSpec& spec, std::vector<TTagSpec> tags = {}, std::string identifier = {}) {
  TAnimData anim;
  auto rig = std::make_unique<TRig>(MakeRig(spec, TTables::kByCount));
  float height = 0;
  for (const TVec3& v : rig->Mesh.Vertices)
    if (v.z > height) height = v.z;
  anim.TakeRig(std::move(rig), {}, height);
  anim.ScriptIdentifier = std::move(identifier);
  for (TTagSpec& t : tags) anim.Tag(t.Part, anim.TagCounts[t.Part]++) = std::move(t.Tag);
  return anim;
}

inline std::vector<uint8_t> RigOf(const TRigSpec& spec, std::vector<TTagSpec> tags = {}, std::string identifier = {}) {
  return EncodeRig(MakeAnim(spec, std::move(tags), std::move(identifier)));
}

// A tag of `duration` ms whose key frames turn `bones`: at times[k] by angles[k]
// (angles missing are 0).
inline TTag MakeTag(int32_t duration, const std::vector<uint16_t>& bones, const std::vector<int32_t>& times,
                    const std::vector<std::vector<TBoneAngles>>& angles = {}) {
  TTag tag;
  tag.Duration = duration;
  tag.KeyFrameCount = uint16_t(times.size());
  for (size_t k = 0; k < times.size(); ++k)
    tag.KeyFrames[k] = TKeyFrame(times[k], bones, k < angles.size() ? angles[k] : std::vector<TBoneAngles>{});
  return tag;
}

// A rig with its pose, for the pose's own tests: posed as the animation window
// poses its model.
struct TPosedRig {
  TRig Rig{TSkeleton::kByCount};
  TRigPose Pose;
};

// The skeleton's bones become exactly `bones`, with a new pool, in tables sized by
// count; BoneCount follows and no bone is in a body part.
inline void SetBones(TSkeleton& s, const std::vector<TBoneSpec>& bones) {
  s.Bones.assign(bones.size(), TBone{});
  s.BoneBodyPart.assign(bones.size(), 0);
  s.LinkPool.Clear();
  for (size_t b = 0; b < bones.size(); ++b) {
    s.Bones[b].StartVertex = bones[b].Start;
    s.Bones[b].EndVertex = bones[b].End;
    s.SetLinks(b, bones[b].Links);
  }
  s.BoneCount = uint16_t(bones.size());
}

// Bone b of the skeleton's tables becomes `bone`; BoneCount is left to the caller.
inline void SetBone(TSkeleton& s, int b, const TBoneSpec& bone) {
  s.Bones[b].StartVertex = bone.Start;
  s.Bones[b].EndVertex = bone.End;
  s.SetLinks(b, bone.Links);
}

// For tests of what takes a rig as its two parts (the skeleton checks).
inline void SplitRig(TRig rig, TMesh& mesh, TSkeleton& skeleton) {
  mesh = std::move(rig.Mesh);
  skeleton = std::move(rig.Skeleton);
}

// A bone's links as a vector, to compare.
inline std::vector<uint16_t> LinksOf(const TSkeleton& s, int b) {
  const auto links = s.Bones[b].Links(s.LinkPool);
  return {links.begin(), links.end()};
}

}  // namespace rigbuilder
