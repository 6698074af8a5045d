#include "animate/Pose.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Bones 0 .. n-1 exist in every table the walk touches.
size_t UsableBoneCount(const SkinnedMesh& model) {
  return std::min<size_t>(model.BoneCount, model.Bones.size());
}

size_t UsableVertexCount(const SkinnedMesh& model) {
  return std::min<size_t>(model.VertexCount, model.Vertices.size());
}

TBoneAngles AnglesOf(const SkinnedMesh& model, size_t bone) {
  return bone < model.BoneAngles.size() ? model.BoneAngles[bone] : TBoneAngles{};
}

// A bone turns something only with links and a start vertex in the skeleton.
bool CanTurn(const SkinnedMesh& model, const TBone& bone) {
  return bone.LinkCount > 0 && bone.StartVertex < model.SkelVertexCount &&
         bone.StartVertex < model.SkelVertices.size();
}

// A turn by 0 is the identity, and most bones of a frame outside the open tag's
// body part have all three angles 0. Every pose path takes its turns from here,
// so all of them round alike.
TPlaneTurns PlaneTurnsOf(const TBoneAngles& angles) {
  TPlaneTurns t;
  t.Planes = uint8_t((angles.Angle1 != 0) | (angles.Angle2 != 0) << 1 | (angles.Angle3 != 0) << 2);
  if (t.Planes == 0) return t;
  t.C1 = std::cos(double(angles.Angle1)), t.S1 = std::sin(double(angles.Angle1));
  t.C2 = std::cos(double(angles.Angle2)), t.S2 = std::sin(double(angles.Angle2));
  t.C3 = std::cos(double(angles.Angle3)), t.S3 = std::sin(double(angles.Angle3));
  return t;
}

// One plane turn about the pivot (pu, pv) by the angle whose cosine and sine are
// c and s. This is the turn "r, theta := polar form of (du, dv); theta += a" in its
// rectangular form; the result is rounded to 32-bit floats like every stored position.
inline void TurnInPlane(float& u, float& v, float pu, float pv, double c, double s) {
  const double du = double(u) - pu;
  const double dv = double(v) - pv;
  if (du == 0 && dv == 0) return;  // on the axis: no direction to turn
  u = float(pu + (du * c - dv * s));
  v = float(pv + (du * s + dv * c));
}

// The three planes in their fixed order: y-z, x-z, x-y.
inline void Turn(TVec3& p, const TVec3& pivot, const TPlaneTurns& t) {
  if (t.Planes & 1) TurnInPlane(p.y, p.z, pivot.y, pivot.z, t.C1, t.S1);  // +y towards +z
  if (t.Planes & 2) TurnInPlane(p.x, p.z, pivot.x, pivot.z, t.C2, t.S2);  // +x towards +z
  if (t.Planes & 4) TurnInPlane(p.x, p.y, pivot.x, pivot.y, t.C3, t.S3);  // +x towards +y
}

bool SameBits(const TBoneAngles& a, const TBoneAngles& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TBoneChildren FindBoneChildren(const SkinnedMesh& model) {
  const size_t boneCount = UsableBoneCount(model);
  TBoneChildren children;
  children.Begin.resize(boneCount);
  children.End.resize(boneCount);
  children.Bones.resize(boneCount);

  // Counting sort of the bones by StartVertex, stable, so each group stays ascending.
  size_t vertexRange = 1;
  for (size_t b = 0; b < boneCount; ++b) {
    const TBone& bone = model.Bones[b];
    vertexRange = std::max<size_t>(vertexRange, std::max(bone.StartVertex, bone.EndVertex) + 1u);
  }
  std::vector<uint32_t> first(vertexRange + 1, 0);  // first[v]: start of the group of v
  for (size_t b = 0; b < boneCount; ++b) ++first[model.Bones[b].StartVertex + 1u];
  for (size_t v = 1; v <= vertexRange; ++v) first[v] += first[v - 1];
  std::vector<uint32_t> next(first.begin(), first.end() - 1);
  for (size_t b = 0; b < boneCount; ++b) children.Bones[next[model.Bones[b].StartVertex]++] = uint16_t(b);

  for (size_t b = 0; b < boneCount; ++b) {
    const uint16_t end = model.Bones[b].EndVertex;
    children.Begin[b] = first[end];
    children.End[b] = first[end + 1u];
  }
  return children;
}

void RotateBone(SkinnedMesh& model, uint16_t boneIndex) {
  if (boneIndex >= UsableBoneCount(model)) return;
  const TBone& bone = model.Bones[boneIndex];
  if (!CanTurn(model, bone)) return;
  const TPlaneTurns turns = PlaneTurnsOf(AnglesOf(model, boneIndex));
  if (turns.Planes == 0) return;
  const TVec3 pivot = model.SkelVertices[bone.StartVertex];
  std::vector<TVec3>& posed = model.PosedVertices;
  for (const uint16_t link : bone.Links(model.LinkPool)) {
    if (link >= posed.size()) continue;
    TVec3 p = posed[link];  // turned in registers, stored once
    Turn(p, pivot, turns);
    posed[link] = p;
  }
}

std::vector<uint16_t> PoseOrder(const SkinnedMesh& model) {
  std::vector<uint16_t> order;
  const size_t boneCount = UsableBoneCount(model);
  if (boneCount == 0) return order;
  const TBoneChildren children = FindBoneChildren(model);

  std::vector<uint8_t> isEndVertex(65536, 0);
  for (size_t b = 0; b < boneCount; ++b) isEndVertex[model.Bones[b].EndVertex] = 1;

  // Post-order walk from every root with an explicit stack. onPath marks the bones
  // between the root and the top of the stack; a child already on it is skipped.
  struct TFrame {
    uint16_t Bone;
    uint32_t NextChild;
  };
  std::vector<TFrame> stack;
  std::vector<uint8_t> onPath(boneCount, 0);
  // A bone with two parents is applied once for each, so bones with several parents
  // level after level double the work at every level. The walk stops once it has
  // done more bone visits and vertex turns than MaxPoseWork allows, so a frame of
  // any skeleton ends quickly; a skeleton whose bones have one parent each does at
  // most one visit per bone and one turn per link.
  uint64_t links = 0;
  for (size_t b = 0; b < boneCount; ++b) links += model.Bones[b].Links(model.LinkPool).size();
  const uint64_t maxWork = MaxPoseWork(boneCount, links);
  uint64_t work = 0;
  order.reserve(boneCount);
  for (size_t root = 0; root < boneCount; ++root) {
    if (isEndVertex[model.Bones[root].StartVertex]) continue;
    stack.push_back({uint16_t(root), 0});
    onPath[root] = 1;
    while (!stack.empty()) {
      TFrame& top = stack.back();
      const std::span<const uint16_t> kids = children.Of(top.Bone);
      if (top.NextChild < kids.size()) {
        const uint16_t child = kids[top.NextChild++];
        if (!onPath[child]) {
          work += 1 + model.Bones[child].Links(model.LinkPool).size();
          if (work > maxWork) return order;
          onPath[child] = 1;
          stack.push_back({child, 0});  // `top` is not used past this point
        }
        continue;
      }
      const uint16_t done = top.Bone;
      stack.pop_back();
      order.push_back(done);
      onPath[done] = 0;
    }
  }
  return order;
}

void ComputePose(SkinnedMesh& model) {
  const size_t vertexCount = UsableVertexCount(model);
  model.PosedVertices.assign(model.Vertices.begin(), model.Vertices.begin() + vertexCount);
  for (const uint16_t bone : PoseOrder(model)) RotateBone(model, bone);
}

namespace {

using TLanes = TPoseCache::TBlock;
using TTurnBlocks = void (*)(TLanes*, size_t, const TVec3&, const TPlaneTurns&);

// One bone's turn on `count` blocks of four vertices; each vertex takes the
// planes in their order y-z, x-z, x-y. Every lane takes the operations of
// TurnInPlane (the same IEEE double operations, rounded to float after each
// plane; no fused multiply-add), so the bits are the same whichever of these runs.
void TurnBlocksOneByOne(TLanes* blocks, size_t count, const TVec3& pivot, const TPlaneTurns& t) {
  for (size_t i = 0; i < count; ++i)
    for (int l = 0; l < 4; ++l) {
      TVec3 p{blocks[i].X[l], blocks[i].Y[l], blocks[i].Z[l]};
      Turn(p, pivot, t);
      blocks[i].X[l] = p.x, blocks[i].Y[l] = p.y, blocks[i].Z[l] = p.z;
    }
}

#if defined(__x86_64__)

// A pair on the axis keeps both coordinates: its doubles are the floats it had,
// so they convert back unchanged.
__attribute__((target("avx2"))) inline void TurnLanesAvx(__m128& u, __m128& v, __m256d pu, __m256d pv,
                                                         __m256d c, __m256d s) {
  const __m256d ud = _mm256_cvtps_pd(u), vd = _mm256_cvtps_pd(v);
  const __m256d du = _mm256_sub_pd(ud, pu), dv = _mm256_sub_pd(vd, pv);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d keep = _mm256_and_pd(_mm256_cmp_pd(du, zero, _CMP_EQ_OQ), _mm256_cmp_pd(dv, zero, _CMP_EQ_OQ));
  const __m256d nu = _mm256_add_pd(pu, _mm256_sub_pd(_mm256_mul_pd(du, c), _mm256_mul_pd(dv, s)));
  const __m256d nv = _mm256_add_pd(pv, _mm256_add_pd(_mm256_mul_pd(du, s), _mm256_mul_pd(dv, c)));
  u = _mm256_cvtpd_ps(_mm256_blendv_pd(nu, ud, keep));
  v = _mm256_cvtpd_ps(_mm256_blendv_pd(nv, vd, keep));
}

__attribute__((target("avx2"))) void TurnBlocksAvx(TLanes* blocks, size_t count, const TVec3& pivot,
                                                   const TPlaneTurns& t) {
  const __m256d px = _mm256_set1_pd(pivot.x), py = _mm256_set1_pd(pivot.y), pz = _mm256_set1_pd(pivot.z);
  const __m256d c1 = _mm256_set1_pd(t.C1), s1 = _mm256_set1_pd(t.S1);
  const __m256d c2 = _mm256_set1_pd(t.C2), s2 = _mm256_set1_pd(t.S2);
  const __m256d c3 = _mm256_set1_pd(t.C3), s3 = _mm256_set1_pd(t.S3);
  const unsigned planes = t.Planes;
  // two blocks a step: their turns are independent, which keeps more of them in flight
  size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    __m128 x0 = _mm_loadu_ps(blocks[i].X), y0 = _mm_loadu_ps(blocks[i].Y), z0 = _mm_loadu_ps(blocks[i].Z);
    __m128 x1 = _mm_loadu_ps(blocks[i + 1].X), y1 = _mm_loadu_ps(blocks[i + 1].Y), z1 = _mm_loadu_ps(blocks[i + 1].Z);
    if (planes & 1) TurnLanesAvx(y0, z0, py, pz, c1, s1), TurnLanesAvx(y1, z1, py, pz, c1, s1);
    if (planes & 2) TurnLanesAvx(x0, z0, px, pz, c2, s2), TurnLanesAvx(x1, z1, px, pz, c2, s2);
    if (planes & 4) TurnLanesAvx(x0, y0, px, py, c3, s3), TurnLanesAvx(x1, y1, px, py, c3, s3);
    _mm_storeu_ps(blocks[i].X, x0), _mm_storeu_ps(blocks[i].Y, y0), _mm_storeu_ps(blocks[i].Z, z0);
    _mm_storeu_ps(blocks[i + 1].X, x1), _mm_storeu_ps(blocks[i + 1].Y, y1), _mm_storeu_ps(blocks[i + 1].Z, z1);
  }
  if (i < count) {
    __m128 x = _mm_loadu_ps(blocks[i].X), y = _mm_loadu_ps(blocks[i].Y), z = _mm_loadu_ps(blocks[i].Z);
    if (planes & 1) TurnLanesAvx(y, z, py, pz, c1, s1);
    if (planes & 2) TurnLanesAvx(x, z, px, pz, c2, s2);
    if (planes & 4) TurnLanesAvx(x, y, px, py, c3, s3);
    _mm_storeu_ps(blocks[i].X, x), _mm_storeu_ps(blocks[i].Y, y), _mm_storeu_ps(blocks[i].Z, z);
  }
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

TTurnBlocks ChooseTurnBlocks(TPoseLanes lanes) {
  static const bool avx2 = HasAvx2();
  return lanes == TPoseLanes::kBest && avx2 ? TurnBlocksAvx : TurnBlocksOneByOne;
}

#else

TTurnBlocks ChooseTurnBlocks(TPoseLanes) { return TurnBlocksOneByOne; }

#endif

uint64_t HashOf(std::span<const uint16_t> bones) {
  uint64_t h = 1469598103934665603ull;
  for (const uint16_t b : bones) h = (h ^ b) * 1099511628211ull;
  return h ^ bones.size();
}

}  // namespace

void TPoseCache::Build(const SkinnedMesh& model) {
  vertexCount_ = UsableVertexCount(model);
  order_ = PoseOrder(model);
  const size_t boneCount = UsableBoneCount(model);
  turning_.assign(boneCount, 0);
  changed_.assign(boneCount, 0);

  // Each vertex's bones in the order's sequence: count them per vertex, then
  // place them, walking the order the same way both times.
  std::vector<size_t> firstTurn(vertexCount_ + 1, 0);
  for (const uint16_t b : order_) {
    const TBone& bone = model.Bones[b];
    if (!CanTurn(model, bone)) continue;
    for (const uint16_t link : bone.Links(model.LinkPool))
      if (link < vertexCount_) ++firstTurn[link + 1u], turning_[b] = 1;
  }
  for (size_t v = 0; v < vertexCount_; ++v) firstTurn[v + 1] += firstTurn[v];
  std::vector<uint16_t> turnBones(firstTurn[vertexCount_]);
  {
    std::vector<size_t> next(firstTurn.begin(), firstTurn.end() - 1);
    for (const uint16_t b : order_) {
      if (!turning_[b]) continue;
      for (const uint16_t link : model.Bones[b].Links(model.LinkPool))
        if (link < vertexCount_) turnBones[next[link]++] = b;
    }
  }
  auto bonesOf = [&](size_t v) {
    return std::span<const uint16_t>(turnBones).subspan(firstTurn[v], firstTurn[v + 1] - firstTurn[v]);
  };

  // Groups of equal sequences, found through an open-addressed table of hashes.
  groups_.clear();
  groupBones_.clear();
  untouched_.clear();
  std::vector<uint64_t> groupHash;
  std::vector<uint32_t> groupOf(vertexCount_);
  size_t slots = 16;
  while (slots < 2 * vertexCount_) slots *= 2;
  std::vector<uint32_t> table(slots, 0);  // group index + 1, 0 for an empty slot
  for (size_t v = 0; v < vertexCount_; ++v) {
    const std::span<const uint16_t> bones = bonesOf(v);
    if (bones.empty()) {
      untouched_.push_back(uint16_t(v));
      continue;
    }
    const uint64_t h = HashOf(bones);
    size_t slot = h & (slots - 1);
    for (;; slot = (slot + 1) & (slots - 1)) {
      if (table[slot] == 0) {
        table[slot] = uint32_t(groups_.size() + 1);
        groups_.push_back({groupBones_.size(), groupBones_.size() + bones.size(), 0, 0, 0});
        groupBones_.insert(groupBones_.end(), bones.begin(), bones.end());
        groupHash.push_back(h);
        break;
      }
      const TGroup& g = groups_[table[slot] - 1];
      if (groupHash[table[slot] - 1] == h &&
          std::equal(bones.begin(), bones.end(), groupBones_.begin() + g.BoneBegin,
                     groupBones_.begin() + g.BoneEnd))
        break;
    }
    groupOf[v] = table[slot] - 1;
    ++groups_[groupOf[v]].MemberEnd;  // counted here, made an end below
  }

  // Members in vertex order within each group, rest positions in blocks of four.
  size_t members = 0, blocks = 0, mostBlocks = 0;
  for (TGroup& g : groups_) {
    const size_t count = g.MemberEnd;
    g.MemberBegin = g.MemberEnd = members;
    g.BlockBegin = blocks;
    members += count;
    blocks += (count + 3) / 4;
    mostBlocks = std::max(mostBlocks, (count + 3) / 4);
  }
  members_.resize(members);
  for (size_t v = 0; v < vertexCount_; ++v)
    if (!bonesOf(v).empty()) members_[groups_[groupOf[v]].MemberEnd++] = uint16_t(v);
  restBlocks_.assign(blocks, TBlock{});
  for (const TGroup& g : groups_) {
    const size_t count = g.MemberEnd - g.MemberBegin;
    for (size_t i = 0; i < (count + 3) / 4 * 4; ++i) {
      // padding lanes repeat the first member; their results are never stored
      const TVec3& p = model.Vertices[members_[g.MemberBegin + (i < count ? i : 0)]];
      TBlock& block = restBlocks_[g.BlockBegin + i / 4];
      block.X[i % 4] = p.x, block.Y[i % 4] = p.y, block.Z[i % 4] = p.z;
    }
  }
  work_.resize(mostBlocks);

  turns_.assign(boneCount, TBoneTurn{});
  lastAngles_.assign(boneCount, TBoneAngles{});
  for (size_t b = 0; b < boneCount; ++b) {
    lastAngles_[b] = AnglesOf(model, b);
    if (turning_[b]) turns_[b] = {PlaneTurnsOf(lastAngles_[b]), model.SkelVertices[model.Bones[b].StartVertex]};
  }
  built_ = true;
}

bool TPoseCache::UpdateTurns(const SkinnedMesh& model) {
  const size_t boneCount = lastAngles_.size();
  if (boneCount == 0) return false;  // no bone, no turn (and no table to compare)
  if (model.BoneAngles.size() >= boneCount &&
      std::memcmp(model.BoneAngles.data(), lastAngles_.data(), boneCount * sizeof(TBoneAngles)) == 0)
    return false;
  bool any = false;
  for (size_t b = 0; b < boneCount; ++b) {
    const TBoneAngles angles = AnglesOf(model, b);
    if (SameBits(angles, lastAngles_[b])) continue;
    lastAngles_[b] = angles;
    if (!turning_[b]) continue;
    turns_[b].Turns = PlaneTurnsOf(angles);
    changed_[b] = 1;
    any = true;
  }
  return any;
}

void TPoseCache::PoseGroup(const TGroup& group, TVec3* posed) {
  const size_t count = group.MemberEnd - group.MemberBegin, blocks = (count + 3) / 4;
  std::copy_n(restBlocks_.begin() + group.BlockBegin, blocks, work_.begin());
  const TTurnBlocks turnBlocks = ChooseTurnBlocks(lanes_);
  for (size_t k = group.BoneBegin; k < group.BoneEnd; ++k) {
    const TBoneTurn& turn = turns_[groupBones_[k]];
    if (turn.Turns.Planes != 0) turnBlocks(work_.data(), blocks, turn.Pivot, turn.Turns);
  }
  for (size_t i = 0; i < count; ++i) {
    const TBlock& block = work_[i / 4];
    posed[members_[group.MemberBegin + i]] = {block.X[i % 4], block.Y[i % 4], block.Z[i % 4]};
  }
}

bool TPoseCache::Pose(SkinnedMesh& model) {
  const bool fresh = !built_ || model.PosedVertices.size() != vertexCount_;
  if (!built_) Build(model);
  else if (!UpdateTurns(model) && !fresh) return false;

  model.PosedVertices.resize(vertexCount_);
  TVec3* posed = model.PosedVertices.data();
  if (fresh)
    for (const uint16_t v : untouched_) posed[v] = model.Vertices[v];
  for (const TGroup& group : groups_) {
    bool redo = fresh;
    for (size_t k = group.BoneBegin; k < group.BoneEnd && !redo; ++k) redo = changed_[groupBones_[k]];
    if (redo) PoseGroup(group, posed);
  }
  std::fill(changed_.begin(), changed_.end(), uint8_t{0});
  return true;
}
