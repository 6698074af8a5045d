#include "files/GltfScene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "model/Latin1.h"
#include "platform/Errors.h"
#include "rig/TagSampling.h"

namespace {

bool Finite(const TVec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// outer to inner: Y by A3, Z by A2, X by A1
constexpr int kAngleOuterToInner[3] = {2, 1, 0};

struct TTrieNode {
  uint32_t Parent;  // trie node, or UINT32_MAX under the root joint
  uint16_t Bone;
  uint32_t Depth;   // glTF nodes from the root joint down to this one's joint, the root joint counted
  std::vector<uint32_t> Children;
};

struct TJoints {
  std::vector<TTrieNode> Nodes;
  std::vector<uint32_t> OfVertex;  // per mesh vertex: trie node + 1, 0 for the root joint
};

// The link sequences of every mesh vertex, read from the last bone to the first,
// as a trie. Bones whose start vertex is outside the skeleton turn nothing and are
// left out; a link outside the mesh is skipped.
TJoints BuildTrie(const TRig& model, std::span<const uint16_t> order,
                  const std::vector<uint8_t>& nodesPerBone) {
  const size_t vertexCount = std::min<size_t>(size_t(std::max(model.Mesh.VertexCount, 0)), model.Mesh.Vertices.size());
  const size_t boneCount = std::min<size_t>(model.Skeleton.BoneCount, model.Skeleton.Bones.size());
  const size_t skelCount = std::min<size_t>(model.Skeleton.SkelVertexCount, model.Skeleton.SkelVertices.size());
  std::vector<std::vector<uint16_t>> sequences(vertexCount);
  for (const uint16_t bone : order) {
    if (bone >= boneCount || model.Skeleton.Bones[bone].StartVertex >= skelCount) continue;
    for (const uint16_t v : model.Skeleton.Bones[bone].Links(model.Skeleton.LinkPool))
      if (v < vertexCount) sequences[v].push_back(bone);
  }
  TJoints joints;
  joints.OfVertex.assign(vertexCount, 0);
  std::unordered_map<uint64_t, uint32_t> child;  // (parent + 1) << 16 | bone -> node
  for (size_t v = 0; v < vertexCount; ++v) {
    uint32_t at = UINT32_MAX;
    uint32_t depth = 1;
    for (auto it = sequences[v].rbegin(); it != sequences[v].rend(); ++it) {
      depth += nodesPerBone[*it];
      const uint64_t key = (uint64_t(at + 1) << 16) | *it;
      const auto found = child.find(key);
      if (found != child.end()) {
        at = found->second;
        continue;
      }
      const auto node = static_cast<uint32_t>(joints.Nodes.size());
      joints.Nodes.push_back({at, *it, depth, {}});
      if (at != UINT32_MAX) joints.Nodes[at].Children.push_back(node);
      child.emplace(key, node);
      at = node;
      if (joints.Nodes.size() + 1 > size_t(kMaxGltfJoints))
        throw TFormatError("The skeleton needs more than 65536 glTF joints.");
    }
    joints.OfVertex[v] = at + 1;
  }
  return joints;
}

// The glTF vertices and the triangles' indices; a vertex outside the mesh, no
// triangle or a coordinate that is not a number throws.
void AddVertices(const TRig& model, TGltfScene& scene) {
  const size_t vertexCount = std::min<size_t>(size_t(std::max(model.Mesh.VertexCount, 0)), model.Mesh.Vertices.size());
  const size_t texCount = std::min<size_t>(size_t(std::max(model.Mesh.TexVertexCount, 0)), model.Mesh.TexVertices.size());
  const size_t faceCount = std::min({size_t(std::max(model.Mesh.FaceCount, 0)), model.Mesh.Faces.size(), model.Mesh.TexFaces.size()});
  // the pairs' glTF vertices in an open hash table of twice the corners at least:
  // per slot its pair and its glTF vertex + 1, 0 where the slot is free
  size_t slots = 16;
  int bits = 4;
  while (slots < 6 * faceCount) slots *= 2, ++bits;
  std::vector<uint32_t> slotPair(slots), slotVertex(slots, 0);
  scene.Indices.reserve(3 * faceCount);
  for (size_t i = 0; i < faceCount; ++i) {
    for (int k = 0; k < 3; ++k) {
      const uint16_t v = model.Mesh.Faces[i][k], t = model.Mesh.TexFaces[i][k];
      if (v >= vertexCount || t >= texCount)
        throw TFormatError("Triangle " + std::to_string(i) + " names a vertex outside the mesh.");
      const uint32_t key = uint32_t(v) << 16 | t;
      size_t slot = size_t((uint64_t(key) * 0x9E3779B97F4A7C15u) >> (64 - bits));
      while (slotVertex[slot] && slotPair[slot] != key) slot = (slot + 1) & (slots - 1);
      if (!slotVertex[slot]) {
        slotPair[slot] = key;
        scene.Pairs.push_back(key);
        slotVertex[slot] = static_cast<uint32_t>(scene.Pairs.size());
      }
      scene.Indices.push_back(slotVertex[slot] - 1);
    }
  }
  if (scene.Pairs.empty()) throw TFormatError("The model has no triangles to export.");
  for (const uint32_t key : scene.Pairs) {
    const TVec3& uv = model.Mesh.TexVertices[key & 0xFFFF];
    if (!Finite(model.Mesh.Vertices[key >> 16]) || !std::isfinite(uv.x) || !std::isfinite(uv.y))
      throw TFormatError("The mesh has a coordinate that is not a number.");
  }
}

// The nodes that turn, per bone bit k when angle k+1 does: an angle some key frame
// of some tag sets to other than 0 (between two key frames at 0 it stays 0), for
// the bone it lists and, as the window pairs rotations by position between key
// frames, for the bone the first key frame lists at that position. Bones past
// `posable` take no angles in the window either.
std::vector<uint8_t> TurningAngles(const TAnimData& anim, size_t boneCount, size_t posable) {
  std::vector<uint8_t> turns(boneCount, 0);
  for (int p = 0; p < anim.BodyPartCount(); ++p)
    for (int t = 0; t < anim.TagCounts[p]; ++t) {
      const std::optional<TTag>& tag = anim.Tag(p, t);
      if (!tag) continue;
      // through a const tag: a tag without key frames gets no entry made
      const TKeyFrame& first = std::as_const(tag->KeyFrames)[0];
      for (int k = 0; k < UsedKeyFrames(*tag); ++k) {
        const TKeyFrame& keyFrame = tag->KeyFrames[k];
        for (size_t j = 0; j < keyFrame.RotationCount(); ++j)
          for (const uint16_t bone : {keyFrame.RotationBones()[j],
                                      j < first.RotationCount() ? first.RotationBones()[j] : uint16_t(UINT16_MAX)}) {
            if (bone >= posable) continue;
            for (int axis = 0; axis < 3; ++axis)
              if (AngleOf(keyFrame.RotationAngles()[j], axis) != 0) turns[bone] |= uint8_t(1 << axis);
          }
      }
    }
  return turns;
}

// The exact form: per trie node a node per angle it turns by (or one that does
// not turn), the innermost its joint. Every node has its own name (some importers
// merge joints of one name): a bone the trie holds more than once gets " #2",
// " #3", ... on the nodes of its later trie nodes.
void AddExactNodes(const TJoints& trie, const std::vector<uint8_t>& turns, TGltfScene& scene,
                   std::vector<uint32_t>& jointOfTrie) {
  size_t nodes = scene.Nodes.size(), channels = scene.Channels.size();
  for (const TTrieNode& node : trie.Nodes) {
    const int turning = std::popcount(unsigned(turns[node.Bone]));
    nodes += size_t(std::max(turning, 1));
    channels += size_t(turning);
  }
  scene.Nodes.reserve(nodes);
  scene.Channels.reserve(channels);
  scene.JointNodes.reserve(scene.JointNodes.size() + trie.Nodes.size());
  scene.IbmTranslations.reserve(scene.IbmTranslations.size() + trie.Nodes.size());
  std::vector<uint32_t> innermost(trie.Nodes.size());
  std::vector<uint32_t> held(turns.size(), 0);  // per bone: trie nodes named so far
  jointOfTrie.resize(trie.Nodes.size());
  for (uint32_t n = 0; n < trie.Nodes.size(); ++n) {
    const TTrieNode& node = trie.Nodes[n];
    const TVec3d c = scene.Pivot(node.Bone);
    const TVec3d parentC = node.Parent == UINT32_MAX ? TVec3d{} : scene.Pivot(trie.Nodes[node.Parent].Bone);
    const uint32_t parentNode = node.Parent == UINT32_MAX ? 1 : innermost[node.Parent];
    uint32_t above = parentNode;
    bool firstOfBone = true;
    const std::string name = "Bone " + std::to_string(node.Bone);
    const uint32_t time = ++held[node.Bone];
    const std::string apart = time > 1 ? " #" + std::to_string(time) : "";
    const auto addNode = [&](const char* suffix, int angleIndex) {
      TGltfNode out;
      out.Name = name + suffix + apart;
      if (firstOfBone) {
        out.Translation = {c.x - parentC.x, c.y - parentC.y, c.z - parentC.z};
        out.HasTranslation = true;
        firstOfBone = false;
      }
      const auto index = static_cast<uint32_t>(scene.Nodes.size());
      scene.Nodes.push_back(std::move(out));
      scene.Nodes[above].Children.push_back(index);
      above = index;
      if (angleIndex >= 0) scene.Channels.push_back({index, node.Bone, angleIndex, 0});
    };
    for (const int angle : kAngleOuterToInner)
      if (turns[node.Bone] & (1 << angle)) addNode(angle == 2 ? " Y" : angle == 1 ? " Z" : " X", angle);
    if (firstOfBone) addNode("", -1);
    innermost[n] = above;
    jointOfTrie[n] = static_cast<uint32_t>(scene.JointNodes.size());
    scene.JointNodes.push_back(above);
    scene.IbmTranslations.push_back({-c.x, -c.y, -c.z});
  }
}

// The flat form: one joint per distinct sequence, the trie nodes some vertex ends at.
void AddFlatNodes(const TJoints& trie, const std::vector<uint8_t>& turns, TGltfScene& scene,
                  std::vector<uint32_t>& jointOfTrie) {
  std::vector<uint8_t> ends(trie.Nodes.size(), 0);
  for (const uint32_t at : trie.OfVertex)
    if (at) ends[at - 1] = 1;
  jointOfTrie.assign(trie.Nodes.size(), 0);
  for (uint32_t n = 0; n < trie.Nodes.size(); ++n) {
    if (!ends[n]) continue;
    std::vector<uint16_t> sequence;  // from the trie node up: first applied first
    bool moves = false;
    for (uint32_t at = n; at != UINT32_MAX; at = trie.Nodes[at].Parent) {
      sequence.push_back(trie.Nodes[at].Bone);
      moves = moves || turns[trie.Nodes[at].Bone];
      scene.Pivot(trie.Nodes[at].Bone);
    }
    const auto index = static_cast<uint32_t>(scene.Nodes.size());
    scene.Nodes.push_back({"Sequence " + std::to_string(scene.FlatSequences.size()), {}, false, {}});
    scene.Nodes[1].Children.push_back(index);
    jointOfTrie[n] = static_cast<uint32_t>(scene.JointNodes.size());
    scene.JointNodes.push_back(index);
    scene.IbmTranslations.push_back({0, 0, 0});
    if (moves) scene.Channels.push_back({index, 0, -1, static_cast<uint32_t>(scene.FlatSequences.size())});
    scene.FlatSequences.push_back(std::move(sequence));
  }
}

void AddKeys(size_t boneCount, TGltfScene& scene) {
  scene.KeyIndex.assign(boneCount * 3, -1);
  for (const TGltfChannelNode& channel : scene.Channels) {
    if (channel.AngleIndex < 0) continue;
    const uint32_t key = uint32_t(channel.Bone) * 3 + uint32_t(channel.AngleIndex);
    if (scene.KeyIndex[key] < 0) {
      scene.KeyIndex[key] = static_cast<int32_t>(scene.Keys.size());
      scene.Keys.push_back(key);
    }
  }
}

// The counts of every tag's samples, the keys each turns and its times. An
// animation whose tag turns none of the exact form's nodes is its rest pose from 0
// to its length.
void PlanAnimations(TGltfScene& scene) {
  const bool flat = scene.Input->Flat;
  scene.Plans.resize(scene.Tags.size());
  std::map<std::vector<float>, size_t> listOf;
  const auto timeList = [&](std::vector<float>&& times) {
    const auto [it, added] = listOf.emplace(std::move(times), scene.TimeLists.size());
    if (added) scene.TimeLists.push_back(it->first);
    return it->second;
  };
  for (size_t a = 0; a < scene.Tags.size(); ++a) {
    const TTagSamples sampled = scene.Sample(a);
    TGltfAnimationPlan& plan = scene.Plans[a];
    plan.Count = sampled.Count;
    plan.LastSeconds = sampled.Points.back().Seconds;
    if (!flat) {
      for (size_t c = 0; c < sampled.Bones.Bones.size(); ++c)
        for (int angle = 0; angle < 3; ++angle) {
          const int32_t key = scene.KeyIndex[size_t(sampled.Bones.Bones[c]) * 3 + size_t(angle)];
          if (key < 0) continue;
          for (size_t i = 0; i < sampled.Points.size(); ++i)
            if (AngleOf(sampled.At(i)[c], angle) != 0) {
              plan.Moving.push_back(uint32_t(key));
              break;
            }
        }
      std::sort(plan.Moving.begin(), plan.Moving.end());
    }
    std::vector<float> times;
    if (!flat && plan.Moving.empty()) {
      plan.Count = plan.LastSeconds > 0 ? 2 : 1;
      times = plan.Count == 2 ? std::vector<float>{0, plan.LastSeconds} : std::vector<float>{0};
    } else {
      times.reserve(plan.Count);
      sampled.ForEach([&](float seconds, size_t, double) { times.push_back(seconds); });
    }
    plan.Times = timeList(std::move(times));
    // the nodes a tag leaves at rest hold the identity from 0 on (a tag that turns
    // none and lasts keeps it over its times instead)
    const bool rest = flat ? false : plan.Moving.empty() ? plan.Count == 1 : plan.Moving.size() < scene.Keys.size();
    if (rest && scene.RestTimes == SIZE_MAX) scene.RestTimes = timeList({0});
  }
  if (scene.Channels.empty()) {  // nothing turns: no animations
    scene.Plans.clear();
    scene.TimeLists.clear();
    scene.RestTimes = SIZE_MAX;
  }
}

}  // namespace

TVec3d TGltfScene::Pivot(uint16_t bone) const {
  const TVec3& c = Model->Skeleton.SkelVertices[Model->Skeleton.Bones[bone].StartVertex];
  if (!Finite(c)) throw TFormatError("The skeleton has a coordinate that is not a number.");
  return {c.x, c.z, -c.y};  // glTF (x, y, z) = editor (x, z, -y)
}

TTagSamples TGltfScene::Sample(size_t tag) {
  TTurnMeasure turn;
  if (!Input->Flat) {
    // each node turns about one axis: the largest change of one angle
    turn = [](const TTagBones&, std::span<const TBoneAngles> a, std::span<const TBoneAngles> b) {
      double largest = 0;
      for (size_t c = 0; c < a.size(); ++c)
        for (int axis = 0; axis < 3; ++axis)
          largest = std::max(largest, std::fabs(double(AngleOf(b[c], axis)) - AngleOf(a[c], axis)));
      return largest;
    };
  } else {
    // a flat joint turns as its whole sequence: the sum of its bones' changes bounds it
    turn = [this](const TTagBones& bones, std::span<const TBoneAngles> a, std::span<const TBoneAngles> b) {
      double largest = 0;
      for (const std::vector<uint16_t>& sequence : FlatSequences) {
        double sum = 0;
        for (const uint16_t bone : sequence) {
          const auto it = bones.Column.find(bone);
          if (it == bones.Column.end()) continue;
          for (int axis = 0; axis < 3; ++axis)
            sum += std::fabs(double(AngleOf(b[it->second], axis)) - AngleOf(a[it->second], axis));
        }
        largest = std::max(largest, sum);
      }
      return largest;
    };
  }
  if (Input->Progress) Input->Progress->Report(samplings_++, int64_t(2 * Tags.size()));
  return SampleTag(*Tags[tag].Tag, posable_, piece_, turn, Tags[tag].Name);
}

TGltfScene BuildGltfScene(const TGltfExportInput& input) {
  if (!input.Anim || !input.Anim->SkinnedModel) throw TFormatError("There is no model to export.");
  if (!(input.PieceDegrees > 0 && input.PieceDegrees < 180))
    throw TFormatError("The largest turn per sample must be above 0 and below 180 degrees.");
  const TAnimData& anim = *input.Anim;
  const TRig& model = *anim.SkinnedModel;
  TGltfScene scene;
  scene.Input = &input;
  scene.Model = &model;
  AddVertices(model, scene);

  const size_t boneCount = std::min<size_t>(model.Skeleton.BoneCount, model.Skeleton.Bones.size());
  scene.posable_ = std::min(boneCount, anim.Pose.BoneAngles.size());
  const std::vector<uint8_t> turns = TurningAngles(anim, boneCount, scene.posable_);
  std::vector<uint8_t> nodesPerBone(boneCount, 1);
  for (size_t b = 0; b < boneCount; ++b) nodesPerBone[b] = uint8_t(std::max(1, std::popcount(unsigned(turns[b]))));

  const TJoints trie = BuildTrie(model, input.Order, nodesPerBone);
  uint32_t depth = 1;
  for (const TTrieNode& node : trie.Nodes) depth = std::max(depth, node.Depth);
  if (!input.Flat && depth > uint32_t(kMaxGltfNodeDepth))
    throw TFormatError("The skeleton's joints are " + std::to_string(depth) +
                       " nodes deep; common glTF viewers take at most " + std::to_string(kMaxGltfNodeDepth) +
                       ". Export it with --flat for an approximate form.");

  scene.Nodes.resize(2);
  scene.Nodes[0].Name = "Model";
  scene.Nodes[1].Name = "Root";
  scene.JointNodes = {1};
  scene.IbmTranslations = {{0, 0, 0}};
  std::vector<uint32_t> jointOfTrie;  // per trie node (exact) or per sequence (flat): joint index
  if (!input.Flat)
    AddExactNodes(trie, turns, scene, jointOfTrie);
  else
    AddFlatNodes(trie, turns, scene, jointOfTrie);
  if (scene.JointNodes.size() > size_t(kMaxGltfJoints))
    throw TFormatError("The skeleton needs more than 65536 glTF joints.");
  scene.JointOfVertex.reserve(trie.OfVertex.size());
  for (const uint32_t at : trie.OfVertex) scene.JointOfVertex.push_back(at ? jointOfTrie[at - 1] : 0);

  scene.piece_ = input.Flat ? std::min(input.PieceDegrees, input.FlatStepDegrees) : input.PieceDegrees;
  for (int p = 0; p < anim.BodyPartCount(); ++p)
    for (int t = 0; t < anim.TagCounts[p]; ++t)
      if (const std::optional<TTag>& tag = anim.Tag(p, t))
        scene.Tags.push_back({&*tag, Latin1ToUtf8(anim.BodyPartName(p)) + "/Tag " + std::to_string(t)});
  AddKeys(boneCount, scene);
  PlanAnimations(scene);

  scene.WideJoints = scene.JointNodes.size() > 256;
  scene.WideIndices = scene.Pairs.size() > 65535;
  return scene;
}
