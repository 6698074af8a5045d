#include "rig/PoseCache.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "rig/PoseSteps.h"
#include "rig/SinCos.h"

using namespace posesteps;

namespace {

using TLanes = TPoseCache::TBlock;
using TBoneTurn = TPoseCache::TBoneTurn;
using TPivot = TPoseCache::TPivot;

// One vertex through its bones, each bone's planes in their order y-z, x-z, x-y,
// with TurnInPlane: the operations of RotateBone.
inline void TurnVertex(TVec3& p, const uint16_t* bones, size_t count, const TBoneTurn* turns,
                       const TPivot* pivots) {
  for (size_t k = 0; k < count; ++k) {
    const TBoneTurn& t = turns[bones[k]];
    const TPivot& q = pivots[bones[k]];
    const unsigned planes = t.Planes;
    if (planes & 1) TurnInPlane(p.y, p.z, q.Y, q.Z, t.C1, t.S1);
    if (planes & 2) TurnInPlane(p.x, p.z, q.X, q.Z, t.C2, t.S2);
    if (planes & 4) TurnInPlane(p.x, p.y, q.X, q.Y, t.C3, t.S3);
  }
}

// Turns the first `lanes` lanes of the rest blocks from `rest` on (the members;
// the last block padded) through the bones and stores them at the members in
// posed; `work` holds the blocks between bones.
using TTurnBlocks = void (*)(const TLanes* rest, size_t lanes, const uint16_t* bones, size_t boneCount,
                             const TBoneTurn* turns, const TPivot* pivots, const uint16_t* members,
                             TVec3* posed, TLanes* work);

#if defined(__x86_64__)

// Every lane takes the operations of TurnInPlane (the same IEEE double operations,
// rounded to float after each plane; no fused multiply-add), so the bits are those
// of the vertex turned alone. A lane in `off` (all bits set) does not turn in this
// plane, and neither does a pair on the axis; both keep their coordinates (their
// doubles are the floats they had, so they convert back unchanged).
__attribute__((target("avx2"))) inline void TurnLanesAvx(__m128& u, __m128& v, __m256d pu, __m256d pv, __m256d c,
                                                         __m256d s, __m256d off = _mm256_setzero_pd()) {
  const __m256d ud = _mm256_cvtps_pd(u), vd = _mm256_cvtps_pd(v);
  const __m256d du = _mm256_sub_pd(ud, pu), dv = _mm256_sub_pd(vd, pv);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d keep = _mm256_or_pd(
      off, _mm256_and_pd(_mm256_cmp_pd(du, zero, _CMP_EQ_OQ), _mm256_cmp_pd(dv, zero, _CMP_EQ_OQ)));
  const __m256d nu = _mm256_add_pd(pu, _mm256_sub_pd(_mm256_mul_pd(du, c), _mm256_mul_pd(dv, s)));
  const __m256d nv = _mm256_add_pd(pv, _mm256_add_pd(_mm256_mul_pd(du, s), _mm256_mul_pd(dv, c)));
  u = _mm256_cvtpd_ps(_mm256_blendv_pd(nu, ud, keep));
  v = _mm256_cvtpd_ps(_mm256_blendv_pd(nv, vd, keep));
}

// Four lanes to their vertices: lane l of x, y, z to posed[members[l]], l < lanes.
__attribute__((target("avx2"))) inline void StoreLanes(__m128 x, __m128 y, __m128 z, const uint16_t* members,
                                                       size_t lanes, TVec3* posed) {
  const __m128 xy01 = _mm_unpacklo_ps(x, y), xy23 = _mm_unpackhi_ps(x, y);  // x0 y0 x1 y1, x2 y2 x3 y3
  float zs[4];
  _mm_storeu_ps(zs, z);
  _mm_storel_pi(reinterpret_cast<__m64*>(&posed[members[0]].x), xy01);
  posed[members[0]].z = zs[0];
  if (lanes > 1) _mm_storeh_pi(reinterpret_cast<__m64*>(&posed[members[1]].x), xy01), posed[members[1]].z = zs[1];
  if (lanes > 2) _mm_storel_pi(reinterpret_cast<__m64*>(&posed[members[2]].x), xy23), posed[members[2]].z = zs[2];
  if (lanes > 3) _mm_storeh_pi(reinterpret_cast<__m64*>(&posed[members[3]].x), xy23), posed[members[3]].z = zs[3];
}

// Bone after bone over all the blocks, whose turns are independent and so keep
// many of them in flight; the last bone's turn stores its lanes at the members.
__attribute__((target("avx2"))) void TurnBlocksAvx(const TLanes* rest, size_t lanes, const uint16_t* bones,
                                                   size_t boneCount, const TBoneTurn* turns,
                                                   const TPivot* pivots, const uint16_t* members, TVec3* posed,
                                                   TLanes* work) {
  const size_t count = (lanes + 3) / 4;
  size_t last = boneCount;  // the last bone that turns anything
  for (size_t k = boneCount; k-- > 0;)
    if (turns[bones[k]].Planes != 0) {
      last = k;
      break;
    }
  const TLanes* from = rest;
  for (size_t k = 0; k <= last; ++k) {
    if (k == boneCount) {  // no bone turns anything: the rest positions
      for (size_t i = 0; i < count; ++i)
        StoreLanes(_mm_load_ps(rest[i].X), _mm_load_ps(rest[i].Y), _mm_load_ps(rest[i].Z), members + 4 * i,
                   std::min<size_t>(4, lanes - 4 * i), posed);
      break;
    }
    const TBoneTurn& t = turns[bones[k]];
    const unsigned planes = t.Planes;
    if (planes == 0) continue;
    const TPivot& q = pivots[bones[k]];
    const __m256d px = _mm256_set1_pd(q.X), py = _mm256_set1_pd(q.Y), pz = _mm256_set1_pd(q.Z);
    const __m256d c1 = _mm256_set1_pd(t.C1), s1 = _mm256_set1_pd(t.S1);
    const __m256d c2 = _mm256_set1_pd(t.C2), s2 = _mm256_set1_pd(t.S2);
    const __m256d c3 = _mm256_set1_pd(t.C3), s3 = _mm256_set1_pd(t.S3);
    for (size_t i = 0; i < count; ++i) {
      __m128 x = _mm_load_ps(from[i].X), y = _mm_load_ps(from[i].Y), z = _mm_load_ps(from[i].Z);
      if (planes & 1) TurnLanesAvx(y, z, py, pz, c1, s1);
      if (planes & 2) TurnLanesAvx(x, z, px, pz, c2, s2);
      if (planes & 4) TurnLanesAvx(x, y, px, py, c3, s3);
      if (k == last) StoreLanes(x, y, z, members + 4 * i, std::min<size_t>(4, lanes - 4 * i), posed);
      else _mm_store_ps(work[i].X, x), _mm_store_ps(work[i].Y, y), _mm_store_ps(work[i].Z, z);
    }
    from = work;
  }
}

// a x + b y + c z + d, rounded to float
__attribute__((target("avx2"))) inline __m128 MapRow(__m256d x, __m256d y, __m256d z, __m256d a, __m256d b,
                                                     __m256d c, __m256d d) {
  return _mm256_cvtpd_ps(
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, x), _mm256_mul_pd(b, y)), _mm256_add_pd(_mm256_mul_pd(c, z), d)));
}

// The first `lanes` lanes of the rest blocks from `rest` on through one affine
// map (rows of m: x, y, z, each three factors and an offset), stored at the
// members in posed.
__attribute__((target("avx2"))) void MapBlocksAvx(const TLanes* rest, size_t lanes, const double* m,
                                                  const uint16_t* members, TVec3* posed) {
  const __m256d m00 = _mm256_set1_pd(m[0]), m01 = _mm256_set1_pd(m[1]), m02 = _mm256_set1_pd(m[2]);
  const __m256d m03 = _mm256_set1_pd(m[3]), m10 = _mm256_set1_pd(m[4]), m11 = _mm256_set1_pd(m[5]);
  const __m256d m12 = _mm256_set1_pd(m[6]), m13 = _mm256_set1_pd(m[7]), m20 = _mm256_set1_pd(m[8]);
  const __m256d m21 = _mm256_set1_pd(m[9]), m22 = _mm256_set1_pd(m[10]), m23 = _mm256_set1_pd(m[11]);
  const size_t count = (lanes + 3) / 4;
  for (size_t i = 0; i < count; ++i) {
    const __m256d x = _mm256_cvtps_pd(_mm_load_ps(rest[i].X));
    const __m256d y = _mm256_cvtps_pd(_mm_load_ps(rest[i].Y));
    const __m256d z = _mm256_cvtps_pd(_mm_load_ps(rest[i].Z));
    StoreLanes(MapRow(x, y, z, m00, m01, m02, m03), MapRow(x, y, z, m10, m11, m12, m13),
               MapRow(x, y, z, m20, m21, m22, m23), members + 4 * i, std::min<size_t>(4, lanes - 4 * i), posed);
  }
}

// All bits set in the lanes whose planes lack `bit`.
__attribute__((target("avx2"))) inline __m256d PlaneOff(__m128i planes, int bit) {
  const __m128i off = _mm_cmpeq_epi32(_mm_and_si128(planes, _mm_set1_epi32(bit)), _mm_setzero_si128());
  return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(off));
}

// The mixed blocks of a slice that `redo` picks, each lane through its bones,
// turn k of every lane at once.
template <class TRedo>
__attribute__((target("avx2"))) void TurnMixedAvx(const TPoseCache::TMixedBlock* blocks,
                                                  const TPoseCache::TBlock* rest, size_t count, const TRedo& redo,
                                                  const uint16_t* groupBones, const TBoneTurn* turns,
                                                  const TPivot* pivots, TVec3* posed) {
  for (size_t i = 0; i < count; ++i) {
    const TPoseCache::TMixedBlock& block = blocks[i];
    if (!redo(block)) continue;
    __m128 x = _mm_load_ps(rest[i].X), y = _mm_load_ps(rest[i].Y), z = _mm_load_ps(rest[i].Z);
    const uint16_t *b0 = groupBones + block.Bones[0], *b1 = groupBones + block.Bones[1];
    const uint16_t *b2 = groupBones + block.Bones[2], *b3 = groupBones + block.Bones[3];
    for (uint32_t k = 0; k < block.Length; ++k) {
      const TBoneTurn &t0 = turns[b0[k]], &t1 = turns[b1[k]], &t2 = turns[b2[k]], &t3 = turns[b3[k]];
      const unsigned any = t0.Planes | t1.Planes | t2.Planes | t3.Planes;
      if (any == 0) continue;
      __m128 r0 = _mm_load_ps(&t0.C1), r1 = _mm_load_ps(&t1.C1), r2 = _mm_load_ps(&t2.C1), r3 = _mm_load_ps(&t3.C1);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);  // C1, S1, C2, S2
      __m128 e0 = _mm_load_ps(&t0.C3), e1 = _mm_load_ps(&t1.C3), e2 = _mm_load_ps(&t2.C3), e3 = _mm_load_ps(&t3.C3);
      _MM_TRANSPOSE4_PS(e0, e1, e2, e3);  // C3, S3, the planes' bits
      const TPivot &q0 = pivots[b0[k]], &q1 = pivots[b1[k]], &q2 = pivots[b2[k]], &q3 = pivots[b3[k]];
      __m128 p0 = _mm_load_ps(&q0.X), p1 = _mm_load_ps(&q1.X), p2 = _mm_load_ps(&q2.X), p3 = _mm_load_ps(&q3.X);
      _MM_TRANSPOSE4_PS(p0, p1, p2, p3);  // X, Y, Z
      const __m256d c1 = _mm256_cvtps_pd(r0), s1 = _mm256_cvtps_pd(r1);
      const __m256d c2 = _mm256_cvtps_pd(r2), s2 = _mm256_cvtps_pd(r3);
      const __m256d c3 = _mm256_cvtps_pd(e0), s3 = _mm256_cvtps_pd(e1);
      const __m256d px = _mm256_cvtps_pd(p0), py = _mm256_cvtps_pd(p1), pz = _mm256_cvtps_pd(p2);
      const __m128i planes = _mm_castps_si128(e2);
      if (any & 1) TurnLanesAvx(y, z, py, pz, c1, s1, PlaneOff(planes, 1));
      if (any & 2) TurnLanesAvx(x, z, px, pz, c2, s2, PlaneOff(planes, 2));
      if (any & 4) TurnLanesAvx(x, y, px, py, c3, s3, PlaneOff(planes, 4));
    }
    StoreLanes(x, y, z, block.Members, block.Lanes, posed);
  }
}

const TBoneAngles kNoTurn{};

// A bone's three angles as lanes 0 to 2 (lane 3 zero), read without going past them.
__attribute__((target("avx2"))) inline __m128i LoadAngles(const TBoneAngles& a) {
  static_assert(sizeof(TBoneAngles) == 3 * sizeof(float));
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&a)),
                            _mm_castps_si128(_mm_load_ss(&a.Angle3)));
}

__attribute__((target("avx2"))) inline void StoreAngles(__m128i lanes, TBoneAngles& a) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&a), lanes);
  _mm_store_ss(&a.Angle3, _mm_castsi128_ps(_mm_unpackhi_epi64(lanes, lanes)));
}

// The solo blocks from `blocks` on (with their rest positions and pivots):
// those with a bone whose angles changed their bits (every block when `fresh`)
// are turned, the angles of their bones in `last` made the pose's. The lanes'
// angles go to SinCosBatch in the order the turns take them, a block's 12
// angles plane by plane, so the sines and cosines load as lanes. Every lane
// takes the operations of TurnMixedAvx with the same floats, so the bits are
// those of the vertex turned alone. Returns true when some angle changed.
__attribute__((target("avx2"))) bool TurnSolosAvx(const TPoseCache::TSoloBlock* blocks,
                                                  const TPoseCache::TBlock* rest, const TPoseCache::TBlock* pivots,
                                                  size_t count, const TBoneAngles* angles, size_t known,
                                                  TBoneAngles* last, bool fresh, TVec3* posed) {
  constexpr size_t kPiece = 64;  // blocks whose angles go to SinCosBatch at once
  alignas(16) float in[12 * kPiece], sines[12 * kPiece], cosines[12 * kPiece];
  uint32_t picked[kPiece];
  bool any = false;
  for (size_t first = 0; first < count; first += kPiece) {
    const size_t end = std::min(count, first + kPiece);
    size_t n = 0;
    for (size_t i = first; i < end; ++i) {
      const TPoseCache::TSoloBlock& block = blocks[i];
      __m128i a[4];
      __m128i same = _mm_set1_epi32(-1);
      for (size_t l = 0; l < 4; ++l) {
        const uint16_t b = block.Bones[l];
        a[l] = LoadAngles(b < known ? angles[b] : kNoTurn);
        same = _mm_and_si128(same, _mm_cmpeq_epi32(a[l], LoadAngles(last[b])));
      }
      // bit for bit, as SameBits compares (a padding lane repeats lane 0)
      const bool changed = _mm_movemask_epi8(same) != 0xffff;
      for (size_t l = 0; l < 4; ++l) StoreAngles(a[l], last[block.Bones[l]]);
      __m128 a1 = _mm_castsi128_ps(a[0]), a2 = _mm_castsi128_ps(a[1]);
      __m128 a3 = _mm_castsi128_ps(a[2]), a4 = _mm_castsi128_ps(a[3]);
      _MM_TRANSPOSE4_PS(a1, a2, a3, a4);  // the lanes' Angle1, Angle2, Angle3
      float* to = in + 12 * n;  // kept only when the block is picked
      _mm_store_ps(to, a1), _mm_store_ps(to + 4, a2), _mm_store_ps(to + 8, a3);
      any = any || changed;
      picked[n] = uint32_t(i);
      n += changed || fresh;
    }
    if (n == 0) continue;
    SinCosBatch(std::span<const float>(in, 12 * n), std::span<float>(sines, 12 * n),
                std::span<float>(cosines, 12 * n));
    const __m128 zero = _mm_setzero_ps();
    for (size_t j = 0; j < n; ++j) {
      const size_t i = picked[j];
      const float *a = in + 12 * j, *s = sines + 12 * j, *c = cosines + 12 * j;
      __m128 x = _mm_load_ps(rest[i].X), y = _mm_load_ps(rest[i].Y), z = _mm_load_ps(rest[i].Z);
      const __m256d px = _mm256_cvtps_pd(_mm_load_ps(pivots[i].X));
      const __m256d py = _mm256_cvtps_pd(_mm_load_ps(pivots[i].Y));
      const __m256d pz = _mm256_cvtps_pd(_mm_load_ps(pivots[i].Z));
      // a plane whose angle is 0 (either sign) is left out, as PlaneTurnsOf leaves it
      for (int plane = 0; plane < 3; ++plane) {
        const __m128 off = _mm_cmpeq_ps(_mm_load_ps(a + 4 * plane), zero);
        if (_mm_movemask_ps(off) == 0xf) continue;
        const __m256d offd = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_castps_si128(off)));
        const __m256d cd = _mm256_cvtps_pd(_mm_load_ps(c + 4 * plane));
        const __m256d sd = _mm256_cvtps_pd(_mm_load_ps(s + 4 * plane));
        if (plane == 0) TurnLanesAvx(y, z, py, pz, cd, sd, offd);
        else if (plane == 1) TurnLanesAvx(x, z, px, pz, cd, sd, offd);
        else TurnLanesAvx(x, y, px, py, cd, sd, offd);
      }
      StoreLanes(x, y, z, blocks[i].Members, blocks[i].Lanes, posed);
    }
  }
  return any;
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

TTurnBlocks BlockTurner(TPoseLanes lanes) {
  static const bool avx2 = HasAvx2();
  return lanes == TPoseLanes::kBest && avx2 ? TurnBlocksAvx : nullptr;
}

#else

TTurnBlocks BlockTurner(TPoseLanes) { return nullptr; }

#endif

// The turns of bones[0 .. count-1], in that order, as one affine map m (rows
// x, y, z: three factors and an offset), each plane turn a rotation about its
// pivot composed in double. false when some turn has a cosine or sine that is
// not finite: the map would spread the NaN to coordinates a turn leaves alone,
// and to vertices on the axis, which keep theirs.
bool ComposeTurns(const uint16_t* bones, size_t count, const TBoneTurn* turns, const TPivot* pivots, double* m) {
  double a[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  auto plane = [&](int u, int v, double pu, double pv, double c, double s) {
    for (int j = 0; j < 3; ++j) {
      const double au = a[u][j], av = a[v][j];
      a[u][j] = au * c - av * s, a[v][j] = au * s + av * c;
    }
    const double du = a[u][3] - pu, dv = a[v][3] - pv;
    a[u][3] = pu + (du * c - dv * s), a[v][3] = pv + (du * s + dv * c);
  };
  for (size_t k = 0; k < count; ++k) {
    const TBoneTurn& t = turns[bones[k]];
    const unsigned planes = t.Planes;
    if (planes == 0) continue;
    if (!std::isfinite(t.C1) || !std::isfinite(t.S1) || !std::isfinite(t.C2) || !std::isfinite(t.S2) ||
        !std::isfinite(t.C3) || !std::isfinite(t.S3))
      return false;
    const TPivot& q = pivots[bones[k]];
    if (planes & 1) plane(1, 2, q.Y, q.Z, t.C1, t.S1);
    if (planes & 2) plane(0, 2, q.X, q.Z, t.C2, t.S2);
    if (planes & 4) plane(0, 1, q.X, q.Y, t.C3, t.S3);
  }
  std::memcpy(m, a, sizeof a);
  return true;
}

uint64_t HashOf(std::span<const uint16_t> bones) {
  uint64_t h = 1469598103934665603ull;
  for (const uint16_t b : bones) h = (h ^ b) * 1099511628211ull;
  return h ^ bones.size();
}

// Bones of several slices whose cosines and sines one range recomputes before
// the slices; a range with every angle new takes some 60 us.
constexpr size_t kBonesPerRange = 1024;
// Work in a slice of vertices, counted in turns of one vertex by one bone: some
// 20 us at the least, enough to pay for handing the slice to another thread.
// A bone's new cosines and sines (one batch for many bones) cost about as much
// as kTurnsPerBone turns.
constexpr size_t kTurnsPerSlice = 12000;
constexpr size_t kTurnsPerBone = 3;
// A lane of the pool pays for its wake-up and its share of the memory with
// some kLaneWork of the pose's work; a pose of less work runs on fewer lanes
// (one below 2 kLaneWork: the calling thread wakes nobody). The work is that
// of the last pose, measured, since a frame's work is much like the last one's.
constexpr auto kLaneWork = std::chrono::microseconds(60);
// What a turn costs, for the first pose, before any was measured.
constexpr auto kTurnCost = std::chrono::nanoseconds(4);

}  // namespace

void TPoseCache::Build(const TRig& rig, const TRigPose& pose) {
  vertexCount_ = UsableVertexCount(rig);
  order_ = PoseOrder(rig);
  const size_t boneCount = UsableBoneCount(rig);
  turning_.assign(boneCount, 0);
  changed_.assign(boneCount, 0);

  // Each vertex's bones in the order's sequence: count them per vertex, then
  // place them, walking the order the same way both times.
  std::vector<size_t> firstTurn(vertexCount_ + 1, 0);
  for (const uint16_t b : order_) {
    const TBone& bone = rig.Skeleton.Bones[b];
    if (!CanTurn(rig, bone)) continue;
    for (const uint16_t link : LinksOf(rig, bone))
      if (link < vertexCount_) ++firstTurn[link + 1u], turning_[b] = 1;
  }
  for (size_t v = 0; v < vertexCount_; ++v) firstTurn[v + 1] += firstTurn[v];
  std::vector<uint16_t> turnBones(firstTurn[vertexCount_]);
  {
    std::vector<size_t> next(firstTurn.begin(), firstTurn.end() - 1);
    for (const uint16_t b : order_) {
      if (!turning_[b]) continue;
      for (const uint16_t link : LinksOf(rig, rig.Skeleton.Bones[b]))
        if (link < vertexCount_) turnBones[next[link]++] = b;
    }
  }
  auto bonesOf = [&](size_t v) {
    return std::span<const uint16_t>(turnBones).subspan(firstTurn[v], firstTurn[v + 1] - firstTurn[v]);
  };

  // The vertices fall into slices of consecutive vertices with about equal
  // work, a few for every thread of the pool, each slice a multiple of 16
  // vertices long (whole cache lines of PosedVertices), so that threads posing
  // different slices never write to the same line. The work of a vertex is its
  // turns, and the new turns of each bone whose first vertex it is. A pose too
  // small to pay for handing a slice to another thread is one slice.
  std::vector<size_t> workBefore(vertexCount_ + 1, 0);  // work of the vertices before v, at v + 1
  for (size_t v = 0; v < vertexCount_; ++v) workBefore[v + 1] = firstTurn[v + 1] - firstTurn[v];
  for (size_t b = 0; b < boneCount; ++b) {
    if (!turning_[b]) continue;
    const std::span<const uint16_t> links = LinksOf(rig, rig.Skeleton.Bones[b]);
    size_t first = vertexCount_;
    for (const uint16_t link : links) first = std::min<size_t>(first, link);
    workBefore[first + 1] += kTurnsPerBone;
  }
  for (size_t v = 0; v < vertexCount_; ++v) workBefore[v + 1] += workBefore[v];
  const size_t totalWork = workBefore[vertexCount_];
  lastWork_ = std::chrono::duration_cast<std::chrono::nanoseconds>(kTurnCost * totalWork);
  const size_t slices = std::clamp<size_t>(totalWork / kTurnsPerSlice, 1, 4 * size_t(pool_->Lanes()));
  std::vector<size_t> sliceEnd;
  for (size_t v = 0, s = 1; s <= slices; ++s) {
    if (s == slices) v = vertexCount_;
    else
      while (v < vertexCount_ && workBefore[v] * slices < totalWork * s) v += 16;
    sliceEnd.push_back(std::min(v, vertexCount_));
  }

  // In each slice, groups of equal sequences, found through an open-addressed
  // table of hashes.
  groups_.clear();
  groupBones_.clear();
  untouched_.clear();
  groupRanges_.assign(1, 0);
  std::vector<uint64_t> groupHash;
  std::vector<uint32_t> groupOf(vertexCount_);
  std::vector<uint32_t> table;  // group index + 1, 0 for an empty slot
  for (size_t slice = 0, sliceBegin = 0; slice < slices; sliceBegin = sliceEnd[slice++]) {
    size_t slots = 16;
    while (slots < 2 * (sliceEnd[slice] - sliceBegin)) slots *= 2;
    table.assign(slots, 0);
    for (size_t v = sliceBegin; v < sliceEnd[slice]; ++v) {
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
          groups_.push_back({groupBones_.size(), groupBones_.size() + bones.size(), 0, 0, 0, true});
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
    groupRanges_.push_back(groups_.size());
  }

  // Members in vertex order within each group; rest positions per member, and in
  // blocks of four for the groups turned four at a time.
  size_t members = 0, blocks = 0;
  for (TGroup& g : groups_) {
    const size_t count = g.MemberEnd;
    g.MemberBegin = g.MemberEnd = members;
    g.BlockBegin = blocks;
    members += count;
    if (count >= kFewMembers) blocks += (count + 3) / 4;
  }
  members_.resize(members);
  for (size_t v = 0; v < vertexCount_; ++v)
    if (!bonesOf(v).empty()) members_[groups_[groupOf[v]].MemberEnd++] = uint16_t(v);
  restMembers_.resize(members);
  for (size_t i = 0; i < members; ++i) restMembers_[i] = rig.Mesh.Vertices[members_[i]];
  for (TGroup& g : groups_)
    for (size_t i = g.MemberBegin; i < g.MemberEnd; ++i) {
      const TVec3& p = restMembers_[i];
      g.Finite = g.Finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }
  restBlocks_.assign(blocks, TBlock{});
  for (const TGroup& g : groups_) {
    const size_t count = g.MemberEnd - g.MemberBegin;
    if (count < kFewMembers) continue;
    for (size_t i = 0; i < (count + 3) / 4 * 4; ++i) {
      // padding lanes repeat the first member; their results are never stored
      const TVec3& p = restMembers_[g.MemberBegin + (i < count ? i : 0)];
      TBlock& block = restBlocks_[g.BlockBegin + i / 4];
      block.X[i % 4] = p.x, block.Y[i % 4] = p.y, block.Z[i % 4] = p.z;
    }
  }

  BuildSlices();

  turns_.assign(boneCount, TBoneTurn{});
  pivots_.assign(boneCount, TPivot{});
  lastAngles_.assign(boneCount, TBoneAngles{});
  std::vector<uint16_t> turningBones;
  for (size_t b = 0; b < boneCount; ++b) {
    lastAngles_[b] = AnglesOf(pose, b);
    if (!turning_[b]) continue;
    const TVec3 pivot = rig.Skeleton.SkelVertices[rig.Skeleton.Bones[b].StartVertex];
    pivots_[b] = TPivot{pivot.x, pivot.y, pivot.z, 0};
    turningBones.push_back(uint16_t(b));
  }
  std::vector<TBoneAngles> turningAngles(turningBones.size());
  for (size_t i = 0; i < turningBones.size(); ++i) turningAngles[i] = lastAngles_[turningBones[i]];
  NewTurns(turningBones.data(), turningAngles.data(), turningBones.size());
  soloPivots_.assign(solos_.size(), TBlock{});
  for (size_t i = 0; i < solos_.size(); ++i)
    for (size_t l = 0; l < 4; ++l) {
      const TPivot& q = pivots_[solos_[i].Bones[l]];
      soloPivots_[i].X[l] = q.X, soloPivots_[i].Y[l] = q.Y, soloPivots_[i].Z[l] = q.Z;
    }
  ShareBones(boneCount);
  built_ = true;
}

// A bone that turns vertices of one slice only is that slice's own: the slice
// updates it just before it turns its vertices, while its turns are in the
// cache. The others (bones of several slices, bones that turn nothing) are
// updated before the slices.
void TPoseCache::ShareBones(size_t boneCount) {
  const size_t slices = groupRanges_.size() - 1;
  constexpr uint32_t kNone = 0xffffffffu, kSeveral = 0xfffffffeu;
  std::vector<uint32_t> owner(boneCount, kNone);
  for (size_t slice = 0; slice < slices; ++slice)
    for (size_t gi = groupRanges_[slice]; gi < groupRanges_[slice + 1]; ++gi)
      for (size_t k = groups_[gi].BoneBegin; k < groups_[gi].BoneEnd; ++k) {
        uint32_t& o = owner[groupBones_[k]];
        o = o == kNone || o == slice ? uint32_t(slice) : kSeveral;
      }
  // a solo bone is updated by the slice as it turns its vertex, and by nothing else
  auto own = [&](size_t b) { return slices > 1 && owner[b] < slices && !soloBone_[b]; };
  sharedBones_.clear();
  ownRanges_.assign(slices + 1, 0);
  for (size_t b = 0; b < boneCount; ++b)
    if (own(b)) ++ownRanges_[owner[b] + 1];
    else if (!soloBone_[b]) sharedBones_.push_back(uint16_t(b));
  for (size_t slice = 0; slice < slices; ++slice) ownRanges_[slice + 1] += ownRanges_[slice];
  ownBones_.resize(ownRanges_[slices]);
  std::vector<size_t> next(ownRanges_.begin(), ownRanges_.end() - 1);
  for (size_t b = 0; b < boneCount; ++b)
    if (own(b)) ownBones_[next[owner[b]]++] = uint16_t(b);
  rangeChanged_.assign(std::clamp<size_t>(sharedBones_.size() / kBonesPerRange, 1, 4 * size_t(pool_->Lanes())), 0);
  sliceChanged_.assign(slices, 0);
  sliceWork_.assign(slices, {});
}

// New turns for the bones bones[0 .. count-1] from their angles angles[0 ..
// count-1], all their sines and cosines in batches, as PlaneTurnsOf takes them.
void TPoseCache::NewTurns(const uint16_t* bones, const TBoneAngles* angles, size_t count) {
  constexpr size_t kPiece = 256;
  float in[3 * kPiece], sines[3 * kPiece], cosines[3 * kPiece];
  for (size_t first = 0; first < count; first += kPiece) {
    const size_t n = std::min(kPiece, count - first);
    static_assert(sizeof(TBoneAngles) == 3 * sizeof(float));
    std::memcpy(in, angles + first, n * sizeof(TBoneAngles));
    SinCosBatch(std::span<const float>(in, 3 * n), std::span<float>(sines, 3 * n),
                std::span<float>(cosines, 3 * n));
    for (size_t i = 0; i < n; ++i) {
      const TBoneAngles& a = angles[first + i];
      const bool t1 = a.Angle1 != 0, t2 = a.Angle2 != 0, t3 = a.Angle3 != 0;
      TBoneTurn& to = turns_[bones[first + i]];
      // a plane left out keeps the identity's cosine and sine
      to.C1 = t1 ? cosines[3 * i] : 1, to.S1 = t1 ? sines[3 * i] : 0;
      to.C2 = t2 ? cosines[3 * i + 1] : 1, to.S2 = t2 ? sines[3 * i + 1] : 0;
      to.C3 = t3 ? cosines[3 * i + 2] : 1, to.S3 = t3 ? sines[3 * i + 2] : 0;
      to.Planes = unsigned(t1) | unsigned(t2) << 1 | unsigned(t3) << 2;
    }
  }
}

// The bones bones[0 .. count-1]: new turns for those whose angles changed their bits.
bool TPoseCache::UpdateTurnsOf(const TRigPose& pose, const uint16_t* bones, size_t count) {
  constexpr size_t kPiece = 256;
  uint16_t changed[kPiece];
  TBoneAngles angles[kPiece];
  bool any = false;
  const size_t known = pose.BoneAngles.size();
  for (size_t first = 0; first < count; first += kPiece) {
    size_t n = 0;
    for (size_t i = first; i < std::min(count, first + kPiece); ++i) {
      const size_t b = bones[i];
      const TBoneAngles a = b < known ? pose.BoneAngles[b] : TBoneAngles{};
      TBoneAngles& last = lastAngles_[b];
      if (SameBits(a, last)) continue;
      last = a;
      if (turning_[b]) changed[n] = uint16_t(b), angles[n++] = a, changed_[b] = 1;
    }
    NewTurns(changed, angles, n);
    any = any || n > 0;
  }
  return any;
}

// The bones no single slice owns, in ranges over the pool when there are many.
bool TPoseCache::UpdateSharedTurns(const TRigPose& pose, unsigned lanes) {
  const size_t count = sharedBones_.size(), ranges = rangeChanged_.size();
  if (ranges <= 1 || lanes <= 1) return UpdateTurnsOf(pose, sharedBones_.data(), count);
  const size_t perRange = (count + ranges - 1) / ranges;
  pool_->Run(ranges, [&](size_t r) {
    const size_t begin = std::min(count, r * perRange), end = std::min(count, begin + perRange);
    rangeChanged_[r] = UpdateTurnsOf(pose, sharedBones_.data() + begin, end - begin);
  }, lanes);
  return std::find(rangeChanged_.begin(), rangeChanged_.end(), uint8_t{1}) != rangeChanged_.end();
}

void TPoseCache::PoseOneByOne(const TGroup& group, TVec3* posed) const {
  const uint16_t* bones = groupBones_.data() + group.BoneBegin;
  const size_t boneCount = group.BoneEnd - group.BoneBegin;
  for (size_t i = group.MemberBegin; i < group.MemberEnd; ++i) {
    TVec3 p = restMembers_[i];
    TurnVertex(p, bones, boneCount, turns_.data(), pivots_.data());
    posed[members_[i]] = p;
  }
}

void TPoseCache::PoseInBlocks(const TGroup& group, TVec3* posed) const {
  const TTurnBlocks turnBlocks = BlockTurner(lanes_);
  const size_t count = group.MemberEnd - group.MemberBegin;
  const uint16_t* bones = groupBones_.data() + group.BoneBegin;
  const size_t boneCount = group.BoneEnd - group.BoneBegin;
  constexpr size_t kTile = 16;  // blocks turned bone after bone, in the cache from first bone to last
  TBlock work[kTile];
#if defined(__x86_64__)
  // A group of finite rest positions whose turns are all finite maps each
  // vertex once, in place of turn after turn.
  double map[12];
  if (group.Finite && ComposeTurns(bones, boneCount, turns_.data(), pivots_.data(), map)) {
    MapBlocksAvx(&restBlocks_[group.BlockBegin], count, map, members_.data() + group.MemberBegin, posed);
    return;
  }
#endif
  for (size_t first = 0; first < count; first += 4 * kTile)
    turnBlocks(&restBlocks_[group.BlockBegin + first / 4], std::min(count - first, 4 * kTile), bones, boneCount,
               turns_.data(), pivots_.data(), members_.data() + group.MemberBegin + first, posed, work);
}

// What each slice turns: its groups turned as groups (all of them one by one,
// or the large ones in blocks), and the members of its small groups, by the
// number of their bones, four with the same number to a mixed block.
void TPoseCache::BuildSlices() {
  const bool blocks = BlockTurner(lanes_) != nullptr;
  sliceGroups_.clear();
  sliceGroupRanges_.assign(1, 0);
  mixed_.clear();
  mixedRest_.clear();
  mixedRanges_.assign(1, 0);
  solos_.clear();
  soloRest_.clear();
  soloRanges_.assign(1, 0);
  soloBone_.assign(turning_.size(), 0);
  // a bone of one group of one vertex, which it alone turns, is a solo bone
  std::vector<uint32_t> uses(turning_.size(), 0);
  for (const uint16_t b : groupBones_) ++uses[b];
  auto isSolo = [&](const TGroup& g) {
    return blocks && g.MemberEnd - g.MemberBegin == 1 && g.BoneEnd - g.BoneBegin == 1 &&
           uses[groupBones_[g.BoneBegin]] == 1;
  };
  struct TFew {
    uint32_t Length, Member, BoneBegin;
  };
  std::vector<TFew> few;
  std::vector<uint32_t> solo;  // groups
  for (size_t slice = 0; slice + 1 < groupRanges_.size(); ++slice) {
    few.clear();
    solo.clear();
    for (size_t gi = groupRanges_[slice]; gi < groupRanges_[slice + 1]; ++gi) {
      const TGroup& g = groups_[gi];
      if (isSolo(g)) {
        solo.push_back(uint32_t(gi));
        soloBone_[groupBones_[g.BoneBegin]] = 1;
        continue;
      }
      if (!blocks || g.MemberEnd - g.MemberBegin >= kFewMembers) {
        sliceGroups_.push_back(uint32_t(gi));
        continue;
      }
      for (size_t i = g.MemberBegin; i < g.MemberEnd; ++i)
        few.push_back({uint32_t(g.BoneEnd - g.BoneBegin), uint32_t(i), uint32_t(g.BoneBegin)});
    }
    sliceGroupRanges_.push_back(sliceGroups_.size());
    std::stable_sort(few.begin(), few.end(), [](const TFew& a, const TFew& b) { return a.Length < b.Length; });
    for (size_t j = 0; j < few.size();) {
      TMixedBlock block{};
      TBlock rest{};
      block.Length = few[j].Length;
      for (size_t l = 0; l < 4; ++l) {
        const bool real = j < few.size() && few[j].Length == block.Length;
        const TFew& pick = real ? few[j++] : few[j - block.Lanes];  // padding repeats lane 0
        block.Lanes += real;
        block.Bones[l] = pick.BoneBegin;
        block.Members[l] = members_[pick.Member];
        const TVec3& p = restMembers_[pick.Member];
        rest.X[l] = p.x, rest.Y[l] = p.y, rest.Z[l] = p.z;
      }
      mixed_.push_back(block);
      mixedRest_.push_back(rest);
    }
    mixedRanges_.push_back(mixed_.size());
    for (size_t j = 0; j < solo.size(); j += 4) {
      TSoloBlock block{};
      TBlock rest{};
      for (size_t l = 0; l < 4; ++l) {
        const TGroup& g = groups_[solo[j + (j + l < solo.size() ? l : 0)]];  // padding repeats lane 0
        block.Lanes += j + l < solo.size();
        block.Bones[l] = groupBones_[g.BoneBegin];
        block.Members[l] = members_[g.MemberBegin];
        const TVec3& p = restMembers_[g.MemberBegin];
        rest.X[l] = p.x, rest.Y[l] = p.y, rest.Z[l] = p.z;
      }
      solos_.push_back(block);
      soloRest_.push_back(rest);
    }
    soloRanges_.push_back(solos_.size());
  }
}

bool TPoseCache::PoseSolos(size_t slice, const TRigPose& pose, bool fresh, TVec3* posed) {
#if defined(__x86_64__)
  const size_t begin = soloRanges_[slice], count = soloRanges_[slice + 1] - begin;
  if (count == 0) return false;
  return TurnSolosAvx(solos_.data() + begin, soloRest_.data() + begin, soloPivots_.data() + begin, count,
                      pose.BoneAngles.data(), pose.BoneAngles.size(), lastAngles_.data(), fresh, posed);
#else
  return false;  // no solo blocks without four lanes
#endif
}

void TPoseCache::PoseSlice(size_t slice, bool fresh, TVec3* posed) const {
  auto changed = [&](size_t boneBegin, size_t boneEnd) {
    for (size_t k = boneBegin; k < boneEnd; ++k)
      if (changed_[groupBones_[k]]) return true;
    return false;
  };
  const bool blocks = BlockTurner(lanes_) != nullptr;
  for (size_t i = sliceGroupRanges_[slice]; i < sliceGroupRanges_[slice + 1]; ++i) {
    const TGroup& group = groups_[sliceGroups_[i]];
    if (!fresh && !changed(group.BoneBegin, group.BoneEnd)) continue;
    if (blocks && group.MemberEnd - group.MemberBegin >= kFewMembers) PoseInBlocks(group, posed);
    else PoseOneByOne(group, posed);
  }
#if defined(__x86_64__)
  auto redo = [&](const TMixedBlock& block) {
    for (uint32_t l = 0; l < block.Lanes; ++l)
      if (fresh || changed(block.Bones[l], block.Bones[l] + block.Length)) return true;
    return false;
  };
  TurnMixedAvx(mixed_.data() + mixedRanges_[slice], mixedRest_.data() + mixedRanges_[slice],
               mixedRanges_[slice + 1] - mixedRanges_[slice], redo, groupBones_.data(), turns_.data(),
               pivots_.data(), posed);
#endif
}

bool TPoseCache::Pose(const TRig& rig, TRigPose& pose) {
  const bool fresh = !built_ || pose.PosedVertices.size() != vertexCount_;
  if (!built_) Build(rig, pose);
  const size_t boneCount = lastAngles_.size();
  const bool sameAngles =
      boneCount == 0 || (pose.BoneAngles.size() >= boneCount &&
                         std::memcmp(pose.BoneAngles.data(), lastAngles_.data(), boneCount * sizeof(TBoneAngles)) == 0);
  if (sameAngles && !fresh) return false;
  using TClock = std::chrono::steady_clock;
  const unsigned lanes = unsigned(std::clamp<int64_t>(lastWork_ / kLaneWork, 1, pool_->Lanes()));
  const TClock::time_point start = TClock::now();
  bool any = UpdateSharedTurns(pose, lanes);
  const TClock::duration shared = TClock::now() - start;

  pose.PosedVertices.resize(vertexCount_);
  TVec3* posed = pose.PosedVertices.data();
  if (fresh)
    for (const uint16_t v : untouched_) posed[v] = rig.Mesh.Vertices[v];
  auto slice = [&](size_t r) {
    const TClock::time_point begin = TClock::now();
    const bool own = UpdateTurnsOf(pose, ownBones_.data() + ownRanges_[r], ownRanges_[r + 1] - ownRanges_[r]);
    const bool solos = PoseSolos(r, pose, fresh, posed);
    sliceChanged_[r] = own || solos;
    PoseSlice(r, fresh, posed);
    sliceWork_[r] = TClock::now() - begin;
  };
  const size_t slices = groupRanges_.size() - 1;
  if (slices == 1 || lanes == 1) {
    for (size_t r = 0; r < slices; ++r) slice(r);
  } else {
    pool_->Run(slices, slice, lanes);
  }
  TClock::duration work = shared;
  for (const TClock::duration& w : sliceWork_) work += w;
  lastWork_ = std::chrono::duration_cast<std::chrono::nanoseconds>(work);
  any = any || std::find(sliceChanged_.begin(), sliceChanged_.end(), uint8_t{1}) != sliceChanged_.end();
  std::fill(changed_.begin(), changed_.end(), uint8_t{0});
  return any || fresh;
}
