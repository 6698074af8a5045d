/*
 * Works out how one side of a skeleton is copied onto the other, as a plan, while the rig itself
 * stays unchanged. PlanMirror first pairs the skeleton vertices, then chooses the bones to mirror,
 * then finds the mirrors of their links and ends; those ends decide whether a bone already there
 * is reused or a new one is planned. Body parts and mesh vertices are looked up on first need and
 * remembered. The table limits are checked last, on the finished plan.
 */
#include "modeller/MirrorSkeleton.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/DecimalText.h"
#include "rig/MirrorPairs.h"

namespace {

// Names are ISO 8859-1: its letters are ASCII's and 0xC0 to 0xFF but for
// 0xD7 and 0xF7 (the multiplication and division signs).
bool IsUpper(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
bool IsLower(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 0xDF && c != 0xF7); }
bool IsLetter(unsigned char c) { return IsUpper(c) || IsLower(c); }
// An underscore is no word character, so the L of "Hand_L" stands alone while the L of "HandL"
// does not.
bool IsWordChar(unsigned char c) { return IsLetter(c) || (c >= '0' && c <= '9'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The side of a point: -1 left, +1 right, 0 on x = 0 within the tolerance.
int SideOf(TVec3 p, float tolerance) {
  if (!(std::fabs(p.x) > tolerance)) return 0;  // NaN too: it stays where it is
  return p.x < 0 ? -1 : 1;
}

}  // namespace

std::string SwappedSideName(const std::string& name) {
  static constexpr std::pair<const char*, const char*> kWords[] = {
      {"left", "right"}, {"right", "left"}, {"links", "rechts"}, {"rechts", "links"}};
  std::string out;
  bool swapped = false;
  const size_t n = name.size();
  for (size_t i = 0; i < n;) {
    // Taken from the name, not from the output, so a word already swapped does not affect the next
    // test. The 0 before the first character is no letter, so a name can start with a side word.
    const unsigned char before = i > 0 ? static_cast<unsigned char>(name[i - 1]) : 0;
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool wordStart = !IsLetter(before) || (IsLower(before) && IsUpper(c));
    bool matched = false;
    for (const auto& [word, other] : kWords) {
      const size_t length = std::char_traits<char>::length(word);
      if (!wordStart || i + length > n) continue;
      bool same = true;
      for (size_t k = 0; k < length && same; ++k) same = Lower(name[i + k]) == word[k];
      if (!same) continue;
      const size_t otherLength = std::char_traits<char>::length(other);
      for (size_t k = 0; k < otherLength; ++k) {
        // The letter whose case is copied; past the end of the old word its last letter serves, so
        // "LEFT" gives "RIGHT" and "Left" gives "Right".
        const char model = name[i + std::min(k, length - 1)];
        out += IsUpper(static_cast<unsigned char>(model)) ? Upper(other[k]) : other[k];
      }
      i += length;
      matched = swapped = true;
      break;
    }
    if (matched) continue;
    const bool alone = !IsWordChar(before) && (i + 1 >= n || !IsWordChar(static_cast<unsigned char>(name[i + 1])));
    if (alone && (Lower(name[i]) == 'l' || Lower(name[i]) == 'r')) {
      const char other = Lower(name[i]) == 'l' ? 'r' : 'l';
      out += IsUpper(c) ? Upper(other) : other;
      swapped = true;
    } else {
      out += name[i];
    }
    ++i;
  }
  return swapped ? out : name + " (mirrored)";
}

std::string UnmirroredText(std::span<const uint16_t> vertices) {
  std::string text = "No mirror was found for " + DecimalText(int64_t(vertices.size())) +
                     (vertices.size() == 1 ? " mesh vertex: " : " mesh vertices: ");
  // Twelve vertices show the first ten numbers and then ", ...", while exactly ten end in a full
  // stop.
  const size_t shown = std::min<size_t>(vertices.size(), 10);
  for (size_t i = 0; i < shown; ++i) text += (i > 0 ? ", " : "") + DecimalText(vertices[i]);
  return text + (shown < vertices.size() ? ", ..." : ".");
}

TMirrorPlan PlanMirror(const TRig& rig, TMirrorDirection direction) {
  const TSkeleton& s = rig.Skeleton;
  const TMesh& mesh = rig.Mesh;
  const std::span<const TVec3> skelVertices = std::span(s.SkelVertices).first(s.SkelVertexCount);
  const std::span<const TVec3> meshVertices =
      std::span(mesh.Vertices).first(std::min<size_t>(mesh.Vertices.size(), std::max(mesh.VertexCount, 0)));
  const float tolerance = MirrorTolerance(meshVertices, skelVertices);
  // The same signs as SideOf returns, so sides compare directly with source and -source.
  const int source = direction == TMirrorDirection::kLeftToRight ? -1 : 1;
  TMirrorPlan plan;

  // the mirror of every vertex of the source side and of x = 0: the vertex
  // there, else a new one
  const std::vector<int32_t> existing = MirrorPoints(skelVertices, tolerance);
  // Vertices on the far side keep kNoMirror. That entry is not read later, because a bone with an
  // end there is not mirrored.
  std::vector<int32_t> mirror(skelVertices.size(), kNoMirror);
  std::vector<int> side(skelVertices.size());
  for (size_t v = 0; v < skelVertices.size(); ++v) {
    side[v] = SideOf(skelVertices[v], tolerance);
    if (side[v] == 0) {
      mirror[v] = static_cast<int32_t>(v);
    } else if (side[v] == source) {
      if (existing[v] != kNoMirror) {
        mirror[v] = existing[v];
      } else {
        // New vertices are numbered on from the table's end: with 20 vertices there, the first new
        // one is 20 and the next 21.
        mirror[v] = static_cast<int32_t>(skelVertices.size() + plan.Vertices.size());
        plan.Vertices.push_back(Mirrored(skelVertices[v]));
      }
    }
  }

  // the bones mirrored, and which of the bones there are their mirrors
  const int boneCount = s.BoneCount;
  std::vector<uint8_t> mirrored(static_cast<size_t>(boneCount), 0);
  for (int b = 0; b < boneCount; ++b) {
    const int a = side[s.Bones[b].StartVertex], e = side[s.Bones[b].EndVertex];
    // From left to right, ends on sides -1 and 0 qualify; 0 and 0 do not, nor do -1 and 1, a bone
    // that crosses the middle.
    mirrored[b] = (a == source || e == source) && a != -source && e != -source;
  }
  // The start vertex fills the high 16 bits of the key, so a bone from 3 to 5 does not match one
  // from 5 to 3. Sorting puts the lowest bone first among equal ends.
  std::vector<std::pair<uint32_t, int>> byEnds;  // (ends, bone) of the bones there, not mirrored
  for (int b = 0; b < boneCount; ++b)
    if (!mirrored[b]) byEnds.emplace_back(uint32_t(s.Bones[b].StartVertex) << 16 | s.Bones[b].EndVertex, b);
  std::sort(byEnds.begin(), byEnds.end());
  // Keeps two mirrored bones with the same ends from reusing one bone.
  std::vector<uint8_t> taken(static_cast<size_t>(boneCount), 0);

  // the body parts' mirrors, found when a bone first asks
  std::vector<uint8_t> allMirrored(size_t{s.BodyPartCount} + 1, 1), hasBones(size_t{s.BodyPartCount} + 1, 0);
  for (int b = 0; b < boneCount; ++b) {
    const uint8_t k = s.BoneBodyPart[b];
    hasBones[k] = 1;
    if (!mirrored[b]) allMirrored[k] = 0;
  }
  std::vector<int> partMirror(size_t{s.BodyPartCount} + 1, -1);
  // Looks among the existing names, then among the names already planned, so bones of one part
  // share one new part. With 5 body parts, the second planned name gets number 7.
  auto mirrorPart = [&](uint8_t k) -> int {
    if (k == 0 || !hasBones[k] || !allMirrored[k]) return k;
    if (partMirror[k] >= 0) return partMirror[k];
    const std::string name = SwappedSideName(s.BodyPartNames[k]);
    int found = -1;
    for (int j = 1; j <= s.BodyPartCount && found < 0; ++j)
      if (s.BodyPartNames[j] == name) found = j;
    for (size_t j = 0; j < plan.PartNames.size() && found < 0; ++j)
      if (plan.PartNames[j] == name) found = s.BodyPartCount + 1 + int(j);
    if (found < 0) {
      found = s.BodyPartCount + 1 + int(plan.PartNames.size());
      plan.PartNames.push_back(name);
    }
    return partMirror[k] = found;
  };

  // the mesh vertices' mirrors, found when a link first asks
  const TPointCells meshCells(meshVertices, tolerance);
  // Marks a vertex not looked up yet, so one linked to several bones is searched for only once.
  constexpr int32_t kUnknown = -2;
  std::vector<int32_t> meshMirror(meshVertices.size(), kUnknown);
  std::vector<uint8_t> unmirrored(meshVertices.size(), 0);
  std::vector<uint16_t> links;
  for (int b = 0; b < boneCount; ++b) {
    if (!mirrored[b]) continue;
    links.clear();
    for (uint16_t v : s.Bones[b].Links(s.LinkPool)) {
      // A link past the mesh's vertices is dropped without being reported.
      if (v >= meshVertices.size()) continue;
      if (meshMirror[v] == kUnknown) {
        const TVec3 p = meshVertices[v];
        meshMirror[v] = std::fabs(p.x) <= tolerance ? int32_t(v) : meshCells.Nearest(Mirrored(p));
      }
      if (meshMirror[v] == kNoMirror)
        unmirrored[v] = 1;
      else
        links.push_back(static_cast<uint16_t>(meshMirror[v]));
    }
    // Two links can have the same nearest mirror vertex; sorting brings the duplicates together
    // for unique to remove.
    std::sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());

    const uint16_t start = static_cast<uint16_t>(mirror[s.Bones[b].StartVertex]);
    const uint16_t end = static_cast<uint16_t>(mirror[s.Bones[b].EndVertex]);
    const uint32_t ends = uint32_t(start) << 16 | end;
    // Bone -1 sorts before every real bone number, so the search lands on the first bone with
    // these ends.
    auto it = std::lower_bound(byEnds.begin(), byEnds.end(), std::pair<uint32_t, int>(ends, -1));
    while (it != byEnds.end() && it->first == ends && taken[it->second]) ++it;
    if (it != byEnds.end() && it->first == ends) {
      const int reused = it->second;
      taken[reused] = 1;
      const std::span<const uint16_t> own = s.Bones[reused].Links(s.LinkPool);
      if (!std::equal(own.begin(), own.end(), links.begin(), links.end()))
        plan.Relinked.Add(static_cast<uint16_t>(reused), links);
    } else {
      plan.Bones.push_back({start, end, links});
      // Asked only for a new bone, so a reused one never causes a new body part. The clamp keeps a
      // number above 255 from wrapping round to a low one that names another part.
      plan.BodyParts.push_back(static_cast<uint8_t>(std::min(mirrorPart(s.BoneBodyPart[b]), 255)));
    }
  }
  for (size_t v = 0; v < unmirrored.size(); ++v)
    if (unmirrored[v]) plan.Unmirrored.push_back(static_cast<uint16_t>(v));

  auto refuse = [&plan](const char* why) {
    plan = TMirrorPlan{};
    plan.Refusal = why;
    return plan;
  };
  // Filling a table exactly to its limit is accepted; only going past it is refused.
  if (skelVertices.size() + plan.Vertices.size() > size_t{TSkeleton::kMaxSkelVertices})
    return refuse("Too many skeleton vertices!");
  if (size_t(boneCount) + plan.Bones.size() > size_t{TSkeleton::kMaxBones}) return refuse("Too many bones!");
  if (size_t{s.BodyPartCount} + plan.PartNames.size() > size_t{TSkeleton::kMaxBodyParts})
    return refuse("Too many body parts!");
  return plan;
}
