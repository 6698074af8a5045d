/*
 * Reduces either a mesh with its skeleton or a loaded animation to one set of borrowed tables,
 * then checks those tables for gaps and turns the findings into text. Both sources thus go through
 * the same check, which fills the lists of findings first and words them afterwards. Because the
 * tables point into their source, it must outlive them. The file check chains reading, parsing,
 * checking and wording, and turns the outcome into a status.
 */
#include "animate/RigCheck.h"

#include <algorithm>

#include "animate/TagEditing.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "model/Latin1.h"
#include "platform/DecimalText.h"
#include "platform/FileIo.h"

TRigTables RigTablesOf(const TMesh& mesh, const TSkeleton& skeleton) {
  TRigTables t;
  // The count may not exceed the stored vertices; the outer max turns a negative count into 0.
  t.VertexCount = std::max(0, std::min<int>(mesh.VertexCount, int(mesh.Vertices.size())));
  t.Bones = std::span<const TBone>(skeleton.Bones).first(std::min<size_t>(skeleton.BoneCount, skeleton.Bones.size()));
  t.LinkPool = &skeleton.LinkPool;
  t.BoneBodyPart = skeleton.BoneBodyPart;
  // the modeller's body part k is BodyPartNames[k]
  for (int k = 1; k <= skeleton.BodyPartCount; ++k) t.BodyPartNames.push_back(skeleton.BodyPartNames[k]);
  return t;
}

TRigTables RigTablesOf(const TAnimData& anim) {
  TRigTables t;
  // Without a model LinkPool stays null. CheckRig follows it only inside loops over Bones, which
  // is then empty.
  if (anim.SkinnedModel) {
    const SkinnedMesh& m = *anim.SkinnedModel;
    t.VertexCount = std::min<int>(m.VertexCount, int(m.Vertices.size()));
    t.Bones = std::span<const TBone>(m.Bones).first(std::min<size_t>(m.BoneCount, m.Bones.size()));
    t.LinkPool = &m.LinkPool;
  }
  t.BoneBodyPart = anim.AnimBoneBodyPart;
  // Names are 0-based here and 1-based in the modeller; both end up with part k at entry k-1, as
  // CheckRig expects.
  for (int k = 0; k < anim.AnimBodyPartCount; ++k) t.BodyPartNames.push_back(anim.AnimBodyPartNames[k]);
  for (int p = 0; p < anim.AnimBodyPartCount; ++p)
    for (int tag = 0; tag < anim.TagCounts[p]; ++tag) {
      const std::optional<TTag>& record = anim.Tag(p, tag);
      // The pointer leads into anim's own record and is good only while that record stays in
      // place.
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

}  // namespace

TRigReport CheckRig(const TRigTables& t) {
  TRigReport r;
  const size_t nv = size_t(std::max(t.VertexCount, 0));
  const size_t nb = t.Bones.size();

  // the bones of every vertex, each once, ascending (grouped by vertex)
  std::vector<uint32_t> begin(nv + 1, 0);
  // Each link is counted one place up, so the running sum below turns counts into start offsets:
  // two links to vertex 0 and one to vertex 1 give begin = 0, 2, 3.
  for (const TBone& bone : t.Bones)
    for (uint16_t v : bone.Links(*t.LinkPool))
      if (v < nv) ++begin[v + 1];
  for (size_t v = 0; v < nv; ++v) begin[v + 1] += begin[v];
  std::vector<uint16_t> bonesOf(begin[nv]);
  // fill[v] is the next free slot of vertex v. Skipped repeats leave slots unused, so the vertex's
  // bones end at fill[v], not at begin[v + 1].
  std::vector<uint32_t> fill(begin.begin(), begin.end() - 1);
  // Going through the bones in ascending order keeps each vertex's list sorted, and means a
  // repeated bone can only be its last entry.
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
  // Two bones that merely start at the same vertex do not count as related; one must start where
  // the other ends.
  auto related = [&](uint16_t a, uint16_t b) {
    return t.Bones[a].EndVertex == t.Bones[b].StartVertex || t.Bones[b].EndVertex == t.Bones[a].StartVertex;
  };
  for (size_t v = 0; v < nv; ++v) {
    const uint32_t first = begin[v], last = fill[v];
    if (first == last) {
      r.UnlinkedVertices.push_back(uint16_t(v));
      continue;
    }
    bool unrelated = false;
    // Pairs are compared until one fails. With bones 5-6, 6-7 and 7-8 on one vertex, the first and
    // third share no joint, so the vertex is reported.
    for (uint32_t i = first; i < last && !unrelated; ++i)
      for (uint32_t j = i + 1; j < last && !unrelated; ++j)
        unrelated = !related(bonesOf[i], bonesOf[j]);
    if (unrelated) r.VerticesOnUnrelatedBones.push_back(uint16_t(v));
  }

  const int parts = int(t.BodyPartNames.size());
  std::vector<uint8_t> partUsed(size_t(parts) + 1, 0);
  for (size_t b = 0; b < nb; ++b) {
    // A bone past the end of the shorter table counts as part 0, and a number above parts is no
    // part either.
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
    // Key frames need not be in time order, so the latest is searched for; one exactly at Duration
    // still passes.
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
  // Clean() looks for exactly this single line, so it may be added only when no finding was.
  if (r.Lines.empty()) r.Lines.push_back(TRigReport::kRigClean);
  return r;
}

std::string RigReportText(const TRigReport& report) {
  std::string text;
  for (const std::string& line : report.Lines) text += line + "\n";
  return text;
}

TRigFileCheck CheckRigFile(const std::string& path) {
  TRigFileCheck result;
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    TAnimData anim;
    // The skeleton parser runs only when the model parser returns false. If both do, Status is
    // still 2 from its initial value.
    if (!ParseModelFile(bytes, anim) && !ParseSkinnedSkeleton(bytes, anim)) {
      result.Text = "neither a skeleton (SKS) nor a model (RIG) file\n";
      return result;
    }
    const TRigReport report = CheckRig(RigTablesOf(anim));
    result.Status = report.Clean() ? 0 : 1;
    result.Text = RigReportText(report);
  } catch (const std::exception& e) {
    // the readers' and the file layer's messages: nothing of the file is used
    result.Status = 2;
    result.Text = std::string(e.what()) + "\n";
  }
  return result;
}
