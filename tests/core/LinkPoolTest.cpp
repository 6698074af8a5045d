#include "model/LinkPool.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "model/Skeleton.h"

namespace {

using TLinks = std::vector<uint16_t>;

TLinks Ascending(uint16_t first, size_t count) {
  TLinks links(count);
  std::iota(links.begin(), links.end(), first);
  return links;
}

// "" when every bone holds exactly its expected links, no two bones share an entry
// and the pool's count of used entries is the bones' sum; else what is wrong.
std::string Check(const TLinkPool& pool, const std::vector<TBone>& bones, const std::vector<TLinks>& want) {
  std::vector<uint8_t> owner(pool.Size(), 0);
  size_t used = 0;
  for (size_t b = 0; b < bones.size(); ++b) {
    const std::span<const uint16_t> links = bones[b].Links(pool);
    if (!std::equal(links.begin(), links.end(), want[b].begin(), want[b].end()))
      return "bone " + std::to_string(b) + " holds other links";
    if (bones[b].LinkCount != want[b].size()) return "bone " + std::to_string(b) + " has another LinkCount";
    if (bones[b].LinkStart + bones[b].LinkCount > pool.Size()) return "bone " + std::to_string(b) + " reaches past the pool";
    for (size_t k = 0; k < bones[b].LinkCount; ++k)
      if (owner[bones[b].LinkStart + k]++) return "bone " + std::to_string(b) + " shares an entry";
    used += bones[b].LinkCount;
  }
  if (pool.Used() != used) return "Used() is not the bones' sum";
  if (pool.Size() > 2 * used + TLinkPool::kSlack) return "the free room has grown past its bound";
  return "";
}

// Each row replaces the links of one bone of three (10, 20 and 30 links, in bone
// order) and says where the new ones must go: the cases where a pool can place
// them wrongly or lose a neighbour's.
TEST(LinkPool, ReplacedLinksGoInPlaceOrToTheEnd) {
  struct TCase {
    const char* name;
    size_t bone, count;
    bool inPlace;
    size_t size;  // the pool's entries afterwards
  };
  const TCase cases[] = {
      {"fewer, in the middle", 1, 5, true, 60},
      {"as many, in the middle", 1, 20, true, 60},
      {"more, in the middle", 1, 21, false, 81},
      {"more, the last room", 2, 40, true, 70},
      {"fewer, the last room", 2, 1, true, 31},
      {"none, the first room", 0, 0, false, 60},
      {"none, the last room", 2, 0, false, 30},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLinkPool pool;
    std::vector<TBone> bones(3);
    std::vector<TLinks> want = {Ascending(0, 10), Ascending(100, 20), Ascending(200, 30)};
    for (size_t b = 0; b < 3; ++b) pool.Assign(bones, b, want[b]);
    const size_t before = bones[c.bone].LinkStart;
    want[c.bone] = Ascending(1000, c.count);
    pool.Assign(bones, c.bone, want[c.bone]);
    EXPECT_EQ(Check(pool, bones, want), "");
    if (c.count > 0) {
      EXPECT_EQ(bones[c.bone].LinkStart == before, c.inPlace);
    }
    EXPECT_EQ(pool.Size(), c.size);
  }
}

// Links taken from the pool itself, which may move while they are copied.
TEST(LinkPool, LinksOfTheSamePoolCanBeGiven) {
  TLinkPool pool;
  std::vector<TBone> bones(2);
  pool.Assign(bones, 0, Ascending(7, 3000));
  pool.Assign(bones, 1, bones[0].Links(pool));
  pool.Assign(bones, 0, bones[1].Links(pool).subspan(1000));
  EXPECT_EQ(Check(pool, bones, {Ascending(1007, 2000), Ascending(7, 3000)}), "");
}

// Many replacements and releases of every size: every bone keeps its own links,
// and the pool never holds more than twice its used entries plus the slack, packing
// as it goes.
TEST(LinkPool, StaysBoundedThroughManyEdits) {
  TLinkPool pool;
  std::vector<TBone> bones(40);
  std::vector<TLinks> want(bones.size());
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  for (int step = 0; step < 20000; ++step) {
    const size_t b = next(uint32_t(bones.size()));
    if (next(5) == 0) {
      pool.Release(bones, b);
      want[b].clear();
    } else {
      // mostly small, now and then a rectangle's worth
      want[b] = Ascending(uint16_t(step), next(20) == 0 ? 2000 + next(8000) : next(64));
      pool.Assign(bones, b, want[b]);
    }
    const std::string fault = Check(pool, bones, want);
    ASSERT_EQ(fault, "") << "step " << step;
  }
  size_t used = 0;
  for (const TLinks& links : want) used += links.size();
  EXPECT_EQ(pool.Used(), used);
}

// Releasing every bone gives the room back: on the way the pool packs, and an
// emptied table holds no room at all.
TEST(LinkPool, ReleasingEveryBoneShrinksThePool) {
  TSkeleton skel;
  skel.BoneCount = 100;
  for (int b = 0; b < 100; ++b) skel.SetLinks(b, Ascending(0, 1000));
  ASSERT_EQ(skel.LinkPool.Size(), 100000u);
  for (int b = 0; b < 100; b += 2) skel.ClearLinks(b);
  EXPECT_LE(skel.LinkPool.Size(), 2 * skel.LinkPool.Used() + TLinkPool::kSlack);
  for (int b = 1; b < 99; b += 2) skel.ClearLinks(b);
  EXPECT_LE(skel.LinkPool.Size(), 2 * skel.LinkPool.Used() + TLinkPool::kSlack);
  EXPECT_EQ(TLinks(skel.Bones[99].Links(skel.LinkPool).begin(), skel.Bones[99].Links(skel.LinkPool).end()),
            Ascending(0, 1000));
  skel.ClearLinks(99);
  EXPECT_EQ(skel.LinkPool.Capacity(), 0u);
}

// A record that reaches past the pool (a broken one) reads as the part inside it.
TEST(LinkPool, ARecordPastThePoolReadsWhatIsInside) {
  TLinkPool pool;
  std::vector<TBone> bones(2);
  pool.Assign(bones, 0, Ascending(0, 4));
  TBone beyond = bones[0];
  beyond.LinkStart = 2;
  EXPECT_EQ(TLinks(beyond.Links(pool).begin(), beyond.Links(pool).end()), (TLinks{2, 3}));
  beyond.LinkStart = 4;
  EXPECT_TRUE(beyond.Links(pool).empty());
}

}  // namespace
