#include "rig/PosedSkeleton.h"

#include <algorithm>

#include "rig/PoseSteps.h"

using namespace posesteps;

namespace {

using TAffine = TPosedSkeleton::TAffine;

// a after b: x -> a(b(x))
TAffine After(const TAffine& a, const TAffine& b) {
  TAffine c;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k)
      c.M[3 * r + k] = a.M[3 * r] * b.M[k] + a.M[3 * r + 1] * b.M[3 + k] + a.M[3 * r + 2] * b.M[6 + k];
    c.T[r] = a.M[3 * r] * b.T[0] + a.M[3 * r + 1] * b.T[1] + a.M[3 * r + 2] * b.T[2] + a.T[r];
  }
  return c;
}

// The three plane turns of a bone about its pivot as one map; the planes come
// in the pose's order (y-z, x-z, x-y), each turning as TurnInPlane does.
TAffine BoneTurn(const TPlaneTurns& t, const TVec3& pivot) {
  TAffine a;
  if (t.Planes == 0) return a;
  // column j: the turned unit vector j
  for (int j = 0; j < 3; ++j) {
    double v[3] = {0, 0, 0};
    v[j] = 1;
    auto turn = [](double& u, double& w, double c, double s) {
      const double u0 = u;
      u = u0 * c - w * s;
      w = u0 * s + w * c;
    };
    if (t.Planes & 1) turn(v[1], v[2], t.C1, t.S1);
    if (t.Planes & 2) turn(v[0], v[2], t.C2, t.S2);
    if (t.Planes & 4) turn(v[0], v[1], t.C3, t.S3);
    for (int r = 0; r < 3; ++r) a.M[3 * r + j] = v[r];
  }
  const double p[3] = {pivot.x, pivot.y, pivot.z};
  for (int r = 0; r < 3; ++r) a.T[r] = p[r] - (a.M[3 * r] * p[0] + a.M[3 * r + 1] * p[1] + a.M[3 * r + 2] * p[2]);
  return a;
}

}  // namespace

void TPosedSkeleton::Build(const TRig& rig) {
  const size_t n = UsableBoneCount(rig);
  const std::span<const TVec3> skel = rig.Skeleton.UsedSkelVertices();
  const size_t vertexCount = skel.size();
  boneCount_ = n;
  rest_.assign(skel.begin(), skel.end());

  // the two lowest-numbered bones ending at each vertex
  carrier_.assign(vertexCount, kNone);
  std::vector<uint16_t> second(vertexCount, kNone);
  for (size_t b = 0; b < n; ++b) {
    const uint16_t end = rig.Skeleton.Bones[b].EndVertex;
    if (end >= vertexCount) continue;
    if (carrier_[end] == kNone) carrier_[end] = uint16_t(b);
    else if (second[end] == kNone) second[end] = uint16_t(b);
  }
  parent_.assign(n, kNone);
  pivots_.assign(n, TVec3{});
  applied_.assign(n, 0);
  for (const uint16_t b : PoseOrder(rig)) applied_[b] = 1;
  for (size_t b = 0; b < n; ++b) {
    const uint16_t start = rig.Skeleton.Bones[b].StartVertex;
    if (start >= vertexCount) {
      applied_[b] = 0;
      continue;
    }
    pivots_[b] = skel[start];
    parent_[b] = carrier_[start] != b ? carrier_[start] : second[start];
  }

  // Each bone after its parent: walk up from every bone not placed yet until a
  // placed bone, a root or a bone of this walk (a ring), then place the walk
  // from the top down.
  steps_.clear();
  ringBegin_.assign(1, 0);
  ringBones_.clear();
  std::vector<uint8_t> state(n, 0);  // 0 not yet, 1 on the walk, 2 placed
  std::vector<uint16_t> walk;
  for (size_t first = 0; first < n; ++first) {
    if (state[first] != 0) continue;
    walk.clear();
    uint16_t b = uint16_t(first);
    while (b != kNone && state[b] == 0) {
      state[b] = 1;
      walk.push_back(b);
      b = parent_[b];
    }
    if (b != kNone && state[b] == 1) {
      // the walk came round to b: b and the bones after it form a ring
      const size_t ringStart = size_t(std::find(walk.begin(), walk.end(), b) - walk.begin());
      steps_.push_back(kRingBase + uint32_t(ringBegin_.size() - 1));
      for (size_t k = ringStart; k < walk.size(); ++k) {
        ringBones_.push_back(walk[k]);
        state[walk[k]] = 2;
      }
      ringBegin_.push_back(uint32_t(ringBones_.size()));
      walk.resize(ringStart);
    }
    for (size_t k = walk.size(); k-- > 0;) {
      steps_.push_back(walk[k]);
      state[walk[k]] = 2;
    }
  }

  angles_.assign(n, TBoneAngles{});
  turns_.assign(n, TAffine{});
  chains_.assign(n, TAffine{});
  vertices_ = rest_;
  built_ = true;
}

void TPosedSkeleton::Compose() {
  for (const uint32_t step : steps_) {
    if (step < kRingBase) {
      const uint16_t parent = parent_[step];
      if (parent != kNone && moved_[parent]) moved_[step] = 1;
      if (!moved_[step]) continue;
      chains_[step] = parent == kNone ? turns_[step] : After(chains_[parent], turns_[step]);
      continue;
    }
    // Bone i of a ring of L follows the turns of bones i, i+1, .., L-1, 0, .., i-1:
    // the ones from i to the last, then the ones before i.
    const uint32_t ring = step - kRingBase;
    const std::span<const uint16_t> bones =
        std::span<const uint16_t>(ringBones_).subspan(ringBegin_[ring], ringBegin_[ring + 1] - ringBegin_[ring]);
    // a ring's bones are each other's parents: all of them move with any one
    if (std::none_of(bones.begin(), bones.end(), [&](uint16_t b) { return moved_[b] != 0; })) continue;
    for (const uint16_t b : bones) moved_[b] = 1;
    TAffine fromHere;  // bones i .. L-1
    for (size_t i = bones.size(); i-- > 0;) {
      fromHere = After(fromHere, turns_[bones[i]]);
      chains_[bones[i]] = fromHere;
    }
    TAffine before;  // bones 0 .. i-1
    for (const uint16_t b : bones) {
      chains_[b] = After(before, chains_[b]);
      before = After(turns_[b], before);
    }
  }
  for (size_t v = 0; v < rest_.size(); ++v) {
    const uint16_t b = carrier_[v];
    if (b == kNone || !moved_[b]) continue;  // at rest since Build, or as it was
    const TAffine& a = chains_[b];
    const double p[3] = {rest_[v].x, rest_[v].y, rest_[v].z};
    double q[3];
    for (int r = 0; r < 3; ++r) q[r] = a.M[3 * r] * p[0] + a.M[3 * r + 1] * p[1] + a.M[3 * r + 2] * p[2] + a.T[r];
    vertices_[v] = {float(q[0]), float(q[1]), float(q[2])};
  }
}

bool TPosedSkeleton::Pose(const TRig& rig, const TRigPose& pose) {
  const bool fresh = !built_;
  if (fresh) Build(rig);
  std::vector<uint16_t> changed;
  std::vector<TBoneAngles> angles;
  for (size_t b = 0; b < boneCount_; ++b) {
    if (!applied_[b]) continue;
    const TBoneAngles a = AnglesOf(pose, b);
    if (!fresh && SameBits(a, angles_[b])) continue;
    changed.push_back(uint16_t(b));
    angles.push_back(a);
  }
  if (changed.empty() && !fresh) return false;
  std::vector<TPlaneTurns> turns(changed.size());
  PlaneTurnsOf(angles.data(), angles.size(), turns.data());
  moved_.assign(boneCount_, fresh ? 1 : 0);
  for (size_t k = 0; k < changed.size(); ++k) {
    const uint16_t b = changed[k];
    angles_[b] = angles[k];
    turns_[b] = BoneTurn(turns[k], pivots_[b]);
    moved_[b] = 1;
  }
  Compose();
  return true;
}

std::vector<TVec3> PosedSkelVertices(const TRig& rig, const TRigPose& pose) {
  TPosedSkeleton posed;
  posed.Pose(rig, pose);
  return {posed.Vertices().begin(), posed.Vertices().end()};
}
