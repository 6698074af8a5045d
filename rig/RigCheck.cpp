#include "rig/RigCheck.h"

#include <algorithm>
#include <cstdint>

#include "model/Latin1.h"
#include "model/TextForms.h"
#include "platform/DecimalText.h"

TRigTables RigTablesOf(const TMesh& mesh, const TSkeleton& skeleton) {
  TRigTables t;
  t.VertexCount = std::max(0, std::min<int>(mesh.VertexCount, int(mesh.Vertices.size())));
  t.Bones = skeleton.UsedBones();
  t.LinkPool = &skeleton.LinkPool;
  t.BoneBodyPart = skeleton.BoneBodyPart;
  for (int k = 1; k <= skeleton.BodyPartCount; ++k) t.BodyPartNames.push_back(skeleton.BodyPartNames[k]);
  return t;
}

TRigTables RigTablesOf(const TRig& rig) { return RigTablesOf(rig.Mesh, rig.Skeleton); }

TRigTables RigTablesOf(const TAnimData& anim) {
  TRigTables t;
  if (anim.SkinnedModel) t = RigTablesOf(*anim.SkinnedModel);
  for (int p = 0; p < anim.BodyPartCount(); ++p)
    for (int tag = 0; tag < anim.TagCounts[p]; ++tag) {
      const std::optional<TTag>& record = anim.Tag(p, tag);
      t.Tags.push_back({p, tag, record ? &*record : nullptr});
    }
  return t;
}

namespace {

// "label: count (noun a, b, c, ...)", at most ten named; the noun is singular
// for one item, plural for more, none when empty
template <class T, class Name>
std::string Line(const char* label, const char* one, const char* many, const std::vector<T>& items,
                 Name name) {
  std::string line = label;
  line += ": " + DecimalText(int64_t(items.size())) + " (";
  const char* noun = items.size() == 1 ? one : many;
  if (*noun != 0) line += std::string(noun) + " ";
  const size_t shown = std::min<size_t>(items.size(), 10);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) line += ", ";
    line += name(items[i]);
  }
  if (shown < items.size()) line += ", ...";
  return line + ")";
}

std::string Number(int64_t n) { return DecimalText(n); }

// Which bone lies on which one's chain towards the root. Each bone is a step
// from its start vertex to its end vertex in a graph of the skeleton vertices;
// bone a is an ancestor of bone b (or its parent) exactly when a's end reaches
// b's start along such steps, no step at all included. Rings of steps become one
// node each (their vertices reach one another), and the nodes are ranked so that
// a node only reaches nodes of a higher rank. A walk down from the nodes without
// a parent gives each node an interval that holds the nodes it entered first:
// where no node has two parents that answers every question; otherwise what it
// leaves open is answered for 64 targets at a time in one pass over the nodes.
class TBoneChains {
 public:
  explicit TBoneChains(std::span<const TBone> bones) {
    uint32_t highest = 0;
    for (const TBone& bone : bones) highest = std::max<uint32_t>(highest, std::max(bone.StartVertex, bone.EndVertex));
    const uint32_t n = bones.empty() ? 0 : highest + 1;
    // the steps out of every skeleton vertex
    std::vector<uint32_t> begin(n + 1, 0);
    for (const TBone& bone : bones) ++begin[bone.StartVertex + 1];
    for (uint32_t v = 0; v < n; ++v) begin[v + 1] += begin[v];
    std::vector<uint32_t> next(bones.size());
    {
      std::vector<uint32_t> fill(begin.begin(), begin.end() - 1);
      for (const TBone& bone : bones) next[fill[bone.StartVertex]++] = bone.EndVertex;
    }
    FindRings(n, begin, next);
    LinkNodes(n, begin, next);
    NumberIntervals();
  }

  // The ranks of the nodes of a bone's ends: an ancestor's pair is never
  // greater than its descendant's, and two bones with equal pairs lie on one ring.
  uint32_t StartRank(const TBone& bone) const { return node_[bone.StartVertex]; }
  uint32_t EndRank(const TBone& bone) const { return node_[bone.EndVertex]; }

  // Whether node `from` reaches node `to`: 1 yes, 0 no, -1 not known without Answer.
  int Quick(uint32_t from, uint32_t to) const {
    if (from == to) return 1;
    if (from > to) return 0;
    if (enter_[from] <= enter_[to] && leave_[to] <= leave_[from]) return 1;
    return twoParents_ ? -1 : 0;
  }

  struct TQuestion {
    uint32_t From, To;
    uint32_t Vertex;  // the mesh vertex that asks
    bool Reaches = false;
  };
  // Answers every question, 64 targets to a pass over the nodes.
  void Answer(std::vector<TQuestion>& questions) const {
    std::sort(questions.begin(), questions.end(),
              [](const TQuestion& a, const TQuestion& b) { return a.To < b.To; });
    std::vector<uint64_t> reaches(nodeCount_);
    for (size_t first = 0; first < questions.size();) {
      // the next 64 targets, and the questions that ask about them
      uint32_t targets[64];
      int count = 0;
      size_t last = first;
      for (; last < questions.size(); ++last) {
        const uint32_t to = questions[last].To;
        if (count == 0 || targets[count - 1] != to) {
          if (count == 64) break;
          targets[count++] = to;
        }
      }
      // no node ranked after the last target reaches any of them
      const uint32_t top = targets[count - 1];
      std::fill(reaches.begin(), reaches.begin() + top + 1, 0);
      for (int k = 0; k < count; ++k) reaches[targets[k]] = uint64_t(1) << k;
      for (uint32_t c = top + 1; c-- > 0;) {
        uint64_t bits = reaches[c];
        for (uint32_t e = childBegin_[c]; e < childBegin_[c + 1]; ++e)
          if (children_[e] <= top) bits |= reaches[children_[e]];
        reaches[c] = bits;
      }
      for (int k = 0; first < last; ++first) {
        while (targets[k] != questions[first].To) ++k;
        questions[first].Reaches = (reaches[questions[first].From] >> k & 1) != 0;
      }
    }
  }

 private:
  // Tarjan's rings with its own stack; node_[v] is first the ring's number in
  // the order the rings close (a ring closes after every ring it reaches).
  void FindRings(uint32_t n, const std::vector<uint32_t>& begin, const std::vector<uint32_t>& next) {
    constexpr uint32_t kUnseen = UINT32_MAX;
    std::vector<uint32_t> order(n, kUnseen), low(n), edge(n);
    std::vector<uint8_t> onStack(n, 0);
    std::vector<uint32_t> stack, path;
    node_.assign(n, 0);
    uint32_t seen = 0, rings = 0;
    for (uint32_t root = 0; root < n; ++root) {
      if (order[root] != kUnseen) continue;
      path.push_back(root);
      order[root] = low[root] = seen++;
      edge[root] = begin[root];
      stack.push_back(root);
      onStack[root] = 1;
      while (!path.empty()) {
        const uint32_t v = path.back();
        if (edge[v] < begin[v + 1]) {
          const uint32_t w = next[edge[v]++];
          if (order[w] == kUnseen) {
            order[w] = low[w] = seen++;
            edge[w] = begin[w];
            stack.push_back(w);
            onStack[w] = 1;
            path.push_back(w);
          } else if (onStack[w]) {
            low[v] = std::min(low[v], order[w]);
          }
          continue;
        }
        path.pop_back();
        if (!path.empty()) low[path.back()] = std::min(low[path.back()], low[v]);
        if (low[v] != order[v]) continue;
        uint32_t w;
        do {
          w = stack.back();
          stack.pop_back();
          onStack[w] = 0;
          node_[w] = rings;
        } while (w != v);
        ++rings;
      }
    }
    // rank: the ring that closes last comes first
    for (uint32_t& c : node_) c = rings - 1 - c;
    nodeCount_ = rings;
  }

  // The steps between different nodes, each once; notes whether a node has two parents.
  void LinkNodes(uint32_t n, const std::vector<uint32_t>& begin, const std::vector<uint32_t>& next) {
    std::vector<uint64_t> steps;
    for (uint32_t v = 0; v < n; ++v)
      for (uint32_t e = begin[v]; e < begin[v + 1]; ++e)
        if (node_[v] != node_[next[e]]) steps.push_back(uint64_t(node_[v]) << 32 | node_[next[e]]);
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    childBegin_.assign(nodeCount_ + 1, 0);
    std::vector<uint32_t> parents(nodeCount_, 0);
    for (const uint64_t s : steps) {
      ++childBegin_[(s >> 32) + 1];
      if (++parents[uint32_t(s)] > 1) twoParents_ = true;
    }
    for (uint32_t c = 0; c < nodeCount_; ++c) childBegin_[c + 1] += childBegin_[c];
    children_.resize(steps.size());
    for (size_t i = 0; i < steps.size(); ++i) children_[i] = uint32_t(steps[i]);  // grouped by parent already
    parentCount_ = std::move(parents);
  }

  // enter_/leave_: a walk from every node with no parent, in rank order, down
  // the steps to nodes not yet entered.
  void NumberIntervals() {
    enter_.assign(nodeCount_, UINT32_MAX);
    leave_.assign(nodeCount_, 0);
    std::vector<uint32_t> path, edge(nodeCount_);
    uint32_t clock = 0;
    for (uint32_t root = 0; root < nodeCount_; ++root) {
      if (parentCount_[root] != 0 || enter_[root] != UINT32_MAX) continue;
      enter_[root] = clock++;
      edge[root] = childBegin_[root];
      path.push_back(root);
      while (!path.empty()) {
        const uint32_t c = path.back();
        if (edge[c] < childBegin_[c + 1]) {
          const uint32_t d = children_[edge[c]++];
          if (enter_[d] != UINT32_MAX) continue;
          enter_[d] = clock++;
          edge[d] = childBegin_[d];
          path.push_back(d);
          continue;
        }
        leave_[c] = clock++;
        path.pop_back();
      }
    }
  }

  std::vector<uint32_t> node_;  // per skeleton vertex: its node's rank
  uint32_t nodeCount_ = 0;
  std::vector<uint32_t> childBegin_, children_;
  std::vector<uint32_t> parentCount_;  // per node
  std::vector<uint32_t> enter_, leave_;
  bool twoParents_ = false;
};

}  // namespace

TRigReport CheckRig(const TRigTables& t) {
  TRigReport r;
  const size_t nv = size_t(std::max(t.VertexCount, 0));
  const size_t nb = t.Bones.size();

  // the bones of every vertex, each once, ascending (grouped by vertex)
  std::vector<uint32_t> begin(nv + 1, 0);
  for (const TBone& bone : t.Bones)
    for (uint16_t v : bone.Links(*t.LinkPool))
      if (v < nv) ++begin[v + 1];
  for (size_t v = 0; v < nv; ++v) begin[v + 1] += begin[v];
  std::vector<uint16_t> bonesOf(begin[nv]);
  std::vector<uint32_t> fill(begin.begin(), begin.end() - 1);
  for (size_t b = 0; b < nb; ++b) {
    bool any = false;
    for (uint16_t v : t.Bones[b].Links(*t.LinkPool)) {
      if (v >= nv) continue;
      any = true;
      // links of one bone may repeat a vertex: keep the bone once
      if (fill[v] > begin[v] && bonesOf[fill[v] - 1] == b) continue;
      bonesOf[fill[v]++] = uint16_t(b);
    }
    if (!any) r.BonesWithoutLinks.push_back(uint16_t(b));
  }
  // A vertex's bones are fine when of every two one is an ancestor of the other.
  // Sorted by the ranks of their start and end, they are exactly when each one's
  // end reaches the next one's start: an ancestor never sorts after its
  // descendant unless all four ends lie on one ring (then each is the other's
  // ancestor), and such steps chain: a's end reaches b's start, b's start its end.
  const TBoneChains chains(t.Bones);
  std::vector<uint8_t> unrelated(nv, 0);
  std::vector<TBoneChains::TQuestion> questions;
  std::vector<uint64_t> sorted;
  for (size_t v = 0; v < nv; ++v) {
    const uint32_t first = begin[v], last = fill[v];
    if (first == last) {
      r.UnlinkedVertices.push_back(uint16_t(v));
      continue;
    }
    sorted.clear();
    for (uint32_t i = first; i < last; ++i) {
      const TBone& bone = t.Bones[bonesOf[i]];
      sorted.push_back(uint64_t(chains.StartRank(bone)) << 40 | uint64_t(chains.EndRank(bone)) << 20 | bonesOf[i]);
    }
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size() && !unrelated[v]; ++i) {
      const uint32_t from = chains.EndRank(t.Bones[sorted[i - 1] & 0xFFFFF]);
      const uint32_t to = chains.StartRank(t.Bones[sorted[i] & 0xFFFFF]);
      const int known = chains.Quick(from, to);
      if (known == 0) unrelated[v] = 1;
      if (known < 0) {
        questions.push_back({from, to, uint32_t(v)});
      }
    }
  }
  chains.Answer(questions);
  for (const TBoneChains::TQuestion& q : questions)
    if (!q.Reaches) unrelated[q.Vertex] = 1;
  for (size_t v = 0; v < nv; ++v)
    if (unrelated[v]) r.VerticesOnUnrelatedBones.push_back(uint16_t(v));

  const int parts = int(t.BodyPartNames.size());
  std::vector<uint8_t> partUsed(size_t(parts) + 1, 0);
  for (size_t b = 0; b < nb; ++b) {
    const int k = b < t.BoneBodyPart.size() ? t.BoneBodyPart[b] : 0;
    if (k == 0 || k > parts) r.BonesWithoutPart.push_back(uint16_t(b));
    else partUsed[k] = 1;
  }
  for (int k = 1; k <= parts; ++k)
    if (!partUsed[k]) r.PartsWithoutBones.push_back(k);

  auto partName = [&](int k) {  // body part k, 1-based
    return k >= 1 && k <= parts ? Latin1ToUtf8(t.BodyPartNames[k - 1]) : std::string();
  };
  for (const TRigTables::TTagRef& ref : t.Tags) {
    const std::string line = TagListLine(partName(ref.BodyPart + 1), ref.Tag);
    if (!ref.Record || ref.Record->KeyFrameCount == 0) {
      r.TagsWithoutKeyFrames.push_back(line);
      continue;
    }
    const TTag& tag = *ref.Record;
    int32_t latest = tag.KeyFrames[0].Time;
    for (int k = 1; k < tag.KeyFrameCount && k < TTag::kMaxKeyFrames; ++k)
      latest = std::max(latest, tag.KeyFrames[k].Time);
    if (latest > tag.Duration)
      r.TagsPastLength.push_back(line + ": key frame at " + Number(latest) + " ms, length " +
                                 Number(tag.Duration) + " ms");
  }

  auto index = [](auto i) { return Number(int64_t(i)); };
  auto quoted = [&](int k) { return "\"" + partName(k) + "\""; };
  auto text = [](const std::string& s) { return s; };
  if (!r.UnlinkedVertices.empty())
    r.Lines.push_back(Line("Mesh vertices linked to no bone", "vertex", "vertices", r.UnlinkedVertices, index));
  if (!r.BonesWithoutLinks.empty())
    r.Lines.push_back(Line("Bones with no linked vertex", "bone", "bones", r.BonesWithoutLinks, index));
  if (!r.BonesWithoutPart.empty())
    r.Lines.push_back(Line("Bones in no body part", "bone", "bones", r.BonesWithoutPart, index));
  if (!r.PartsWithoutBones.empty())
    r.Lines.push_back(Line("Body parts with no bone", "", "", r.PartsWithoutBones, quoted));
  if (!r.TagsWithoutKeyFrames.empty())
    r.Lines.push_back(Line("Tags with no key frame", "", "", r.TagsWithoutKeyFrames, text));
  if (!r.TagsPastLength.empty())
    r.Lines.push_back(Line("Tags with key frames past their length", "", "", r.TagsPastLength, text));
  if (!r.VerticesOnUnrelatedBones.empty())
    r.Lines.push_back(Line("Vertices linked to two bones that are not parent and child",
                           "vertex", "vertices", r.VerticesOnUnrelatedBones, index));
  if (r.Lines.empty()) r.Lines.push_back(TRigReport::kRigClean);
  return r;
}

std::string RigReportText(const TRigReport& report) {
  std::string text;
  for (const std::string& line : report.Lines) text += line + "\n";
  return text;
}
