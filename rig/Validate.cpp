/*
 * Checks the tables from the inside out and returns the first broken rule as text.
 * ValidateAnimData checks the rig through ValidateSkeleton, which checks the mesh first, and then
 * each stored tag against the rig's bone count. Sizes are compared before the entries are read,
 * because the later loops index by counts that the earlier checks have confirmed. Each level
 * passes an inner message on, so an empty string means that everything below it held.
 */
#include "rig/Validate.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/DecimalText.h"

namespace {

std::string Number(int64_t n) { return DecimalText(n); }

// Corners of `faces` below `vertexCount`.
std::string CheckFaces(std::span<const TFace> faces, int64_t vertexCount, const char* table) {
  for (size_t f = 0; f < faces.size(); ++f)
    for (int i = 0; i < 3; ++i)
      if (faces[f][i] >= vertexCount)
        return std::string(table) + " " + Number(int64_t(f)) + ": corner " + Number(faces[f][i]) +
               " outside the vertex table";
  return {};
}

// The bones in use and the pool that holds their links.
std::string CheckBones(std::span<const TBone> bones, const TLinkPool& pool, int64_t skelVertexCount,
                       int64_t meshVertexCount) {
  size_t links = 0;
  // Bones without links are left out: they occupy no pool entry, so their LinkStart cannot clash
  // with another bone's.
  std::vector<std::pair<size_t, size_t>> ranges;  // (LinkStart, LinkCount) of bones with links
  for (size_t b = 0; b < bones.size(); ++b) {
    const TBone& bone = bones[b];
    const auto at = [b] { return "bone " + Number(int64_t(b)) + ": "; };
    if (bone.StartVertex >= skelVertexCount || bone.EndVertex >= skelVertexCount)
      return at() + "a vertex outside the skeleton table";
    if (bone.LinkCount != bone.Links(pool).size()) return at() + "LinkCount is not the number of links";
    for (uint16_t link : bone.Links(pool))
      if (link >= meshVertexCount) return at() + "link " + Number(link) + " outside the mesh";
    links += bone.LinkCount;
    if (bone.LinkCount > 0) ranges.emplace_back(bone.LinkStart, bone.LinkCount);
  }
  std::sort(ranges.begin(), ranges.end());
  // Sorted by start, neighbours are enough: if two ranges overlap, some adjacent pair does too.
  // (0, 4) and (3, 2) share entry 3, since 3 < 0 + 4; (0, 4) and (4, 2) only touch and pass.
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].first + ranges[i - 1].second)
      return "two bones share the link pool entry " + Number(int64_t(ranges[i].first));
  // The sum runs over the bones in use, so a pool that still counts links given up by a bone is
  // caught here.
  if (pool.Used() != links) return "the link pool counts other links than the bones hold";
  // Unused room may equal the links in use plus kSlack: with 10 links the pool may hold up to 20 +
  // kSlack entries.
  if (pool.Size() > 2 * links + TLinkPool::kSlack) return "the link pool's free room is past its bound";
  return {};
}

}  // namespace

std::string ValidateMesh(const TMesh& mesh) {
  // Must come before the size comparisons: a negative count cast to size_t would turn into a huge
  // number.
  for (const int32_t count : {mesh.VertexCount, mesh.TexVertexCount, mesh.FaceCount})
    if (count < 0 || count > TMesh::kMaxMeshCount) return "a mesh count outside 0.." + Number(TMesh::kMaxMeshCount);
  if (mesh.Vertices.size() != size_t(mesh.VertexCount)) return "the vertex table does not hold VertexCount entries";
  if (mesh.TexVertices.size() != size_t(mesh.TexVertexCount))
    return "the texture vertex table does not hold TexVertexCount entries";
  // Both triangle tables share FaceCount, so triangle f has its texture corners at the same index
  // f.
  if (mesh.Faces.size() != size_t(mesh.FaceCount) || mesh.TexFaces.size() != size_t(mesh.FaceCount))
    return "the triangle tables do not hold FaceCount entries";
  if (std::string why = CheckFaces(mesh.Faces, mesh.VertexCount, "triangle"); !why.empty()) return why;
  return CheckFaces(mesh.TexFaces, mesh.TexVertexCount, "texture triangle");
}

std::string ValidateSkeleton(const TMesh& mesh, const TSkeleton& s) {
  if (std::string why = ValidateMesh(mesh); !why.empty()) return why;
  // Only a shorter table is refused, as one of fixed size may run past its count.
  if (s.SkelVertices.size() < s.SkelVertexCount) return "the skeleton vertex table is shorter than its count";
  if (s.Bones.size() < s.BoneCount || s.BoneBodyPart.size() != s.Bones.size())
    return "the bone tables are shorter than the bone count";
  const std::span<const TBone> used = std::span(s.Bones).first(s.BoneCount);
  // The bound is inclusive because 0 stands for no body part: with 3 body parts, 0 to 3 pass and 4
  // fails.
  for (size_t b = 0; b < used.size(); ++b)
    if (s.BoneBodyPart[b] > s.BodyPartCount) return "bone " + Number(int64_t(b)) + ": a body part outside the table";
  // Slots past the count must be blank, so nothing stale remains in a table longer than BoneCount.
  for (size_t b = s.BoneCount; b < s.Bones.size(); ++b) {
    if (s.BoneBodyPart[b] != 0) return "bone slot " + Number(int64_t(b)) + " past the count has a body part";
    if (s.Bones[b].LinkCount != 0) return "bone slot " + Number(int64_t(b)) + " past the count has links";
  }
  return CheckBones(used, s.LinkPool, s.SkelVertexCount, mesh.VertexCount);
}

std::string ValidateRig(const TRig& rig) { return ValidateSkeleton(rig.Mesh, rig.Skeleton); }

std::string ValidateTag(const TTag& tag, size_t boneCount, TTagRules rules) {
  // Comes first because the loop below indexes KeyFrames up to KeyFrameCount.
  if (tag.KeyFrameCount > TTag::kMaxKeyFrames) return "more than 256 key frames";
  if (tag.Duration < 0) return "a negative duration";
  const bool edited = rules == TTagRules::kEdited;
  // Times of the key frames already passed; filled under kEdited only, so kRead accepts two key
  // frames at one time.
  std::vector<int32_t> times;
  for (int k = 0; k < tag.KeyFrameCount; ++k) {
    const TKeyFrame& f = tag.KeyFrames[k];
    const auto at = [k] { return "key frame " + Number(k) + ": "; };
    if (f.Time < 0) return at() + "a negative time";
    for (uint16_t b : f.RotationBones())
      if (b >= boneCount) return at() + "a bone outside the table";
    if (!edited) continue;
    if (std::find(times.begin(), times.end(), f.Time) != times.end()) return at() + "a time another key frame has";
    times.push_back(f.Time);
    // The order counts as well as the set: {0, 2} against {2, 0} fails, since interpolation pairs
    // rotations by position.
    if (!std::ranges::equal(f.RotationBones(), tag.KeyFrames[0].RotationBones()))
      return at() + "other bones than key frame 0";
  }
  // Together with the ban on negative times, this gives every moment from 0 on a previous key
  // frame to interpolate from.
  if (edited && tag.KeyFrameCount > 0 && tag.KeyFrames[0].Time != 0) return "key frame 0 is not at time 0";
  return {};
}

std::string ValidateAnimData(const TAnimData& a, TTagRules rules) {
  // Stays 0 without a model, so a tag that turns any bone is then refused, while key frames
  // without rotations pass.
  size_t boneCount = 0;
  if (a.SkinnedModel) {
    const TRig& rig = *a.SkinnedModel;
    if (std::string why = ValidateRig(rig); !why.empty()) return why;
    boneCount = rig.Skeleton.BoneCount;
    if (a.Pose.PosedVertices.size() != size_t(rig.Mesh.VertexCount))
      return "the vertex tables do not hold VertexCount entries";
    if (a.Pose.BoneAngles.size() != boneCount) return "the bone tables do not hold BoneCount entries";
  }
  if (a.TagTable.size() != 256 * 256) return "the tag table does not hold 256 tags for each of 256 body parts";
  for (int p = 0; p < 256; ++p)
    for (int t = 0; t < 256; ++t) {
      const std::optional<TTag>& tag = a.Tag(p, t);
      // An empty slot is accepted even below the body part's tag count; only a stored tag beyond
      // the counts breaks the rule.
      if (!tag) continue;
      const auto which = [p, t] { return "body part " + Number(p) + " tag " + Number(t); };
      if (p >= a.BodyPartCount() || t >= a.TagCounts[p]) return "a stored tag outside the counts: " + which();
      // The place goes in front of the tag's own message, as in "body part 2 tag 5: key frame 1: a
      // negative time".
      if (std::string why = ValidateTag(*tag, boneCount, rules); !why.empty()) return which() + ": " + why;
    }
  return {};
}
